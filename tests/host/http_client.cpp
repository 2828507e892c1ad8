#include "http_client.h"

#include <arpa/inet.h>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "passwords.h"
#include "tls_certificate.h"

namespace {

// One connection, plain or TLS, closed with the object.
class Channel {
 public:
  explicit Channel(const Peer& peer) : fd_(ConnectFrom(peer)) {
    if (fd_ < 0 || !peer.tls) return;
    gnutls_certificate_allocate_credentials(&credentials_);
    gnutls_init(&session_, GNUTLS_CLIENT);
    gnutls_priority_set_direct(session_, peer.priorities.c_str(), nullptr);
    gnutls_credentials_set(session_, GNUTLS_CRD_CERTIFICATE, credentials_);
    gnutls_transport_set_int(session_, fd_);
    gnutls_handshake_set_timeout(session_, 5000);
    int result;
    do {
      result = gnutls_handshake(session_);
    } while (result < 0 && !gnutls_error_is_fatal(result));
    if (result < 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
    unsigned count = 0;
    const gnutls_datum_t* chain = gnutls_certificate_get_peers(session_, &count);
    if (count > 0) {
      gnutls_datum_t pem{};
      gnutls_x509_crt_t certificate;
      gnutls_x509_crt_init(&certificate);
      gnutls_x509_crt_import(certificate, &chain[0], GNUTLS_X509_FMT_DER);
      gnutls_x509_crt_export2(certificate, GNUTLS_X509_FMT_PEM, &pem);
      fingerprint_ = host::CertificateFingerprint(std::string(reinterpret_cast<char*>(pem.data), pem.size));
      gnutls_free(pem.data);
      gnutls_x509_crt_deinit(certificate);
    }
  }
  ~Channel() {
    if (session_ != nullptr) gnutls_deinit(session_);
    if (credentials_ != nullptr) gnutls_certificate_free_credentials(credentials_);
    if (fd_ >= 0) close(fd_);
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  bool open() const { return fd_ >= 0; }
  const std::string& fingerprint() const { return fingerprint_; }

  void Send(const std::string& text) {
    for (size_t sent = 0; sent < text.size();) {
      ssize_t n = session_ != nullptr ? gnutls_record_send(session_, text.data() + sent, text.size() - sent)
                                      : send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  // Everything until the server closes, or 5 s of silence.
  std::string ReceiveAll() {
    std::string answer;
    char buffer[16384];
    for (;;) {
      if (session_ == nullptr || gnutls_record_check_pending(session_) == 0) {
        pollfd wait{fd_, POLLIN, 0};
        if (poll(&wait, 1, 5000) <= 0) break;
      }
      ssize_t n = session_ != nullptr ? gnutls_record_recv(session_, buffer, sizeof buffer)
                                      : recv(fd_, buffer, sizeof buffer, 0);
      if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) continue;
      if (n <= 0) break;
      answer.append(buffer, static_cast<size_t>(n));
    }
    return answer;
  }

 private:
  int fd_;
  gnutls_session_t session_ = nullptr;
  gnutls_certificate_credentials_t credentials_ = nullptr;
  std::string fingerprint_;
};

HttpResponse Parse(const std::string& answer) {
  HttpResponse response;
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

}  // namespace

int ConnectFrom(const Peer& peer) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, peer.from.c_str(), &local.sin_addr);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(peer.port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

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

HttpResponse SendRaw(const Peer& peer, const std::string& bytes) {
  Channel channel(peer);
  if (!channel.open()) return HttpResponse{};
  channel.Send(bytes);
  HttpResponse response = Parse(channel.ReceiveAll());
  response.fingerprint = channel.fingerprint();
  return response;
}

HttpResponse Exchange(const Peer& peer, const HttpRequest& request, const std::string& authorization) {
  std::string text = request.method + " " + request.target + " HTTP/1.1\r\n";
  if (!request.host.empty()) text += "Host: " + request.host + "\r\n";
  text += "Connection: close\r\n";
  for (const std::string& header : request.headers) text += header + "\r\n";
  if (!authorization.empty()) text += "Authorization: " + authorization + "\r\n";
  if (!request.body.empty() || request.method == "POST") {
    text += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
  }
  text += "\r\n";
  if (request.sendBody) text += request.body;
  return SendRaw(peer, text);
}

std::string DigestAnswer(const std::string& challenge, const std::string& user, const std::string& password,
                         const std::string& method, const std::string& uri, const std::string& nc) {
  std::string realm = ChallengeField(challenge, "realm");
  std::string nonce = ChallengeField(challenge, "nonce");
  const std::string cnonce = "0a4f113b";
  std::string ha1 = host::Md5Hex(user + ":" + realm + ":" + password);
  std::string ha2 = host::Md5Hex(method + ":" + uri);
  std::string digest = host::Md5Hex(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":auth:" + ha2);
  return "Digest username=\"" + user + "\", realm=\"" + realm + "\", nonce=\"" + nonce + "\", uri=\"" + uri +
         "\", qop=auth, nc=" + nc + ", cnonce=\"" + cnonce + "\", response=\"" + digest + "\"";
}

HttpResponse Fetch(const Peer& peer, const HttpRequest& request, const std::string& user,
                   const std::string& password) {
  HttpRequest first = request;
  if (!user.empty()) first.sendBody = false;  // the challenge comes before any body is read
  HttpResponse challenge = Exchange(peer, first, "");
  if (user.empty() || challenge.status != 401) return challenge;
  return Exchange(peer, request,
                  DigestAnswer(challenge.Header("WWW-Authenticate"), user, password, request.method, request.target));
}
