#include "extension_request.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace host {

namespace {

thread_local DWORD t_lastError = 0;

BOOL Fail(DWORD error) {
  t_lastError = error;
  return FALSE;
}

constexpr char kDefaultStatus[] = "200 OK";
constexpr char kDefaultHeader[] = "Content-Type: text/html\r\n\r\n";
constexpr char kErrorStatus[] = "500 Internal Server Error";

// The header lines of a header text, up to its empty line; what follows that
// line is the start of the body, as it reached the client from a server that
// sent the text as it stood. A line without a colon is no header and is left
// out.
std::vector<std::pair<std::string, std::string>> HeaderLines(const std::string& text, std::string& rest) {
  std::vector<std::pair<std::string, std::string>> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) continue;
    size_t value = line.find_first_not_of(" \t", colon + 1);
    lines.emplace_back(line.substr(0, colon), value == std::string::npos ? "" : line.substr(value));
  }
  rest = text.substr(at);
  return lines;
}

// "HTTP_USER_AGENT" names the request header "User-Agent", in any case.
bool HeaderMatchesVariable(const std::string& header, const std::string& variable) {
  if (header.size() != variable.size()) return false;
  for (size_t i = 0; i < header.size(); ++i) {
    char expected = header[i] == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(header[i])));
    if (expected != variable[i]) return false;
  }
  return true;
}

// A text of the header record: cch characters (fewer at a NUL), or up to its
// NUL when cch is 0.
std::string HeaderText(const char* text, DWORD cch) {
  if (text == nullptr) return std::string();
  return cch > 0 ? std::string(text, strnlen(text, cch)) : std::string(text);
}

}  // namespace

DWORD LastError() { return t_lastError; }

BodyCollector::BodyCollector(long long declaredLength, size_t bound)
    : declared_(declaredLength), bound_(bound), tooLarge_(declaredLength > static_cast<long long>(bound)) {}

BodyOutcome BodyCollector::Add(const char* data, size_t size) {
  if (tooLarge_ || body_.size() + size > bound_) {
    tooLarge_ = true;
    body_.clear();
    return BodyOutcome::kTooLarge;
  }
  body_.append(data, size);
  if (declared_ >= 0 && body_.size() < static_cast<size_t>(declared_)) return BodyOutcome::kIncomplete;
  return BodyOutcome::kComplete;
}

BodyOutcome BodyCollector::Finish() const {
  if (tooLarge_) return BodyOutcome::kTooLarge;
  if (declared_ >= 0 && body_.size() != static_cast<size_t>(declared_)) return BodyOutcome::kIncomplete;
  return BodyOutcome::kComplete;
}

ExtensionRequest::ExtensionRequest(RequestData data) : data_(std::move(data)) {
  const size_t available = std::min(data_.body.size(), kPreloadBytes);
  readOffset_ = available;
  ecb_.cbSize = sizeof ecb_;
  ecb_.dwVersion = (HSE_VERSION_MAJOR << 16) | HSE_VERSION_MINOR;
  ecb_.ConnID = this;
  ecb_.dwHttpStatusCode = 200;
  ecb_.lpszMethod = data_.method.data();
  ecb_.lpszQueryString = data_.queryString.data();
  ecb_.lpszPathInfo = data_.pathInfo.data();
  ecb_.lpszPathTranslated = const_cast<char*>("");
  ecb_.cbTotalBytes = static_cast<DWORD>(data_.body.size());
  ecb_.cbAvailable = static_cast<DWORD>(available);
  // The block ends with a NUL byte, as extensions read it as text: the
  // string's own terminator when it is whole, one written in place otherwise.
  ecb_.lpbData = reinterpret_cast<LPBYTE>(data_.body.data());
  ecb_.lpszContentType = data_.contentType.data();
  ecb_.GetServerVariable = &ExtensionRequest::GetServerVariable;
  ecb_.WriteClient = &ExtensionRequest::WriteClient;
  ecb_.ReadClient = &ExtensionRequest::ReadClient;
  ecb_.ServerSupportFunction = &ExtensionRequest::ServerSupportFunction;
  if (available < data_.body.size()) {
    preloadBlock_.assign(data_.body, 0, available);
    ecb_.lpbData = reinterpret_cast<LPBYTE>(preloadBlock_.data());
  }
}

bool ExtensionRequest::Variable(const std::string& name, std::string& value) const {
  if (name == "QUERY_STRING") {
    value = data_.queryString;
  } else if (name == "REMOTE_USER" || name == "AUTH_USER" || name == "LOGON_USER") {
    value = data_.remoteUser;
  } else if (name == "AUTH_TYPE") {
    value = data_.authType;
  } else if (name == "REQUEST_METHOD") {
    value = data_.method;
  } else if (name == "CONTENT_LENGTH") {
    value = std::to_string(data_.body.size());
  } else if (name == "CONTENT_TYPE") {
    value = data_.contentType;
  } else if (name == "SCRIPT_NAME") {
    value = data_.scriptName;
  } else if (name == "PATH_INFO") {
    value = data_.pathInfo;
  } else if (name == "URL") {
    value = data_.scriptName + data_.pathInfo;
  } else if (name == "REMOTE_ADDR" || name == "REMOTE_HOST") {
    value = data_.remoteAddr;
  } else if (name == "REMOTE_PORT") {
    value = std::to_string(data_.remotePort);
  } else if (name == "SERVER_NAME") {
    value = data_.serverName;
  } else if (name == "SERVER_PORT") {
    value = std::to_string(data_.serverPort);
  } else if (name == "SERVER_PROTOCOL") {
    value = data_.protocol;
  } else if (name == "SERVER_SOFTWARE") {
    value = "panelo-serve";
  } else if (name == "GATEWAY_INTERFACE") {
    value = "CGI/1.1";
  } else if (name.compare(0, 5, "HTTP_") == 0) {
    std::string wanted = name.substr(5);
    auto found = std::find_if(data_.headers.begin(), data_.headers.end(),
                              [&](const auto& header) { return HeaderMatchesVariable(header.first, wanted); });
    if (found == data_.headers.end()) return false;
    value = found->second;
  } else {
    return false;
  }
  return true;
}

