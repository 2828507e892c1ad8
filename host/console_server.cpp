#include "console_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <utility>

#include "digest_login.h"
#include "extension_request.h"
#include "host_names.h"
#include "published_resources.h"
#include "request_limits.h"
#include "serial_worker.h"
#include "tls_certificate.h"

namespace fs = std::filesystem;

namespace host {

namespace {

// The headers of every answer that is not a published file: no page of the
// console may be framed (its buttons empty tables), sniffed into another
// type, or kept in a cache (its pages show configuration values).
constexpr std::pair<const char*, const char*> kPageHeaders[] = {
    {"X-Frame-Options", "DENY"},
    {"Content-Security-Policy", "frame-ancestors 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"Cache-Control", "no-store"},
};
// A response header that the host sets itself, whatever the extension wrote.
bool IsHostHeader(const std::string& name) {
  for (const auto& [header, value] : kPageHeaders) {
    if (strcasecmp(name.c_str(), header) == 0) return true;
  }
  return strcasecmp(name.c_str(), "Content-Length") == 0 || strcasecmp(name.c_str(), "Transfer-Encoding") == 0 ||
         strcasecmp(name.c_str(), "Connection") == 0;
}

}  // namespace

// What the host keeps of one connection, from its opening to its close; the
// fields of the request under way are reset when its request line arrives
// (a connection carries one request at a time).
struct Connection {
  int fd = -1;
  std::string address;  // the client's, numeric
  int remotePort = 0;
  // The request under way.
  std::string target;  // the request-target as sent, query included
  bool checked = false;
  bool refused = false;  // answered before its body; the body is discarded
  bool toExtension = false;
  bool handedOver = false;  // to the extension's worker; counted in State::pending
  std::string user;
  std::unique_ptr<BodyCollector> body;
  // The extension's answer, set by the worker before it resumes the
  // connection (libmicrohttpd's resume orders the two threads).
  std::unique_ptr<GatheredResponse> answer;
};

struct ConsoleServer::State {
  State(const ServerOptions& options, const ExtensionLibrary& extension, const std::string& listenAddress)
      : extension(extension),
        login(options.authFile, options.limits.nonceLifetime),
        throttle(options.limits.throttle),
        deadlines(options.limits.requestDeadline),
        resources(options.resources),
        names(listenAddress, options.serverNames) {}

