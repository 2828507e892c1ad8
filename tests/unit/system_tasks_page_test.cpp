// The System tasks page: its lines, exactly, and the restart it carries out.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "failures.h"
#include "in_process.h"
#include "pages/pages.h"
#include "pe_writer.h"
#include "scoped_environment.h"

namespace fs = std::filesystem;

namespace {

const std::string kFixedBoard = fs::path(FIXED_BSPKIT_FILE).parent_path().string();

const char kApplicationAlert[] =
    "<p align=\"left\"><div class=\"form-group alert alert-success\" style=\"width:500px;\" role=\"alert\">"
    "Application restart initiated.</div></p>";
const char kSystemAlert[] =
    "<p align=\"left\"><div class=\"form-group alert alert-success\" style=\"width:500px;\" role=\"alert\">"
    "System restart initiated.</div></p>";
const char kForcedAlert[] =
    "<p align=\"left\"><div class=\"form-group alert alert-success\" role=\"alert\">System restart initiated."
    "</div></p>";

// The page's lines up to the closing of its box, with these facts in it.
std::vector<std::string> PageLines(int level, const std::string& version, const std::string& bsp,
                                   const std::string& uid, const std::string& mac, const std::string& name) {
  return {
      "<h2 align=\"left\">System Tasks</h2>",
      "<hr/>",
      "<p align=\"left\"><a href=\"javascript:Confirmation('restart the application', "
      "'?page=SYSTEM_TASKS&option=restart_app');\" class=\"btn btn-primary btn-danger\" style=\"width:250px;\">"
      "Restart Application</a></p>",
      "<p align=\"left\"><a href=\"javascript:Confirmation('restart the system', "
      "'?page=SYSTEM_TASKS&option=restart_sys');\" class=\"btn btn-primary btn-danger\" style=\"width:250px;\">"
      "Restart System</a></p>",
      "<p align=\"left\"><a href=\"javascript:Confirmation('force system restart', "
      "'?page=SYSTEM_TASKS&option=force_restart_sys');\" class=\"btn btn-primary btn-danger\" "
      "style=\"width:250px;\">Force System Restart</a></p>",
      "<div class=\"alert alert-info\" style=\"width:500px;\"><p class=\"col-lg-4\">System information</p>"
      "<label>(ACCESS LEVEL = " + std::to_string(level) + ")</label><br/><hr/>",
      "<p class=\"col-lg-4\">QVVuda:</p><label>" + version + "</label><br/>",
      "<p class=\"col-lg-4\">BSP:</p><label>" + bsp + "</label><br/>",
      "<p class=\"col-lg-4\">UID:</p><label>" + uid + "</label><br/>",
      "<p class=\"col-lg-4\">MAC:</p><label>" + mac + "</label><br/>",
      "<p class=\"col-lg-4\">Terminal name:</p><label>" + name + "</label><br/>",
      "</div>",
  };
}

// In process the module folder is the test program's, which holds no
// QVVuda.exe; served by the extension it is the terminal folder.
std::vector<std::string> FixedBoardLines(int level, const std::string& version = "") {
  return PageLines(level, version, "1.2.3 Build", "DD:EE:FF:00:00", "AA:BB:CC:DD:EE:FF", "Gate 7");
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

bool WaitFor(const std::string& file) {
  for (int i = 0; i < 500 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return fs::exists(file);
}

class SystemTasks : public ::testing::Test {
 protected:
  SystemTasks() { terminal.SetConfig("TransactionsManager", "TerminalName", "Gate 7"); }

  // The page's writes for one request, as the frame calls its handler.
  std::vector<std::string> Serve(const std::string& query, int level = 1) {
    TestRequest request;
    request.Query(query);
    SystemTasksPage(BeginRequest(terminal, request), "SYSTEM_TASKS", level);
    return request.writes;
  }
  // The whole answer of the extension, loaded from the terminal folder as
  // the web server loads it, to a user of level 1.
  std::string ServedByTheExtension(const Extension& extension, const std::string& query) {
    TestRequest request;
    request.Query(query).User("viewer");
    extension.Serve(request);
    return request.body;
  }
  std::string Messages() {
    std::string messages;
    for (const Row& row : terminal.Query("SELECT mnmessage FROM pushmessages ORDER BY id")) messages += *row[0] + ";";
    return messages;
  }

  Terminal terminal;
  ScopedEnvironment library{"PANELO_LIBRARY_PATH", kFixedBoard};
};

}  // namespace

TEST_F(SystemTasks, WithoutOptionShowsTheButtonsAndTheBoxOnly) {
  EXPECT_EQ(Serve("page=SYSTEM_TASKS"), FixedBoardLines(1));
  EXPECT_EQ(Serve("page=SYSTEM_TASKS&option=", 3), FixedBoardLines(3));
  EXPECT_EQ(Messages(), "");
}

TEST_F(SystemTasks, BoardAndNameTextsAreEscaped) {
  terminal.Exec("DELETE FROM configuration");
  terminal.SetConfig("TransactionsManager", "TerminalName", "<script>alert('x')</script> & \"y\"");
  ScopedEnvironment text("TEST_BSP_VERSION", "<b>1.2.3</b> Build 45");
  EXPECT_EQ(Serve("page=SYSTEM_TASKS"),
            PageLines(1, "", "&lt;b&gt;1.2.3&lt;/b&gt; Build", "DD:EE:FF:00:00", "AA:BB:CC:DD:EE:FF",
                      "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;y&quot;"));
}

TEST_F(SystemTasks, MissingFactsGiveEmptyLabels) {
  Terminal empty(false);
  ScopedEnvironment noBoard("PANELO_LIBRARY_PATH", empty.folder());
  terminal.Exec("DELETE FROM configuration");
  EXPECT_EQ(Serve("page=SYSTEM_TASKS"), PageLines(1, "", "", "", "", ""));
  terminal.Exec("INSERT INTO configuration(section, key, value) VALUES ('TransactionsManager', 'TerminalName', NULL)");
  EXPECT_EQ(Serve("page=SYSTEM_TASKS"), PageLines(1, "", "", "", "", ""));
}

TEST_F(SystemTasks, EachOptionCarriesOutItsRestartBelowTheBox) {
  Terminal device(false);
  fs::create_directories(device.folder() + "/Windows");
  const std::string started = device.folder() + "/started";
  device.WriteFile("Windows/restart.exe", "#!/bin/sh\necho started >> '" + started + "'\n");
  fs::permissions(device.folder() + "/Windows/restart.exe", fs::perms::owner_all);
  ScopedEnvironment root("PANELO_DEVICE_ROOT", device.folder());

  struct Case {
    std::string query, alert, messages;
  };
  const Case cases[] = {
      {"page=SYSTEM_TASKS&option=restart_app", kApplicationAlert, "restartapplication;"},
      {"page=SYSTEM_TASKS&option=restart_sys", kSystemAlert, "restartterminal;"},
      {"page=SYSTEM_TASKS&option=RESTART_APP", "", ""},
      {"page=SYSTEM_TASKS&option=restart_app%20", "", ""},
      {"page=SYSTEM_TASKS&option=restart", "", ""},
      {"option=restart_sys&page=SYSTEM_TASKS", kSystemAlert, "restartterminal;"},
      {"page=SYSTEM_TASKS&option=force_restart_sys", kForcedAlert, ""},
  };
  for (const Case& c : cases) {
    terminal.Exec("DELETE FROM pushmessages");
    std::vector<std::string> expected = FixedBoardLines(1);
    if (!c.alert.empty()) expected.push_back(c.alert);
    EXPECT_EQ(Serve(c.query), expected) << c.query;
    EXPECT_EQ(Messages(), c.messages) << c.query;
  }
  // Only the forced restart started the device's program, once.
  ASSERT_TRUE(WaitFor(started));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::ifstream lines(started);
  std::string all((std::istreambuf_iterator<char>(lines)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "started\n");

  // Nothing merges repeated requests: a reload asks again.
  terminal.Exec("DELETE FROM pushmessages");
  Serve("page=SYSTEM_TASKS&option=restart_app");
  Serve("page=SYSTEM_TASKS&option=restart_app");
  EXPECT_EQ(Messages(), "restartapplication;restartapplication;");
}

TEST_F(SystemTasks, ForcedRestartWithoutARestartProgramSaysSo) {
  Terminal device(false);
  std::vector<std::string> expected = FixedBoardLines(1);
  expected.push_back(
      "<p align=\"left\"><div class=\"form-group alert alert-danger\" role=\"alert\">The restart program could not "
      "be started: the system was not restarted.</div></p>");
  for (const char* root : {device.folder().c_str(), static_cast<const char*>(nullptr)}) {
    ScopedEnvironment setting("PANELO_DEVICE_ROOT", root);
    EXPECT_EQ(Serve("page=SYSTEM_TASKS&option=force_restart_sys"), expected) << (root ? root : "(no root)");
  }
}

TEST_F(SystemTasks, FailingTerminalNameQueryEndsThePageBeforeAnyAction) {
  terminal.Exec("DROP TABLE configuration");
  TestRequest request;
  request.Query("page=SYSTEM_TASKS&option=restart_app");
  EXPECT_THROW(SystemTasksPage(BeginRequest(terminal, request), "SYSTEM_TASKS", 1), std::runtime_error);
  std::vector<std::string> expected = FixedBoardLines(1);
  expected.resize(expected.size() - 2);  // neither the name line nor the box's end
  EXPECT_EQ(request.writes, expected);
  EXPECT_EQ(Messages(), "");
}

TEST_F(SystemTasks, FailingRestartRequestWritesNoAlert) {
  terminal.Exec("DROP TABLE pushmessages");
  TestRequest request;
  request.Query("page=SYSTEM_TASKS&option=restart_sys");
  EXPECT_EQ(PointerFailure([&] { SystemTasksPage(BeginRequest(terminal, request), "SYSTEM_TASKS", 1); }),
            "Error executing statement (no such table: pushmessages).");
  EXPECT_EQ(request.writes, FixedBoardLines(1));
}

// Through the library as the web server loads it: the program file and the
// board library are found next to the extension, and the frame's shell stands
// around the page.
TEST_F(SystemTasks, ServedByTheExtensionWithItsFilesBesideIt) {
  ScopedEnvironment noSetting("PANELO_LIBRARY_PATH", nullptr);
  fs::copy_file(FIXED_BSPKIT_FILE, terminal.folder() + "/libbspkit.so");
  WriteBinaryFile(terminal.folder() + "/QVVuda.exe",
                  BuildPeFile(VersionInfoBlock({4, 0, 0, 1}, {3, 2, 2, 0})).bytes);
  terminal.AddUser("viewer", "1");
  Extension extension(terminal);
  EXPECT_EQ(ServedByTheExtension(extension, "page=SYSTEM_TASKS&option=restart_app"),
            ExpectedHead("SystemTasks.js") + ExpectedMenu(1, false) + Joined(FixedBoardLines(1, "03.02.02")) +
                kApplicationAlert + ExpectedFooter());
  EXPECT_EQ(Messages(), "restartapplication;");
}

// The first file that a library name finds is the one, loadable or not: a
// broken board library in the setting's folder gives empty labels rather
// than the one beside the extension.
TEST_F(SystemTasks, BrokenBoardLibraryFirstOnThePathIsNotPassedOver) {
  Terminal broken(false);
  broken.WriteFile("libbspkit.so", "not a shared library");
  ScopedEnvironment setting("PANELO_LIBRARY_PATH", broken.folder());
  fs::copy_file(FIXED_BSPKIT_FILE, terminal.folder() + "/libbspkit.so");
  terminal.AddUser("viewer", "1");
  Extension extension(terminal);
  EXPECT_EQ(ServedByTheExtension(extension, "page=SYSTEM_TASKS"),
            ExpectedHead("SystemTasks.js") + ExpectedMenu(1, false) + Joined(PageLines(1, "", "", "", "", "Gate 7")) +
                ExpectedFooter());

  broken.RemoveFile("libbspkit.so");  // without it, the one beside the extension
  EXPECT_EQ(ServedByTheExtension(extension, "page=SYSTEM_TASKS"),
            ExpectedHead("SystemTasks.js") + ExpectedMenu(1, false) + Joined(FixedBoardLines(1)) + ExpectedFooter());
}
