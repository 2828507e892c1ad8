// The control block that the host builds for a request, and what its
// callbacks send to the client, without a network in between.
#include "extension_request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using host::BodyOutcome;
using host::ExtensionRequest;
using host::RequestData;

namespace {

// No length and no path info are given, so the tests below expect the length to come from the body
// and PATH_INFO to be empty. The lower-case "user-agent" is what the HTTP_USER_AGENT case relies
// on.
RequestData PostRequest(std::string body) {
  RequestData data;
  data.method = "POST";
  data.scriptName = "/QVPanelo";
  data.queryString = "page=SCHEDULED_EVENTS&event=SetClock";
  data.contentType = "application/x-www-form-urlencoded";
  data.remoteUser = "maintenance";
  data.authType = "Digest";
  data.remoteAddr = "127.0.0.1";
  data.serverName = "127.0.0.1";
  data.serverPort = 8080;
  data.headers = {{"Host", "127.0.0.1:8080"}, {"user-agent", "probe/1.0"}};
  data.body = std::move(body);
  return data;
}

// WriteClient takes a pointer to non-const data, hence the cast. The length is passed on its own,
// so the text needs no NUL at its end. Only the success is returned; the length written back is
// not looked at.
BOOL Write(EXTENSION_CONTROL_BLOCK* ecb, const std::string& text) {
  DWORD length = static_cast<DWORD>(text.size());
  return ecb->WriteClient(ecb->ConnID, const_cast<char*>(text.data()), &length, HSE_IO_SYNC);
}

// The lengths leave out the NUL, and the structure carries everything, so the size and type
// arguments stay null. It lives on this stack frame, so the callback has to take what it needs
// before it returns.
BOOL SendHeader(EXTENSION_CONTROL_BLOCK* ecb, const char* status, const char* header, BOOL keep = FALSE) {
  HSE_SEND_HEADER_EX_INFO info{};
  info.pszStatus = status;
  info.cchStatus = static_cast<DWORD>(std::strlen(status));
  info.pszHeader = header;
  info.cchHeader = static_cast<DWORD>(std::strlen(header));
  info.fKeepConn = keep;
  return ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER_EX, &info, nullptr, nullptr);
}

using Headers = std::vector<std::pair<std::string, std::string>>;
// Expected both when the extension sends this header itself and when it writes a body without
// sending any.
const Headers kHtmlHeader = {{"Content-Type", "text/html"}};

}  // namespace

TEST(ExtensionRequest, ControlBlockCarriesTheRequestAndItsBody) {
  ExtensionRequest request(PostRequest("minute=5&hour=0"));
  EXTENSION_CONTROL_BLOCK* ecb = request.ecb();
  EXPECT_EQ(ecb->cbSize, sizeof *ecb);
  // The connection handle is the address of the request object, which lets the callbacks find the
  // request they belong to.
  EXPECT_EQ(ecb->ConnID, &request);
  EXPECT_STREQ(ecb->lpszMethod, "POST");
  EXPECT_STREQ(ecb->lpszQueryString, "page=SCHEDULED_EVENTS&event=SetClock");
  EXPECT_STREQ(ecb->lpszContentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(ecb->cbTotalBytes, 15u);
  EXPECT_EQ(ecb->cbAvailable, 15u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ecb->lpbData)), "minute=5&hour=0");  // NUL-terminated

  char rest[16];
  DWORD size = sizeof rest;
  // Success with a size of zero means the end of the body; it is not a failure.
  EXPECT_TRUE(ecb->ReadClient(ecb->ConnID, rest, &size));
  EXPECT_EQ(size, 0u);  // the whole body was in lpbData
}

