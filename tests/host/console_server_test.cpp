// panelo-serve's web server over real HTTP on loopback: authentication on
// every path, the body bound, the published resources, and the console's
// extension on a demo terminal.
#include "console_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "demo_terminal.h"
#include "extension_request.h"
#include "frame/page_registry.h"
#include "http_client.h"
#include "passwords.h"
#include "served_terminal.h"
#include "terminal.h"
#include "tls_certificate.h"

namespace fs = std::filesystem;

namespace {

// Gives the permission bits as three octal digits, so a folder of mode 0700 reads "700". The mask
// drops the set-uid, set-gid and sticky bits. A missing path has fs::perms::unknown, which reads
// "777" here, so a check for owner-only access fails on it instead of passing.
std::string Mode(const std::string& path) {
  auto perms = fs::status(path).permissions();
  char text[8];
  std::snprintf(text, sizeof text, "%03o", static_cast<unsigned>(perms) & 0777);
  return text;
}

}  // namespace

// Five targets with two attempts each make ten requests. /K7 is among them because it gets 404
// with valid credentials: without them the answer has to be the same 401 as for a path that
// exists.
TEST(ConsoleServer, EveryPathWantsValidCredentials) {
  ServedTerminal served(PROBE_EXTENSION_FILE);
  for (const char* target : {"/QVPanelo", "/QVPanelo?page=SYSTEM_TASKS", "/", "/QVWebResources/scripts/HomePage.js",
                             "/K7"}) {
    HttpRequest request;
    request.target = target;
    // The empty password goes with an empty user name, the wrong one with the name of the real
    // demo user, so both a missing and a failed login are covered.
    for (const std::string& password : {std::string(), std::string("wrong")}) {
      HttpResponse answer = Fetch(served.port(), request, password.empty() ? "" : host::kDemoUser, password);
      EXPECT_EQ(answer.status, 401) << target << " " << password;
      EXPECT_NE(answer.Header("WWW-Authenticate").find("Digest"), std::string::npos) << target;
      EXPECT_NE(answer.Header("WWW-Authenticate").find("realm=\"QVPanelo\""), std::string::npos) << target;
    }
  }
  EXPECT_EQ(served.ProbeCalls(), 0);  // none of them reached the extension
}

