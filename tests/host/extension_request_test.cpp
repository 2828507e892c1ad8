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

class CapturingSink : public host::ResponseSink {
 public:
  bool Send(const char* data, size_t size) override {
    if (refuse) return false;
    sends.emplace_back(data, size);
    return true;
  }
  std::string All() const {
    std::string all;
    for (const std::string& piece : sends) all += piece;
    return all;
  }
  std::vector<std::string> sends;
  bool refuse = false;
};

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

BOOL Write(EXTENSION_CONTROL_BLOCK* ecb, const std::string& text) {
  DWORD length = static_cast<DWORD>(text.size());
  return ecb->WriteClient(ecb->ConnID, const_cast<char*>(text.data()), &length, HSE_IO_SYNC);
}

BOOL SendHeader(EXTENSION_CONTROL_BLOCK* ecb, const char* status, const char* header, BOOL keep = FALSE) {
  HSE_SEND_HEADER_EX_INFO info{};
  info.pszStatus = status;
  info.cchStatus = static_cast<DWORD>(std::strlen(status));
  info.pszHeader = header;
  info.cchHeader = static_cast<DWORD>(std::strlen(header));
  info.fKeepConn = keep;
  return ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER_EX, &info, nullptr, nullptr);
}

const char kHtmlHeaderBlock[] = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/html\r\n\r\n";

}  // namespace

TEST(ExtensionRequest, ControlBlockCarriesTheRequestAndItsBody) {
  CapturingSink sink;
  ExtensionRequest request(PostRequest("minute=5&hour=0"), sink);
  EXTENSION_CONTROL_BLOCK* ecb = request.ecb();
  EXPECT_EQ(ecb->cbSize, sizeof *ecb);
  EXPECT_EQ(ecb->ConnID, &request);
  EXPECT_STREQ(ecb->lpszMethod, "POST");
  EXPECT_STREQ(ecb->lpszQueryString, "page=SCHEDULED_EVENTS&event=SetClock");
  EXPECT_STREQ(ecb->lpszContentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(ecb->cbTotalBytes, 15u);
  EXPECT_EQ(ecb->cbAvailable, 15u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ecb->lpbData)), "minute=5&hour=0");  // NUL-terminated

  char rest[16];
  DWORD size = sizeof rest;
  EXPECT_TRUE(ecb->ReadClient(ecb->ConnID, rest, &size));
  EXPECT_EQ(size, 0u);  // the whole body was in lpbData
}

TEST(ExtensionRequest, LongBodyIsPreloadedInPartAndReadClientGivesTheRest) {
  std::string body;
  for (size_t i = 0; body.size() < host::kPreloadBytes * 2 + 123; ++i) body += static_cast<char>('a' + i % 26);
  CapturingSink sink;
  ExtensionRequest request(PostRequest(body), sink);
  EXTENSION_CONTROL_BLOCK* ecb = request.ecb();
  ASSERT_EQ(ecb->cbTotalBytes, body.size());
  ASSERT_EQ(ecb->cbAvailable, host::kPreloadBytes);
  EXPECT_EQ(ecb->lpbData[ecb->cbAvailable], 0);
  std::string received(reinterpret_cast<const char*>(ecb->lpbData), ecb->cbAvailable);
  char chunk[10000];
  for (;;) {
    DWORD size = sizeof chunk;
    ASSERT_TRUE(ecb->ReadClient(ecb->ConnID, chunk, &size));
    if (size == 0) break;
    received.append(chunk, size);
  }
  EXPECT_EQ(received, body);
}

TEST(ExtensionRequest, ServerVariablesAnswerTheUsualNames) {
  CapturingSink sink;
  ExtensionRequest request(PostRequest("a=1"), sink);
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
    EXPECT_EQ(size, std::strlen(expected) + 1) << name;
  }
}

TEST(ExtensionRequest, ServerVariableFailuresAreTheDocumentedOnes) {
  CapturingSink sink;
  RequestData data = PostRequest("");
  data.remoteUser = "abc";
  ExtensionRequest request(std::move(data), sink);
  EXTENSION_CONTROL_BLOCK* ecb = request.ecb();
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
  size = 0;
  EXPECT_FALSE(ecb->GetServerVariable(ecb->ConnID, name.data(), nullptr, &size));
  EXPECT_EQ(size, 4u);
  size = 4;
  EXPECT_TRUE(ecb->GetServerVariable(ecb->ConnID, name.data(), buffer, &size));
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(size, 4u);
}

TEST(ExtensionRequest, HeaderGoesOutOnceAndBeforeTheBody) {
  CapturingSink sink;
  ExtensionRequest request(PostRequest(""), sink);
  EXTENSION_CONTROL_BLOCK* ecb = request.ecb();
  EXPECT_TRUE(SendHeader(ecb, "200 OK", "Content-Type: text/html\r\n\r\n"));
  EXPECT_TRUE(Write(ecb, "<html>"));
  EXPECT_FALSE(SendHeader(ecb, "500 Oops", "X-Late: 1\r\n\r\n"));  // would land in the body
  EXPECT_TRUE(Write(ecb, "</html>"));
  request.Finish(HSE_STATUS_SUCCESS);
  EXPECT_EQ(sink.All(), std::string(kHtmlHeaderBlock) + "<html></html>");
  EXPECT_EQ(request.statusCode(), 200);
}