TEST(ExtensionRequest, LongBodyIsPreloadedInPartAndReadClientGivesTheRest) {
  std::string body;
  // The running alphabet gives neighbouring bytes different values, so a piece that is lost,
  // repeated or out of order changes the text. The length is two preloads and 123 bytes, which
  // leaves more to read than was preloaded.
  for (size_t i = 0; body.size() < host::kPreloadBytes * 2 + 123; ++i) body += static_cast<char>('a' + i % 26);
  ExtensionRequest request(PostRequest(body));
  EXTENSION_CONTROL_BLOCK* ecb = request.ecb();
  ASSERT_EQ(ecb->cbTotalBytes, body.size());
  ASSERT_EQ(ecb->cbAvailable, host::kPreloadBytes);
  // The preloaded part ends with a NUL even though the body goes on, and that NUL is not counted
  // in cbAvailable.
  EXPECT_EQ(ecb->lpbData[ecb->cbAvailable], 0);
  std::string received(reinterpret_cast<const char*>(ecb->lpbData), ecb->cbAvailable);
  char chunk[10000];
  for (;;) {
    // Set anew on each turn, because ReadClient overwrites it with the number of bytes given.
    DWORD size = sizeof chunk;
    ASSERT_TRUE(ecb->ReadClient(ecb->ConnID, chunk, &size));
    if (size == 0) break;
    received.append(chunk, size);
  }
  EXPECT_EQ(received, body);
}

