#include "pages/restart_actions.h"

#include <cstdio>

#include "frame/database.h"
#include "frame/text_utils.h"

namespace {

// The statements carry no outside value: only the time text made here.
constexpr char kApplicationRestart[] =
    "INSERT INTO pushmessages(cprownum, mnmessage, receivedts, acksent, msgprocessed, msgacknowledgement, "
    "retrycount) VALUES (0, \"restartapplication\", \"%s\", 1, 0, 1, 0)";
constexpr char kTerminalRestart[] =
    "INSERT INTO pushmessages(cprownum, mnmessage, receivedts, acksent, msgprocessed, msgacknowledgement, "
    "retrycount) VALUES (0, \"restartterminal\", \"%s\", 1, 0, 1, 0)";

std::string RestartStatement(const char* statement) {
  return Compose(statement, {FormatLocalTime(CurrentLocalTime())});
}

}  // namespace

std::string FormatLocalTime(const SYSTEMTIME& time) {
  char text[20];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.wYear % 10000, time.wMonth % 100,
                time.wDay % 100, time.wHour % 100, time.wMinute % 100, time.wSecond % 100);
  return text;
}

std::string ApplicationRestartStatement() { return RestartStatement(kApplicationRestart); }

bool RequestApplicationRestart() { return DbExec(ApplicationRestartStatement()) == 1; }

bool RequestTerminalRestart() { return DbExec(RestartStatement(kTerminalRestart)) == 1; }

bool RestartDevice() {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(WIDE("\\Windows\\restart.exe"), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  return true;
}
