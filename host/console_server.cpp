#include "console_server.h"

#include <civetweb.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

#include "extension_request.h"

namespace fs = std::filesystem;

namespace host {

namespace {

constexpr char kScriptsPath[] = "/QVWebResources/scripts/";

// Bootstrap and jQuery come from the npm packages that package.json pins;
// the head of every page links them under these names.
struct VendorFile {
  const char* published;
  const char* installed;  // below node_modules/
};
constexpr VendorFile kVendorFiles[] = {
    {"bootstrap/bootstrap.min.css", "bootstrap/dist/css/bootstrap.min.css"},
    {"bootstrap/bootstrap.min.js", "bootstrap/dist/js/bootstrap.min.js"},
    {"jquery-1.11.3.min.js", "jquery/dist/jquery.min.js"},
};
// Bootstrap's style sheet finds its icon font at ../fonts/ of its own path.
constexpr char kFontsPrefix[] = "fonts/";
constexpr char kFontsInstalled[] = "bootstrap/dist/fonts/";

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The content type of a published file, by its name; null for a kind of file
// that the host does not publish. The configuration page's script is named
// "Configuration,js", so ",js" is a script too.
const char* ContentTypeOf(std::string_view name) {
  if (EndsWith(name, ".js") || EndsWith(name, ",js")) return "application/javascript";
  if (EndsWith(name, ".css")) return "text/css";
  if (EndsWith(name, ".woff2")) return "font/woff2";
  if (EndsWith(name, ".woff")) return "font/woff";
  if (EndsWith(name, ".ttf")) return "font/ttf";
  if (EndsWith(name, ".eot")) return "application/vnd.ms-fontobject";
  if (EndsWith(name, ".svg")) return "image/svg+xml";
  return nullptr;
}

// A plain file name: no folder, no leading dot, nothing a path could climb
// out with.
bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  for (char c : name) {
    bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                   c == '_' || c == '-' || c == ',';
    if (!allowed) return false;
  }
  return true;
}

// The file behind a published name, or the empty text when there is none.
std::string PublishedFile(const ConsoleServer::Context& context, std::string_view name) {
  for (const VendorFile& vendor : kVendorFiles) {
    if (name == vendor.published) return context.vendorFolder + "/" + vendor.installed;
  }
  if (name.compare(0, std::strlen(kFontsPrefix), kFontsPrefix) == 0) {
    std::string_view font = name.substr(std::strlen(kFontsPrefix));
    return IsPlainFileName(font) ? context.vendorFolder + "/" + kFontsInstalled + std::string(font) : std::string();
  }
  return IsPlainFileName(name) ? context.scriptsFolder + "/" + std::string(name) : std::string();
}

int SendNotFound(mg_connection* conn) {
  mg_send_http_error(conn, 404, "%s", "Not Found");
  return 404;
}

// Every path asks for credentials first: a request without valid ones gets
// 401 with a Digest challenge and goes no further.
int Authorize(mg_connection* conn, void* data) {
  const auto* context = static_cast<const ConsoleServer::Context*>(data);
  if (mg_check_digest_access_authentication(conn, kRealm, context->authFile.c_str()) > 0) return 1;
  mg_send_digest_access_authentication_request(conn, kRealm);
  return 0;
}

int ServeResource(mg_connection* conn, void* data) {
  const auto* context = static_cast<const ConsoleServer::Context*>(data);
  const mg_request_info* info = mg_get_request_info(conn);
  std::string_view uri = info->local_uri != nullptr ? info->local_uri : "";
  if (std::strcmp(info->request_method, "GET") != 0 && std::strcmp(info->request_method, "HEAD") != 0) {
    mg_send_http_error(conn, 405, "%s", "Method Not Allowed");
    return 405;
  }
  std::string_view name = uri.substr(std::min(uri.size(), std::strlen(kScriptsPath)));
  const char* type = ContentTypeOf(name);
  std::string file = type != nullptr ? PublishedFile(*context, name) : std::string();
  std::error_code error;
  if (file.empty() || !fs::is_regular_file(file, error)) return SendNotFound(conn);
  mg_send_mime_file(conn, file.c_str(), type);
  return 200;
}

class ConnectionSink : public ResponseSink {
 public:
  explicit ConnectionSink(mg_connection* conn) : conn_(conn) {}
  bool Send(const char* data, size_t size) override {
    return mg_write(conn_, data, size) == static_cast<int>(size);
  }

