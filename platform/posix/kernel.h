// The core-library calls of the platform that the system uses, on POSIX.
#pragma once

#include "win_types.h"

// Writes the full path of the module's file, as it was loaded, into the
// buffer (at most nSize units with the terminating NUL). A null module names
// the program itself. Each byte of the POSIX path becomes one 16-bit unit, so
// the low 8 bits of every unit give the path back exactly. Returns the number
// of units written without the NUL, or 0 when the path is unknown; a path too
// long for the buffer is cut and nSize is returned, as on Windows.
DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize);

// The current local time of the machine.
void GetLocalTime(LPSYSTEMTIME lpSystemTime);

namespace platform {

using DllEntry = BOOL(WINAPI*)(HINSTANCE, DWORD, LPVOID);

// The handle of the module that contains the calling code (the shared library
// or program that this copy of the platform layer is linked into).
HMODULE ThisModule();

// Stands in for the platform loader's calls of a library's entry function:
// built as the last static object of the library, it calls the entry with
// DLL_PROCESS_ATTACH; destroyed first at unloading, it calls it with
// DLL_PROCESS_DETACH before the library's other static objects go.
class DllEntryCaller {
 public:
  explicit DllEntryCaller(DllEntry entry);
  ~DllEntryCaller();
  DllEntryCaller(const DllEntryCaller&) = delete;
  DllEntryCaller& operator=(const DllEntryCaller&) = delete;

  // What the entry function returned at process attach. On Windows a FALSE
  // makes the loader refuse the library; a POSIX loader cannot, so it is kept
  // here for whoever needs to know.
  BOOL AttachResult() const { return attachResult_; }

 private:
  DllEntry entry_;
  BOOL attachResult_;
};

}  // namespace platform
