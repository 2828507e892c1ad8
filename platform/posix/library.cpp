#include "platform.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace {

bool EndsWithDll(const std::string& name) {
  if (name.size() <= 4) return false;
  std::string ending = name.substr(name.size() - 4);
  for (char& c : ending) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ending == ".dll";
}

// The file name that a library name stands for; empty when the name is refused.
std::string LibraryFileName(const std::string& name) {
  if (name.empty() || name.find_first_of("\\/") != std::string::npos) return "";
  if (name == "." || name == "..") return "";
  if (!EndsWithDll(name)) return name;
  return "lib" + name.substr(0, name.size() - 4) + ".so";
}

// The folder of the module this layer is linked into, without a trailing "/".
std::string CallingModuleFolder() {
  WCHAR path[4096];
  DWORD length = GetModuleFileNameW(platform::ThisModule(), path, sizeof path / sizeof path[0]);
  if (length == 0 || length >= sizeof path / sizeof path[0]) return "";
  std::string file = platform::NarrowUnits(path);
  size_t slash = file.rfind('/');
  return slash == std::string::npos || slash == 0 ? "" : file.substr(0, slash);
}

bool IsRegularFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR lpLibFileName) {
  const std::string file = LibraryFileName(platform::NarrowUnits(lpLibFileName));
  if (file.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  const char* setting = std::getenv("PANELO_LIBRARY_PATH");
  const std::string folders[] = {setting != nullptr && setting[0] == '/' ? std::string(setting) : std::string(),
                                 CallingModuleFolder()};
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    const std::string path = folder + "/" + file;
    if (!IsRegularFile(path)) continue;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) break;  // the first file found is the one, loadable or not
    return static_cast<HMODULE>(handle);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

FARPROC GetProcAddressW(HMODULE hModule, LPCWSTR lpProcName) {
  if (hModule == nullptr || reinterpret_cast<uintptr_t>(lpProcName) < 0x10000) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* address = dlsym(hModule, platform::NarrowUnits(lpProcName).c_str());
  if (address == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(address);
}

BOOL FreeLibrary(HMODULE hLibModule) {
  if (hLibModule == nullptr || dlclose(hLibModule) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