TEST(ExtensionRequest, ServerVariablesAnswerTheUsualNames) {
  ExtensionRequest request(PostRequest("a=1"));
  const std::pair<const char*, const char*> cases[] = {
      {"QUERY_STRING", "page=SCHEDULED_EVENTS&event=SetClock"},
      {"REMOTE_USER", "maintenance"},
      {"AUTH_USER", "maintenance"},
      {"AUTH_TYPE", "Digest"},
      {"REQUEST_METHOD", "POST"},
      {"CONTENT_LENGTH", "3"},
      {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
      {"SCRIPT_NAME", "/QVPanelo"},
      {"PATH_INFO", ""},
      {"SERVER_PORT", "8080"},
      {"REMOTE_ADDR", "127.0.0.1"},
      {"HTTP_USER_AGENT", "probe/1.0"},  // a request header, whatever its case
      {"HTTP_HOST", "127.0.0.1:8080"},
  };
  EXTENSION_CONTROL_BLOCK* ecb = request.ecb();
  for (const auto& [name, expected] : cases) {
    char buffer[1000];
    DWORD size = sizeof buffer;
    std::string variable = name;
    ASSERT_TRUE(ecb->GetServerVariable(ecb->ConnID, variable.data(), buffer, &size)) << name;
    EXPECT_STREQ(buffer, expected) << name;
    // The reported size includes the NUL: 5 for "POST", and 1 for the empty PATH_INFO.
    EXPECT_EQ(size, std::strlen(expected) + 1) << name;
  }
}

TEST(ExtensionRequest, ServerVariableFailuresAreTheDocumentedOnes) {
  RequestData data = PostRequest("");
  data.remoteUser = "abc";
  ExtensionRequest request(std::move(data));
  EXTENSION_CONTROL_BLOCK* ecb = request.ecb();
  // Seven marks and a NUL, so that any byte written by a failing call can be seen afterwards.
  char buffer[8] = "xxxxxxx";
  std::string name = "NO_SUCH_VARIABLE";
  DWORD size = sizeof buffer;
  EXPECT_FALSE(ecb->GetServerVariable(ecb->ConnID, name.data(), buffer, &size));
  EXPECT_EQ(host::LastError(), host::kErrorInvalidIndex);
  name = "HTTP_X_NOT_SENT";
  EXPECT_FALSE(ecb->GetServerVariable(ecb->ConnID, name.data(), buffer, &size));
  EXPECT_EQ(host::LastError(), host::kErrorInvalidIndex);

  // "abc" needs 4 bytes with its NUL: 3 fail and report 4, 4 succeed.
  name = "REMOTE_USER";
  size = 3;
  EXPECT_FALSE(ecb->GetServerVariable(ecb->ConnID, name.data(), buffer, &size));
  EXPECT_EQ(host::LastError(), host::kErrorInsufficientBuffer);
  EXPECT_EQ(size, 4u);
  EXPECT_STREQ(buffer, "xxxxxxx");  // nothing written on failure
  // A null buffer with size zero is a way to ask how much room is needed; the answer is again 4.
  size = 0;
  EXPECT_FALSE(ecb->GetServerVariable(ecb->ConnID, name.data(), nullptr, &size));
  EXPECT_EQ(size, 4u);
  size = 4;
  EXPECT_TRUE(ecb->GetServerVariable(ecb->ConnID, name.data(), buffer, &size));
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(size, 4u);
}

// The refused second header changes neither status nor headers, and the body can still be written
// after it.
TEST(ExtensionRequest, HeaderGoesOutOnceAndBeforeTheBody) {
  ExtensionRequest request(PostRequest(""));
  EXTENSION_CONTROL_BLOCK* ecb = request.ecb();
  EXPECT_TRUE(SendHeader(ecb, "200 OK", "Content-Type: text/html\r\n\r\n"));
  EXPECT_TRUE(Write(ecb, "<html>"));
  EXPECT_FALSE(SendHeader(ecb, "500 Oops", "X-Late: 1\r\n\r\n"));  // would land in the body
  EXPECT_TRUE(Write(ecb, "</html>"));
  // The response is read only after Finish, here and in the other tests.
  request.Finish(HSE_STATUS_SUCCESS);
  const host::GatheredResponse& response = request.response();
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(response.status, "200 OK");
  EXPECT_EQ(response.headers, kHtmlHeader);
  EXPECT_EQ(response.body, "<html></html>");
}

// The parsing is lenient: a missing empty line, a bare LF and a missing space after the colon are
// all accepted, and a line without a colon is dropped. Text past the empty line becomes the start
// of the body, and an empty status counts as 200.
TEST(ExtensionRequest, HeaderTextBecomesHeaderLines) {
  struct Case {
    const char* status;
    const char* header;
    Headers headers;
    const char* body;  // what the header text held past its empty line
    int code;
    BOOL keep;
  };
  const Case cases[] = {
      {"404 Not Found", "Content-Type: text/plain\r\n\r\n", {{"Content-Type", "text/plain"}}, "", 404, FALSE},
      {"200 OK", "Content-Type: text/plain\r\n", {{"Content-Type", "text/plain"}}, "", 200, TRUE},
      {"200 OK", "X-A: 1\nX-B:2", {{"X-A", "1"}, {"X-B", "2"}}, "", 200, FALSE},
      {"302 Found", "Location: /QVPanelo\r\nnot a header\r\n\r\n<p>moved", {{"Location", "/QVPanelo"}},
       "<p>moved", 302, FALSE},
      {"", "", {}, "", 200, FALSE},
  };
  for (const Case& c : cases) {
    ExtensionRequest request(PostRequest(""));
    EXPECT_TRUE(SendHeader(request.ecb(), c.status, c.header, c.keep));
    request.Finish(HSE_STATUS_SUCCESS);
    const host::GatheredResponse& response = request.response();
    EXPECT_EQ(response.headers, c.headers) << c.status << "|" << c.header;
    EXPECT_EQ(response.body, c.body) << c.header;
    EXPECT_EQ(response.statusCode, c.code) << c.status;
    EXPECT_EQ(response.keepConnection, c.keep != FALSE) << c.status;  // fKeepConn as the extension asked
  }
}

TEST(ExtensionRequest, BodyWithoutHeaderGetsTheDefaultOne) {
  ExtensionRequest request(PostRequest(""));
  // No header was sent before this write, so status and content type have to be filled in by the
  // host.
  EXPECT_TRUE(Write(request.ecb(), "<p>early</p>"));
  request.Finish(HSE_STATUS_SUCCESS);
  EXPECT_EQ(request.response().status, "200 OK");
  EXPECT_EQ(request.response().headers, kHtmlHeader);
  EXPECT_EQ(request.response().body, "<p>early</p>");
  EXPECT_FALSE(request.response().keepConnection);
}

TEST(ExtensionRequest, SilentRequestStillGetsAResponse) {
  for (DWORD status : {DWORD{HSE_STATUS_SUCCESS}, DWORD{HSE_STATUS_ERROR}}) {
    ExtensionRequest request(PostRequest(""));
    request.Finish(status);
    // An extension that sends nothing is judged by its return status alone: an error becomes 500,
    // anything else tried here 200.
    EXPECT_EQ(request.response().statusCode, status == HSE_STATUS_ERROR ? 500 : 200);
  }
}

TEST(ExtensionRequest, OutputIsGatheredWholeInOrder) {
  ExtensionRequest request(PostRequest(""));
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    std::string cell = "<td>" + std::to_string(i) + "</td>";
    ASSERT_TRUE(Write(request.ecb(), cell));
    expected += cell;
  }
  // One write of 3 MiB after a thousand small ones: neither the number nor the size of the writes
  // may change the order or lose a byte.
  std::string large(3 * 1024 * 1024, 'x');
  ASSERT_TRUE(Write(request.ecb(), large));
  expected += large;
  request.Finish(HSE_STATUS_SUCCESS);
  EXPECT_EQ(request.response().body, expected);
}

