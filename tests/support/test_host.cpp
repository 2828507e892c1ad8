/*
 * Plays the web server's side of one ISAPI request. The setters collect method, query, body and
 * server variables, ecb() turns them into a control block, and the static callbacks record what
 * the extension sends into the public members. Each callback that needs the object finds it
 * through the connection handle. Call ecb() after the last setter, since the block points into
 * this object's strings; captured output is not cleared between calls.
 */
#include "test_host.h"

#include <cstring>

// An empty REMOTE_USER makes the lookup succeed with an empty value, where an absent one would
// make it fail.
TestRequest::TestRequest() { variables_["REMOTE_USER"] = ""; }

TestRequest& TestRequest::Method(std::string method) {
  method_ = std::move(method);
  return *this;
}

TestRequest& TestRequest::Query(std::string query) {
  query_ = std::move(query);
  variables_["QUERY_STRING"] = query_;
  return *this;
}

TestRequest& TestRequest::Post(std::string body) {
  method_ = "POST";
  contentType_ = "application/x-www-form-urlencoded";
  // The size is taken before the body is moved away. Equal counts present the whole body as
  // already delivered.
  totalBytes_ = available_ = static_cast<DWORD>(body.size());
  bodyBytes_ = std::move(body);
  return *this;
}

TestRequest& TestRequest::User(std::string user) {
  variables_["REMOTE_USER"] = std::move(user);
  return *this;
}

TestRequest& TestRequest::Variable(const std::string& name, std::string value) {
  variables_[name] = std::move(value);
  return *this;
}

// The counts need not match the bytes, so a partly delivered body can be imitated. Method and
// content type stay as they were.
TestRequest& TestRequest::RawBody(std::string bytes, DWORD totalBytes, DWORD available) {
  bodyBytes_ = std::move(bytes);
  totalBytes_ = totalBytes;
  available_ = available;
  return *this;
}

EXTENSION_CONTROL_BLOCK* TestRequest::ecb() {
  // These two are rewritten on each call and replace anything set through Variable, while
  // QUERY_STRING only gets a default when absent.
  variables_["REQUEST_METHOD"] = method_;
  variables_["CONTENT_LENGTH"] = std::to_string(totalBytes_);
  if (variables_.count("QUERY_STRING") == 0) variables_["QUERY_STRING"] = "";
  ecb_ = EXTENSION_CONTROL_BLOCK{};
  ecb_.cbSize = sizeof ecb_;
  ecb_.dwVersion = (HSE_VERSION_MAJOR << 16) | HSE_VERSION_MINOR;
  ecb_.ConnID = this;
  ecb_.lpszMethod = method_.data();
  ecb_.lpszQueryString = query_.data();
  ecb_.lpszPathInfo = const_cast<char*>("");
  ecb_.lpszPathTranslated = const_cast<char*>("");
  ecb_.cbTotalBytes = totalBytes_;
  ecb_.cbAvailable = available_;
  ecb_.lpbData = reinterpret_cast<LPBYTE>(bodyBytes_.data());  // std::string keeps a NUL behind its bytes
  ecb_.lpszContentType = contentType_.data();
  ecb_.GetServerVariable = &TestRequest::GetServerVariable;
  ecb_.WriteClient = &TestRequest::WriteClient;
  ecb_.ReadClient = &TestRequest::ReadClient;
  ecb_.ServerSupportFunction = &TestRequest::ServerSupportFunction;
  return &ecb_;
}

// As documented: the value and its NUL must fit the caller's buffer, else the
// call fails and reports the size it needs.
BOOL WINAPI TestRequest::GetServerVariable(HCONN conn, LPSTR name, LPVOID buffer, LPDWORD size) {
  auto* self = static_cast<TestRequest*>(conn);
  auto found = self->variables_.find(name);
  if (found == self->variables_.end()) return FALSE;
  // The count includes the NUL: "admin" needs 6, so a buffer of 5 gets FALSE and the size 6.
  DWORD needed = static_cast<DWORD>(found->second.size() + 1);
  if (*size < needed) {
    *size = needed;
    return FALSE;
  }
  std::memcpy(buffer, found->second.c_str(), needed);
  *size = needed;
  return TRUE;
}

BOOL WINAPI TestRequest::WriteClient(HCONN conn, LPVOID buffer, LPDWORD bytes, DWORD flags) {
  auto* self = static_cast<TestRequest*>(conn);
  std::string piece(static_cast<const char*>(buffer), *bytes);
  // The piece is appended to body first because the next line moves it away.
  self->body += piece;
  self->writes.push_back(std::move(piece));
  self->writeFlags.push_back(flags);
  return TRUE;
}

// Succeeds with zero bytes, so nothing beyond the block in lpbData ever arrives, even when
// totalBytes_ is larger than available_.
BOOL WINAPI TestRequest::ReadClient(HCONN, LPVOID, LPDWORD size) {
  *size = 0;
  return TRUE;
}

BOOL WINAPI TestRequest::ServerSupportFunction(HCONN conn, DWORD request, LPVOID buffer, LPDWORD, LPDWORD) {
  auto* self = static_cast<TestRequest*>(conn);
  if (request != HSE_REQ_SEND_RESPONSE_HEADER_EX) return FALSE;
  const auto* info = static_cast<const HSE_SEND_HEADER_EX_INFO*>(buffer);
  // Status and header are copied by their given lengths, not up to a NUL. A second call overwrites
  // them, and headerCalls reveals that it happened.
  self->status.assign(info->pszStatus, info->cchStatus);
  self->header.assign(info->pszHeader, info->cchHeader);
  self->keepConnection = info->fKeepConn != FALSE;
  ++self->headerCalls;
  return TRUE;
}
