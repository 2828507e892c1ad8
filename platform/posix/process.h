// Starting a program, on POSIX.
//
// A rooted device path ("\Windows\restart.exe") names a file of the device;
// here it is looked up below the device root folder named by the environment
// variable PANELO_DEVICE_ROOT. Without that setting a rooted program is not
// found, so nothing outside that folder is ever started in its place.
#pragma once

#include "win_types.h"

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef struct _STARTUPINFOW {
  DWORD cb;
  LPWSTR lpReserved;
  LPWSTR lpDesktop;
  LPWSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;
typedef STARTUPINFOW STARTUPINFO;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;


// Starts the program lpApplicationName (the command line, when given, is
// split at blanks into its arguments). Only the program name, the command
// line and the process information are used here. The new process inherits
// the environment, the default signal mask and a default SIGPIPE. On success
// the process and thread handles must be released with CloseHandle; the
// caller need not wait for the program, which is not a child of the calling
// process (init reaps it when it ends). Fails, with the error set, when the
// program cannot be started: no such file, or no right to run it.
BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                    LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                    LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation);

// Releases a handle that CreateProcessW returned; the process runs on.
BOOL CloseHandle(HANDLE hObject);

// The error code of the calling thread's last failed call.
DWORD GetLastError();
void SetLastError(DWORD dwErrCode);
