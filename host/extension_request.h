// One HTTP request as an ISAPI extension sees it: the EXTENSION_CONTROL_BLOCK
// with its callbacks, built from what the web server read off the connection.
// Nothing here knows the web server; the response goes to a ResponseSink.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform.h"

namespace host {

// The error codes the callbacks leave behind, with their documented values.
constexpr DWORD kErrorNotSupported = 50;         // ERROR_NOT_SUPPORTED
constexpr DWORD kErrorInvalidParameter = 87;     // ERROR_INVALID_PARAMETER
constexpr DWORD kErrorInsufficientBuffer = 122;  // ERROR_INSUFFICIENT_BUFFER
constexpr DWORD kErrorInvalidIndex = 1413;       // ERROR_INVALID_INDEX
constexpr DWORD kErrorWriteFault = 29;           // ERROR_WRITE_FAULT

// The error that the last failed callback on this thread set, as a Windows
// server keeps it for GetLastError. It is the host's own: the extension links
// its own platform layer and never reads it.
DWORD LastError();

// The largest request body the host accepts; a larger one is answered 413
// and never reaches the extension.
constexpr size_t kMaxBodyBytes = 1024 * 1024;
// How much of the body lies in lpbData (cbAvailable); ReadClient gives the
// rest. The whole accepted body fits: the extension reads only lpbData, and
// a form that reached it in part would be taken for a different form.
constexpr size_t kPreloadBytes = kMaxBodyBytes;
// Small writes are gathered up to this size before they go to the client.
constexpr size_t kOutputBufferBytes = 16 * 1024;

enum class BodyOutcome { kComplete, kTooLarge, kBroken };

// Reads a request body through read (which returns the bytes it put in the
// buffer, 0 at the end, below 0 on failure). declaredLength is the request's
// Content-Length, or below 0 when it has none (a chunked body). A body over
// bound is refused before it is read when its length is declared, and as soon
// as it grows past bound otherwise; a body shorter than declared is broken.
BodyOutcome ReadBody(const std::function<long long(char*, size_t)>& read, long long declaredLength, size_t bound,
                     std::string& body);

// Where the response goes: the client connection. Send returns false when
// the client can no longer be written to.
class ResponseSink {
 public:
  virtual ~ResponseSink() = default;
  virtual bool Send(const char* data, size_t size) = 0;
};

// What the web server knows of the request.
struct RequestData {
  std::string method;
  std::string scriptName;  // the extension's path, "/QVPanelo"
  std::string pathInfo;    // what follows it in the URL path
  std::string queryString;
  std::string contentType;
  std::string remoteUser;  // the authenticated user
  std::string authType;
  std::string remoteAddr;
  int remotePort = 0;
  std::string serverName;
  int serverPort = 0;
  std::string protocol = "HTTP/1.1";
  std::vector<std::pair<std::string, std::string>> headers;  // as sent, in order
  std::string body;                                          // whole, at most kMaxBodyBytes
};

// The control block of one request and the state behind its callbacks. The
// ConnID is this object, so the callbacks of concurrent requests never share
// anything. Not copyable: the block points into it.
class ExtensionRequest {
 public:
  ExtensionRequest(RequestData data, ResponseSink& sink);
  ExtensionRequest(const ExtensionRequest&) = delete;
  ExtensionRequest& operator=(const ExtensionRequest&) = delete;

  EXTENSION_CONTROL_BLOCK* ecb() { return &ecb_; }

  // Ends the response once HttpExtensionProc has returned its status: a
  // response that sent nothing gets a header ("200 OK", or "500 Internal
  // Server Error" for HSE_STATUS_ERROR), and the gathered output is sent.
  void Finish(DWORD extensionStatus);

  // The HTTP status code of the status line sent (0 before any).
  int statusCode() const { return statusCode_; }

  // The value of a server variable; false when the host has no such variable.
  bool Variable(const std::string& name, std::string& value) const;

 private:
  static BOOL WINAPI GetServerVariable(HCONN conn, LPSTR name, LPVOID buffer, LPDWORD size);
  static BOOL WINAPI WriteClient(HCONN conn, LPVOID buffer, LPDWORD bytes, DWORD reserved);
  static BOOL WINAPI ReadClient(HCONN conn, LPVOID buffer, LPDWORD size);
  static BOOL WINAPI ServerSupportFunction(HCONN conn, DWORD request, LPVOID buffer, LPDWORD size,
                                           LPDWORD dataType);

  void SendHeader(const std::string& status, const std::string& header);
  bool Output(const char* data, size_t size);
  bool Flush();

  RequestData data_;
  ResponseSink& sink_;
  EXTENSION_CONTROL_BLOCK ecb_{};
  size_t readOffset_;  // the next body byte ReadClient gives
  bool headerSent_ = false;
  bool sinkFailed_ = false;
  int statusCode_ = 0;
  std::string preloadBlock_;  // lpbData when the body is longer than kPreloadBytes
  std::string output_;
};

}  // namespace host
