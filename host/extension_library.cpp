/*
 * Loads the extension library and checks the terminal folder at startup, turning each failure it
 * detects into a StartupError with the matching exit code. The constructor resolves both entry
 * points and runs GetExtensionVersion, so an object that exists is ready for requests; its
 * destructor unloads the library, so it must outlive every call into it.
 */
#include "extension_library.h"

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace host {

ExtensionLibrary::ExtensionLibrary(const std::string& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) throw StartupError(kExitLibrary, "no extension library at " + path);
  // RTLD_NOW makes an unresolved function fail here instead of in the middle of a request.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* reason = dlerror();
    throw StartupError(kExitLibrary, "cannot load " + path + ": " + (reason != nullptr ? reason : "unknown error"));
  }
  auto getVersion = reinterpret_cast<PFN_GETEXTENSIONVERSION>(dlsym(handle_, "GetExtensionVersion"));
  proc_ = reinterpret_cast<PFN_HTTPEXTENSIONPROC>(dlsym(handle_, "HttpExtensionProc"));
  if (getVersion == nullptr || proc_ == nullptr) {
    // A constructor that throws gets no destructor call, so the handle must be closed by hand here
    // and below.
    dlclose(handle_);
    throw StartupError(kExitLibrary, path + " does not export GetExtensionVersion and HttpExtensionProc");
  }
  HSE_VERSION_INFO info{};
  info.dwExtensionVersion = (HSE_VERSION_MAJOR << 16) | HSE_VERSION_MINOR;
  if (!getVersion(&info)) {
    dlclose(handle_);
    throw StartupError(kExitLibrary, path + ": GetExtensionVersion failed");
  }
  // Read after the call, so it holds whatever the library left in the field that carried the
  // host's version in.
  version_ = info.dwExtensionVersion;
  // The length is bounded by the array, in case the description fills it without a NUL.
  description_.assign(info.lpszExtensionDesc, strnlen(info.lpszExtensionDesc, sizeof info.lpszExtensionDesc));
}

ExtensionLibrary::~ExtensionLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

void CheckTerminalFolder(const std::string& folder) {
  std::error_code error;
  // With an error_code, a failed file system query yields false and so ends in a StartupError, not
  // a filesystem_error.
  if (!fs::is_directory(folder, error)) throw StartupError(kExitTerminal, "no terminal folder at " + folder);
  const std::string listFile = folder + "/Library/database.txt";
  std::ifstream list(listFile);
  if (!list) throw StartupError(kExitTerminal, folder + " is not a terminal folder: " + listFile + " is missing");
  std::string name;
  std::getline(list, name);
  // getline leaves the \r of a Windows line end, so "terminal.db\r" would otherwise name a file
  // that does not exist.
  if (!name.empty() && name.back() == '\r') name.pop_back();
  if (name.empty()) throw StartupError(kExitTerminal, listFile + " names no database file");
  if (!fs::is_regular_file(folder + "/DB/" + name, error)) {
    throw StartupError(kExitTerminal, "the terminal database " + folder + "/DB/" + name + " is missing");
  }
}

}  // namespace host
