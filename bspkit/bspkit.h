// The board-support library's exports that the console calls, with C linkage
// so that they are found by their plain names.
#pragma once

#include "platform.h"

#ifdef _WIN32
#  define BSPKIT_EXPORT extern "C" __declspec(dllexport)
#else
#  define BSPKIT_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The board's network address in two words: bytes b0 to b3 of the first and
// b4 to b7 of the second, each word least significant byte first; b0 to b5
// are the MAC address. FALSE, with both words 0, when there is none.
BSPKIT_EXPORT BOOL GetMACAddress(DWORD* first, DWORD* second);

// The board-support version as text, NUL-terminated within size units. The
// reserved word is neither read nor written. FALSE without a buffer.
BSPKIT_EXPORT BOOL WinCeBspVersion(WCHAR* buffer, DWORD size, DWORD* reserved);