  const ExtensionLibrary& extension;
  DigestLogin login;
  LoginThrottle throttle;
  RequestDeadlines deadlines;
  PublishedResources resources;
  ServerNames names;
  bool tls = false;
  TlsIdentity identity;
  int port = 0;
  // Requests handed to the extension whose answers have not yet gone out;
  // a stop waits for them.
  std::mutex pendingMutex;
  std::condition_variable pendingDone;
  int pending = 0;
  SerialWorker worker;  // runs the extension, stopped before the daemon
  std::atomic<bool> starting{true};  // libmicrohttpd's messages are shown only while it starts
  struct DaemonStop {
    void operator()(MHD_Daemon* daemon) const { MHD_stop_daemon(daemon); }
  };
  std::unique_ptr<MHD_Daemon, DaemonStop> daemon;  // last: stopped before the rest goes
};

namespace {

using State = ConsoleServer::State;

const char* RequestHeader(MHD_Connection* connection, const char* name) {
  return MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
}

enum class Kind { kPage, kResource };

void AddHeaders(MHD_Response* response, Kind kind) {
  for (const auto& [name, value] : kPageHeaders) {
    if (kind == Kind::kPage || std::strcmp(name, "X-Content-Type-Options") == 0) {
      MHD_add_response_header(response, name, value);
    }
  }
}

// Queues a short text answer with the page headers and the given extra ones.
MHD_Result Answer(MHD_Connection* connection, unsigned status, const std::string& text,
                  std::initializer_list<std::pair<const char*, std::string>> extra = {}) {
  MHD_Response* response =
      MHD_create_response_from_buffer(text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return MHD_NO;
  AddHeaders(response, Kind::kPage);
  MHD_add_response_header(response, "Content-Type", "text/plain; charset=utf-8");
  for (const auto& [name, value] : extra) MHD_add_response_header(response, name, value.c_str());
  MHD_Result queued = MHD_queue_response(connection, status, response);
  MHD_destroy_response(response);
  return queued;
}

MHD_Result Refuse(Connection& state, MHD_Connection* connection, unsigned status, const std::string& text,
                  std::initializer_list<std::pair<const char*, std::string>> extra = {}) {
  state.refused = true;
  return Answer(connection, status, text + "\n", extra);
}

// A user name as it may stand in the log: printable ASCII, the rest escaped,
// so that a name cannot forge log lines.
std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text.substr(0, 128)) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  return out;
}

std::string UtcNow() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

void LogLogin(const char* what, const std::string& user, const std::string& address) {
  std::fprintf(stderr, "panelo-serve: %s for user \"%s\" from %s at %s\n", what, Printable(user).c_str(),
               address.c_str(), UtcNow().c_str());
}

// The login of a request: true when it may go on; otherwise the answer
// (401, with a new challenge) is queued. A failed login counts against the
// client's address.
bool LoggedIn(State& server, Connection& state, MHD_Connection* connection, const char* method) {
  LoginOutcome outcome = server.login.Check(RequestHeader(connection, MHD_HTTP_HEADER_AUTHORIZATION), method,
                                            state.target, state.user);
  if (outcome == LoginOutcome::kAccepted) return true;
  if (outcome == LoginOutcome::kFailed) {
    server.throttle.RecordFailure(state.address);
    LogLogin("failed login", state.user, state.address);
  } else if (outcome == LoginOutcome::kReplayed) {
    LogLogin("refused a replayed login", state.user, state.address);
  }
  const bool stale = outcome == LoginOutcome::kStale || outcome == LoginOutcome::kReplayed;
  Refuse(state, connection, MHD_HTTP_UNAUTHORIZED, "Log in to the console.",
         {{MHD_HTTP_HEADER_WWW_AUTHENTICATE, server.login.Challenge(stale)}});
  return false;
}

MHD_Result CollectSpan(void* list, MHD_ValueKind, const char* name, size_t nameSize, const char* value,
                       size_t valueSize) {
  static_cast<std::vector<HeaderSpan>*>(list)->push_back(HeaderSpan{name, nameSize, value != nullptr ? value : name,
                                                                    value != nullptr ? valueSize : 0});
  return MHD_YES;
}

std::vector<HeaderSpan> HeaderSpans(MHD_Connection* connection) {
  std::vector<HeaderSpan> spans;
  MHD_get_connection_values_n(connection, MHD_HEADER_KIND, &CollectSpan, &spans);
  return spans;
}

HeaderList RequestHeaders(MHD_Connection* connection) {
  HeaderList headers;
  for (const HeaderSpan& span : HeaderSpans(connection)) {
    headers.emplace_back(std::string(span.name, span.nameSize), std::string(span.value, span.valueSize));
  }
  return headers;
}

// Whether the request's header block, as libmicrohttpd read it, hides bytes
// that no header shows (see HeaderBlockHidesBytes). The block starts at the
// method, the first thing of the request that it keeps.
bool HidesBytes(MHD_Connection* connection, const char* method) {
  const MHD_ConnectionInfo* size = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
  if (size == nullptr) return true;
  std::vector<HeaderSpan> spans = HeaderSpans(connection);
  const char* end = method + size->header_size;
  const char* begin = end;
  for (const HeaderSpan& span : spans) {
    if (span.name >= method && span.name < begin) begin = span.name;
  }
  return HeaderBlockHidesBytes(begin, end, spans);
}

bool IsMethod(const char* method, const char* name) { return std::strcmp(method, name) == 0; }

MHD_Result ServeResource(State& server, Connection& state, MHD_Connection* connection, const char* method,
                         std::string_view name) {
  if (!IsMethod(method, "GET") && !IsMethod(method, "HEAD")) {
    return Refuse(state, connection, MHD_HTTP_METHOD_NOT_ALLOWED, "Method Not Allowed", {{"Allow", "GET, HEAD"}});
  }
  OpenedResource file = server.resources.Open(name);
  if (file.fd < 0) return Refuse(state, connection, MHD_HTTP_NOT_FOUND, "Not Found");
  MHD_Response* response = MHD_create_response_from_fd(static_cast<uint64_t>(file.size), file.fd);
  if (response == nullptr) {
    close(file.fd);
    return MHD_NO;
  }
  AddHeaders(response, Kind::kResource);
  MHD_add_response_header(response, "Content-Type", file.contentType);
  MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
  MHD_destroy_response(response);
  state.refused = true;  // answered: nothing more to read
  return queued;
}

// The checks of a request to the extension before its body is read: the
// method, the browser's marks of another site, the declared length.
MHD_Result StartExtensionRequest(State& server, Connection& state, MHD_Connection* connection, const char* method) {
  if (!IsMethod(method, "GET") && !IsMethod(method, "POST")) {
    return Refuse(state, connection, MHD_HTTP_METHOD_NOT_ALLOWED, "Method Not Allowed", {{"Allow", "GET, POST"}});
  }
  if (IsCrossSiteRequest(RequestHeader(connection, "Sec-Fetch-Site"), RequestHeader(connection, "Origin"),
                         RequestHeader(connection, MHD_HTTP_HEADER_HOST), server.tls)) {
    return Refuse(state, connection, MHD_HTTP_FORBIDDEN, "Requests from other sites are refused.");
  }
  const char* length = RequestHeader(connection, MHD_HTTP_HEADER_CONTENT_LENGTH);
  long long declared = length != nullptr ? std::strtoll(length, nullptr, 10) : -1;
  const char* coding = RequestHeader(connection, MHD_HTTP_HEADER_TRANSFER_ENCODING);
  if (length == nullptr && coding == nullptr) declared = 0;
  state.body = std::make_unique<BodyCollector>(declared, kMaxBodyBytes);
  if (state.body->Finish() == BodyOutcome::kTooLarge) {
    return Refuse(state, connection, MHD_HTTP_CONTENT_TOO_LARGE,
                  "The request body is larger than " + std::to_string(kMaxBodyBytes) + " bytes.");
  }
  state.toExtension = true;
  return MHD_YES;
}

RequestData DescribeRequest(State& server, Connection& state, MHD_Connection* connection, const char* url,
                            const char* method, const char* version) {
  RequestData data;
  data.method = method;
  data.scriptName = kExtensionPath;
  std::string path = url != nullptr ? url : "";
  data.pathInfo = path.size() > data.scriptName.size() ? path.substr(data.scriptName.size()) : std::string();
  size_t query = state.target.find('?');
  data.queryString = query == std::string::npos ? std::string() : state.target.substr(query + 1);
  const char* contentType = RequestHeader(connection, MHD_HTTP_HEADER_CONTENT_TYPE);
  data.contentType = contentType != nullptr ? contentType : "";
  data.remoteUser = state.user;
  data.authType = "Digest";
  data.remoteAddr = state.address;
  data.remotePort = state.remotePort;
  const char* host = RequestHeader(connection, MHD_HTTP_HEADER_HOST);
  data.serverName = HostOfHeader(host != nullptr ? host : "");
  data.serverPort = server.port;
  data.protocol = version;
  data.headers = RequestHeaders(connection);
  data.body = std::move(state.body->body());
  return data;
}

void FreeBody(void* body) { delete static_cast<std::string*>(body); }

// Queues what the extension gathered: its status, its header lines but those
// the host sets itself, the page headers, and the body.
MHD_Result QueueGathered(MHD_Connection* connection, GatheredResponse& gathered) {
  auto* body = new std::string(std::move(gathered.body));
  MHD_Response* response =
      MHD_create_response_from_buffer_with_free_callback_cls(body->size(), body->data(), &FreeBody, body);
  if (response == nullptr) {
    delete body;
    return MHD_NO;
  }
  for (const auto& [name, value] : gathered.headers) {
    if (!IsHostHeader(name)) MHD_add_response_header(response, name.c_str(), value.c_str());
  }
  AddHeaders(response, Kind::kPage);
  if (!gathered.keepConnection) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  // A status outside 200-599 has no meaning for a browser here.
  unsigned code = gathered.statusCode >= 200 && gathered.statusCode <= 599 ? gathered.statusCode : 500;
  MHD_Result queued = MHD_queue_response(connection, code, response);
  MHD_destroy_response(response);
  return queued;
}

// Calls the extension with the whole request, in turn with the others: at
// once when no other call is under way or waiting, else through its worker,
// with the connection suspended until the answer is gathered, so that the
// connections' threads go on with the network meanwhile and the calls are
// made in the order the requests arrived. Neither a slow client nor a long
// page holds up the answers of others. A server that is stopping answers 503.
MHD_Result CallExtension(State& server, Connection& state, MHD_Connection* connection, const char* url,
                         const char* method, const char* version) {
  auto request = std::make_shared<ExtensionRequest>(DescribeRequest(server, state, connection, url, method, version));
  {
    std::lock_guard<std::mutex> lock(server.pendingMutex);
    ++server.pending;
  }
  state.handedOver = true;
  const ExtensionLibrary& extension = server.extension;
  auto call = [&extension, request] { request->Finish(extension.HttpExtensionProc(request->ecb())); };
  if (server.worker.TryRunHere(call)) return QueueGathered(connection, request->response());

  MHD_suspend_connection(connection);
  Connection* answered = &state;
  const bool posted = server.worker.Post([call, request, answered, connection] {
    call();
    answered->answer = std::make_unique<GatheredResponse>(std::move(request->response()));
    MHD_resume_connection(connection);
  });
  if (!posted) {
    state.answer = std::make_unique<GatheredResponse>();
    state.answer->statusCode = MHD_HTTP_SERVICE_UNAVAILABLE;
    state.answer->headers = {{"Content-Type", "text/plain; charset=utf-8"}};
    state.answer->body = "The console is stopping.\n";
    MHD_resume_connection(connection);
  }
  return MHD_YES;
}

// Everything a request meets before its body: its form, its Host, the
// address's standing, the login, then its path.
MHD_Result StartRequest(State& server, Connection& state, MHD_Connection* connection, const char* method) {
  state.checked = true;
  // A malformed request ends its connection: what follows it cannot be
  // told apart from the rest of it.
  if (int status = MalformedRequestStatus(RequestHeaders(connection)); status != 0) {
    return Refuse(state, connection, status, status == 431 ? "Too many request headers." : "Bad Request",
                  {{MHD_HTTP_HEADER_CONNECTION, "close"}});
  }
  if (IsMalformedTarget(state.target) || HidesBytes(connection, method)) {
    return Refuse(state, connection, MHD_HTTP_BAD_REQUEST, "Bad Request", {{MHD_HTTP_HEADER_CONNECTION, "close"}});
  }
  if (!server.names.Allows(RequestHeader(connection, MHD_HTTP_HEADER_HOST))) {
    return Refuse(state, connection, MHD_HTTP_MISDIRECTED_REQUEST, "This console is not served under that name.");
  }
  if (int wait = server.throttle.WaitFor(state.address); wait > 0) {
    return Refuse(state, connection, MHD_HTTP_TOO_MANY_REQUESTS, "Too many failed logins; try again later.",
                  {{"Retry-After", std::to_string(wait)}});
  }
  if (!LoggedIn(server, state, connection, method)) return MHD_YES;
  std::string_view path(state.target);
  path = path.substr(0, path.find('?'));
  if (path == "/") {
    if (!IsMethod(method, "GET") && !IsMethod(method, "HEAD")) {
      return Refuse(state, connection, MHD_HTTP_METHOD_NOT_ALLOWED, "Method Not Allowed", {{"Allow", "GET, HEAD"}});
    }
    return Refuse(state, connection, MHD_HTTP_FOUND, "", {{MHD_HTTP_HEADER_LOCATION, kExtensionPath}});
  }
  if (path.compare(0, std::strlen(kScriptsPath), kScriptsPath) == 0) {
    return ServeResource(server, state, connection, method, path.substr(std::strlen(kScriptsPath)));
  }
  const std::string_view extension = kExtensionPath;
  if (path == extension || (path.size() > extension.size() && path.compare(0, extension.size(), extension) == 0 &&
                            path[extension.size()] == '/')) {
    return StartExtensionRequest(server, state, connection, method);
  }
  return Refuse(state, connection, MHD_HTTP_NOT_FOUND, "Not Found");
}

MHD_Result HandleRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                         const char* version, const char* upload, size_t* uploadSize, void** requestContext) {
  auto& server = *static_cast<State*>(cls);
  auto* state = static_cast<Connection*>(*requestContext);
  if (state == nullptr) return MHD_NO;
  if (state->answer) {
    // Resumed: the extension's answer is ready.
    const std::unique_ptr<GatheredResponse> answer = std::move(state->answer);
    return QueueGathered(connection, *answer);
  }
  if (!state->checked) {
    MHD_Result started = StartRequest(server, *state, connection, method);
    if (state->refused) server.deadlines.Arrived(connection);
    return started;
  }
  if (*uploadSize > 0) {
    // Past the bound the rest is read and dropped; the request deadline ends
    // a body that never ends.
    if (!state->refused && state->toExtension) state->body->Add(upload, *uploadSize);
    *uploadSize = 0;
    return MHD_YES;
  }
  if (!state->toExtension) return MHD_YES;
  server.deadlines.Arrived(connection);
  state->toExtension = false;
  switch (state->body->Finish()) {
    case BodyOutcome::kTooLarge:
      return Answer(connection, MHD_HTTP_CONTENT_TOO_LARGE,
                    "The request body is larger than " + std::to_string(kMaxBodyBytes) + " bytes.\n");
    case BodyOutcome::kIncomplete:
      return Answer(connection, MHD_HTTP_BAD_REQUEST, "The request body ended early.\n");
    case BodyOutcome::kComplete:
      break;
  }
  return CallExtension(server, *state, connection, url, method, version);
}

Connection* ConnectionOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info != nullptr ? static_cast<Connection*>(info->socket_context) : nullptr;
}

