// panelo-serve: the web server that hosts the console's extension on Linux.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "console_server.h"
#include "demo_terminal.h"
#include "extension_library.h"
#include "host_names.h"
#include "passwords.h"
#include "tls_certificate.h"

namespace {

// Printed as it stands by --help. The ranges and defaults are written out by hand, so a change to
// a ParseNumber call in Serve or to a default has to be repeated here.
constexpr char kUsage[] = R"(usage:
  panelo-serve --terminal DIR [--listen ADDR] [--auth-file FILE] [--threads N] [--resources DIR]
               [--tls] [--cert FILE --key FILE] [--server-name NAME]... [--nonce-lifetime SECONDS]
               [--connections-per-address N]
      Serves the console of the terminal folder DIR, which holds the extension
      library libQVPanelo.so, at http[s]://ADDR/QVPanelo ("/" leads there).
      --listen ADDR     address and port, e.g. 127.0.0.1:8080 (the default),
                        0.0.0.0:8080 to answer on every interface, or
                        [::1]:8080; a port alone stays on 127.0.0.1; port 0
                        picks a free one. Beyond loopback it serves HTTPS only.
      --tls             HTTPS on loopback too
      --cert FILE --key FILE
                        the PEM certificate and key to serve HTTPS with
                        (default: DIR/panelo-cert.pem and DIR/panelo-key.pem)
      --server-name NAME
                        a further host name that the console is reached by
                        (the machine's own names and addresses always are)
      --auth-file FILE  the Digest password file (default DIR/panelo.htdigest)
      --threads N       worker threads, 1 to 256 (default 4)
      --resources DIR   the folder holding web/QVWebResources/scripts/ and
                        node_modules/ (default: the source tree it was built from)
      --nonce-lifetime SECONDS
                        how long a login nonce lasts, 1 to 86400 (default 300)
      --connections-per-address N
                        connections at once from one address, 1 to 1024 (default 32)
  panelo-serve init DIR [--library FILE] [--board-library FILE]
      Makes a demo terminal in the new folder DIR with a copy of the extension
      library FILE and, beside it, of the board-support library (default: the
      ones built with this program), a self-signed certificate for this
      machine, and one maintenance user of level 3, whose generated password
      it prints once.
  panelo-serve certificate DIR
      Makes the self-signed certificate and key of the terminal folder DIR
      for this machine's names and addresses, and prints its fingerprint.
  panelo-serve passwd FILE USER
      Adds USER to the password file FILE or changes its password; the password
      is read from the terminal without echo, or from standard input.
  panelo-serve --help
exit codes: 0 stopped by SIGINT or SIGTERM, 1 failure, 2 usage, 3 terminal folder,
  4 extension library, 5 password file, 6 listening address, 7 certificate
)";

// Returns the exit code as well as printing, so that a caller can leave with a single return
// statement. The message goes to stderr and keeps stdout for results.
int UsageError(const std::string& message) {
  std::fprintf(stderr, "panelo-serve: %s\n(panelo-serve --help tells the usage)\n", message.c_str());
  return host::kExitUsage;
}

// Takes the folder and the options in any order. The folder must be given exactly once: a second
// plain word finds folder already set and falls through to the usage error.
int Init(const std::vector<std::string>& args) {
  std::string folder;
  std::string library = PANELO_EXTENSION_FILE;
  std::string boardLibrary = PANELO_BOARD_LIBRARY_FILE;
  for (size_t i = 0; i < args.size(); ++i) {
    // An option that is the last word has no value, so this test fails; the folder branch refuses
    // it too because of its leading "--", and it ends as a usage error.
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
  // The certificate is written into the folder that the call above has just made, so the two calls
  // cannot change places.
  std::string fingerprint = host::MakeTerminalCertificate(folder);
  std::printf("demo terminal made in %s\n", folder.c_str());
  std::printf("certificate: %s/%s (SHA-256 fingerprint %s)\n", folder.c_str(), host::kCertificateFileName,
              fingerprint.c_str());
  std::printf("user: %s (level 3)\npassword: %s\n", host::kDemoUser, password.c_str());
  std::printf("The password is shown only now; change it with: panelo-serve passwd %s/%s %s\n", folder.c_str(),
              host::kPasswordFileName, host::kDemoUser);
  return 0;
}

int Certificate(const std::vector<std::string>& args) {
  if (args.size() != 1) return UsageError("certificate takes DIR");
  std::string fingerprint = host::MakeTerminalCertificate(args[0]);
  std::printf("certificate: %s/%s (SHA-256 fingerprint %s)\nkey: %s/%s\n", args[0].c_str(),
              host::kCertificateFileName, fingerprint.c_str(), args[0].c_str(), host::kKeyFileName);
  return 0;
}

int Passwd(const std::vector<std::string>& args) {
  if (args.size() != 2) return UsageError("passwd takes FILE USER (the password is read, never an argument)");
  // ReadPassword runs first, as an argument of SetPassword, so an empty or mistyped password
  // raises before the file is touched. Taking it as a command-line word would show it in process
  // listings and the shell's history.
  host::SetPassword(args[0], args[1], host::ReadPassword(stdin));
  std::printf("password of %s set in %s\n", args[1].c_str(), args[0].c_str());
  return 0;
}

// The host part of the listening address, for the URL it prints.
std::string UrlHost(const host::ListenAddress& listen) {
  // The brackets keep the colons of an IPv6 address apart from the port that follows: "::1" is
  // printed as "[::1]:8080".
  return listen.ipv6 ? "[" + listen.address + "]" : listen.address;
}

// A whole number from min to max; false for anything else.
bool ParseNumber(const std::string& text, long min, long max, long& number) {
  char* end = nullptr;
  number = std::strtol(text.c_str(), &end, 10);
  // strtol stops at the first character it cannot use, so "12x" leaves end on the "x" and fails. A
  // number too large for long comes back as LONG_MAX or LONG_MIN and fails the range test. The
  // caller must ignore number when the result is false, since it has been written by then.
  return !text.empty() && *end == '\0' && number >= min && number <= max;
}

// Reads the options, blocks the stop signals, starts the server and then sleeps until one of those
// signals arrives. Failures at startup leave as exceptions, which main turns into exit codes.
int Serve(const std::vector<std::string>& args) {
  host::ServerOptions options;
  options.resources = PANELO_SOURCE_DIR;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    // The one option without a value, so it is handled before the next word is demanded and
    // consumed.
    if (name == "--tls") {
      options.tls = true;
      continue;
    }
    if (i + 1 >= args.size()) return UsageError("unknown option or missing value: " + name);
    // The word after an option is taken as its value whatever it looks like, and ++i keeps the
    // loop from reading it again as an option.
    const std::string& value = args[++i];
    long number = 0;
    if (name == "--terminal") {
      options.terminal = value;
    } else if (name == "--listen") {
      options.listen = value;
    } else if (name == "--auth-file") {
      options.authFile = value;
    } else if (name == "--threads") {
      if (!ParseNumber(value, 1, 256, number)) return UsageError("--threads takes 1 to 256");
      options.threads = static_cast<int>(number);
    } else if (name == "--resources") {
      options.resources = value;
    } else if (name == "--cert") {
      options.certificateFile = value;
    } else if (name == "--key") {
      options.keyFile = value;
    } else if (name == "--server-name") {
      // Repeats add up here, whereas for the other options with a value the last one given wins.
      options.serverNames.push_back(value);
    } else if (name == "--nonce-lifetime") {
      if (!ParseNumber(value, 1, 86400, number)) return UsageError("--nonce-lifetime takes 1 to 86400 seconds");
      options.limits.nonceLifetime = std::chrono::seconds(number);
    } else if (name == "--connections-per-address") {
      if (!ParseNumber(value, 1, 1024, number)) return UsageError("--connections-per-address takes 1 to 1024");
      options.limits.connectionsPerAddress = static_cast<unsigned>(number);
    } else {
      return UsageError("unknown option " + name);
    }
  }
  if (options.terminal.empty()) return UsageError("--terminal DIR is needed");
  while (options.terminal.size() > 1 && options.terminal.back() == '/') options.terminal.pop_back();
  // Filled in after the loop, so --terminal and --auth-file may come in either order, and after
  // the trimming, so "demo/" gives "demo/panelo.htdigest" style paths with a single slash.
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
  // This has to precede the ConsoleServer below: a thread takes its mask from its creator at the
  // start, and one started earlier could receive the signal and end the process by its default
  // action.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  host::CheckTerminalFolder(options.terminal);
  // Declared before server, so that it is destroyed after it when an exception unwinds this
  // function as well as on a normal stop.
  host::ExtensionLibrary extension(options.terminal + "/" + host::kLibraryFileName);
  // Held by pointer so that the server can be ended at a chosen point below, before the function
  // returns.
  auto server = std::make_unique<host::ConsoleServer>(options, extension);
  // Parsed here for the printed address only; the port printed comes from the server, because a
  // requested port 0 does not tell which one was picked.
  const host::ListenAddress listen = host::ParseListen(options.listen);
  // The version packs two numbers into one: the upper bits are the major part and the low 16 bits
  // the minor, so 0x00010002 prints as 1.2.
  std::printf("panelo-serve: %s %u.%u from %s\n", extension.description().c_str(), extension.version() >> 16,
              extension.version() & 0xFFFF, options.terminal.c_str());
  if (server->tls()) std::printf("panelo-serve: certificate SHA-256 fingerprint %s\n", server->fingerprint().c_str());
  std::printf("panelo-serve: serving %s://%s:%d%s (SIGINT or SIGTERM stops)\n", server->tls() ? "https" : "http",
              UrlHost(listen).c_str(), server->port(), host::kExtensionPath);
  // Every interface: the machine's name is the address to give a laptop.
  if (listen.address == "0.0.0.0" || listen.address == "::") {
    // front() needs no check, as MachineNames adds at least "localhost"; the machine's own name
    // comes first when it can be read.
    std::printf("panelo-serve: from other machines: %s://%s:%d%s\n", server->tls() ? "https" : "http",
                host::MachineNames().front().c_str(), server->port(), host::kExtensionPath);
  }
  // Into a pipe or a file stdout is fully buffered, and without this flush the lines above would
  // stay unseen while sigwait blocks.
  std::fflush(stdout);

  int received = 0;
  // Takes a pending signal from the blocked set, so one that arrived during startup is not lost
  // but stops the server at once.
  sigwait(&stopSignals, &received);
  std::printf("panelo-serve: %s, stopping\n", received == SIGINT ? "SIGINT" : "SIGTERM");
  server.reset();  // waits for the requests under way; the library goes after
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Drops the program's name, so args[0] is the command or the first option.
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.empty()) return UsageError("--terminal DIR is needed");
    if (args[0] == "--help" || args[0] == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    // The braces build a new list without the command word, so each command sees its own arguments
    // from index 0.
    if (args[0] == "init") return Init({args.begin() + 1, args.end()});
    if (args[0] == "passwd") return Passwd({args.begin() + 1, args.end()});
    if (args[0] == "certificate") return Certificate({args.begin() + 1, args.end()});
    // Serving has no command word: whatever is not a command above is read as options, and a stray
    // word ends there as a usage error.
    return Serve(args);
  } catch (const host::StartupError& failure) {
    std::fprintf(stderr, "panelo-serve: %s\n", failure.what());
    // StartupError carries its own exit code, so its handler stands ahead of the general one,
    // which can answer only 1.
    return failure.exitCode;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "panelo-serve: %s\n", failure.what());
    return 1;
  }
}
