#include "platform.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

thread_local DWORD g_lastError = ERROR_SUCCESS;

// What a process or thread handle stands for.
struct ProcessHandle {
  pid_t pid;
  bool isThread;
};

// The file that a program name names: a rooted device path below the device
// root folder, any other name as it stands.
bool ProgramFile(const std::string& name, std::string& file) {
  if (name.empty()) return false;
  if (name[0] != '\\') {
    file = platform::FileSystemPath(name);
    return true;
  }
  const char* root = std::getenv("PANELO_DEVICE_ROOT");
  if (root == nullptr || *root == '\0') return false;
  file = std::string(root) + platform::FileSystemPath(name);
  return true;
}

DWORD ErrorFromErrno(int error) {
  switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_PARAMETER;
  }
}

}  // namespace

BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                    BOOL, DWORD, LPVOID, LPCWSTR, LPSTARTUPINFOW, LPPROCESS_INFORMATION lpProcessInformation) {
  std::string file;
  if (!ProgramFile(platform::NarrowUnits(lpApplicationName), file)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  std::vector<std::string> arguments{file};
  std::string commandLine = platform::NarrowUnits(lpCommandLine);
  for (size_t start = 0; start < commandLine.size();) {
    size_t end = commandLine.find(' ', start);
    if (end == std::string::npos) end = commandLine.size();
    if (end > start) arguments.push_back(commandLine.substr(start, end - start));
    start = end + 1;
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  int error = posix_spawn(&pid, file.c_str(), nullptr, nullptr, argv.data(), environ);
  if (error != 0) {
    SetLastError(ErrorFromErrno(error));
    return FALSE;
  }
  if (lpProcessInformation != nullptr) {
    lpProcessInformation->hProcess = new ProcessHandle{pid, false};
    lpProcessInformation->hThread = new ProcessHandle{pid, true};
    lpProcessInformation->dwProcessId = static_cast<DWORD>(pid);
    lpProcessInformation->dwThreadId = static_cast<DWORD>(pid);
  }
  return TRUE;
}

BOOL CloseHandle(HANDLE hObject) {
  auto* handle = static_cast<ProcessHandle*>(hObject);
  if (handle == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!handle->isThread) waitpid(handle->pid, nullptr, WNOHANG);
  delete handle;
  return TRUE;
}

DWORD GetLastError() { return g_lastError; }

void SetLastError(DWORD dwErrCode) { g_lastError = dwErrCode; }
