// The web server of the console: civetweb, with HTTP Digest authentication
// on every path, the extension at /QVPanelo and the published resources under
// /QVWebResources/scripts/.
#pragma once

#include <string>

#include "extension_library.h"

struct mg_context;

namespace host {

// The authentication realm of the password file; `passwd` writes it, the
// server checks against it.
constexpr char kRealm[] = "QVPanelo";
// The extension's path; "/" leads there.
constexpr char kExtensionPath[] = "/QVPanelo";

struct ServerOptions {
  std::string listen = "127.0.0.1:8080";  // civetweb's listening_ports form
  std::string terminal;                   // the terminal folder
  std::string authFile;                   // the Digest password file
  int threads = 4;
  std::string resources;  // folder holding web/QVWebResources/scripts/ and node_modules/
};

// Whether a request to the extension comes, as the browser marks it, from
// another site than the console's own pages: Sec-Fetch-Site other than
// "same-origin" or "none" (a typed address), or an Origin other than
// "http://" + the request's Host ("null" included). A request without either
// header (a client that is no browser, or an older browser's plain GET)
// passes. Such requests are refused with 403: the console changes data on
// plain GETs (table maintenance, system tasks options) and on form posts,
// which another web site could otherwise make a logged-in browser send.
bool IsCrossSiteRequest(const char* secFetchSite, const char* origin, const char* host);

// "8080" is taken as "127.0.0.1:8080": the console answers on loopback
// unless an address is named.
std::string ListenSpec(const std::string& listen);

class ConsoleServer {
 public:
  // Starts serving; raises StartupError when the password file or the
  // listening address is wrong. The extension must outlive the server.
  ConsoleServer(const ServerOptions& options, const ExtensionLibrary& extension);
  ~ConsoleServer();  // stops, after the requests under way have ended
  ConsoleServer(const ConsoleServer&) = delete;
  ConsoleServer& operator=(const ConsoleServer&) = delete;

  // The port that the server listens on (the one chosen when 0 was asked).
  int port() const;

  struct Context {
    const ExtensionLibrary* extension;
    std::string authFile;
    std::string scriptsFolder;
    std::string vendorFolder;
  };

 private:
  Context context_;
  mg_context* server_ = nullptr;
};

}  // namespace host
