// The console's login over real HTTP: a captured Authorization header opens
// nothing a second time, nonces are random and expire (stale, so a browser
// logs in again unasked), and guessing from one address is slowed without
// touching the others.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "demo_terminal.h"
#include "digest_login.h"
#include "served_terminal.h"

namespace {

// One challenge of the server for a request, and the answer to it.
struct Login {
  std::string challenge;
  std::string Answer(const ServedTerminal& served, const HttpRequest& request, const std::string& nc) const {
    return DigestAnswer(challenge, host::kDemoUser, served.password(), request.method, request.target, nc);
  }
};

Login Challenge(const ServedTerminal& served, const HttpRequest& request, const std::string& from = "127.0.0.1") {
  HttpRequest bare = request;
  bare.sendBody = false;
  return Login{Exchange(served.peer(from), bare, "").Header("WWW-Authenticate")};
}

HttpRequest Request(const char* method, const char* target) {
  HttpRequest request;
  request.method = method;
  request.target = target;
  if (request.method == "POST") request.body = "minute=13";
  return request;
}

}  // namespace

TEST(Login, CapturedHeaderOpensNothingAgain) {
  ServedTerminal served(PROBE_EXTENSION_FILE);
  for (const char* method : {"GET", "POST"}) {
    const HttpRequest own = Request(method, "/QVPanelo?page=HOME");
    const HttpRequest other = Request(method, "/QVPanelo?page=TABLE_MAINTENANCE&option=transactions");
    const Login login = Challenge(served, own);
    const std::string captured = login.Answer(served, own, "00000001");
    const int before = served.ProbeCalls();
    ASSERT_EQ(Exchange(served.peer(), own, captured).status, 200) << method;
    // The same header again, to its own address and to another one, from
    // another client too.
    HttpResponse again = Exchange(served.peer(), own, captured);
    EXPECT_EQ(again.status, 401) << method;
    EXPECT_NE(again.Header("WWW-Authenticate").find("stale=true"), std::string::npos) << method;
    EXPECT_EQ(Exchange(served.peer("127.0.0.2"), own, captured).status, 401) << method;
    EXPECT_EQ(Exchange(served.peer(), other, captured).status, 401) << method;
    HttpRequest otherMethod = own;
    otherMethod.method = std::string(method) == "GET" ? "POST" : "GET";
    EXPECT_EQ(Exchange(served.peer(), otherMethod, captured).status, 401) << method;
    // The same nonce with a count that grows is the client's next request;
    // counts may come out of order, but none twice.
    const std::pair<const char*, int> counts[] = {
        {"00000002", 200}, {"00000005", 200}, {"00000004", 200}, {"00000004", 401},
        {"00000002", 401}, {"00000001", 401}, {"00000000", 401}, {"0000000g", 401},
    };
    for (const auto& [nc, status] : counts) {
      EXPECT_EQ(Exchange(served.peer(), own, login.Answer(served, own, nc)).status, status) << method << " nc " << nc;
    }
    EXPECT_EQ(served.ProbeCalls(), before + 4) << method;  // only the accepted ones reached the extension
  }
}

TEST(Login, NoncesAreRandomAndExpireAsStale) {
  ServedTerminal served(PROBE_EXTENSION_FILE, [](host::ServerOptions& options) {
    options.limits.nonceLifetime = std::chrono::seconds(1);
    options.limits.throttle = host::ThrottleRule{2, std::chrono::seconds(60), std::chrono::seconds(60)};
  });
  const HttpRequest home = Request("GET", "/QVPanelo");
  const Login first = Challenge(served, home);
  const Login second = Challenge(served, home);  // the same page in the same second
  EXPECT_NE(first.challenge, second.challenge);
  // Every client has its own nonce: the second one's count starts at 1 too.
  EXPECT_EQ(Exchange(served.peer(), home, first.Answer(served, home, "00000001")).status, 200);
  EXPECT_EQ(Exchange(served.peer("127.0.0.2"), home, second.Answer(served, home, "00000001")).status, 200);

  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  for (int i = 0; i < 3; ++i) {
    HttpResponse expired = Exchange(served.peer(), home, first.Answer(served, home, "0000000" + std::to_string(i + 2)));
    EXPECT_EQ(expired.status, 401);
    EXPECT_NE(expired.Header("WWW-Authenticate").find("stale=true"), std::string::npos);
  }
  // A stale nonce is no failed login: the address is not blocked.
  EXPECT_EQ(served.Get("/QVPanelo").status, 200);
}

