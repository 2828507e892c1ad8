// The request road, driven through the library's exported entry points as the
// web server drives it, with the library loaded from a terminal folder.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "terminal.h"

namespace {

const char kGenericAlert[] = "<script> alert(\"There was an error processing your request.\");</script>";

class RequestRoad : public ::testing::Test {
 protected:
  RequestRoad() {
    terminal.AddUser("viewer", "1");
    terminal.AddUser("operator", "2");
    terminal.AddUser("admin", "3");
    terminal.AddUser("blocked", "-1");
  }

  // Serves one request; every answer carries the status and header once.
  std::string Serve(const std::string& query, const std::string& user = "") {
    TestRequest request;
    request.Query(query);
    if (!user.empty()) request.User(user);
    EXPECT_EQ(extension.Serve(request), static_cast<DWORD>(HSE_STATUS_SUCCESS));
    EXPECT_EQ(request.headerCalls, 1);
    EXPECT_EQ(request.status, "200 OK");
    EXPECT_EQ(request.header, "Content-Type: text/html\r\n\r\n");
    EXPECT_FALSE(request.keepConnection);
    return request.body;
  }

  Terminal terminal;
  Extension extension{terminal};
};

}  // namespace

TEST_F(RequestRoad, ReportsItsVersion) {
  HSE_VERSION_INFO version;
  std::memset(&version, 'x', sizeof version);
  EXPECT_TRUE(extension.GetVersion(&version));
  EXPECT_EQ(version.dwExtensionVersion, 0x40000u);
  EXPECT_STREQ(version.lpszExtensionDesc, "HTTP QV Configuration");
}

TEST_F(RequestRoad, ChoosesTheShellBodyAndAccessCheckByRequest) {
  const std::string home = ExpectedHead("HomePage.js");
  struct Case {
    std::string query, user, expected;
  };
  const Case cases[] = {
      {"", "", home + ExpectedMenu(0, false) + kHomeBody + ExpectedFooter()},
      {"page=", "", home + ExpectedMenu(0, false) + kHomeBody + ExpectedFooter()},
      {"AJAX=1", "", kHomeBody + ExpectedFooter()},
      {"", "blocked", home + ExpectedMenu(-1, false) + kHomeBody + ExpectedFooter()},
      {"page=configuration", "", home + ExpectedMenu(0, false) + kAccessDeniedBody + ExpectedFooter()},
      {"page=configuration", "viewer", home + ExpectedMenu(1, false) + kHomeBody + ExpectedFooter()},
      {"page=configuration&AJAX=1", "viewer", kHomeBody + ExpectedFooter()},
      {"page=nothing&AJAX=1", "", home + ExpectedMenu(0, false) + kAccessDeniedBody + ExpectedFooter()},
      {"page=CONFIGURATION", "operator",
       ExpectedHead("Configuration,js") + ExpectedMenu(2, false) + kAccessDeniedBody + ExpectedFooter()},
      {"page=CONFIGURATION&AJAX=1", "operator",
       ExpectedHead("Configuration,js") + ExpectedMenu(2, false) + kAccessDeniedBody + ExpectedFooter()},
      {"page=K7_CONFIGURATION", "", ExpectedHead("K7Configuration.js") + ExpectedMenu(0, false) + ExpectedFooter()},
      {"page=K7_CONFIGURATION&AJAX=1", "", ExpectedFooter()},
      {"page=K7_CONFIGURATION", "blocked",
       ExpectedHead("K7Configuration.js") + ExpectedMenu(-1, false) + kAccessDeniedBody + ExpectedFooter()},
      {"page=SYSTEM_TASKS&AJAX=1", "",
       ExpectedHead("SystemTasks.js") + ExpectedMenu(0, false) + kAccessDeniedBody + ExpectedFooter()},
      {"page=TABLE_MAINTENANCE", "viewer",
       ExpectedHead("TableMaintenance.js") + ExpectedMenu(1, false) + kAccessDeniedBody + ExpectedFooter()},
  };
  for (const Case& c : cases) EXPECT_EQ(Serve(c.query, c.user), c.expected) << c.query << " as " << c.user;
}

