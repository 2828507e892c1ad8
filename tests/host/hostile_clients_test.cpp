// The host against clients that break the protocol or hold connections: every
// malformed request gets a 4xx without reaching the extension, and slow or
// idle clients from one address or many hold nobody else up.
#include <gtest/gtest.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "demo_terminal.h"
#include "extension_request.h"
#include "served_terminal.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A fresh valid Authorization line for method and target, so that a refusal
// below is the request's own form and not a missing login.
std::string LoginLine(const ServedTerminal& served, const std::string& method, const std::string& target) {
  HttpRequest request;
  request.target = target;
  std::string challenge = Exchange(served.peer(), request, "").Header("WWW-Authenticate");
  return "Authorization: " + DigestAnswer(challenge, host::kDemoUser, served.password(), method, target) + "\r\n";
}

// Sockets that stay open, closed with the object.
struct Sockets {
  std::vector<int> fds;
  ~Sockets() {
    for (int fd : fds) close(fd);
  }
};

// Whether the server has closed fd (a read gives the end of the stream or an
// error) within the time given.
bool ClosedWithin(int fd, double seconds) {
  pollfd wait{fd, POLLIN, 0};
  if (poll(&wait, 1, static_cast<int>(seconds * 1000)) <= 0) return false;
  char byte;
  return recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

void RunSql(const std::string& database, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

}  // namespace

TEST(HostileRequests, MalformedOnesGetA4xxAndNeverReachTheExtension) {
  ServedTerminal served(PROBE_EXTENSION_FILE);
  const std::string target = "/QVPanelo?page=TABLE_MAINTENANCE&option=transactions";
  const std::string line = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  std::string manyHeaders;
  for (int i = 0; i < 65; ++i) manyHeaders += "X-H" + std::to_string(i) + ": v\r\n";
  struct Case {
    const char* name;
    std::string request;  // up to the login line
    std::string rest;     // after it: more headers, the end of the header, a body
  };
  const Case cases[] = {
      {"two differing lengths", "POST" + line.substr(3), "Content-Length: 5\r\nContent-Length: 7\r\n\r\nabcdefg"},
      {"two equal lengths", "POST" + line.substr(3), "Content-Length: 5\r\nContent-Length: 5\r\n\r\nabcde"},
      {"chunked and a length", "POST" + line.substr(3),
       "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n3\r\nabc\r\n0\r\n\r\n"},
      {"another coding", "POST" + line.substr(3), "Transfer-Encoding: gzip\r\n\r\nabc"},
      {"codings in a list", "POST" + line.substr(3), "Transfer-Encoding: chunked, identity\r\n\r\n0\r\n\r\n"},
      {"a length that is no number", "POST" + line.substr(3), "Content-Length: 12abc\r\n\r\n"},
      {"a negative length", "POST" + line.substr(3), "Content-Length: -1\r\n\r\n"},
      {"a length past any bound", "POST" + line.substr(3), "Content-Length: 99999999999999999999999\r\n\r\n"},
      {"a chunked body past the bound", "POST" + line.substr(3),
       "Transfer-Encoding: chunked\r\n\r\n" + [] {
         std::string chunks;
         for (int i = 0; i < 20; ++i) chunks += "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
         return chunks + "0\r\n\r\n";
       }()},
      {"a chunked body cut short", "POST" + line.substr(3), "Transfer-Encoding: chunked\r\n\r\nzz\r\n"},
      {"NUL in a header value", line, std::string("X-A: a\0b\r\n\r\n", 12)},
      {"NUL in a header name", line, std::string("X\0A: b\r\n\r\n", 10)},
      {"NUL in the target", std::string("GET /QVPanelo\0x HTTP/1.1\r\nHost: 127.0.0.1\r\n", 43), "\r\n"},
      {"a control byte in a value", line, "X-A: a\x01" "b\r\n\r\n"},
      {"a blank in a header name", line, "X Bad: b\r\n\r\n"},
      {"a huge header", line, "X-Big: " + std::string(100000, 'a') + "\r\n\r\n"},
      {"more headers than kept", line, manyHeaders + "\r\n"},
      {"two Host headers", line, "Host: evil.example\r\n\r\n"},
      {"no Host", "GET " + target + " HTTP/1.1\r\n", "\r\n"},
      {"a method with a bad byte", "G@T" + line.substr(3), "\r\n"},
      {"an unknown method", "BREW" + line.substr(3), "\r\n"},
      {"a lower-case method", "get" + line.substr(3), "\r\n"},
      {"a blank in the target", "GET /QVPanelo x HTTP/1.1\r\nHost: 127.0.0.1\r\n", "\r\n"},
      {"no version", "GET " + target + "\r\nHost: 127.0.0.1\r\n", "\r\n"},
      {"a version of nonsense", "GET " + target + " HTTP/x.y\r\nHost: 127.0.0.1\r\n", "\r\n"},
      {"a header line without a colon", line, "NoColonHere\r\n\r\n"},
      {"a folded header line", line, "X-A: a\r\n  folded\r\n\r\n"},
  };
  for (const Case& c : cases) {
    const std::string method = c.request.substr(0, c.request.find(' '));
    HttpResponse answer = SendRaw(served.peer(), c.request + LoginLine(served, method, target) + c.rest);
    EXPECT_GE(answer.status, 400) << c.name << "\n" << answer.head;
    EXPECT_LT(answer.status, 500) << c.name << "\n" << answer.head;
  }
  EXPECT_EQ(served.ProbeCalls(), 0);  // and the host still answers
}

TEST(HostileRequests, BodyOverTheBoundIsRefusedBeforeTheExtension) {
  ServedTerminal served(PROBE_EXTENSION_FILE);
  HttpRequest tooLarge;
  tooLarge.method = "POST";
  tooLarge.target = "/QVPanelo";
  tooLarge.body.assign(host::kMaxBodyBytes + 1, 'x');
  tooLarge.sendBody = false;  // refused on its announced length alone
  EXPECT_EQ(served.Send(tooLarge).status, 413);

  HttpRequest atTheBound = tooLarge;
  atTheBound.body.pop_back();
  atTheBound.sendBody = true;
  HttpResponse answer = served.Send(atTheBound);
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(Field(answer.body, "calls"), "1");
  EXPECT_EQ(Field(answer.body, "total"), std::to_string(host::kMaxBodyBytes));
  EXPECT_EQ(Field(answer.body, "available"), std::to_string(host::kPreloadBytes));

  // A chunked body within the bound is taken whole as well.
  const std::string chunked = "POST /QVPanelo HTTP/1.1\r\nHost: 127.0.0.1\r\n" + LoginLine(served, "POST", "/QVPanelo") +
                              "Transfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n4\r\ndefg\r\n0\r\n\r\n";
  answer = SendRaw(served.peer(), chunked);
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(Field(answer.body, "total"), "7");
}

TEST(SlowClients, HoldNobodyElseUp) {
  ServedTerminal served(PANELO_EXTENSION_FILE, [](host::ServerOptions& options) {
    options.limits.requestDeadline = std::chrono::milliseconds(2000);
  });
  // A table whose contents view is a page of about 12 MB.
  RunSql(served.folder() + "/DB/terminal.db",
         "CREATE TABLE BIG(id INTEGER PRIMARY KEY, text TEXT);"
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
         "INSERT INTO BIG(text) SELECT printf('%.*c', 12000, 'x') FROM n;");
  const std::string big = "/QVPanelo?page=TABLE_INSPECTOR&AJAX=1&table=BIG";
  const std::string ask = "GET " + big + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + LoginLine(served, "GET", big) + "\r\n";
  Sockets idle;
  // 64 connections from one address and 64 from eight others: some send
  // nothing, some the start of a request, some a byte every half second.
  for (int i = 0; i < 128; ++i) {
    std::string from = i < 64 ? "127.0.0.1" : "127.0.0." + std::to_string(2 + i % 8);
    int fd = ConnectFrom(served.peer(from));
    if (fd < 0) continue;
    if (i % 3 == 1) send(fd, "GET /QVPanelo HTTP/1.1\r\nHost: 127.0.0.1\r\n", 41, MSG_NOSIGNAL);
    idle.fds.push_back(fd);
  }
  std::atomic<bool> trickling{true};
  std::thread trickle([&] {
    while (trickling) {
      for (size_t i = 2; i < idle.fds.size(); i += 3) send(idle.fds[i], "G", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
  });
  // A logged-in client that asks for the large page and does not read it.
  Sockets reading;
  int reader = ConnectFrom(served.peer("127.0.0.20"));
  ASSERT_GE(reader, 0);
  reading.fds.push_back(reader);
  send(reader, ask.data(), ask.size(), MSG_NOSIGNAL);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  // Meanwhile the console answers another client at once, page after page.
  double slowest = 0;
  for (int i = 0; i < 5; ++i) {
    auto start = Clock::now();
    HttpResponse home = served.Get("/QVPanelo", "127.0.0.30");
    slowest = std::max(slowest, SecondsSince(start));
    EXPECT_EQ(home.status, 200);
  }
  std::printf("slowest logged-in request beside 128 idle connections and an unread 12 MB page: %.3f s\n", slowest);
  EXPECT_LT(slowest, 1.0);

  // No client may take longer than the deadline to send its request.
  auto start = Clock::now();
  size_t closed = 0;
  for (int fd : idle.fds) closed += ClosedWithin(fd, 4.0 - SecondsSince(start));
  double took = SecondsSince(start);
  trickling = false;
  trickle.join();
  std::printf("%zu of %zu idle or trickling connections closed after %.1f s\n", closed, idle.fds.size(), took);
  EXPECT_EQ(closed, idle.fds.size());
  EXPECT_LT(took, 4.0);
  // The reader's page is whole whenever it reads.
  std::string page;
  char buffer[65536];
  for (ssize_t n; (n = recv(reader, buffer, sizeof buffer, 0)) > 0;) page.append(buffer, static_cast<size_t>(n));
  EXPECT_GT(page.size(), 12000000u) << page.substr(0, 600);
  EXPECT_NE(page.find("</table>"), std::string::npos);
}
