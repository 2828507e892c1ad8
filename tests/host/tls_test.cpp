// HTTPS: the host serves the terminal's certificate (or one named), with
// TLS 1.2 and 1.3 only, and the console's own origin is then https://.
#include <gtest/gtest.h>

#include <filesystem>

#include "demo_terminal.h"
#include "served_terminal.h"
#include "tls_certificate.h"

TEST(Tls, ServesTheTerminalCertificateWithModernTlsOnly) {
  ServedTerminal served(PROBE_EXTENSION_FILE, [](host::ServerOptions& options) { options.tls = true; });
  ASSERT_TRUE(served.server().tls());
  // Computed from the certificate file, not asked of the server, so that a match shows which
  // certificate is in use.
  const std::string fingerprint =
      host::CertificateFingerprint(ReadWhole(served.folder() + "/" + host::kCertificateFileName));
  EXPECT_EQ(served.server().fingerprint(), fingerprint);
  // GnuTLS priority strings narrow what the client offers; the flag tells whether the server
  // should accept that offer.
  const std::pair<const char*, bool> priorities[] = {
      {"NORMAL", true},
      {"NORMAL:-VERS-ALL:+VERS-TLS1.3", true},
      {"NORMAL:-VERS-ALL:+VERS-TLS1.2", true},
      {"NORMAL:-VERS-ALL:+VERS-TLS1.1:+VERS-TLS1.0", false},
      {"NORMAL:-VERS-TLS1.3:-CIPHER-ALL:+AES-128-CBC:+AES-256-CBC", false},  // no AEAD cipher
  };
  for (const auto& [priority, served_] : priorities) {
    Peer peer = served.peer();
    peer.priorities = priority;
    HttpRequest request;
    request.target = "/QVPanelo";
    HttpResponse answer = Fetch(peer, request, host::kDemoUser, served.password());
    // A refused handshake leaves no HTTP answer to read, and the test expects status 0 for it.
    EXPECT_EQ(answer.status, served_ ? 200 : 0) << priority;
    if (served_) {
      EXPECT_EQ(answer.fingerprint, fingerprint) << priority;
    }
  }
  // Plain HTTP on the HTTPS port gets no page.
  Peer plain = served.peer();
  // The port stays the same and only the client's side drops TLS.
  plain.tls = false;
  HttpRequest request;
  request.target = "/QVPanelo";
  // Leaves open how the server turns the request down, by an error status or by closing the
  // connection.
  EXPECT_NE(Fetch(plain, request, host::kDemoUser, served.password()).status, 200);
}

TEST(Tls, NamedCertificateServesAndTheOriginIsHttps) {
  // A folder apart from the served one, which has a certificate of its own that must not be
  // mistaken for this one.
  std::string base = TempFolder();
  const std::string certificate = base + "/named-cert.pem";
  const std::string fingerprint = host::MakeCertificate(certificate, base + "/named-key.pem", {"console.example"}, {});
  ServedTerminal served(PROBE_EXTENSION_FILE, [&](host::ServerOptions& options) {
    options.certificateFile = certificate;
    options.keyFile = base + "/named-key.pem";
  });
  ASSERT_TRUE(served.server().tls());  // naming a certificate asks for HTTPS
  HttpRequest request;
  request.method = "POST";
  request.target = "/QVPanelo?page=SCHEDULED_EVENTS&event=SetClock&AJAX=1";
  request.body = "minute=13";
  request.headers = {"Sec-Fetch-Site: same-origin", "Origin: https://127.0.0.1"};
  HttpResponse own = served.Send(request);
  EXPECT_EQ(own.status, 200);
  // Matches the named certificate, so the one in the terminal's folder was passed over.
  EXPECT_EQ(own.fingerprint, fingerprint);
  // The assignment replaces the whole list, so Sec-Fetch-Site goes as well and, of the two
  // headers, just the Origin is left to judge by.
  request.headers = {"Origin: http://127.0.0.1"};  // the plain origin is another one now
  EXPECT_EQ(served.Send(request).status, 403);
  std::error_code ignored;
  // The server is still up here; its own folder goes with the object at the end of the scope.
  std::filesystem::remove_all(base, ignored);
}
