// The shell writers and the access level, called in process.
#include <gtest/gtest.h>

#include "failures.h"
#include "frame/output.h"
#include "in_process.h"

namespace {

class PageShell : public ::testing::Test {
 protected:
  int32_t LevelOf(const std::string& user) {
    TestRequest request;
    request.User(user);
    LoadAccessLevel(BeginRequest(terminal, request));
    return g_accessLevel;
  }

  std::string Menu(int32_t level) {
    TestRequest request;
    g_accessLevel = level;
    WriteMenu(BeginRequest(terminal, request));
    return request.body;
  }

  Terminal terminal;
};

}  // namespace

TEST_F(PageShell, EveryLineIsOneWrite) {
  TestRequest request;
  WritePageHead(request.ecb(), "HomePage.js");
  ASSERT_EQ(request.writes.size(), 9u);
  EXPECT_EQ(request.writes[6], "<script type=\"text/javascript\" src=\"/QVWebResources/scripts/HomePage.js\"></script>");
  WritePageFooter(request.ecb());
  EXPECT_EQ(request.writes.size(), 12u);
  // Each write is a plain synchronous one: no flags at all.
  EXPECT_EQ(request.writeFlags, std::vector<DWORD>(12, 0u));
}

TEST_F(PageShell, EmptyScriptNameLinksTheScriptFolder) {
  TestRequest request;
  WritePageHead(request.ecb(), "");
  EXPECT_EQ(request.body, ExpectedHead(""));
  EXPECT_NE(request.body.find("src=\"/QVWebResources/scripts/\"></script>"), std::string::npos);
}

TEST_F(PageShell, MenuShowsThePagesTheLevelReaches) {
  for (int32_t level : {-1, 0, 1, 2, 3, 10}) EXPECT_EQ(Menu(level), ExpectedMenu(level, false)) << level;
  EXPECT_EQ(Menu(3).find("?page=\">"), std::string::npos);  // home is never listed
}

TEST_F(PageShell, EngineButtonOnlyForTheExactSwitchTexts) {
  const std::pair<std::string, bool> cases[] = {
      {"True", true}, {"on", true}, {"true", false}, {"On", false}, {"1", false}, {"TRUE", false}};
  for (const auto& [value, on] : cases) {
    terminal.Exec("DELETE FROM configuration");
    terminal.SetConfig("PelmoEngine", "Enabled", value);
    EXPECT_EQ(Menu(0), ExpectedMenu(0, on)) << value;
  }
  terminal.Exec("DELETE FROM configuration");
  terminal.Exec("INSERT INTO configuration(section, key, value) VALUES ('PelmoEngine', 'Enabled', NULL)");
  EXPECT_EQ(Menu(0), ExpectedMenu(0, false));
  terminal.SetConfig("PelmoEngine", "Enabled", "True");  // any matching row counts
  EXPECT_EQ(Menu(0), ExpectedMenu(0, true));
  terminal.Exec("DELETE FROM configuration");
  terminal.SetConfig("pelmoengine", "Enabled", "True");
  EXPECT_EQ(Menu(0), ExpectedMenu(0, false));
}

TEST_F(PageShell, AccessLevelComesFromTheUsersRow) {
  terminal.AddUser("Anna", "3abc");
  terminal.AddUser("bert", " 2");
  terminal.AddUser("carl", "abc");
  terminal.AddUser("dora", "-1");
  terminal.AddUser("\xC3\x89mile", "4");
  terminal.AddUser("o'neil \"x\"", "5");
  terminal.Exec("INSERT INTO maintenance_users(username, level) VALUES ('nulllevel', NULL)");
  struct Case {
    std::string user;
    int32_t level;
  };
  const Case cases[] = {
      {"Anna", 3}, {"aNNA", 3},    {"bert", 2},       {"carl", 0},      {"dora", -1},         {"nobody", 0},
      {"", 0},     {"\xC3\x89mile", 4}, {"\xC3\xA9mile", 0}, {"O'NEIL \"X\"", 5}, {"nulllevel", 0},
      {"' OR '1'='1", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(LevelOf(c.user), c.level) << c.user;
}

TEST_F(PageShell, AccessLevelFailureLeavesLevelZero) {
  terminal.AddUser("anna", "3");
  LevelOf("anna");
  terminal.RemoveFile("DB/terminal.db");
  TestRequest request;
  request.User("anna");
  EXPECT_EQ(PointerFailure([&] { LoadAccessLevel(BeginRequest(terminal, request)); }), "Error opening DB.");
  EXPECT_EQ(g_accessLevel, 0);
}

TEST_F(PageShell, WritesPercentSignsAsText) {
  TestRequest request;
  WriteFormatted(request.ecb(), "100% %s %d %n");
  EXPECT_EQ(request.body, "100% %s %d %n");
}
