#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <thread>

#include "in_process.h"
#include "failures.h"
#include "frame/text_utils.h"
#include "pages/restart_actions.h"

namespace {

class RestartActions : public ::testing::Test {
 protected:
  void SetUp() override { BeginRequest(terminal, request); }
  Terminal terminal;
  TestRequest request;
};

std::string Now() { return FormatLocalTime(CurrentLocalTime()); }

}  // namespace

TEST(FormatLocalTime, PadsEveryFieldToItsWidth) {
  SYSTEMTIME time{};
  time.wYear = 2020;
  time.wMonth = 12;
  time.wDay = 4;
  time.wHour = 9;
  time.wMinute = 5;
  time.wSecond = 3;
  time.wDayOfWeek = 5;
  time.wMilliseconds = 999;
  EXPECT_EQ(FormatLocalTime(time), "2020-12-04 09:05:03");
  time.wYear = 7;
  EXPECT_EQ(FormatLocalTime(time), "0007-12-04 09:05:03");
}

TEST_F(RestartActions, RequestsLeaveOneRowEachWithTheLocalTime) {
  std::string before = Now();
  EXPECT_TRUE(RequestApplicationRestart());
  EXPECT_TRUE(RequestTerminalRestart());
  EXPECT_TRUE(RequestApplicationRestart());
  std::string after = Now();

  auto rows = terminal.Query(
      "SELECT cprownum, mnmessage, receivedts, acksent, msgprocessed, msgacknowledgement, retrycount "
      "FROM pushmessages ORDER BY id");
  ASSERT_EQ(rows.size(), 3u);
  const char* messages[] = {"restartapplication", "restartterminal", "restartapplication"};
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& row = rows[i];
    EXPECT_EQ(*row[0], "0");
    EXPECT_EQ(*row[1], messages[i]);
    EXPECT_TRUE(std::regex_match(*row[2], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << *row[2];
    EXPECT_GE(*row[2], before);
    EXPECT_LE(*row[2], after);
    EXPECT_EQ(*row[3] + *row[4] + *row[5] + *row[6], "1010");
  }
}

TEST_F(RestartActions, DatabaseFailureRaisesAndWritesNothing) {
  terminal.Exec("DROP TABLE pushmessages");
  EXPECT_EQ(PointerFailure([] { RequestApplicationRestart(); }),
            "Error executing statement (no such table: pushmessages).");
  terminal.RemoveFile("DB/terminal.db");
  EXPECT_EQ(PointerFailure([] { RequestTerminalRestart(); }), "Error opening DB.");
  EXPECT_FALSE(std::filesystem::exists(terminal.DatabasePath()));
}

TEST(RestartDevice, StartsTheDevicesRestartProgram) {
  Terminal device(false);
  std::filesystem::create_directories(device.folder() + "/Windows");
  std::string marker = device.folder() + "/started";
  device.WriteFile("Windows/restart.exe", "#!/bin/sh\necho \"$#\" > '" + marker + "'\n");
  std::filesystem::permissions(device.folder() + "/Windows/restart.exe", std::filesystem::perms::owner_all);
  setenv("PANELO_DEVICE_ROOT", device.folder().c_str(), 1);
  EXPECT_TRUE(RestartDevice());
  for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  unsetenv("PANELO_DEVICE_ROOT");
  ASSERT_TRUE(std::filesystem::exists(marker));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::FILE* file = std::fopen(marker.c_str(), "r");
  ASSERT_NE(file, nullptr);
  char arguments[8] = {};
  std::fgets(arguments, sizeof arguments, file);
  std::fclose(file);
  EXPECT_STREQ(arguments, "0\n");  // started without arguments
}

// No device root, no program there, or a file that may not run: nothing was
// started, and the page must not say that it was.
TEST(RestartDevice, ReportsFailureWhenTheProgramCannotStart) {
  unsetenv("PANELO_DEVICE_ROOT");
  EXPECT_FALSE(RestartDevice());
  Terminal device(false);
  setenv("PANELO_DEVICE_ROOT", device.folder().c_str(), 1);
  EXPECT_FALSE(RestartDevice());
  std::filesystem::create_directories(device.folder() + "/Windows");
  device.WriteFile("Windows/restart.exe", "#!/bin/sh\n");
  std::filesystem::permissions(device.folder() + "/Windows/restart.exe", std::filesystem::perms::owner_read);
  EXPECT_FALSE(RestartDevice());
  unsetenv("PANELO_DEVICE_ROOT");
}

// The started program is not a child of the web server: once it has ended,
// nothing of it is left for the server to reap.
TEST(RestartDevice, LeavesNoChildBehind) {
  Terminal device(false);
  std::filesystem::create_directories(device.folder() + "/Windows");
  const std::string marker = device.folder() + "/ended";
  device.WriteFile("Windows/restart.exe", "#!/bin/sh\ntouch '" + marker + "'\n");
  std::filesystem::permissions(device.folder() + "/Windows/restart.exe", std::filesystem::perms::owner_all);
  setenv("PANELO_DEVICE_ROOT", device.folder().c_str(), 1);
  ASSERT_TRUE(RestartDevice());
  unsetenv("PANELO_DEVICE_ROOT");
  for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(std::filesystem::exists(marker));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the shell exits after the touch
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}
