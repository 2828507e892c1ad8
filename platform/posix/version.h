// The version information of a program file, on POSIX.
//
// A program file here is a PE file, as on the terminal. Its version
// information is the RT_VERSION resource: a VS_VERSIONINFO block holding the
// fixed record VS_FIXEDFILEINFO and, below it, the string and variable blocks.
// The reader checks every offset and size it takes from the file against the
// file and against the block it lies in, so a truncated or corrupt file only
// ever gives "no version information".
#pragma once

#include "win_types.h"

typedef unsigned int UINT;
typedef UINT* PUINT;

// The value of VS_FIXEDFILEINFO.dwSignature.
#define VS_FFI_SIGNATURE 0xFEEF04BDL

typedef struct tagVS_FIXEDFILEINFO {
  DWORD dwSignature;         // VS_FFI_SIGNATURE
  DWORD dwStrucVersion;      // version of this record: major in the high, minor in the low 16 bits
  DWORD dwFileVersionMS;     // file version: first part in the high, second in the low 16 bits
  DWORD dwFileVersionLS;     // file version: third part in the high, fourth in the low 16 bits
  DWORD dwProductVersionMS;  // product version, parts as for the file version
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;     // which bits of dwFileFlags are valid
  DWORD dwFileFlags;         // VS_FF_DEBUG, VS_FF_PRERELEASE ...
  DWORD dwFileOS;            // the system the file was built for
  DWORD dwFileType;          // VFT_APP, VFT_DLL ...
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;        // file date: high 32 bits of the 64-bit time stamp
  DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "VS_FIXEDFILEINFO is thirteen 32-bit fields");

// The size in bytes of the file's version information, or 0 when the file is
// missing, is no PE file, has no version resource or a damaged one. The
// handle, when given, is set to 0.
DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle);

// Copies the file's version information into lpData, at most dwLen bytes;
// dwLen must be the true size of lpData. The handle is ignored. When the
// buffer is shorter than the information, the copy's outer block is cut to
// the buffer, so VerQueryValueW never reads beyond dwLen bytes. FALSE when
// the file has no version information.
BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);

// Finds a value in version information that GetFileVersionInfoW filled.
// lpSubBlock "\" gives the VS_FIXEDFILEINFO (FALSE when the block has none or
// its signature is wrong); a path of keys such as
// "\StringFileInfo\040904b0\ProductVersion" gives that block's value (FALSE
// when it is missing or has none), keys compared without regard to the case
// of A to Z. *lplpBuffer then points into pBlock and *puLen holds
// the value's length: in WCHARs for a text value, in bytes otherwise.
BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen);