TEST(ExtensionRequest, StatusLineAndHeaderBlockAreCompleted) {
  struct Case {
    const char* status;
    const char* header;
    const char* expected;
    int code;
  };
  const Case cases[] = {
      {"404 Not Found", "Content-Type: text/plain\r\n\r\n",
       "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Type: text/plain\r\n\r\n", 404},
      {"200 OK", "Content-Type: text/plain\r\n",
       "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/plain\r\n\r\n", 200},
      {"200 OK", "X-A: 1", "HTTP/1.1 200 OK\r\nConnection: close\r\nX-A: 1\r\n\r\n", 200},
      {"", "", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 200},
  };
  for (const Case& c : cases) {
    CapturingSink sink;
    ExtensionRequest request(PostRequest(""), sink);
    // fKeepConn TRUE is refused silently: every response ends its connection.
    EXPECT_TRUE(SendHeader(request.ecb(), c.status, c.header, TRUE));
    request.Finish(HSE_STATUS_SUCCESS);
    EXPECT_EQ(sink.All(), c.expected) << c.status << "|" << c.header;
    EXPECT_EQ(request.statusCode(), c.code);
  }
}

TEST(ExtensionRequest, BodyWithoutHeaderGetsTheDefaultOne) {
  CapturingSink sink;
  ExtensionRequest request(PostRequest(""), sink);
  EXPECT_TRUE(Write(request.ecb(), "<p>early</p>"));
  request.Finish(HSE_STATUS_SUCCESS);
  EXPECT_EQ(sink.All(), std::string(kHtmlHeaderBlock) + "<p>early</p>");
}

TEST(ExtensionRequest, SilentRequestStillGetsAResponse) {
  for (DWORD status : {DWORD{HSE_STATUS_SUCCESS}, DWORD{HSE_STATUS_ERROR}}) {
    CapturingSink sink;
    ExtensionRequest request(PostRequest(""), sink);
    request.Finish(status);
    EXPECT_EQ(sink.All().substr(0, 12), status == HSE_STATUS_ERROR ? "HTTP/1.1 500" : "HTTP/1.1 200");
  }
}

TEST(ExtensionRequest, SmallWritesAreGatheredInOrder) {
  CapturingSink sink;
  ExtensionRequest request(PostRequest(""), sink);
  std::string expected = kHtmlHeaderBlock;
  for (int i = 0; i < 1000; ++i) {
    std::string cell = "<td>" + std::to_string(i) + "</td>";
    ASSERT_TRUE(Write(request.ecb(), cell));
    expected += cell;
  }
  std::string large(3 * host::kOutputBufferBytes, 'x');
  ASSERT_TRUE(Write(request.ecb(), large));
  expected += large;
  ASSERT_TRUE(Write(request.ecb(), "</table>"));
  expected += "</table>";
  request.Finish(HSE_STATUS_SUCCESS);
  EXPECT_EQ(sink.All(), expected);
  // About 12 KiB of cells, the large piece by itself, the tail at the end.
  EXPECT_LE(sink.sends.size(), 3u);
  for (size_t i = 0; i + 1 < sink.sends.size(); ++i) EXPECT_FALSE(sink.sends[i].empty());
}

TEST(ExtensionRequest, WriteFailsOnceTheClientIsGone) {
  CapturingSink sink;
  sink.refuse = true;
  ExtensionRequest request(PostRequest(""), sink);
  std::string large(host::kOutputBufferBytes, 'x');
  EXPECT_FALSE(Write(request.ecb(), large));
  EXPECT_EQ(host::LastError(), host::kErrorWriteFault);
  EXPECT_FALSE(Write(request.ecb(), "more"));
}

TEST(ReadBody, KeepsToTheBound) {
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
      {"declared over the bound", 101, 101, BodyOutcome::kTooLarge},
      {"declared, cut short", 60, 30, BodyOutcome::kBroken},
      {"chunked at the bound", -1, 100, BodyOutcome::kComplete},
      {"chunked over the bound", -1, 5000, BodyOutcome::kTooLarge},
      {"no body", -1, 0, BodyOutcome::kComplete},
  };
  for (const Case& c : cases) {
    size_t given = 0;
    size_t reads = 0;
    auto read = [&](char* buffer, size_t size) -> long long {
      ++reads;
      size_t count = std::min(size, c.sent - given);
      std::memset(buffer, 'b', count);
      given += count;
      return static_cast<long long>(count);
    };
    std::string body;
    EXPECT_EQ(host::ReadBody(read, c.declared, bound, body), c.expected) << c.name;
    if (c.expected == BodyOutcome::kComplete) {
      EXPECT_EQ(body, std::string(c.sent, 'b')) << c.name;
    }
    if (c.declared > static_cast<long long>(bound)) {
      EXPECT_EQ(reads, 0u) << c.name;  // refused unread
    }
    EXPECT_LE(given, bound + 1) << c.name;  // never reads far past the bound
  }
  auto broken = [](char*, size_t) -> long long { return -1; };
  std::string body;
  EXPECT_EQ(host::ReadBody(broken, 10, bound, body), BodyOutcome::kBroken);
}
