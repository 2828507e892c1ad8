// QVPanelo.dll under the system's own loader: loaded from a terminal folder
// with LoadLibraryW, driven through its exported entry points.
#include <string>

#include "check.h"
#include "expected_shell.h"
#include "windows_terminal.h"

namespace {

constexpr char kHtmlHeader[] = "Content-Type: text/html\r\n\r\n";
constexpr char kGenericAlert[] = "<script> alert(\"There was an error processing your request.\");</script>";

std::string Serve(const Extension& extension, TestRequest& request) {
  CHECK_EQ(extension.Serve(request), static_cast<DWORD>(HSE_STATUS_SUCCESS));
  return request.body;
}

}  // namespace

TEST_CASE(EntryPointsAnswerByTheirPlainNames) {
  Terminal terminal;
  Extension extension(terminal);
  HSE_VERSION_INFO version{};
  CHECK(extension.GetVersion(&version));
  CHECK_EQ(version.dwExtensionVersion, static_cast<DWORD>(4u << 16));
  CHECK_EQ(std::string(version.lpszExtensionDesc), std::string("HTTP QV Configuration"));
  // Decorated or ordinal-only exports would not be found by these names.
  CHECK(GetProcAddress(extension.module(), "_HttpExtensionProc@4") == nullptr);
  CHECK(GetProcAddress(extension.module(), "DllMain") == nullptr);
}

// The loader's DllMain call keeps the module handle, so the module folder is
// the terminal folder: the level comes from that folder's database.
TEST_CASE(ModuleFolderIsTheTerminalFolder) {
  Terminal terminal;
  terminal.AddUser("maint", "3");
  Extension extension(terminal);
  TestRequest request;
  request.User("maint");
  std::string body = Serve(extension, request);
  CHECK_EQ(request.status, std::string("200 OK"));
  CHECK_EQ(request.header, std::string(kHtmlHeader));
  CHECK_EQ(body, ExpectedHead("HomePage.js") + ExpectedMenu(3, false) + kHomeBody + ExpectedFooter());
}

TEST_CASE(PageAboveTheLevelIsRefused) {
  Terminal terminal;
  terminal.AddUser("viewer", "1");
  Extension extension(terminal);
  struct Case {
    const char* query;
    const char* script;
  } cases[] = {{"page=CONFIGURATION", "Configuration,js"},
               {"page=TABLE_INSPECTOR&AJAX=1", "TableInspector.js"},
               {"page=SCHEDULED_EVENTS", "ScheduledEvents.js"}};
  for (const Case& testCase : cases) {
    TestRequest request;
    request.User("viewer").Query(testCase.query);
    CHECK_EQ(Serve(extension, request),
             ExpectedHead(testCase.script) + ExpectedMenu(1, false) + kAccessDeniedBody + ExpectedFooter());
  }
}

// Failures cross the library's own exception handling (the static runtime's
// unwinder) and end as alerts appended to what was sent.
TEST_CASE(FailuresEndAsAlerts) {
  {
    Terminal terminal;
    terminal.RemoveFile("DB\\terminal.db");
    Extension extension(terminal);
    TestRequest request;
    request.User("maint");
    std::string body = Serve(extension, request);
    CHECK_EQ(request.status, std::string("200 OK"));
    CHECK_CONTAINS(body, kGenericAlert);
  }
  {
    Terminal terminal(false);
    Extension extension(terminal);
    TestRequest request;
    request.User("maint");
    std::string body = Serve(extension, request);
    CHECK_CONTAINS(body,
                   "<script> alert(\"The following error has occured: Error executing statement (no such table: "
                   "maintenance_users).\");</script>");
  }
}

// Unloading destroys the static objects and a new load builds them again: no
// parameter of an earlier request survives.
TEST_CASE(ReloadStartsClean) {
  Terminal terminal;
  terminal.AddUser("maint", "3");
  for (int load = 0; load < 2; ++load) {
    Extension extension(terminal);
    TestRequest request;
    request.User("maint").Query(load == 0 ? "page=NO_SUCH_PAGE" : "");
    CHECK_CONTAINS(Serve(extension, request), kHomeBody);
  }
}

int main() {
  // A rooted path ("\Windows\restart.exe") is taken on the current drive:
  // work from the terminal folders' drive, the Wine prefix's C:.
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  SetCurrentDirectoryW(temp);
  return check::RunAllCases();
}