// The request line is in: the request's state starts afresh, with its target
// as sent (libmicrohttpd hands the handler the path decoded and the query
// parsed; the Digest check and the extension need both as sent).
void* StartOfRequest(void*, const char* uri, MHD_Connection* connection) {
  Connection* state = ConnectionOf(connection);
  if (state == nullptr) return nullptr;
  state->target = uri != nullptr ? uri : "";
  state->checked = false;
  state->refused = false;
  state->toExtension = false;
  state->handedOver = false;
  state->user.clear();
  state->body.reset();
  return state;
}

void EndOfRequest(void* cls, MHD_Connection* connection, void** requestContext, MHD_RequestTerminationCode) {
  auto& server = *static_cast<State*>(cls);
  server.deadlines.Answered(connection);
  auto* state = static_cast<Connection*>(*requestContext);
  if (state == nullptr || !state->handedOver) return;
  state->handedOver = false;
  std::lock_guard<std::mutex> lock(server.pendingMutex);
  if (--server.pending == 0) server.pendingDone.notify_all();
}

void NoteConnection(void* cls, MHD_Connection* connection, void** socketContext, MHD_ConnectionNotificationCode code) {
  auto& server = *static_cast<State*>(cls);
  if (code == MHD_CONNECTION_NOTIFY_CLOSED) {
    server.deadlines.Closed(connection);
    delete static_cast<Connection*>(*socketContext);
    *socketContext = nullptr;
    return;
  }
  auto* state = new Connection;
  const MHD_ConnectionInfo* fd = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  const MHD_ConnectionInfo* client = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (client != nullptr && client->client_addr != nullptr) {
    char text[INET6_ADDRSTRLEN] = "";
    const sockaddr* address = client->client_addr;
    if (address->sa_family == AF_INET) {
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
      inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
      state->remotePort = ntohs(v4->sin_port);
    } else if (address->sa_family == AF_INET6) {
      const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
      inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
      state->remotePort = ntohs(v6->sin6_port);
    }
    state->address = text;
  }
  *socketContext = state;
  if (fd != nullptr) {
    state->fd = fd->connect_fd;
    server.deadlines.Opened(connection, state->fd);
  }
}