TEST(ExtensionRequest, OutputPastTheBoundFailsAndBecomesAnError) {
  ExtensionRequest request(PostRequest(""));
  EXPECT_TRUE(SendHeader(request.ecb(), "200 OK", "Content-Type: text/html\r\n\r\n"));
  std::string piece(host::kMaxOutputBytes / 4, 'x');
  // Four quarters reach the bound but do not pass it, so all of them are accepted; the single byte
  // after them is the first to fail.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Write(request.ecb(), piece));
  EXPECT_FALSE(Write(request.ecb(), "x"));
  EXPECT_EQ(host::LastError(), host::kErrorWriteFault);
  EXPECT_FALSE(Write(request.ecb(), ""));  // and every write after it
  request.Finish(HSE_STATUS_SUCCESS);
  // The 200 sent earlier is replaced, which is possible because the output is gathered and has not
  // yet gone to the client. Even an extension that reports success gets the 500.
  EXPECT_EQ(request.response().statusCode, 500);
  EXPECT_TRUE(request.response().body.empty());  // no page cut short
}

// A declared length of -1 stands for a body whose length was not announced, as with chunked
// transfer. A declared length of 101 is refused before any byte arrives, while a chunked body is
// refused only once it has passed the bound.
TEST(BodyCollector, KeepsToTheBound) {
  struct Case {
    const char* name;
    long long declared;
    size_t sent;
    BodyOutcome expected;
  };
  const size_t bound = 100;
  const Case cases[] = {
      {"declared and whole", 60, 60, BodyOutcome::kComplete},
      {"declared at the bound", 100, 100, BodyOutcome::kComplete},
      {"declared over the bound", 101, 0, BodyOutcome::kTooLarge},
      {"declared, cut short", 60, 30, BodyOutcome::kIncomplete},
      {"chunked at the bound", -1, 100, BodyOutcome::kComplete},
      {"chunked over the bound", -1, 5000, BodyOutcome::kTooLarge},
      {"no body", -1, 0, BodyOutcome::kComplete},
  };
  for (const Case& c : cases) {
    host::BodyCollector collector(c.declared, bound);
    // Pieces of seven bytes do not divide the bound evenly: 100 bytes arrive as fourteen pieces
    // and a last one of two. For 5000 bytes the adding goes on long after the bound is passed,
    // which the collector has to bear.
    for (size_t given = 0; given < c.sent; given += 7) {
      std::string piece(std::min<size_t>(7, c.sent - given), 'b');
      collector.Add(piece.data(), piece.size());
    }
    EXPECT_EQ(collector.Finish(), c.expected) << c.name;
    if (c.expected == BodyOutcome::kComplete) {
      EXPECT_EQ(collector.body(), std::string(c.sent, 'b')) << c.name;
    }
    EXPECT_LE(collector.body().size(), bound) << c.name;  // never holds more than the bound
  }
}
