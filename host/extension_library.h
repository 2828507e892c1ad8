// The extension library, loaded from a terminal folder as the device's web
// server loads it: the file lies in that folder, so the folder is its module
// folder, and GetExtensionVersion is called once before the first request.
#pragma once

#include <stdexcept>
#include <string>

#include "platform.h"

namespace host {

// A failure to start, with the exit code that the program reports it with.
struct StartupError : std::runtime_error {
  StartupError(int exitCode, const std::string& message) : std::runtime_error(message), exitCode(exitCode) {}
  int exitCode;
};

// Exit codes of panelo-serve.
constexpr int kExitUsage = 2;
constexpr int kExitTerminal = 3;
constexpr int kExitLibrary = 4;
constexpr int kExitAuthFile = 5;
constexpr int kExitListen = 6;
// No usable certificate where HTTPS is needed (beyond loopback, or asked for).
constexpr int kExitTls = 7;

// The file name of the extension library inside a terminal folder.
constexpr char kLibraryFileName[] = "libQVPanelo.so";

class ExtensionLibrary {
 public:
  // Loads path, finds both entry points and calls GetExtensionVersion;
  // raises StartupError (kExitLibrary) when any of this fails.
  explicit ExtensionLibrary(const std::string& path);
  ~ExtensionLibrary();
  ExtensionLibrary(const ExtensionLibrary&) = delete;
  ExtensionLibrary& operator=(const ExtensionLibrary&) = delete;

  DWORD HttpExtensionProc(EXTENSION_CONTROL_BLOCK* request) const { return proc_(request); }
  const std::string& description() const { return description_; }
  DWORD version() const { return version_; }

 private:
  void* handle_ = nullptr;
  PFN_HTTPEXTENSIONPROC proc_ = nullptr;
  std::string description_;
  DWORD version_ = 0;
};

// Checks that folder is a terminal folder whose database the extension will
// find: Library/database.txt naming a file that exists in DB/. Raises
// StartupError (kExitTerminal) with what is wrong.
void CheckTerminalFolder(const std::string& folder);

}  // namespace host
