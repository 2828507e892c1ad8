// One HTTP request as an ISAPI extension sees it: the EXTENSION_CONTROL_BLOCK
// with its callbacks, built from what the web server read off the connection.
// Nothing here knows the web server; the response is gathered for it.
#pragma once

#include <cstddef>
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
// The most output one request may gather; past it WriteClient fails and the
// answer becomes a 500, so that a runaway extension cannot exhaust memory.
constexpr size_t kMaxOutputBytes = 64 * 1024 * 1024;

enum class BodyOutcome { kIncomplete, kComplete, kTooLarge };

// Gathers a request body as the web server hands it over in pieces.
// declaredLength is the request's Content-Length, or below 0 when it has none
// (a chunked body). A declared length over bound is refused before any byte
// arrives, a body without one as soon as it grows past bound.
class BodyCollector {
 public:
  BodyCollector(long long declaredLength, size_t bound);
  // What the body is after these bytes (kIncomplete while a declared length
  // is still owed; the end of the request is told by Finish).
  BodyOutcome Add(const char* data, size_t size);
  // The outcome once the web server says the body has ended.
  BodyOutcome Finish() const;
  std::string& body() { return body_; }

 private:
  long long declared_;
  size_t bound_;
  bool tooLarge_;
  std::string body_;
};

// The response as the extension made it, gathered whole before any byte of it
// meets the network: the status line's text ("200 OK"), the header lines
// (name, value) in order, the body, and whether the connection may stay open
// after it (fKeepConn).
struct GatheredResponse {
  int statusCode = 0;
  std::string status;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool keepConnection = false;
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
// anything. What the extension writes is gathered in memory, so the
// extension's own lock (held inside HttpExtensionProc) is never held while a
// client is slow to read. Not copyable: the block points into it.
class ExtensionRequest {
 public:
  explicit ExtensionRequest(RequestData data);
  ExtensionRequest(const ExtensionRequest&) = delete;
  ExtensionRequest& operator=(const ExtensionRequest&) = delete;

  EXTENSION_CONTROL_BLOCK* ecb() { return &ecb_; }

  // Ends the response once HttpExtensionProc has returned its status: a
  // response that sent nothing gets a header ("200 OK", or "500 Internal
  // Server Error" for HSE_STATUS_ERROR); one whose output overran
  // kMaxOutputBytes becomes a bare 500.
  void Finish(DWORD extensionStatus);

  // The response gathered so far; whole after Finish.
  const GatheredResponse& response() const { return response_; }
  GatheredResponse& response() { return response_; }

  // The value of a server variable; false when the host has no such variable.
  bool Variable(const std::string& name, std::string& value) const;

 private:
  static BOOL WINAPI GetServerVariable(HCONN conn, LPSTR name, LPVOID buffer, LPDWORD size);
  static BOOL WINAPI WriteClient(HCONN conn, LPVOID buffer, LPDWORD bytes, DWORD reserved);
  static BOOL WINAPI ReadClient(HCONN conn, LPVOID buffer, LPDWORD size);
  static BOOL WINAPI ServerSupportFunction(HCONN conn, DWORD request, LPVOID buffer, LPDWORD size,
                                           LPDWORD dataType);

  void SendHeader(const std::string& status, const std::string& header, bool keepConnection);
  bool Output(const char* data, size_t size);

  RequestData data_;
  EXTENSION_CONTROL_BLOCK ecb_{};
  size_t readOffset_;  // the next body byte ReadClient gives
  bool headerSent_ = false;
  bool overflowed_ = false;
  std::string preloadBlock_;  // lpbData when the body is longer than kPreloadBytes
  GatheredResponse response_;
};

}  // namespace host