void LogWhileStarting(void* cls, const char* format, va_list arguments) {
  if (!static_cast<State*>(cls)->starting) return;
  std::fputs("panelo-serve: ", stderr);
  std::vfprintf(stderr, format, arguments);
}

// The certificate and key to serve with: those named, else the terminal
// folder's. Raises StartupError (kExitTls) with the way out when there are none.
TlsIdentity ChooseIdentity(const ServerOptions& options, const ListenAddress& listen) {
  std::string certificate = options.certificateFile;
  std::string key = options.keyFile;
  if (certificate.empty() != key.empty()) throw StartupError(kExitUsage, "--cert and --key go together");
  if (certificate.empty()) {
    certificate = options.terminal + "/" + kCertificateFileName;
    key = options.terminal + "/" + kKeyFileName;
  }
  try {
    return LoadTlsIdentity(certificate, key);
  } catch (const StartupError& failure) {
    std::string why = IsLoopbackAddress(listen.address)
                          ? std::string("HTTPS was asked for")
                          : "listening on " + listen.address + " is served over HTTPS only";
    throw StartupError(kExitTls, why + ", and " + failure.what() +
                                     " (make the terminal's own with: panelo-serve certificate " + options.terminal +
                                     ", or give --cert FILE --key FILE)");
  }
}

}  // namespace

