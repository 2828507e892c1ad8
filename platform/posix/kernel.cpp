/*
 * Answers module and local-time queries through Linux and POSIX calls, and ties a library's entry
 * function to the lifetime of a DllEntryCaller. ThisModule returns the library's load address as
 * its handle, which GetModuleFileNameW can turn back into a file name through dladdr.
 */
#include "platform.h"

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// Any address inside this module; the platform layer is linked into each
// library that uses it, so this names the library that calls ThisModule().
void ModuleAnchor() {}

}  // namespace

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
  if (lpFilename == nullptr || nSize == 0) return 0;
  std::string path;
  if (hModule == nullptr) {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (n <= 0) return 0;
    path.assign(buffer, static_cast<size_t>(n));
  } else {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(hModule), &info) == 0 || info.dli_fname == nullptr) return 0;
    path = info.dli_fname;
  }
  // One unit is kept for the terminator. For "/a/b", nSize 5 holds it all and returns 4; nSize 3
  // stores "/a" and returns 3, since a result equal to nSize reports truncation.
  DWORD count = 0;
  for (; count + 1 < nSize && count < path.size(); ++count) {
    // Going through unsigned char prevents sign extension: byte 0xC3 becomes 0x00C3, not 0xFFC3.
    lpFilename[count] = static_cast<WCHAR>(static_cast<unsigned char>(path[count]));
  }
  lpFilename[count] = 0;
  return count < path.size() ? nSize : count;
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // tm counts years from 1900 and months from 0.
  lpSystemTime->wYear = static_cast<WORD>(local.tm_year + 1900);
  lpSystemTime->wMonth = static_cast<WORD>(local.tm_mon + 1);
  lpSystemTime->wDayOfWeek = static_cast<WORD>(local.tm_wday);
  lpSystemTime->wDay = static_cast<WORD>(local.tm_mday);
  lpSystemTime->wHour = static_cast<WORD>(local.tm_hour);
  lpSystemTime->wMinute = static_cast<WORD>(local.tm_min);
  lpSystemTime->wSecond = static_cast<WORD>(local.tm_sec);
  lpSystemTime->wMilliseconds = static_cast<WORD>(now.tv_nsec / 1000000);
}

namespace platform {

HMODULE ThisModule() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModuleAnchor), &info) == 0) return nullptr;
  return static_cast<HMODULE>(info.dli_fbase);
}

DllEntryCaller::DllEntryCaller(DllEntry entry) : entry_(entry) {
  attachResult_ = entry_(ThisModule(), DLL_PROCESS_ATTACH, nullptr);
}

DllEntryCaller::~DllEntryCaller() { entry_(ThisModule(), DLL_PROCESS_DETACH, nullptr); }

}  // namespace platform
