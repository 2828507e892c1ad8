// Hostile input through the whole request road, against the demo terminal:
// SQL injection in every parameter and stored text that reaches a statement
// (no statement changed, nothing stored changed by a reading request), script
// and markup in every parameter and stored text that reaches a page (never
// written raw), and input at and past each limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal_builder.h"
#include "pages/value_scrambler.h"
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

// Percent-encodes every byte, as a browser's form encoding would at most.
std::string UrlEncodeForTest(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : text) encoded += std::string("%") + kHex[c >> 4] + kHex[c & 15];
  return encoded;
}

// A text between quotes, each quote inside it doubled: an SQL literal with
// "'", an identifier with '"'.
std::string Quoted(const std::string& text, char quote) {
  std::string quoted(1, quote);
  for (char c : text) quoted += c == quote ? std::string(2, c) : std::string(1, c);
  return quoted + quote;
}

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

TEST_F(HostileInput, InjectedParametersChangeNoStatement) {
  const std::string stored = Stored();
  for (const char* injection : kInjections) {
    std::string value = UrlEncodeForTest(injection);
    for (const std::string& query :
         {"page=TABLE_INSPECTOR&table=" + value, "page=TABLE_INSPECTOR&AJAX=1&table=" + value,
          "page=SCHEDULED_EVENTS&AJAX=1&event=" + value, "page=TABLE_MAINTENANCE&option=" + value,
          "page=CONFIGURATION&section=" + value, "page=SYSTEM_TASKS&option=" + value}) {
      std::string body = Serve(query, kDemoAdmin);
      EXPECT_EQ(body.find("<script> alert(\""), std::string::npos) << query << "\n" << body;
    }
  }
  EXPECT_EQ(Stored(), stored);
}

TEST_F(HostileInput, InjectedEventFormsAreStoredAsTyped) {
  for (const char* injection : kInjections) {
    std::string value = UrlEncodeForTest(injection);
    std::string form = "minute=" + value + "&hour=" + value + "&day_of_month=" + value + "&month=" + value +
                       "&day_of_week=" + value + "&on_startup_order=" + value;
    // An event of that name does not exist: the save changes no row.
    const std::string stored = Stored();
    Serve("page=SCHEDULED_EVENTS&AJAX=1&event=" + value, kDemoAdmin, &form);
    EXPECT_EQ(Stored(), stored) << injection;

    // A real event takes the texts exactly; the hand-over row names the event exactly.
    Serve("page=SCHEDULED_EVENTS&AJAX=1&event=RotateLogs", kDemoAdmin, &form);
    EXPECT_EQ(terminal.Value("SELECT minute || '/' || day_of_week FROM scheduled_events WHERE event = 'RotateLogs'"),
              std::string(injection) + "/" + injection);
    Serve("page=SCHEDULED_EVENTS&AJAX=1&postEvent=1&event=" + value, kDemoAdmin, &form);
    EXPECT_EQ(terminal.Value("SELECT mnmessage FROM pushmessages ORDER BY id DESC LIMIT 1"), injection);
    EXPECT_EQ(terminal.Value("SELECT count(*) FROM scheduled_events"), "6");
    EXPECT_EQ(terminal.Value("SELECT count(*) FROM maintenance_users"), "4");
  }
}

TEST_F(HostileInput, StoredMarkupIsNeverWrittenRaw) {
  for (const char* markup : kMarkup) {
    std::string literal = Quoted(markup, '\'');
    std::string identifier = Quoted(markup, '"');
    terminal.Exec("DELETE FROM scheduled_events; INSERT INTO scheduled_events VALUES (" + literal + ", 1, " + literal +
                  ", " + literal + ", " + literal + ", " + literal + ", " + literal + ", 0)");
    terminal.Exec("DROP TABLE IF EXISTS " + identifier + "; CREATE TABLE " + identifier + "(" + identifier +
                  " TEXT); INSERT INTO " + identifier + " VALUES (" + literal + ")");
    std::string value = UrlEncodeForTest(markup);
    for (const std::string& query :
         {std::string("page=SCHEDULED_EVENTS"), "page=SCHEDULED_EVENTS&AJAX=1&event=" + value,
          std::string("page=TABLE_INSPECTOR"), "page=TABLE_INSPECTOR&AJAX=1&table=" + value}) {
      std::string body = Serve(query, kDemoAdmin);
      EXPECT_EQ(body.find(markup), std::string::npos) << query;
      EXPECT_EQ(body.find("<script> alert(\""), std::string::npos) << query;
    }
    // The contents view did show the table (escaped).
    EXPECT_NE(Serve("page=TABLE_INSPECTOR&AJAX=1&table=" + value, kDemoAdmin).find("<td>"), std::string::npos);
    terminal.Exec("DROP TABLE " + identifier);
  }
}

