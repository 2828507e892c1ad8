#include "http_client.h"

#include <arpa/inet.h>
#include <civetweb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

HttpResponse Exchange(int port, const HttpRequest& request, const std::string& authorization) {
  HttpResponse response;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return response;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return response;
  }
  std::string text = request.method + " " + request.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const std::string& header : request.headers) text += header + "\r\n";
  if (!authorization.empty()) text += "Authorization: " + authorization + "\r\n";
  if (!request.body.empty() || request.method == "POST") {
    text += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
  }
  text += "\r\n";
  if (request.sendBody) text += request.body;
  for (size_t sent = 0; sent < text.size();) {
    ssize_t n = send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  std::string answer;
  char buffer[16384];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  close(fd);
  size_t end = answer.find("\r\n\r\n");
  if (answer.compare(0, 5, "HTTP/") != 0 || end == std::string::npos) return response;
  response.head = answer.substr(0, end + 2);
  response.body = answer.substr(end + 4);
  response.status = std::atoi(answer.c_str() + answer.find(' ') + 1);
  return response;
}

// The value of key="value" (or key=value) in a challenge.
std::string ChallengeField(const std::string& challenge, const std::string& key) {
  size_t at = challenge.find(key + "=");
  if (at == std::string::npos) return "";
  at += key.size() + 1;
  if (challenge[at] == '"') return challenge.substr(at + 1, challenge.find('"', at + 1) - at - 1);
  return challenge.substr(at, challenge.find_first_of(", ", at) - at);
}

std::string Md5(const std::string& text) {
  char hex[33];
  mg_md5(hex, text.c_str(), nullptr);
  return hex;
}

}  // namespace

std::string HttpResponse::Header(const std::string& name) const {
  size_t at = 0;
  while ((at = head.find("\r\n", at)) != std::string::npos) {
    at += 2;
    if (strncasecmp(head.c_str() + at, (name + ":").c_str(), name.size() + 1) == 0) {
      size_t start = head.find_first_not_of(' ', at + name.size() + 1);
      return head.substr(start, head.find("\r\n", start) - start);
    }
  }
  return "";
}

HttpResponse Fetch(int port, const HttpRequest& request, const std::string& user, const std::string& password) {
  HttpRequest first = request;
  if (!user.empty()) first.sendBody = false;  // the challenge comes before any body is read
  HttpResponse challenge = Exchange(port, first, "");
  if (user.empty() || challenge.status != 401) return challenge;
  std::string offer = challenge.Header("WWW-Authenticate");
  std::string realm = ChallengeField(offer, "realm");
  std::string nonce = ChallengeField(offer, "nonce");
  const std::string nc = "00000001";
  const std::string cnonce = "0a4f113b";
  std::string ha1 = Md5(user + ":" + realm + ":" + password);
  std::string ha2 = Md5(request.method + ":" + request.target);
  std::string digest = Md5(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":auth:" + ha2);
  std::string authorization = "Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" + nonce +
                              "\", uri=\"" + request.target + "\", qop=auth, nc=" + nc + ", cnonce=\"" + cnonce +
                              "\", response=\"" + digest + "\"";
  return Exchange(port, request, authorization);
}
