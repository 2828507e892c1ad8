#include "platform.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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

// What the started program's grandparent learns through the report pipe: one
// record per write, far below PIPE_BUF, so that records never interleave.
struct StartReport {
  char kind;  // 'P': the program's pid; 'F': fork failed; 'E': exec failed (errno)
  int32_t value;
};

void Report(int pipe, char kind, int32_t value) {
  const StartReport record{kind, value};
  ssize_t ignored = write(pipe, &record, sizeof record);
  (void)ignored;
}

// Starts the program as a grandchild: the child between exits at once and is
// reaped here, so the program belongs to init (or the nearest subreaper),
// which reaps it when it ends. A Windows process handle outlives nothing of
// its process; a child of ours would stay a zombie of the web server until
// someone waited for it. The program gets the default signal mask and a
// default SIGPIPE, whatever the server set for itself. Returns 0 and the
// program's pid, or the errno of the fork or exec that failed.
int StartDetached(const std::string& file, std::vector<char*>& argv, pid_t& pid) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  const pid_t between = fork();
  if (between < 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    return error;
  }
  if (between == 0) {
    // The child of a threaded process: only async-signal-safe calls until exec.
    close(report[0]);
    const pid_t program = fork();
    if (program == 0) {
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      struct sigaction standard {};
      standard.sa_handler = SIG_DFL;
      sigaction(SIGPIPE, &standard, nullptr);
      execve(file.c_str(), argv.data(), environ);
      Report(report[1], 'E', errno);
      _exit(127);
    }
    Report(report[1], program < 0 ? 'F' : 'P', program < 0 ? errno : program);
    _exit(0);
  }
  close(report[1]);
  while (waitpid(between, nullptr, 0) < 0 && errno == EINTR) {
  }
  // The pipe ends when the child between has exited and the program has
  // exec'd (the pipe closes on exec) or given up.
  pid = 0;
  int failure = 0;
  StartReport record{};
  for (;;) {
    const ssize_t got = read(report[0], &record, sizeof record);
    if (got < 0 && errno == EINTR) continue;
    if (got != static_cast<ssize_t>(sizeof record)) break;
    if (record.kind == 'P') {
      pid = record.value;
    } else {
      failure = record.value;
    }
  }
  close(report[0]);
  if (failure == 0 && pid == 0) failure = ECHILD;  // the child between ended before it reported
  return failure;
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
  int error = StartDetached(file, argv, pid);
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
  delete handle;  // the program is not our child: nothing to wait for
  return TRUE;
}

DWORD GetLastError() { return g_lastError; }

void SetLastError(DWORD dwErrCode) { g_lastError = dwErrCode; }