bool IsCrossSiteRequest(const char* secFetchSite, const char* origin, const char* host, bool tls) {
  if (secFetchSite != nullptr) {
    // "same-site" is another origin too (another port or subdomain of the host).
    if (std::strcmp(secFetchSite, "same-origin") != 0 && std::strcmp(secFetchSite, "none") != 0) return true;
  }
  if (origin == nullptr) return false;
  return host == nullptr || std::string(origin) != std::string(tls ? "https://" : "http://") + host;
}

ListenAddress ParseListen(const std::string& listen) {
  ListenAddress parsed;
  std::string port = listen;
  parsed.address = "127.0.0.1";
  if (!listen.empty() && listen.front() == '[') {
    size_t close = listen.find("]:");
    if (close == std::string::npos) throw StartupError(kExitListen, "bad listening address " + listen);
    parsed.address = listen.substr(1, close - 1);
    parsed.ipv6 = true;
    port = listen.substr(close + 2);
  } else if (size_t colon = listen.rfind(':'); colon != std::string::npos) {
    parsed.address = listen.substr(0, colon);
    port = listen.substr(colon + 1);
  }
  unsigned char raw[16];
  bool numeric = inet_pton(parsed.ipv6 ? AF_INET6 : AF_INET, parsed.address.c_str(), raw) == 1;
  bool digits = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
  if (!numeric || !digits || std::stoi(port) > 65535) {
    throw StartupError(kExitListen, "bad listening address " + listen + " (ADDRESS:PORT, [IPV6]:PORT or PORT)");
  }
  parsed.port = std::stoi(port);
  return parsed;
}