 private:
  mg_connection* conn_;
};

RequestData DescribeRequest(mg_connection* conn) {
  const mg_request_info* info = mg_get_request_info(conn);
  RequestData data;
  data.method = info->request_method;
  data.scriptName = kExtensionPath;
  std::string uri = info->local_uri != nullptr ? info->local_uri : "";
  data.pathInfo = uri.size() > data.scriptName.size() ? uri.substr(data.scriptName.size()) : std::string();
  data.queryString = info->query_string != nullptr ? info->query_string : "";
  const char* contentType = mg_get_header(conn, "Content-Type");
  data.contentType = contentType != nullptr ? contentType : "";
  data.remoteUser = info->remote_user != nullptr ? info->remote_user : "";
  data.authType = "Digest";
  data.remoteAddr = info->remote_addr;
  data.remotePort = info->remote_port;
  const char* hostHeader = mg_get_header(conn, "Host");
  data.serverName = hostHeader != nullptr ? std::string(hostHeader).substr(0, std::string(hostHeader).rfind(':'))
                                          : std::string("127.0.0.1");
  data.serverPort = info->server_port;
  data.protocol = std::string("HTTP/") + (info->http_version != nullptr ? info->http_version : "1.1");
  for (int i = 0; i < info->num_headers; ++i) {
    data.headers.emplace_back(info->http_headers[i].name, info->http_headers[i].value);
  }
  return data;
}

// One request to the extension: a cross-site request is refused, and the
// body is read whole (up to the bound) before the extension is called, so a
// refused request never reaches it.
int ServeExtension(mg_connection* conn, void* data) {
  const auto* context = static_cast<const ConsoleServer::Context*>(data);
  if (IsCrossSiteRequest(mg_get_header(conn, "Sec-Fetch-Site"), mg_get_header(conn, "Origin"),
                         mg_get_header(conn, "Host"))) {
    mg_send_http_error(conn, 403, "%s", "Requests from other sites are refused.");
    return 403;
  }
  RequestData request = DescribeRequest(conn);
  auto read = [conn](char* buffer, size_t size) -> long long { return mg_read(conn, buffer, size); };
  switch (ReadBody(read, mg_get_request_info(conn)->content_length, kMaxBodyBytes, request.body)) {
    case BodyOutcome::kTooLarge:
      mg_send_http_error(conn, 413, "The request body is larger than %zu bytes.", kMaxBodyBytes);
      return 413;
    case BodyOutcome::kBroken:
      mg_send_http_error(conn, 400, "%s", "The request body ended early.");
      return 400;
    case BodyOutcome::kComplete:
      break;
  }
  ConnectionSink sink(conn);
  ExtensionRequest extensionRequest(std::move(request), sink);
  DWORD status = context->extension->HttpExtensionProc(extensionRequest.ecb());
  extensionRequest.Finish(status);
  return extensionRequest.statusCode() > 0 ? extensionRequest.statusCode() : 200;
}

// "/" leads to the console; every other path outside it is unknown.
int ServeOther(mg_connection* conn, void*) {
  const mg_request_info* info = mg_get_request_info(conn);
  if (info->local_uri != nullptr && std::strcmp(info->local_uri, "/") == 0) {
    mg_send_http_redirect(conn, kExtensionPath, 302);
    return 302;
  }
  return SendNotFound(conn);
}

int LogMessage(const mg_connection*, const char* message) {
  std::fprintf(stderr, "panelo-serve: %s\n", message);
  return 1;
}

}  // namespace

bool IsCrossSiteRequest(const char* secFetchSite, const char* origin, const char* host) {
  if (secFetchSite != nullptr) {
    // "same-site" is another origin too (another port or subdomain of the host).
    if (std::strcmp(secFetchSite, "same-origin") != 0 && std::strcmp(secFetchSite, "none") != 0) return true;
  }
  if (origin == nullptr) return false;
  return host == nullptr || std::string(origin) != std::string("http://") + host;
}

std::string ListenSpec(const std::string& listen) {
  bool digitsOnly = !listen.empty() && listen.find_first_not_of("0123456789") == std::string::npos;
  return digitsOnly ? "127.0.0.1:" + listen : listen;
}

ConsoleServer::ConsoleServer(const ServerOptions& options, const ExtensionLibrary& extension) {
  std::error_code error;
  if (!fs::is_regular_file(options.authFile, error)) {
    throw StartupError(kExitAuthFile, "no password file at " + options.authFile +
                                          " (make one with: panelo-serve passwd FILE USER)");
  }
  if (options.threads < 1 || options.threads > 256) throw StartupError(kExitUsage, "--threads takes 1 to 256");
  context_.extension = &extension;
  context_.authFile = options.authFile;
  context_.scriptsFolder = options.resources + "/web/QVWebResources/scripts";
  context_.vendorFolder = options.resources + "/node_modules";

  const std::string listen = ListenSpec(options.listen);
  const std::string threads = std::to_string(options.threads);
  // No document root: nothing of the file system is served but the named
  // resources. Keep-alive is off, so every response ends its connection.
  const char* config[] = {"listening_ports",       listen.c_str(),
                          "num_threads",           threads.c_str(),
                          "authentication_domain", kRealm,
                          "enable_keep_alive",     "no",
                          "request_timeout_ms",    "30000",
                          nullptr};
  mg_callbacks callbacks{};
  callbacks.log_message = &LogMessage;
  mg_init_data init{};
  init.callbacks = &callbacks;
  init.user_data = &context_;
  init.configuration_options = config;
  char errorText[256] = "";
  unsigned errorCode = 0;
  mg_error_data errorData{};
  errorData.code = &errorCode;
  errorData.text = errorText;
  errorData.text_buffer_size = sizeof errorText;

  mg_init_library(0);
  server_ = mg_start2(&init, &errorData);
  if (server_ == nullptr) {
    mg_exit_library();
    throw StartupError(kExitListen, "cannot listen on " + listen + ": " + (errorText[0] ? errorText : "failed"));
  }
  mg_set_auth_handler(server_, "**", &Authorize, &context_);
  mg_set_request_handler(server_, kExtensionPath, &ServeExtension, &context_);
  mg_set_request_handler(server_, "/QVWebResources/scripts", &ServeResource, &context_);
  mg_set_request_handler(server_, "**", &ServeOther, &context_);
}

ConsoleServer::~ConsoleServer() {
  mg_stop(server_);
  mg_exit_library();
}

int ConsoleServer::port() const {
  mg_server_port ports[1] = {};
  return mg_get_server_ports(server_, 1, ports) > 0 ? ports[0].port : 0;
}

}  // namespace host