// As documented: an unknown name fails with ERROR_INVALID_INDEX; a value that
// does not fit the buffer with its NUL fails with ERROR_INSUFFICIENT_BUFFER
// and *size set to the bytes it needs; success sets *size to the bytes copied,
// NUL included.
BOOL WINAPI ExtensionRequest::GetServerVariable(HCONN conn, LPSTR name, LPVOID buffer, LPDWORD size) {
  auto* self = static_cast<ExtensionRequest*>(conn);
  if (self == nullptr || name == nullptr || size == nullptr) return Fail(kErrorInvalidParameter);
  std::string value;
  if (!self->Variable(name, value)) return Fail(kErrorInvalidIndex);
  const DWORD needed = static_cast<DWORD>(value.size() + 1);
  if (buffer == nullptr || *size < needed) {
    *size = needed;
    return Fail(kErrorInsufficientBuffer);
  }
  std::memcpy(buffer, value.c_str(), needed);
  *size = needed;
  return TRUE;
}

BOOL WINAPI ExtensionRequest::WriteClient(HCONN conn, LPVOID buffer, LPDWORD bytes, DWORD reserved) {
  auto* self = static_cast<ExtensionRequest*>(conn);
  if (self == nullptr || bytes == nullptr || (buffer == nullptr && *bytes > 0)) return Fail(kErrorInvalidParameter);
  if ((reserved & HSE_IO_ASYNC) != 0) return Fail(kErrorNotSupported);
  if (!self->headerSent_) self->SendHeader(kDefaultStatus, kDefaultHeader, false);
  if (!self->Output(static_cast<const char*>(buffer), *bytes)) {
    *bytes = 0;
    return Fail(kErrorWriteFault);
  }
  return TRUE;
}

// The body bytes that lpbData did not hold, in order; at the end of the body
// it succeeds with *size 0, as a read on a finished request does.
BOOL WINAPI ExtensionRequest::ReadClient(HCONN conn, LPVOID buffer, LPDWORD size) {
  auto* self = static_cast<ExtensionRequest*>(conn);
  if (self == nullptr || size == nullptr || (buffer == nullptr && *size > 0)) return Fail(kErrorInvalidParameter);
  const size_t count = std::min<size_t>(*size, self->data_.body.size() - self->readOffset_);
  if (count > 0) std::memcpy(buffer, self->data_.body.data() + self->readOffset_, count);
  self->readOffset_ += count;
  *size = static_cast<DWORD>(count);
  return TRUE;
}

BOOL WINAPI ExtensionRequest::ServerSupportFunction(HCONN conn, DWORD request, LPVOID buffer, LPDWORD, LPDWORD) {
  auto* self = static_cast<ExtensionRequest*>(conn);
  if (self == nullptr) return Fail(kErrorInvalidParameter);
  if (request != HSE_REQ_SEND_RESPONSE_HEADER_EX) return Fail(kErrorInvalidParameter);
  const auto* info = static_cast<const HSE_SEND_HEADER_EX_INFO*>(buffer);
  // One status line per response: a second header would land in the body.
  if (info == nullptr || self->headerSent_) return Fail(kErrorInvalidParameter);
  std::string status = HeaderText(info->pszStatus, info->cchStatus);
  std::string header = HeaderText(info->pszHeader, info->cchHeader);
  // The connection stays open after the response only when the extension
  // asks for it, as a Windows server keeps it.
  self->SendHeader(status.empty() ? kDefaultStatus : status, header, info->fKeepConn != FALSE);
  return TRUE;
}

void ExtensionRequest::SendHeader(const std::string& status, const std::string& header, bool keepConnection) {
  headerSent_ = true;
  response_.status = status;
  response_.statusCode = std::atoi(status.c_str());
  response_.keepConnection = keepConnection;
  std::string rest;
  response_.headers = HeaderLines(header, rest);
  Output(rest.data(), rest.size());
}

// Gathers the output; past kMaxOutputBytes every write fails.
bool ExtensionRequest::Output(const char* data, size_t size) {
  if (overflowed_ || response_.body.size() + size > kMaxOutputBytes) {
    overflowed_ = true;
    return false;
  }
  response_.body.append(data, size);
  return true;
}

void ExtensionRequest::Finish(DWORD extensionStatus) {
  if (!headerSent_) {
    SendHeader(extensionStatus == HSE_STATUS_ERROR ? kErrorStatus : kDefaultStatus, kDefaultHeader, false);
  }
  if (!overflowed_) return;
  response_ = GatheredResponse{};
  response_.statusCode = 500;
  response_.status = kErrorStatus;
}

}  // namespace host
