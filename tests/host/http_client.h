// A small HTTP/1.1 client for the host's tests: one request per connection,
// answered by reading until the server closes, with HTTP Digest
// authentication (qop=auth) when credentials are given.
#pragma once

#include <string>
#include <vector>

struct HttpResponse {
  int status = 0;
  std::string head;  // status line and header lines
  std::string body;
  std::string Header(const std::string& name) const;  // first value, "" when absent
};

struct HttpRequest {
  std::string method = "GET";
  std::string target = "/";
  std::vector<std::string> headers;  // "Name: value"
  std::string body;                  // sent with its Content-Length
  bool sendBody = true;              // false: announce the length, send no body
};

// Sends the request to 127.0.0.1:port; with a user, answers the server's
// Digest challenge and sends it again. status 0 means no answer.
HttpResponse Fetch(int port, const HttpRequest& request, const std::string& user = "",
                   const std::string& password = "");
