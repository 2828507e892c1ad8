// The one header through which the system's code reaches the platform.
//
// On Windows it is the real API (<windows.h>, <httpext.h>). Elsewhere it is our
// own small layer in platform/posix/, written against the documented interface:
// the same names, the same record layouts, the same calling conventions.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#ifdef _WIN32
// No min/max macros: the code uses std::min and std::max.
#  ifndef NOMINMAX
#    define NOMINMAX
#  endif
#  include <windows.h>
#  include <httpext.h>
#  define WIDE(text) L##text
// GetProcAddressW exists on Windows CE only; elsewhere the export name is
// narrowed (the low 8 bits of each unit) for GetProcAddress.
inline FARPROC GetProcAddressW(HMODULE module, LPCWSTR name) {
  std::string narrow;
  for (; name != nullptr && *name != 0; ++name) narrow += static_cast<char>(*name & 0xFF);
  return GetProcAddress(module, narrow.c_str());
}
#else
#  include "posix/win_types.h"
#  include "posix/isapi.h"
#  include "posix/kernel.h"
#  include "posix/process.h"
#  include "posix/registry.h"
#  include "posix/version.h"
#  include "posix/library.h"
#  define WIDE(text) u##text
#endif

// A UTF-16 string on every platform: WCHAR is a 16-bit unit everywhere.
using WideString = std::basic_string<WCHAR>;
static_assert(sizeof(WCHAR) == 2, "WCHAR must be a 16-bit unit");

namespace platform {

// The system builds paths with "\" as on the device; where a path reaches the
// file system (a file open, the database open, a process start) it goes
// through here. On POSIX every "\" becomes "/"; on Windows nothing changes.
std::string FileSystemPath(std::string_view path);

// A NUL-terminated wide text as 8-bit text, one character for each UTF-16
// unit: the unit's low 8 bits. A null text gives the empty text.
std::string NarrowUnits(const WCHAR* text);

// fopen() of a path in the device's form, after FileSystemPath().
std::FILE* OpenFile(std::string_view path, const char* mode);

}  // namespace platform
