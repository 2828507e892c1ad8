// Loading a library at run time, on POSIX.
//
// A Windows library name becomes a file by one rule:
//  - the name must be a bare file name: a name with a folder in it ("\" or
//    "/") is refused, so a name can never reach outside the places below;
//  - a name ending in ".dll" (in any case) stands for "lib" + the name's stem
//    + ".so" ("bspkit.dll" is libbspkit.so); any other name is the file name;
//  - the file is looked up first in the folder named by the environment
//    variable PANELO_LIBRARY_PATH (used only when it is an absolute path), then
//    in the folder of the calling module (the library or program that this copy
//    of the platform layer is linked into). The first of these that holds the
//    file is loaded. Neither the current folder nor the system's library path
//    is ever searched.
#pragma once

#include "win_types.h"

#include <cstdint>

// The address of an export, to be cast to its real function type.
typedef intptr_t(WINAPI* FARPROC)();

#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L

// Loads the library that the name stands for. Returns its handle, or null
// when it cannot be found or loaded. The handle serves GetProcAddressW and
// FreeLibrary; each successful load needs its own FreeLibrary.
HMODULE LoadLibraryW(LPCWSTR lpLibFileName);

// The address of the export of that name (its 16-bit units narrowed to 8
// bits), or null when the library has none. Exports by ordinal do not exist
// here: a name pointer below 0x10000 gives null.
FARPROC GetProcAddressW(HMODULE hModule, LPCWSTR lpProcName);

// Releases a handle that LoadLibraryW returned.
BOOL FreeLibrary(HMODULE hLibModule);
