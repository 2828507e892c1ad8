// A small HTTP/1.1 client for the host's tests: one request per connection,
// answered by reading until the server closes, over plain TCP or TLS
// (GnuTLS), from a chosen loopback address, with HTTP Digest authentication
// (qop=auth) when credentials are given.
#pragma once

#include <string>
#include <vector>

struct HttpResponse {
  int status = 0;
  std::string head;  // status line and header lines
  std::string body;
  std::string fingerprint;  // the server certificate's SHA-256 fingerprint, over TLS
  std::string Header(const std::string& name) const;  // first value, "" when absent
};

struct HttpRequest {
  std::string method = "GET";
  std::string target = "/";
  std::string host = "127.0.0.1";    // the Host header; empty sends none
  std::vector<std::string> headers;  // "Name: value"
  std::string body;                  // sent with its Content-Length
  bool sendBody = true;              // false: announce the length, send no body
};

// Where a request goes: the server's port on 127.0.0.1, whether over TLS
// (with the GnuTLS priorities given), and the client's own loopback address.
struct Peer {
  int port = 0;
  bool tls = false;
  std::string from = "127.0.0.1";
  std::string priorities = "NORMAL";
};

// Sends the request; with a user, answers the server's Digest challenge and
// sends it again. status 0 means no answer.
HttpResponse Fetch(const Peer& peer, const HttpRequest& request, const std::string& user = "",
                   const std::string& password = "");
inline HttpResponse Fetch(int port, const HttpRequest& request, const std::string& user = "",
                          const std::string& password = "") {
  return Fetch(Peer{port}, request, user, password);
}

// Sends the request once with the given Authorization value (none when empty).
HttpResponse Exchange(const Peer& peer, const HttpRequest& request, const std::string& authorization);

// Sends bytes as they stand and returns what came back until the server
// closed (or 5 s passed); status 0 when that was no HTTP answer.
HttpResponse SendRaw(const Peer& peer, const std::string& bytes);

// The Digest Authorization value answering challenge (a WWW-Authenticate
// value) for method and uri with nonce count nc.
std::string DigestAnswer(const std::string& challenge, const std::string& user, const std::string& password,
                         const std::string& method, const std::string& uri, const std::string& nc = "00000001");

// A connected TCP socket from peer.from to the server, or -1.
int ConnectFrom(const Peer& peer);
