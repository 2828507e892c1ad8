// panelo-serve: the web server that hosts the console's extension on Linux.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "console_server.h"
#include "demo_terminal.h"
#include "extension_library.h"
#include "passwords.h"

namespace {

constexpr char kUsage[] = R"(usage:
  panelo-serve --terminal DIR [--listen ADDR] [--auth-file FILE] [--threads N] [--resources DIR]
      Serves the console of the terminal folder DIR, which holds the extension
      library libQVPanelo.so, at http://ADDR/QVPanelo ("/" leads there).
      --listen ADDR     address and port, e.g. 127.0.0.1:8080 (the default) or
                        0.0.0.0:8080 to answer on every interface; a port alone
                        stays on 127.0.0.1; port 0 picks a free one
      --auth-file FILE  the Digest password file (default DIR/panelo.htdigest)
      --threads N       worker threads, 1 to 256 (default 4)
      --resources DIR   the folder holding web/QVWebResources/scripts/ and
                        node_modules/ (default: the source tree it was built from)
  panelo-serve init DIR [--library FILE] [--board-library FILE]
      Makes a demo terminal in the new folder DIR with a copy of the extension
      library FILE and, beside it, of the board-support library (default: the
      ones built with this program) and one maintenance user of level 3, whose
      generated password it prints once.
  panelo-serve passwd FILE USER
      Adds USER to the password file FILE or changes its password; the password
      is read from the terminal without echo, or from standard input.
  panelo-serve --help
exit codes: 0 stopped by SIGINT or SIGTERM, 1 failure, 2 usage, 3 terminal folder,
  4 extension library, 5 password file, 6 listening address
)";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "panelo-serve: %s\n(panelo-serve --help tells the usage)\n", message.c_str());
  return host::kExitUsage;
}

int Init(const std::vector<std::string>& args) {
  std::string folder;
  std::string library = PANELO_EXTENSION_FILE;
  std::string boardLibrary = PANELO_BOARD_LIBRARY_FILE;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--library" && i + 1 < args.size()) {
      library = args[++i];
    } else if (args[i] == "--board-library" && i + 1 < args.size()) {
      boardLibrary = args[++i];
    } else if (folder.empty() && args[i].compare(0, 2, "--") != 0) {
      folder = args[i];
    } else {
      return UsageError("init takes DIR [--library FILE] [--board-library FILE]");
    }
  }
  if (folder.empty()) return UsageError("init takes DIR [--library FILE] [--board-library FILE]");
  std::string password = host::MakeDemoTerminal(folder, library, boardLibrary);
  std::printf("demo terminal made in %s\n", folder.c_str());
  std::printf("user: %s (level 3)\npassword: %s\n", host::kDemoUser, password.c_str());
  std::printf("The password is shown only now; change it with: panelo-serve passwd %s/%s %s\n", folder.c_str(),
              host::kPasswordFileName, host::kDemoUser);
  return 0;
}

int Passwd(const std::vector<std::string>& args) {
  if (args.size() != 2) return UsageError("passwd takes FILE USER (the password is read, never an argument)");
  host::SetPassword(args[0], args[1], host::ReadPassword(stdin));
  std::printf("password of %s set in %s\n", args[1].c_str(), args[0].c_str());
  return 0;
}

// The host part of the listening address, for the URL it prints.
std::string UrlHost(const std::string& listen) {
  size_t colon = listen.rfind(':');
  return colon == std::string::npos ? "127.0.0.1" : listen.substr(0, colon);
}

int Serve(const std::vector<std::string>& args) {
  host::ServerOptions options;
  options.resources = PANELO_SOURCE_DIR;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (i + 1 >= args.size()) return UsageError("unknown option or missing value: " + name);
    const std::string& value = args[++i];
    if (name == "--terminal") {
      options.terminal = value;
    } else if (name == "--listen") {
      options.listen = value;
    } else if (name == "--auth-file") {
      options.authFile = value;
    } else if (name == "--threads") {
      char* end = nullptr;
      long threads = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || threads < 1 || threads > 256) return UsageError("--threads takes 1 to 256");
      options.threads = static_cast<int>(threads);
    } else if (name == "--resources") {
      options.resources = value;
    } else {
      return UsageError("unknown option " + name);
    }
  }
  if (options.terminal.empty()) return UsageError("--terminal DIR is needed");
  while (options.terminal.size() > 1 && options.terminal.back() == '/') options.terminal.pop_back();
  if (options.authFile.empty()) options.authFile = options.terminal + "/" + host::kPasswordFileName;

  // The worker threads inherit this mask, so the stop signals reach only the
  // sigwait below, and a closed client connection never kills the server.
  // A stop signal ignored by whoever started us (a background job's SIGINT)
  // would be discarded unseen, so both get their default disposition first.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  host::CheckTerminalFolder(options.terminal);
  host::ExtensionLibrary extension(options.terminal + "/" + host::kLibraryFileName);
  auto server = std::make_unique<host::ConsoleServer>(options, extension);
  const std::string listen = host::ListenSpec(options.listen);
  std::printf("panelo-serve: %s %u.%u from %s\n", extension.description().c_str(), extension.version() >> 16,
              extension.version() & 0xFFFF, options.terminal.c_str());
  std::printf("panelo-serve: serving http://%s:%d%s (SIGINT or SIGTERM stops)\n", UrlHost(listen).c_str(),
              server->port(), host::kExtensionPath);
  std::fflush(stdout);

  int received = 0;
  sigwait(&stopSignals, &received);
  std::printf("panelo-serve: %s, stopping\n", received == SIGINT ? "SIGINT" : "SIGTERM");
  server.reset();  // waits for the requests under way; the library goes after
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.empty()) return UsageError("--terminal DIR is needed");
    if (args[0] == "--help" || args[0] == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (args[0] == "init") return Init({args.begin() + 1, args.end()});
    if (args[0] == "passwd") return Passwd({args.begin() + 1, args.end()});
    return Serve(args);
  } catch (const host::StartupError& failure) {
    std::fprintf(stderr, "panelo-serve: %s\n", failure.what());
    return failure.exitCode;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "panelo-serve: %s\n", failure.what());
    return 1;
  }
}
