// The web server of the console: libmicrohttpd (event-driven connections,
// TLS through GnuTLS), with HTTP Digest authentication on every path, the
// extension at /QVPanelo and the published resources under
// /QVWebResources/scripts/.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "extension_library.h"
#include "login_throttle.h"

namespace host {

// The extension's path; "/" leads there.
constexpr char kExtensionPath[] = "/QVPanelo";

// The bounds the server keeps; the defaults are the program's.
struct ServerLimits {
  std::chrono::seconds nonceLifetime{300};            // a Digest nonce's life
  std::chrono::milliseconds requestDeadline{10000};   // to send a request whole (TLS handshake included)
  unsigned idleSeconds = 10;                          // a connection with no traffic is closed
  unsigned connections = 512;                         // at once, from everywhere
  unsigned connectionsPerAddress = 32;                // at once, from one address
  ThrottleRule throttle;                              // failed logins per address
};

struct ServerOptions {
  std::string listen = "127.0.0.1:8080";  // ADDRESS:PORT, [IPV6]:PORT, or a port alone
  std::string terminal;                   // the terminal folder
  std::string authFile;                   // the Digest password file
  int threads = 4;
  std::string resources;  // folder holding web/QVWebResources/scripts/ and node_modules/
  // HTTPS: always beyond loopback; on loopback when tls is set or a
  // certificate is named. Without names, the terminal folder's pair.
  bool tls = false;
  std::string certificateFile;
  std::string keyFile;
  std::vector<std::string> serverNames;  // further names the console may be asked for under
  ServerLimits limits;
};

// Whether a request to the extension comes, as the browser marks it, from
// another site than the console's own pages: Sec-Fetch-Site other than
// "same-origin" or "none" (a typed address), or an Origin other than the
// console's own scheme ("https://" when served over TLS, else "http://") and
// the request's Host ("null" included). A request without either header (a
// client that is no browser) passes. Such requests are refused with 403: the
// console changes data on plain GETs (table maintenance, system tasks
// options) and on form posts, which another web site could otherwise make a
// logged-in browser send.
bool IsCrossSiteRequest(const char* secFetchSite, const char* origin, const char* host, bool tls);

// The address and port of a --listen value: "8080" is "127.0.0.1:8080", so the
// console answers on loopback unless an address is named. Raises StartupError
// (kExitListen) for anything but a numeric address and a port.
struct ListenAddress {
  std::string address;  // numeric, IPv6 without brackets
  int port = 0;
  bool ipv6 = false;
};
ListenAddress ParseListen(const std::string& listen);

class ConsoleServer {
 public:
  // Starts serving; raises StartupError when the password file, the
  // certificate or the listening address is wrong. The extension must
  // outlive the server.
  ConsoleServer(const ServerOptions& options, const ExtensionLibrary& extension);
  ~ConsoleServer();  // stops, after the requests under way have ended
  ConsoleServer(const ConsoleServer&) = delete;
  ConsoleServer& operator=(const ConsoleServer&) = delete;

  // The port that the server listens on (the one chosen when 0 was asked).
  int port() const;
  bool tls() const;
  // The served certificate's SHA-256 fingerprint; empty without TLS.
  const std::string& fingerprint() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace host