TEST(Login, MalformedCredentialsAreAskedForAgain) {
  ServedTerminal served(PROBE_EXTENSION_FILE, [](host::ServerOptions& options) {
    options.limits.throttle = host::ThrottleRule{1, std::chrono::seconds(60), std::chrono::seconds(60)};
  });
  const HttpRequest home = Request("GET", "/QVPanelo");
  const std::string right = Challenge(served, home).Answer(served, home, "00000001");
  const std::string cases[] = {
      "Basic bWFpbnRlbmFuY2U6eA==",
      "Digest",
      "Digest username=\"maintenance\", nonce=\"open",
      right + ", nc=00000002",  // a field twice
      [&] { std::string s = right; s.replace(s.find("qop=auth"), 8, "qop=auth-int"); return s; }(),
      right + ", algorithm=SHA-256",
  };
  for (const std::string& authorization : cases) {
    HttpResponse answer = Exchange(served.peer(), home, authorization);
    EXPECT_EQ(answer.status, 401) << authorization;
    EXPECT_NE(answer.Header("WWW-Authenticate").find("nonce="), std::string::npos) << authorization;
  }
  EXPECT_EQ(Exchange(served.peer(), home, right).status, 200);  // none of them counted as a failure
}

TEST(Login, FailedLoginsAreLoggedAndBlockTheirAddressOnly) {
  ServedTerminal served(PROBE_EXTENSION_FILE, [](host::ServerOptions& options) {
    options.limits.throttle = host::ThrottleRule{3, std::chrono::seconds(60), std::chrono::seconds(2)};
  });
  HttpRequest home = Request("GET", "/QVPanelo");
  testing::internal::CaptureStderr();
  EXPECT_EQ(Fetch(served.peer(), home, host::kDemoUser, "wrong").status, 401);
  EXPECT_EQ(Fetch(served.peer(), home, "nob\tody", "x").status, 401);  // an unknown user counts too
  // An answer made for another address is no login either.
  const Login login = Challenge(served, home);
  HttpRequest other = Request("GET", "/QVPanelo?page=SYSTEM_TASKS");
  EXPECT_EQ(Exchange(served.peer(), home, login.Answer(served, other, "00000001")).status, 401);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("failed login for user \"maintenance\" from 127.0.0.1 at 20"), std::string::npos) << log;
  EXPECT_NE(log.find("failed login for user \"nob\\x09ody\" from 127.0.0.1"), std::string::npos) << log;
  EXPECT_NE(log.find("Z\n"), std::string::npos) << log;  // the time is UTC

  // Blocked now, even with the right password; another address is not.
  HttpResponse blocked = served.Get("/QVPanelo");
  EXPECT_EQ(blocked.status, 429);
  EXPECT_GE(std::stoi(blocked.Header("Retry-After")), 1);
  EXPECT_EQ(served.Get("/QVPanelo", "127.0.0.2").status, 200);
  EXPECT_EQ(served.Get("/QVWebResources/scripts/Panelo.css").status, 429);

  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_EQ(served.Get("/QVPanelo").status, 200);
}

TEST(NonceStore, CountsStayWithinTheirWindow) {
  host::NonceStore store(std::chrono::seconds(60), 2);
  const std::string nonce = store.Issue();
  EXPECT_TRUE(store.Use(nonce, 1));
  EXPECT_TRUE(store.Use(nonce, 65));   // 1 is now 64 below: still remembered
  EXPECT_FALSE(store.Use(nonce, 1));
  EXPECT_TRUE(store.Use(nonce, 200));  // a jump past the window
  EXPECT_FALSE(store.Use(nonce, 65));  // too far back to tell: refused
  EXPECT_TRUE(store.Use(nonce, 199));
  EXPECT_FALSE(store.Use(nonce, 199));
  EXPECT_FALSE(store.Use("0123456789abcdef0123456789abcdef", 1));  // never issued
  // Past its capacity the store forgets the oldest nonce first.
  const std::string second = store.Issue();
  const std::string third = store.Issue();
  EXPECT_FALSE(store.IsLive(nonce));
  EXPECT_TRUE(store.IsLive(second));
  EXPECT_TRUE(store.IsLive(third));
}