TEST_F(RequestRoad, MenuFollowsTheEngineSwitch) {
  terminal.SetConfig("PelmoEngine", "Enabled", "True");
  EXPECT_EQ(Serve("AJAX=0", "admin"),
            ExpectedHead("HomePage.js") + ExpectedMenu(3, true) + kHomeBody + ExpectedFooter());
  EXPECT_EQ(Serve("", ""), ExpectedHead("HomePage.js") + ExpectedMenu(0, true) + kHomeBody + ExpectedFooter());
  EXPECT_EQ(Serve("", "blocked"),
            ExpectedHead("HomePage.js") + ExpectedMenu(-1, true) + kHomeBody + ExpectedFooter());
}

TEST_F(RequestRoad, MissingDatabaseForAUserGivesTheGenericAlertWithHeaders) {
  terminal.RemoveFile("DB/terminal.db");
  EXPECT_EQ(Serve("page=SYSTEM_TASKS", "admin"), ExpectedHead("") + kGenericAlert + ExpectedFooter());
}

TEST_F(RequestRoad, FailureMidPageKeepsWhatWasWritten) {
  // Without a user the level needs no database; the menu's engine question is
  // the first to open it.
  terminal.RemoveFile("DB/terminal.db");
  std::string menuStart =
      "<div class=\"container-fluid\"><div style=\"width:240px; position:fixed; height:100%; z-index:1;\">"
      "<h2 align=\"center\">QVPanelo</h2><hr/>";
  EXPECT_EQ(Serve(""), ExpectedHead("HomePage.js") + menuStart + ExpectedHead("") + kGenericAlert +
                           ExpectedFooter());
}

TEST_F(RequestRoad, PostDeliveredInPartEndsInAnAlertBeforeAnyPage) {
  TestRequest request;
  request.Query("page=SCHEDULED_EVENTS&event=e").User("admin").Method("POST").RawBody("minute=5&hour=6", 15, 8);
  extension.Serve(request);
  EXPECT_EQ(request.headerCalls, 1);
  EXPECT_EQ(request.body, ExpectedHead("") +
                              "<script> alert(\"The following error has occured: The request was not received "
                              "whole.\");</script>" +
                              ExpectedFooter());
}

TEST_F(RequestRoad, QueryFailureShowsItsEscapedMessage) {
  terminal.Exec("DROP TABLE maintenance_users; CREATE VIEW maintenance_users AS SELECT * FROM \"we\"\"ird\\%\";");
  EXPECT_EQ(Serve("", "admin"),
            ExpectedHead("") +
                "<script> alert(\"The following error has occured: Error executing statement (no such table: "
                "main.we\\\"ird\\\\%).\");</script>" +
                ExpectedFooter());
}

TEST_F(RequestRoad, ConcurrentRequestsNeverMix) {
  terminal.SetConfig("PelmoEngine", "Enabled", "on");
  struct Case {
    std::string query, user, expected;
  };
  const Case cases[] = {
      {"", "admin", ExpectedHead("HomePage.js") + ExpectedMenu(3, true) + kHomeBody + ExpectedFooter()},
      {"page=CONFIGURATION", "viewer",
       ExpectedHead("Configuration,js") + ExpectedMenu(1, true) + kAccessDeniedBody + ExpectedFooter()},
      {"AJAX=1", "", kHomeBody + ExpectedFooter()},
      {"page=K7_CONFIGURATION", "blocked",
       ExpectedHead("K7Configuration.js") + ExpectedMenu(-1, true) + kAccessDeniedBody + ExpectedFooter()},
  };
  constexpr int kThreads = 8;
  constexpr int kRequestsEach = 40;
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRequestsEach; ++i) {
        const Case& c = cases[(t + i) % 4];
        TestRequest request;
        request.Query(c.query);
        if (!c.user.empty()) request.User(c.user);
        extension.Serve(request);
        if (request.body != c.expected || request.headerCalls != 1) ++mismatches[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}
