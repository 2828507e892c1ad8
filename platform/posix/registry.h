// The registry calls of the platform, on POSIX: a read-only registry held in a
// text file in the "Windows Registry Editor Version 5.00" (.reg) format.
//
// The file is named by the environment variable PANELO_REGISTRY_FILE. Every
// RegOpenKeyExW reads and parses it anew, and the opened key keeps a snapshot
// of its values until it is closed; so a change of the file shows at the next
// open. Without the variable, or when the file cannot be read, the registry
// holds nothing below its roots. A file that does not parse fails every open
// with ERROR_BADDB. Key and value names compare case-insensitively (ASCII
// letters), as on Windows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win_types.h"

typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;

// The predefined root keys, with their documented handle values.
#define HKEY_CLASSES_ROOT ((HKEY)(uintptr_t)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)
#define HKEY_USERS ((HKEY)(uintptr_t)0x80000003u)
#define HKEY_CURRENT_CONFIG ((HKEY)(uintptr_t)0x80000005u)

// Value types.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define REG_QWORD 11

// Access rights: the registry here can only be read.
#define KEY_QUERY_VALUE 0x0001
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define KEY_READ 0x20019

// Opens the subkey lpSubKey (null or empty: the key itself) of an open key
// or a root for reading. ulOptions is ignored; samDesired may ask for no
// right beyond KEY_READ (else ERROR_ACCESS_DENIED). Fails with
// ERROR_FILE_NOT_FOUND when the key does not exist, ERROR_BAD_PATHNAME for an
// empty name inside the path, ERROR_BADDB when the file is malformed.
LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);

// Reads the value lpValueName (null or empty: the key's default value) of an
// open key or a root: its type into *lpType and its data into lpData, with
// *lpcbData giving the buffer's size in bytes and receiving the data's size.
// Without lpData only type and size are given. A buffer too small gives
// ERROR_MORE_DATA with the needed size and nothing copied; a missing value
// ERROR_FILE_NOT_FOUND; lpReserved must be null.
LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData);

// Closes a key opened by RegOpenKeyExW; a root needs no closing.
LONG RegCloseKey(HKEY hKey);

namespace platform {

// The number of keys opened and not yet closed in this process.
size_t OpenRegistryKeyCount();

}  // namespace platform
