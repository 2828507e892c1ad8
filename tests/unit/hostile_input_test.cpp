// Hostile input through the whole request road, against the demo terminal:
// SQL injection in every parameter and stored text that reaches a statement
// (no statement changed, nothing stored changed by a reading request), script
// and markup in every parameter and stored text that reaches a page (never
// written raw), and input at and past each limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_terminal.h"
#include "terminal.h"

namespace {

const char* const kInjections[] = {
    "' OR '1'='1",
    "admin'--",
    "'; DROP TABLE maintenance_users; --",
    "\" OR \"\"=\"",
    "admin\\",
    "x'); DELETE FROM configuration; --",
    "\"; DELETE FROM scheduled_events; --",
    "' UNION SELECT '3",
    "%27%20OR%201=1",
};

const char* const kMarkup[] = {
    "<script>alert(1)</script>",
    "\"><img src=x onerror=alert(1)>",
    "'><svg onload=alert(1)>",
    "</textarea></select><script>alert(2)</script>",
};

class HostileInput : public ::testing::Test {
 protected:
  HostileInput() {
    DemoTerminalShape shape;
    shape.extraTables = 2;
    shape.transactionRows = 20;
    BuildDemoTerminal(terminal.folder(), shape);
  }

  // Serves one request; every answer is whole: the status and header once,
  // the footer last.
  std::string Serve(const std::string& query, const std::string& user = "", const std::string* post = nullptr) {
    TestRequest request;
    request.Query(query);
    if (!user.empty()) request.User(user);
    if (post != nullptr) request.Post(*post);
    EXPECT_EQ(extension.Serve(request), static_cast<DWORD>(HSE_STATUS_SUCCESS));
    EXPECT_EQ(request.headerCalls, 1);
    const std::string footer = ExpectedFooter();
    EXPECT_TRUE(request.body.size() >= footer.size() &&
                request.body.compare(request.body.size() - footer.size(), footer.size(), footer) == 0)
        << request.body.substr(0, 300);
    return request.body;
  }

  std::string Stored() const { return DumpDatabase(terminal.DatabasePath()); }

  Terminal terminal{false};
  Extension extension{terminal};
};

}  // namespace

TEST_F(HostileInput, InjectedUserNamesChangeNoStatement) {
  const std::string stored = Stored();
  for (const char* user : kInjections) {
    std::string body = Serve("", user);
    // No user of that name: level 0, and no statement failed.
    EXPECT_EQ(body, ExpectedHead("HomePage.js") + ExpectedMenu(0, true) + kHomeBody + ExpectedFooter()) << user;
  }
  EXPECT_EQ(Stored(), stored);

  // A stored name that holds quotes is found like any other.
  terminal.AddUser("o'brien \"the\" admin", "3");
  EXPECT_EQ(Serve("", "O'Brien \"THE\" Admin"),
            ExpectedHead("HomePage.js") + ExpectedMenu(3, true) + kHomeBody + ExpectedFooter());
}

TEST_F(HostileInput, MarkupInParametersIsNeverWrittenRaw) {
  for (const char* markup : kMarkup) {
    for (const char* name : {"page", "section", "table", "event", "option", "AJAX"}) {
      std::string body = Serve(std::string(name) + "=" + markup, kDemoAdmin);
      EXPECT_EQ(body.find(markup), std::string::npos) << name << "=" << markup;
    }
  }
}

TEST_F(HostileInput, OverLongInputAtAndPastEachLimit) {
  const std::string home = ExpectedHead("HomePage.js") + ExpectedMenu(3, true) + kHomeBody + ExpectedFooter();
  const std::string homeAnonymous = ExpectedHead("HomePage.js") + ExpectedMenu(0, true) + kHomeBody + ExpectedFooter();

  // The query string: 999 characters are read, 1000 count as absent.
  const std::string page = "page=K7_CONFIGURATION&x=";
  const std::string engine = ExpectedHead("K7Configuration.js") + ExpectedMenu(3, true) + ExpectedFooter();
  EXPECT_EQ(Serve(page + std::string(999 - page.size(), 'x'), kDemoAdmin), engine);
  EXPECT_EQ(Serve(page + std::string(1000 - page.size(), 'x'), kDemoAdmin), home);

  // The user name: 999 characters are looked up, 1000 count as no user.
  std::string longName(999, 'u');
  terminal.AddUser(longName, "3");
  EXPECT_EQ(Serve("", longName), home);
  EXPECT_EQ(Serve("", longName + "u"), homeAnonymous);

  // Bodies and tokens at, just past and far past their limits (4095 and 255
  // characters) are taken whole, as delivered.
  for (size_t length : {255, 256, 4095, 4096, 100000}) {
    std::string body = "v=" + std::string(length - 2, '%');
    EXPECT_EQ(Serve("page=K7_CONFIGURATION", kDemoAdmin, &body), engine) << length;
    std::string tokens;
    while (tokens.size() < length) tokens += "a%41=" + std::string(250, 'b') + "&";
    EXPECT_EQ(Serve("page=K7_CONFIGURATION", kDemoAdmin, &tokens), engine) << length;
  }
}