TEST_F(HostileInput, InjectedConfigurationValuesAreStoredAsTyped) {
  terminal.Exec("INSERT INTO configuration VALUES ('Terminal', 'Secret', NULL, 'QVVuda');"
                "INSERT INTO static_config_values VALUES ('Terminal', 'Secret', NULL, 'CryptedString', NULL, NULL, "
                "'1', '1', 99)");
  const std::string rows = terminal.Value("SELECT count(*) FROM configuration");
  for (const char* injection : kInjections) {
    std::string value = UrlEncodeForTest(injection);
    // Every value of the section as the browser sends it, two of them typed.
    std::string form = "StringValue2=" + value + "&Secret=" + value + "&BooleanValue3=on";
    std::string body = Serve("page=CONFIGURATION&section=Terminal", kDemoAdmin, &form);
    EXPECT_NE(body.find("The parameters have been updated successfully."), std::string::npos) << injection;
    EXPECT_EQ(terminal.Value("SELECT value FROM configuration WHERE key = 'StringValue2'"), injection);
    EXPECT_EQ(Unscramble(terminal.Value("SELECT value FROM configuration WHERE key = 'Secret'")), injection);
    EXPECT_EQ(terminal.Value("SELECT count(*) FROM configuration"), rows);
    EXPECT_EQ(terminal.Value("SELECT count(DISTINCT value) FROM configuration WHERE key LIKE 'IntegerValue%'"), "2");
  }
}

TEST_F(HostileInput, StoredConfigurationMarkupIsNeverWrittenRaw) {
  for (const char* markup : kMarkup) {
    std::string literal = Quoted(markup, '\'');
    terminal.Exec("DELETE FROM configuration WHERE section = 'Hostile' OR key = 'TerminalName';"
                  "DELETE FROM static_config_values WHERE section = 'Hostile';"
                  "INSERT INTO configuration VALUES ('TransactionsManager', 'TerminalName', " + literal + ", 'x');"
                  "INSERT INTO configuration VALUES ('Hostile', 'Text', " + literal + ", 'x');"
                  "INSERT INTO static_config_values VALUES ('Hostile', 'Text', " + literal + ", 'String', NULL, " +
                  literal + ", '1', '1', 1);"
                  "INSERT INTO configuration VALUES ('Hostile', 'Choice', " + literal + ", 'x');"
                  "INSERT INTO static_config_values VALUES ('Hostile', 'Choice', NULL, 'Enumerated', " + literal +
                  ", NULL, '1', '1', 2);"
                  "INSERT INTO configuration VALUES ('Hostile', 'Days', " + literal + ", 'x');"
                  "INSERT INTO static_config_values VALUES ('Hostile', 'Days', NULL, 'List', " + literal +
                  ", NULL, '1', '1', 3);"
                  "INSERT INTO configuration VALUES ('Hostile', 'Plain', " + literal + ", 'x');"
                  "INSERT INTO configuration VALUES (" + literal + ", 'Key', '1', 'x');");
    for (const std::string& query : {std::string("page=CONFIGURATION&section=Hostile"),
                                     "page=CONFIGURATION&section=" + UrlEncodeForTest(markup),
                                     std::string("page=SYSTEM_TASKS")}) {
      std::string body = Serve(query, kDemoAdmin);
      EXPECT_EQ(body.find(markup), std::string::npos) << query << "\n" << body;
      EXPECT_EQ(body.find("<script> alert(\""), std::string::npos) << query;
    }
  }
}