TEST(ConsoleServer, ExtensionSeesTheRequestAsSent) {
  ServedTerminal served(PROBE_EXTENSION_FILE);
  HttpRequest request;
  request.method = "POST";
  request.target = "/QVPanelo/more?page=SCHEDULED_EVENTS&event=Set%20Clock";
  request.headers = {"Content-Type: application/x-www-form-urlencoded", "User-Agent: probe/1.0"};
  // Seventeen bytes as sent, with %2A counted as three. A body decoded on the way would be two
  // bytes shorter and break the "total" and "available" fields below.
  request.body = "minute=5&hour=%2A";
  HttpResponse answer = served.Send(request);
  // Stops the test here on any other status, since the fields below are read out of the body that
  // the probe extension writes.
  ASSERT_EQ(answer.status, 200);
  EXPECT_EQ(answer.Header("Content-Type"), "text/html");  // the extension sent no header: the default one
  EXPECT_EQ(answer.Header("Connection"), "close");
  const std::pair<const char*, const char*> expected[] = {
      {"method", "POST"},
      {"query", "page=SCHEDULED_EVENTS&event=Set%20Clock"},  // as sent, for the extension to decode
      {"path_info", "/more"},
      {"total", "17"},
      {"available", "17"},
      {"terminated", "yes"},
      {"user", "maintenance"},
      {"content_type", "application/x-www-form-urlencoded"},
      {"user_agent", "probe/1.0"},
      {"remote_addr", "127.0.0.1"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(Field(answer.body, name), value) << name;
}

// Runs the real console extension instead of the probe, and compares its home page as one whole
// string, so a change to the head, menu, body or footer shows up here.
TEST(ConsoleServer, ServesTheConsoleOfTheTerminal) {
  ServedTerminal served(PANELO_EXTENSION_FILE);
  HttpResponse home = served.Get("/QVPanelo");
  ASSERT_EQ(home.status, 200);
  EXPECT_EQ(home.Header("Content-Type"), "text/html");
  EXPECT_EQ(home.body, ExpectedHead("HomePage.js") + ExpectedMenu(3, false) + kHomeBody + ExpectedFooter());
  EXPECT_EQ(home.Header("Connection"), "close");  // the extension asks fKeepConn FALSE

  // The test client hands back the redirect itself and does not follow it, which is why the 302
  // and its Location can be checked.
  HttpResponse root = served.Get("/");
  EXPECT_EQ(root.status, 302);
  EXPECT_EQ(root.Header("Location"), "/QVPanelo");
  // With valid credentials an unknown path is 404; the first test gets 401 for the same path.
  EXPECT_EQ(served.Get("/K7").status, 404);
}

TEST(ConsoleServer, PublishesOnlyTheNamedResources) {
  ServedTerminal served(PROBE_EXTENSION_FILE);
  const std::string scripts = std::string(PANELO_SOURCE_DIR) + "/web/QVWebResources/scripts/";
  struct Case {
    const char* name;
    const char* type;
  };
  for (const Case& c : {Case{"Configuration,js", "application/javascript"}, Case{"ScheduledEvents.js",
                                                                                 "application/javascript"},
                        Case{"Panelo.css", "text/css"}}) {
    HttpResponse answer = served.Get(std::string("/QVWebResources/scripts/") + c.name);
    // A failed answer ends the test, so the header and body checks below run on a served file
    // only.
    ASSERT_EQ(answer.status, 200) << c.name;
    EXPECT_EQ(answer.Header("Content-Type"), c.type) << c.name;
    EXPECT_EQ(answer.Header("X-Content-Type-Options"), "nosniff") << c.name;
    // The expected text is read from the source tree at run time, so editing a script or the style
    // sheet needs no change here.
    EXPECT_EQ(answer.body, ReadWhole(scripts + c.name)) << c.name;
  }
  // Every script that the page registry links is published.
  for (const PageEntry& entry : g_pages) {
    // Walks the registry itself, so a page added to g_pages is checked without touching this test,
    // and fails here until its script is published too.
    EXPECT_EQ(served.Get(std::string("/QVWebResources/scripts/") + entry.script_name).status, 200)
        << entry.script_name;
  }
  // Near misses of published names: the bare folder, ways up and out of it both encoded and plain,
  // a hidden file, a prefix without its slash, and a trailing slash. %48 is the letter H, so
  // "%48omePage.js" would decode to the published HomePage.js; the 404 shows that names are
  // matched as sent.
  for (const char* target : {"/QVWebResources/scripts/", "/QVWebResources/scripts/..%2F..%2FCMakeLists.txt",
                             "/QVWebResources/scripts/../../CMakeLists.txt", "/QVWebResources/scripts/.hidden.js",
                             "/QVWebResources/scripts/fonts/..%2F..%2Fpackage.json", "/QVWebResources/README",
                             "/QVWebResources/scriptsXHomePage.js", "/QVWebResources/scripts_Panelo.css",
                             "/QVWebResources/scripts/%48omePage.js", "/QVWebResources/scripts/HomePage.js/",
                             "/QVWebResources/scripts/bootstrap/", "/QVWebResources/scripts/fonts/x.woff"}) {
    EXPECT_EQ(served.Get(target).status, 404) << target;
  }
  // The path is a published one, so the refusal comes from the method alone. Resources allow GET
  // and HEAD, while the console path allows GET and POST.
  for (const char* method : {"POST", "PUT", "DELETE"}) {
    HttpRequest request;
    request.method = method;
    request.target = "/QVWebResources/scripts/HomePage.js";
    HttpResponse answer = served.Send(request);
    EXPECT_EQ(answer.status, 405) << method;
    EXPECT_EQ(answer.Header("Allow"), "GET, HEAD") << method;
  }
  // HEAD finds the resource as GET does, but the body has to stay empty.
  HttpRequest head;
  head.method = "HEAD";
  head.target = "/QVWebResources/scripts/Panelo.css";
  HttpResponse answer = served.Send(head);
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "");
}

TEST(ConsoleServer, FollowsNoSymbolicLinkToAResource) {
  // A resources folder of its own, with a link planted where a script and
  // where a folder of the way should be.
  const std::string base = TempFolder();
  // Lays out both folders that the server publishes from: the project's own scripts and the
  // bootstrap files under node_modules. The "js" folder of bootstrap is left out, because a link
  // takes its place below.
  fs::create_directories(base + "/web/QVWebResources/scripts");
  fs::create_directories(base + "/node_modules/bootstrap/dist/css");
  std::ofstream(base + "/web/QVWebResources/scripts/Panelo.css") << "body{}";
  // The target of the link exists on a usual Unix system, so the 404 below is due to the link and
  // not to a missing file.
  fs::create_symlink("/etc/passwd", base + "/web/QVWebResources/scripts/HomePage.js");
  fs::create_directories(base + "/elsewhere");
  // A regular file behind a linked folder. Its last path component is no link, so a check of that
  // component alone would serve it.
  std::ofstream(base + "/elsewhere/bootstrap.min.js") << "linked";
  fs::create_directory_symlink(base + "/elsewhere", base + "/node_modules/bootstrap/dist/js");
  // A named pipe under a published name. Opening one for reading normally blocks until a writer
  // comes, so a server that opened it plainly would hang here and not answer 404.
  mkfifo((base + "/web/QVWebResources/scripts/SystemTasks.js").c_str(), 0600);
  ServedTerminal served(PROBE_EXTENSION_FILE, [&](host::ServerOptions& options) { options.resources = base; });
  // The regular file is served from the same folder, which shows that the resources option took
  // effect and that the 404s below have another cause.
  EXPECT_EQ(served.Get("/QVWebResources/scripts/Panelo.css").body, "body{}");
  for (const char* target : {"/QVWebResources/scripts/HomePage.js", "/QVWebResources/scripts/bootstrap/bootstrap.min.js",
                             "/QVWebResources/scripts/SystemTasks.js"}) {
    EXPECT_EQ(served.Get(target).status, 404) << target;
  }
  // The error_code overload keeps a failed clean-up from throwing and failing the test.
  std::error_code ignored;
  fs::remove_all(base, ignored);
}

// Four of the paths lead to the extension and six do not. The match is exact in case, and the name
// must end there or go on with "/" or "?": "/QVPanelo/" passes, "/QVPaneloX" and the encoded slash
// do not.
TEST(ConsoleServer, OnlyTheConsolePathReachesTheExtension) {
  ServedTerminal served(PROBE_EXTENSION_FILE);
  const std::pair<const char*, int> paths[] = {
      {"/QVPanelo", 200},       {"/QVPanelo?page=HOME", 200}, {"/QVPanelo/", 200},  {"/QVPanelo/more", 200},
      {"/QVPanelo.bak", 404},   {"/QVPaneloX", 404},          {"/QVPanelo%2F", 404}, {"/qvpanelo", 404},
      {"/K7", 404},             {"//QVPanelo", 404},
  };
  int calls = 0;
  for (const auto& [target, status] : paths) {
    EXPECT_EQ(served.Get(target).status, status) << target;
    if (status == 200) ++calls;
  }
  // HTTP methods are case-sensitive, so the lower-case "get" is refused like any unsupported one.
  for (const char* method : {"HEAD", "PUT", "DELETE", "OPTIONS", "PATCH", "TRACE", "get"}) {
    HttpRequest request;
    request.method = method;
    request.target = "/QVPanelo?page=TABLE_MAINTENANCE&option=transactions";
    HttpResponse answer = served.Send(request);
    EXPECT_EQ(answer.status, 405) << method;
    EXPECT_EQ(answer.Header("Allow"), "GET, POST") << method;
  }
  // Still four after the seven refused methods, so a 405 is given without calling the extension.
  EXPECT_EQ(served.ProbeCalls(), calls);
}

TEST(ConsoleServer, EveryAnswerOfTheExtensionCarriesTheFrameAndCacheHeaders) {
  ServedTerminal served(PROBE_EXTENSION_FILE);
  // A request marked as coming from another site. It is sent twice below: without credentials it
  // gets the challenge, with them the cross-site refusal.
  HttpRequest crossSite;
  crossSite.target = "/QVPanelo";
  crossSite.headers = {"Sec-Fetch-Site: cross-site"};
  // The checks after the loop use positions 0 and 1, so further answers belong at the end of this
  // list.
  const HttpResponse answers[] = {
      served.Get("/QVPanelo"),
      served.Get("/QVPanelo?own_headers"),  // the extension's own try at these headers does not count
      Fetch(served.port(), crossSite),     // the challenge
      served.Send(crossSite),
      served.Get("/nothing"),
      served.Get("/"),
  };
  // The same four headers are wanted on the extension's pages, the challenge, the refusal, the 404
  // and the redirect, so they cannot be added in the extension's path alone.
  for (const HttpResponse& answer : answers) {
    EXPECT_EQ(answer.Header("X-Frame-Options"), "DENY") << answer.head;
    EXPECT_EQ(answer.Header("Content-Security-Policy"), "frame-ancestors 'none'") << answer.head;
    EXPECT_EQ(answer.Header("X-Content-Type-Options"), "nosniff") << answer.head;
    EXPECT_EQ(answer.Header("Cache-Control"), "no-store") << answer.head;
  }
  // The extension's own header otherwise stands; the length is the body's.
  EXPECT_EQ(answers[1].Header("X-Probe"), "yes");
  // The probe sends headers of its own for this query, so the length is compared with the body
  // that arrived.
  EXPECT_EQ(answers[1].Header("Content-Length"), std::to_string(answers[1].body.size()));
  EXPECT_EQ(answers[0].Header("Connection"), "close");
}

// Names are compared whole, without regard to case, and the port is ignored: "LOCALHOST:1234" is
// served, while "127.0.0.1.evil.example", which only begins with a served name, gets 421. An empty
// Host is a malformed request and gets 400.
TEST(ConsoleServer, RefusesHostNamesItIsNotServedUnder) {
  ServedTerminal served(PROBE_EXTENSION_FILE,
                        [](host::ServerOptions& options) { options.serverNames = {"console.example"}; });
  char hostname[256] = "";
  // One byte less than the array is offered. The array starts zero-filled, so the name ends with a
  // NUL even if it had to be cut.
  gethostname(hostname, sizeof hostname - 1);
  const std::pair<std::string, int> cases[] = {
      {"127.0.0.1", 200},           {"127.0.0.1:8080", 200},     {"localhost", 200},
      {"LOCALHOST:1234", 200},      {hostname, 200},             {"console.example", 200},
      {"[::1]:99", 200},            {"evil.example", 421},       {"evil.example:8080", 421},
      {"127.0.0.1.evil.example", 421}, {"console.example.evil", 421}, {"", 400},
  };
  int calls = 0;
  for (const auto& [host, status] : cases) {
    HttpRequest request;
    request.target = "/QVPanelo";
    request.host = host;
    EXPECT_EQ(served.Send(request).status, status) << host;
    if (status == 200) ++calls;
  }
  // Seven of the twelve names are served, so the probe must have run seven times; the 421 and 400
  // answers never get to it.
  EXPECT_EQ(served.ProbeCalls(), calls);
}

// Eight clients with six requests each make 48 pages, asked for while the server works with eight
// threads. A page mixed with another one, or cut short, differs from the copy fetched alone.
TEST(ConsoleServer, ConcurrentRequestsGetWholePages) {
  ServedTerminal served(PANELO_EXTENSION_FILE, [](host::ServerOptions& options) { options.threads = 8; });
  const std::string targets[] = {"/QVPanelo", "/QVPanelo?page=SYSTEM_TASKS", "/QVPanelo?page=TABLE_INSPECTOR",
                                 "/QVPanelo?AJAX=1"};
  std::map<std::string, std::string> alone;
  // Each page is fetched once before the threads start. This also puts every key into the map, so
  // the lookups in the threads insert nothing. The comparison needs pages that come out the same
  // each time.
  for (const std::string& target : targets) alone[target] = served.Get(target).body;
  std::atomic<int> mismatches{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < 8; ++c) {
    clients.emplace_back([&, c] {
      for (int i = 0; i < 6; ++i) {
        // The client number shifts the order: client 3 asks for target 3, then 0, 1 and 2, while
        // client 0 begins with target 0. Different pages are therefore under way together.
        const std::string& target = targets[(c + i) % 4];
        // Differences are counted in an atomic and judged after the join, which keeps the
        // assertion in the main thread.
        if (served.Get(target).body != alone[target]) ++mismatches;
      }
    });
  }
  for (std::thread& client : clients) client.join();
  EXPECT_EQ(mismatches.load(), 0);
}

// A stop lets the requests under way end: the one the extension is serving
// and one waiting for its turn both get their whole answers.
TEST(ConsoleServer, StopsAfterTheRequestsUnderWay) {
  // Two threads are needed: one is held by the sleeping request while the other takes in the
  // second one.
  ServedTerminal served(PROBE_EXTENSION_FILE, [](host::ServerOptions& options) { options.threads = 2; });
  // The address and the password are copied before the client threads start, so the threads do not
  // ask the fixture for them while the server is being stopped.
  const Peer peer = served.peer();
  std::string password = served.password();
  // Filled in by the client threads and read only after both joins.
  HttpResponse first;
  HttpResponse second;
  std::thread slow([&] {
    HttpRequest request;
    request.target = "/QVPanelo?sleep=400";
    first = Fetch(peer, request, host::kDemoUser, password);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::thread behind([&] {
    HttpRequest request;
    request.target = "/QVPanelo?sleep=50";
    second = Fetch(peer, request, host::kDemoUser, password);
  });
  // The stop comes about 250 ms after the first request, which sleeps for 400, so it is still
  // running then. If these times change, the two waits together must stay shorter than the first
  // sleep.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));  // both are in: one runs, one waits
  served.StopServer();
  slow.join();
  behind.join();
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(Field(first.body, "query"), "sleep=400");
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(Field(second.body, "query"), "sleep=50");
  // A negative result means that no connection was made.
  EXPECT_LT(ConnectFrom(peer), 0);  // and nothing is taken after the stop
}

TEST(ConsoleServer, ChangedPasswordReplacesTheOldOne) {
  ServedTerminal served(PROBE_EXTENSION_FILE);
  // The file is changed under the running server and nothing is restarted, so the server has to
  // take up the new content by itself for the next two requests.
  host::SetPassword(served.authFile(), host::kDemoUser, "n3w secret");
  HttpRequest request;
  request.target = "/QVPanelo";
  EXPECT_EQ(Fetch(served.port(), request, host::kDemoUser, served.password()).status, 401);
  EXPECT_EQ(Fetch(served.port(), request, host::kDemoUser, "n3w secret").status, 200);
  // The file holds hashes only.
  std::string file = ReadWhole(served.authFile());
  EXPECT_EQ(file.find("n3w secret"), std::string::npos);
  EXPECT_EQ(file.find(served.password()), std::string::npos);
  // The line begins with user and realm. A digest hash covers the realm as well as the password,
  // so it must be the realm that the 401 challenge names; changing it there would make every
  // stored hash useless.
  EXPECT_NE(file.find("maintenance:QVPanelo:"), std::string::npos);
  EXPECT_EQ(fs::status(served.authFile()).permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none);
}

TEST(ConsoleServer, StartupFailuresCarryTheirExitCodes) {
  ServedTerminal served(PROBE_EXTENSION_FILE);
  host::ExtensionLibrary extension(served.folder() + "/" + host::kLibraryFileName);
  // Runs the given start and returns the exit code of its StartupError, or 0 if it succeeds. An
  // exception of another type is not caught and fails the test.
  auto codeOf = [](auto start) {
    try {
      start();
    } catch (const host::StartupError& failure) {
      return failure.exitCode;
    }
    return 0;
  };
  host::ServerOptions options;
  options.terminal = served.folder();
  options.authFile = served.authFile();
  options.resources = PANELO_SOURCE_DIR;
  // The fixture's server still holds this port, so binding it again has to fail. The other options
  // are usable, which leaves the address as the only cause.
  options.listen = "127.0.0.1:" + std::to_string(served.port());  // taken
  EXPECT_EQ(codeOf([&] { host::ConsoleServer again(options, extension); }), host::kExitListen);
  options.listen = "127.0.0.1:0";
  options.authFile = served.folder() + "/no-such-file";
  EXPECT_EQ(codeOf([&] { host::ConsoleServer again(options, extension); }), host::kExitAuthFile);
  // Put back before the next cases, so that they fail for their listen address and not for the
  // credentials file.
  options.authFile = served.authFile();
  // A host name in place of a numeric address, a missing port, a port above 65535, an IPv6 address
  // without a port, and an address of three parts.
  for (const char* listen : {"localhost:0", "127.0.0.1", "127.0.0.1:70000", "[::1]", "1.2.3:80"}) {
    options.listen = listen;
    EXPECT_EQ(codeOf([&] { host::ConsoleServer again(options, extension); }), host::kExitListen) << listen;
  }
  // Beyond loopback, or asked for, only HTTPS: without a usable pair the
  // server does not start.
  options.terminal = served.folder() + "/Library";  // a folder without the pair
  for (const char* listen : {"0.0.0.0:0", "127.0.0.1:0"}) {
    options.listen = listen;
    options.tls = std::string(listen) == "127.0.0.1:0";
    EXPECT_EQ(codeOf([&] { host::ConsoleServer again(options, extension); }), host::kExitTls) << listen;
  }
  // From here the listen address and tls keep their values from the last round of the loop,
  // loopback with TLS on, and the files are named explicitly.
  options.certificateFile = served.authFile();  // no certificate in it
  options.keyFile = served.folder() + "/" + host::kKeyFileName;
  EXPECT_EQ(codeOf([&] { host::ConsoleServer again(options, extension); }), host::kExitTls);
  options.certificateFile = served.folder() + "/" + host::kCertificateFileName;
  options.keyFile = served.folder() + "/other-key.pem";
  // Makes a second pair, of which only the key is used: certificate and key are then each well
  // formed but do not belong together.
  host::MakeCertificate(served.folder() + "/other-cert.pem", options.keyFile, {"other"}, {});
  EXPECT_EQ(codeOf([&] { host::ConsoleServer again(options, extension); }), host::kExitTls);  // not its key

  EXPECT_EQ(codeOf([&] { host::CheckTerminalFolder(served.folder() + "/missing"); }), host::kExitTerminal);
  // This damages the fixture's own terminal, so it has to come after the checks that still need
  // the folder whole.
  fs::remove(served.folder() + "/DB/terminal.db");
  EXPECT_EQ(codeOf([&] { host::CheckTerminalFolder(served.folder()); }), host::kExitTerminal);
  EXPECT_EQ(codeOf([&] { host::ExtensionLibrary none(served.folder() + "/missing.so"); }), host::kExitLibrary);
  // An existing file that is no shared library ends in the same exit code as a missing one.
  EXPECT_EQ(codeOf([&] { host::ExtensionLibrary text(served.authFile()); }), host::kExitLibrary);
}

TEST(DemoTerminal, HoldsWhatThePagesUseAndIsMadeOnlyOnce) {
  std::string base = TempFolder();
  std::string folder = base + "/terminal";
  std::string password = host::MakeDemoTerminal(folder, PANELO_EXTENSION_FILE, PANELO_BOARD_LIBRARY_FILE);
  EXPECT_EQ(password.size(), 16u);
  std::string fingerprint = host::MakeTerminalCertificate(folder);
  // The fingerprint returned must be that of the certificate file actually written.
  EXPECT_EQ(fingerprint, host::CertificateFingerprint(ReadWhole(folder + "/" + host::kCertificateFileName)));
  // That is 95 characters, room for 32 bytes of two digits each with 31 separators between them.
  EXPECT_EQ(fingerprint.size(), 32u * 3 - 1);
  EXPECT_THROW(host::MakeTerminalCertificate(folder), std::runtime_error);  // never replaced
  // What holds the users, their secrets and the key is its owner's alone.
  for (const std::string& path : {folder, folder + "/DB", folder + "/DB/terminal.db", folder + "/panelo.htdigest",
                                  folder + "/" + host::kKeyFileName}) {
    // Drops the owner's digit, so 600 for a file and 700 for a folder both leave "00": nothing for
    // the group and others.
    EXPECT_EQ(Mode(path).substr(1), "00") << path;
  }
  EXPECT_EQ(Mode(folder), "700");
  // The board library lies beside the extension, where the extension looks for it.
  EXPECT_EQ(ReadWhole(folder + "/" + host::kBoardLibraryFileName), ReadWhole(PANELO_BOARD_LIBRARY_FILE));
  EXPECT_THROW(host::MakeDemoTerminal(base + "/other", PANELO_EXTENSION_FILE, base + "/no-such.so"),
               std::runtime_error);
  EXPECT_EQ(ReadWhole(folder + "/Library/database.txt"), "terminal.db\n");
  EXPECT_NO_THROW(host::CheckTerminalFolder(folder));
  EXPECT_THROW(host::MakeDemoTerminal(folder, PANELO_EXTENSION_FILE), std::runtime_error);  // never overwritten

  // Opened as the console opens it: through the extension, on the terminal's own database.
  Terminal probe(false);
  // The probe's own database is replaced by the demo one. Without overwrite_existing, copy_file
  // reports an error when the target exists.
  fs::copy_file(folder + "/DB/terminal.db", probe.DatabasePath(), fs::copy_options::overwrite_existing);
  EXPECT_EQ(probe.Value("SELECT level FROM maintenance_users WHERE username = 'maintenance'"), "3");
  // The leading comma comes from an empty type, which sorts first. A NULL type would not show,
  // because group_concat skips NULLs.
  EXPECT_EQ(probe.Value("SELECT group_concat(DISTINCT type) FROM (SELECT type FROM static_config_values "
                        "ORDER BY type)"),
            ",Boolean,CryptedString,Decimal,Enumerated,Integer,List,String");
  EXPECT_EQ(probe.Value("SELECT value FROM configuration WHERE section = 'PelmoEngine' AND key = 'Enabled'"), "False");
  // The condition on s.type leaves only settings that have a definition. None of those of the
  // crypted type may hold a value in the demo.
  EXPECT_EQ(probe.Value("SELECT count(*) FROM configuration c LEFT JOIN static_config_values s "
                        "ON c.section = s.section AND c.key = s.key WHERE s.type = 'CryptedString' "
                        "AND c.value IS NOT NULL"),
            "0");
  EXPECT_GE(std::stoi(probe.Value("SELECT count(*) FROM TRANSACTIONS")), 1000);
  // Reads the stored CREATE statement of each table. SQLite compares the name with =
  // case-sensitively, so a table spelled in another case is not found.
  for (const char* table : {"APPLICATIONS", "PUSHMESSAGES", "HOLIDAYS", "ALARMS", "REASONS", "BADGES", "SUBJECTS",
                            "PENDING_NOTIFICATIONS", "EMPLOYEES", "VRN_CONFIGURATION_OPERATIONS",
                            "VRN_CONFIGURATION_ENTITIES", "VRN_ENTITY_ATTRIBUTIONS", "VRN_ENTITY_RELATIONS",
                            "TRANSACTIONS", "VRN_TRANSACTIONS", "QP5_DELIV"}) {
    // Declared with AUTOINCREMENT under the very name table maintenance uses.
    EXPECT_NE(probe.Value(std::string("SELECT sql FROM sqlite_master WHERE name = '") + table + "'")
                  .find("AUTOINCREMENT"),
              std::string::npos)
        << table;
  }
  EXPECT_GE(std::stoi(probe.Value("SELECT count(*) FROM scheduled_events")), 3);
  std::error_code ignored;
  fs::remove_all(base, ignored);
}

// Only the first line counts, without its newline; spaces inside it are kept.
TEST(Passwords, ReadFromInputThatIsNotATerminal) {
  std::FILE* input = std::tmpfile();
  std::fputs("s3cret pass\nignored\n", input);
  std::rewind(input);
  EXPECT_EQ(host::ReadPassword(input), "s3cret pass");
  std::fclose(input);

  input = std::tmpfile();
  // Input that ends before any line is an error and does not give an empty password.
  EXPECT_THROW(host::ReadPassword(input), std::runtime_error);
  std::fclose(input);
  // The colon separates the fields of a line in the credentials file, so a user name that holds
  // one is refused.
  EXPECT_THROW(host::SetPassword("/tmp/unused", "bad:name", "x"), std::runtime_error);
}

// Either header is enough to refuse a request, and neither can make up for the other:
// "same-origin" with a foreign Origin is refused, and so is "cross-site" with the console's own. A
// null pointer stands for a header that was not sent.
TEST(CrossSiteRequests, AreThoseABrowserMarksAsFromAnotherSite) {
  struct Case {
    const char* secFetchSite;
    const char* origin;
    bool refused;
  };
  const char* host = "127.0.0.1:8080";
  const Case cases[] = {
      {nullptr, nullptr, false},                       // no browser, or a plain GET of an older one
      {"none", nullptr, false},                        // a typed address, a bookmark
      {"same-origin", nullptr, false},                 // the console's own links and AJAX calls
      {"same-origin", "http://127.0.0.1:8080", false}, // the console's own form posts
      {nullptr, "http://127.0.0.1:8080", false},
      {"cross-site", nullptr, true},
      {"same-site", nullptr, true},  // another port of the same host is another origin
      {"cross-site", "http://127.0.0.1:8080", true},
      {"same-origin", "http://evil.example", true},
      {nullptr, "http://127.0.0.1:9000", true},
      {nullptr, "https://127.0.0.1:8080", true},
      {nullptr, "null", true},  // a sandboxed frame or a data: page
      {"SAME-ORIGIN", nullptr, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host::IsCrossSiteRequest(c.secFetchSite, c.origin, host, false), c.refused)
        << (c.secFetchSite ? c.secFetchSite : "-") << " " << (c.origin ? c.origin : "-");
  }
  // Without a Host there is nothing to compare the Origin with, so the request is refused.
  EXPECT_TRUE(host::IsCrossSiteRequest(nullptr, "http://127.0.0.1:8080", nullptr, false));
  // Over TLS the console's own origin is https://.
  EXPECT_FALSE(host::IsCrossSiteRequest("same-origin", "https://127.0.0.1:8080", host, true));
  EXPECT_TRUE(host::IsCrossSiteRequest("same-origin", "http://127.0.0.1:8080", host, true));
}

TEST(CrossSiteRequests, AreRefusedBeforeTheExtension) {
  ServedTerminal served(PROBE_EXTENSION_FILE);
  const std::string own = "Origin: http://127.0.0.1";  // the test client's Host, which names no port
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{"Sec-Fetch-Site: cross-site"}, 403},
      {{"Origin: http://evil.example"}, 403},
      {{"Sec-Fetch-Site: same-site", own}, 403},
      {{"Sec-Fetch-Site: none"}, 200},
      {{"Sec-Fetch-Site: same-origin", own}, 200},
      {{}, 200},
  };
  int calls = 0;
  for (const auto& [headers, status] : cases) {
    // Reading is guarded as strictly as posting: the refused header sets get 403 for GET too.
    for (const char* method : {"GET", "POST"}) {
      HttpRequest request;
      request.method = method;
      request.target = "/QVPanelo?page=TABLE_MAINTENANCE&option=master_data";
      request.headers = headers;
      request.body = "x=1";
      HttpResponse answer = served.Send(request);
      EXPECT_EQ(answer.status, status) << method << " " << (headers.empty() ? "" : headers[0]);
      if (status == 200) {
        // The probe reports its own running count, so each allowed request must raise it by
        // exactly one. A refused request that got through would put the next number out of step.
        EXPECT_EQ(Field(answer.body, "calls"), std::to_string(++calls));
      }
    }
  }
  // The refused ones never reached the extension.
  EXPECT_EQ(Field(served.Get("/QVPanelo").body, "calls"), std::to_string(calls + 1));
  // The published resources are no part of the extension and stay reachable.
  HttpRequest resource;
  resource.target = "/QVWebResources/scripts/Panelo.css";
  resource.headers = {"Sec-Fetch-Site: cross-site"};
  EXPECT_EQ(served.Send(resource).status, 200);
}
