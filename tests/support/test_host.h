// A small stand-in for the web server: builds the control block of one
// request and captures everything the extension sends back.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform.h"

class TestRequest {
 public:
  TestRequest();
  TestRequest(const TestRequest&) = delete;
  TestRequest& operator=(const TestRequest&) = delete;

  TestRequest& Method(std::string method);
  TestRequest& Query(std::string query);
  // Sets the body and makes the request a POST.
  TestRequest& Post(std::string body);
  TestRequest& User(std::string user);
  // Any other server variable (or one of the above, overridden).
  TestRequest& Variable(const std::string& name, std::string value);
  // The body block as delivered, bytes and counts set by hand.
  TestRequest& RawBody(std::string bytes, DWORD totalBytes, DWORD available);

  // The control block; valid while this object lives.
  EXTENSION_CONTROL_BLOCK* ecb();

  // What came back.
  std::string status;      // of HSE_REQ_SEND_RESPONSE_HEADER_EX
  std::string header;
  bool keepConnection = true;
  int headerCalls = 0;
  std::string body;                 // every WriteClient, in order
  std::vector<std::string> writes;  // each WriteClient by itself
  std::vector<DWORD> writeFlags;    // the flags argument of each WriteClient

 private:
  static BOOL WINAPI GetServerVariable(HCONN conn, LPSTR name, LPVOID buffer, LPDWORD size);
  static BOOL WINAPI WriteClient(HCONN conn, LPVOID buffer, LPDWORD bytes, DWORD reserved);
  static BOOL WINAPI ReadClient(HCONN conn, LPVOID buffer, LPDWORD size);
  static BOOL WINAPI ServerSupportFunction(HCONN conn, DWORD request, LPVOID buffer, LPDWORD size,
                                           LPDWORD dataType);

  std::string method_ = "GET";
  std::string query_;
  std::string contentType_;
  std::string bodyBytes_;
  DWORD totalBytes_ = 0;
  DWORD available_ = 0;
  std::map<std::string, std::string> variables_;
  EXTENSION_CONTROL_BLOCK ecb_{};
};