ConsoleServer::ConsoleServer(const ServerOptions& options, const ExtensionLibrary& extension) {
  std::error_code error;
  if (!fs::is_regular_file(options.authFile, error)) {
    throw StartupError(kExitAuthFile, "no password file at " + options.authFile +
                                          " (make one with: panelo-serve passwd FILE USER)");
  }
  if (options.threads < 1 || options.threads > 256) throw StartupError(kExitUsage, "--threads takes 1 to 256");
  const ListenAddress listen = ParseListen(options.listen);
  state_ = std::make_unique<State>(options, extension, listen.address);
  State& state = *state_;
  state.tls = options.tls || !options.certificateFile.empty() || !IsLoopbackAddress(listen.address);
  if (state.tls) state.identity = ChooseIdentity(options, listen);

  sockaddr_in v4{};
  sockaddr_in6 v6{};
  const sockaddr* address = reinterpret_cast<const sockaddr*>(&v4);
  if (listen.ipv6) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<uint16_t>(listen.port));
    inet_pton(AF_INET6, listen.address.c_str(), &v6.sin6_addr);
    address = reinterpret_cast<const sockaddr*>(&v6);
  } else {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<uint16_t>(listen.port));
    inet_pton(AF_INET, listen.address.c_str(), &v4.sin_addr);
  }
  unsigned flags = MHD_USE_AUTO_INTERNAL_THREAD | MHD_USE_ERROR_LOG | MHD_ALLOW_SUSPEND_RESUME;
  if (listen.ipv6) flags |= MHD_USE_IPv6;
  if (state.tls) flags |= MHD_USE_TLS;
  const ServerLimits& limits = options.limits;
  // No document root: nothing of the file system is served but the
  // published names.
  MHD_OptionItem tlsOptions[] = {
      {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(state.identity.certificate.c_str())},
      {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(state.identity.key.c_str())},
      {MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(kTlsPriorities)},
      {MHD_OPTION_END, 0, nullptr},
  };
  MHD_OptionItem noOptions[] = {{MHD_OPTION_END, 0, nullptr}};
  state.daemon.reset(MHD_start_daemon(
      flags, 0, nullptr, nullptr, &HandleRequest, &state, MHD_OPTION_EXTERNAL_LOGGER, &LogWhileStarting, &state,
      MHD_OPTION_SOCK_ADDR, address, MHD_OPTION_THREAD_POOL_SIZE, static_cast<unsigned>(options.threads),
      MHD_OPTION_CONNECTION_LIMIT, limits.connections, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
      limits.connectionsPerAddress, MHD_OPTION_CONNECTION_TIMEOUT, limits.idleSeconds, MHD_OPTION_URI_LOG_CALLBACK, &StartOfRequest, &state, MHD_OPTION_NOTIFY_COMPLETED, &EndOfRequest, &state,
      MHD_OPTION_NOTIFY_CONNECTION, &NoteConnection, &state, MHD_OPTION_ARRAY, state.tls ? tlsOptions : noOptions,
      MHD_OPTION_END));
  state.starting = false;
  if (!state.daemon) {
    throw StartupError(kExitListen, "cannot listen on " + options.listen + " (bad, or taken by another program)");
  }
  const MHD_DaemonInfo* bound = MHD_get_daemon_info(state.daemon.get(), MHD_DAEMON_INFO_BIND_PORT);
  state.port = bound != nullptr ? bound->port : listen.port;
}

// Stops after the requests under way: no new connection is taken, the
// extension's worker runs what it was handed, and the answers go out (for at
// most the request deadline) before the connections close.
ConsoleServer::~ConsoleServer() {
  State& state = *state_;
  // The listening socket is ours once quiesced.
  const MHD_socket listening = MHD_quiesce_daemon(state.daemon.get());
  if (listening != MHD_INVALID_SOCKET) close(listening);
  state.worker.Stop();
  std::unique_lock<std::mutex> lock(state.pendingMutex);
  state.pendingDone.wait_for(lock, state.deadlines.limit(), [&state] { return state.pending == 0; });
  lock.unlock();
  state.daemon.reset();
}

int ConsoleServer::port() const { return state_->port; }
bool ConsoleServer::tls() const { return state_->tls; }
const std::string& ConsoleServer::fingerprint() const { return state_->identity.fingerprint; }

}  // namespace host
