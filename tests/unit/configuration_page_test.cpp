// The configuration page: the form as it is written, and what a submission
// stores, requests and confirms.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <stdexcept>
#include <string>
#include <vector>

#include "failures.h"
#include "frame/database.h"
#include "frame/text_utils.h"
#include "in_process.h"
#include "pages/config_values.h"
#include "pages/pages.h"
#include "pages/restart_actions.h"
#include "pages/value_scrambler.h"

namespace {

using Lines = std::vector<std::string>;

const char kFormOpening[] =
    "<div class=\"col-lg-6\"><form name=\"params\" method=\"POST\" action=\"\" onsubmit=\"return Validate()\" "
    "class=\"form-horizontal\">";
const char kSuccess[] =
    "<div class=\"form-group alert alert-success\" role=\"alert\">The parameters have been updated successfully. "
    "QVVuda will restart shortly.</div>";
const char kClosing[] =
    "<div class=\"form-group\"><input type=\"submit\" value=\"SAVE CHANGES\" class=\"btn btn-primary\" "
    "style=\"width: auto;\"></div></form></div>";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class ConfigurationPageTest : public ::testing::Test {
 protected:
  // A value of section "Main" with its description; "NULL" for a NULL column.
  void Add(const std::string& key, const std::string& value, const std::string& type, const std::string& options = "",
           const std::string& readLevel = "0", const std::string& writeLevel = "0", const std::string& measure = "",
           const std::string& rule = "") {
    auto cell = [](const std::string& text) { return text == "NULL" ? text : SqlLiteral(text); };
    terminal.Exec("INSERT INTO configuration VALUES ('Main', " + SqlLiteral(key) + ", " + cell(value) + ", 'app')");
    terminal.Exec("INSERT INTO static_config_values VALUES ('Main', " + SqlLiteral(key) + ", " + cell(measure) + ", " +
                  SqlLiteral(type) + ", " + SqlLiteral(options) + ", " + SqlLiteral(rule) + ", " +
                  SqlLiteral(readLevel) + ", " + SqlLiteral(writeLevel) + ", " + std::to_string(++orderby_) + ")");
  }

  // Serves the page in process, as the registry calls it, for a user of level.
  void Serve(TestRequest& request, int32_t level = 3) {
    ConfigurationPage(BeginRequest(terminal, request), "CONFIGURATION", level);
  }

  // The writes of a GET (no body) or a POST of body (without one, an empty POST).
  Lines Get(int32_t level = 3) {
    TestRequest request;
    request.Query("page=CONFIGURATION&section=Main");
    Serve(request, level);
    return request.writes;
  }
  Lines Post(const std::string& body, int32_t level = 3) {
    TestRequest request;
    request.Query("page=CONFIGURATION&section=Main").Post(body);
    Serve(request, level);
    return request.writes;
  }

  std::string Stored(const std::string& key, const char* column = "value") {
    return terminal.Value(std::string("SELECT ") + column + " FROM configuration WHERE key = " + SqlLiteral(key));
  }
  std::string RestartRows() {
    return terminal.Value("SELECT COUNT(*) FROM pushmessages WHERE mnmessage = 'restartapplication'");
  }

  Terminal terminal;

 private:
  int orderby_ = 0;
};

// The writes from the form's opening on.
Lines FormOf(const Lines& writes) {
  for (size_t i = 0; i < writes.size(); ++i) {
    if (writes[i] == kFormOpening) return Lines(writes.begin() + static_cast<std::ptrdiff_t>(i), writes.end());
  }
  ADD_FAILURE() << "no form";
  return {};
}

std::string Joined(const Lines& writes) {
  std::string all;
  for (const std::string& write : writes) all += write;
  return all;
}

Lines FormRow(const std::string& labelLine) { return {"<div class=\"form-group\">", labelLine, "</div>"}; }

std::string TextInput(const std::string& key, const std::string& value, const char* disabled = "") {
  return "<input type=\"text\" class=\"form-control\" style=\"width: auto;\" name=\"" + key + "\" value=\"" + value +
         "\" " + disabled + ">";
}

}  // namespace

TEST_F(ConfigurationPageTest, GetShowsTheReadableValuesWithLabelsAndStoresNothing) {
  Add("Port", "8080", "Integer", "", "0", "0", "tcp", "[1,65535]");
  Add("Debug", "on", "Boolean");
  Add("Secret", "NULL", "CryptedString", "", "5", "5");  // above the user's level: no row
  const std::string before = terminal.Dump("configuration");

  Lines writes = Get();
  Lines expected = {kFormOpening};
  for (const Lines& row :
       {FormRow("<label for=\"Port\" class=\"control-label\">Port (tcp)</label>" + TextInput("Port", "8080")),
        FormRow("<label for=\"Debug\" class=\"control-label\">Debug</label><input type=\"checkbox\" class=\"checkbox\" "
                "name=\"Debug\" checked >")}) {
    expected.insert(expected.end(), row.begin(), row.end());
  }
  expected.push_back(kClosing);
  EXPECT_EQ(FormOf(writes), expected);
  EXPECT_EQ(writes[0], "<h2 align=\"left\">Configuration</h2>");
  EXPECT_TRUE(Contains(Joined(writes), "expressions['Port'] = '[1,65535]';\n"));
  EXPECT_EQ(terminal.Dump("configuration"), before);
  EXPECT_EQ(RestartRows(), "0");

  Lines atLevelZero = Get(0);
  EXPECT_EQ(atLevelZero.back(), "</div>");  // no closing block below level 1
  EXPECT_FALSE(Contains(Joined(atLevelZero), "SAVE CHANGES"));
}

TEST_F(ConfigurationPageTest, ValuesTheUserMayNotWriteAreShownDisabledAndNeverChanged) {
  Add("Open", "1", "String");
  Add("Locked", "old", "String", "", "0", "4");
  Add("LockedFlag", "True", "Boolean", "", "0", "4");
  Add("Hidden", "True", "Boolean", "", "4", "0");
  Add("HiddenList", "a", "List", "a|b", "4", "0");

  Lines writes = Post("Open=2&Locked=new&HiddenLista=on&HiddenListb=on&Hidden=on");
  std::string page = Joined(FormOf(writes));
  EXPECT_TRUE(Contains(page, TextInput("Locked", "old", "disabled")));
  EXPECT_TRUE(Contains(page, "name=\"LockedFlag\" checked disabled>"));
  EXPECT_FALSE(Contains(page, "Hidden"));
  EXPECT_EQ(Stored("Open"), "2");
  EXPECT_EQ(Stored("Locked"), "old");
  EXPECT_EQ(Stored("LockedFlag"), "True");  // absent from the body, yet not turned "False"
  EXPECT_EQ(Stored("Hidden"), "True");
  EXPECT_EQ(Stored("HiddenList"), "a");
  for (const char* key : {"Locked", "LockedFlag", "Hidden", "HiddenList"}) EXPECT_EQ(Stored(key, "editsource"), "app");
}

TEST_F(ConfigurationPageTest, BooleanIsTrueOnlyWhenItsFieldArrives) {
  struct Case {
    const char* stored;
    const char* body;
    const char* expected;
    const char* editsource;
  };
  const Case cases[] = {
      {"False", "Flag=on", "True", "Panelo"},     {"True", "Other=1", "False", "Panelo"},
      {"on", "Flag=on", "True", "Panelo"},         // ticked "on" is stored as "True"
      {"True", "xFlag=on", "False", "Panelo"},     // a name that only ends with the key
      {"True", "Other=1&Flag=on", "True", "app"},  // unchanged: not stored again
  };
  for (const Case& c : cases) {
    terminal.Exec("DELETE FROM configuration; DELETE FROM static_config_values");
    Add("Flag", c.stored, "Boolean");
    Add("Other", "1", "String");
    Post(c.body);
    EXPECT_EQ(Stored("Flag"), c.expected) << c.body;
    EXPECT_EQ(Stored("Flag", "editsource"), c.editsource) << c.body;
  }
}

TEST_F(ConfigurationPageTest, ListBecomesTheTickedOptionsInOptionOrder) {
  const std::pair<const char*, const char*> cases[] = {
      {"Modesc=on&Modesa=on", "a|c"},
      {"Other=1", ""},
      {"Modesb+x=on", "b x"},  // an option with a blank, as a browser encodes it
      {"Modesa=on&Modesb%20x=on&Modesc=on", "a|b x|c"},
  };
  for (const auto& [body, expected] : cases) {
    terminal.Exec("DELETE FROM configuration; DELETE FROM static_config_values");
    Add("Modes", "b x", "List", "a|b x|c");
    Add("Other", "1", "String");
    Lines writes = Post(body);
    EXPECT_EQ(Stored("Modes"), expected) << body;
    EXPECT_EQ(writes[writes.size() - 2], kSuccess);
  }
}

TEST_F(ConfigurationPageTest, PostedTextsAreDecodedAndMatchedByTheirDecodedNames) {
  Add("Name", "old", "String");
  Add("Empty", "old", "String");
  Add("Missing", "old", "Integer");
  Add("My Key", "old", "String");
  Add("Flag One", "False", "Boolean");
  Add("Loose", "old", "NULL");  // no type: shown as text, still set from its field
  Lines writes = Post("Name=a+b%26c%3D%25&Empty=&&My+Key=k%27s&Flag%20One=on&Name=second&Loose=x%3Cy");
  EXPECT_EQ(Stored("Name"), "a b&c=%");  // the first field of the name counts
  EXPECT_EQ(Stored("Empty"), "");
  EXPECT_EQ(Stored("Missing"), "old");
  EXPECT_EQ(Stored("Missing", "editsource"), "app");
  EXPECT_EQ(Stored("My Key"), "k's");
  EXPECT_EQ(Stored("Flag One"), "True");
  EXPECT_EQ(Stored("Loose"), "x<y");
  // The form shows the values as posted.
  std::string page = Joined(FormOf(writes));
  EXPECT_TRUE(Contains(page, TextInput("Name", "a b&amp;c=%")));
  EXPECT_TRUE(Contains(page, TextInput("My Key", "k&#39;s")));
  EXPECT_TRUE(Contains(page, "</label>x&lt;y</div>"));
}

// A value holding quotes or markup comes back from the form exactly as stored,
// so saving the form unchanged changes nothing.
TEST_F(ConfigurationPageTest, EscapedValuesComeBackUnchanged) {
  const std::string value = "say \"hi\" <script>alert('x')</script> & go";
  Add("Greeting", value, "String", "", "0", "0", "<i>words</i>");
  Add("Pick", "\"b\"", "Enumerated", "a|\"b\"");
  std::string page = Joined(Get());
  EXPECT_TRUE(
      Contains(page, "<label for=\"Greeting\" class=\"control-label\">Greeting (&lt;i&gt;words&lt;/i&gt;)</label>" +
                         TextInput("Greeting", HtmlEscape(value))));
  EXPECT_FALSE(Contains(page, "<script>alert"));
  Post("Greeting=" + UrlEncode(value) + "&Pick=" + UrlEncode("\"b\""));
  EXPECT_EQ(Stored("Greeting"), value);
  EXPECT_EQ(Stored("Greeting", "editsource"), "app");
  EXPECT_EQ(Stored("Pick", "editsource"), "app");
}

TEST_F(ConfigurationPageTest, SecretLeftEmptyKeepsItsValueAndATypedOneIsStoredScrambled) {
  Add("Pin", Scramble("1234"), "CryptedString");
  const std::string stored = Stored("Pin");
  Lines writes = Post("Pin=");
  EXPECT_EQ(Stored("Pin"), stored);
  EXPECT_FALSE(Contains(Joined(writes), "1234"));
  EXPECT_EQ(writes[writes.size() - 2], kSuccess);

  Post("Pin=new+p%40ss");
  std::string scrambled = Stored("Pin");
  EXPECT_NE(scrambled, stored);
  EXPECT_EQ(scrambled.size(), 5u + 3 * 8);
  EXPECT_EQ(Unscramble(scrambled), "new p@ss");
  EXPECT_TRUE(Contains(Joined(Get()), "name=\"Pin\" value=\"\" >"));
  LoadSectionValues("Main");
  EXPECT_EQ(g_configValues[0].value, "new p@ss");
}

// A submission with a secret that cannot be stored whole stores nothing, not
// even its other changes, and says why.
TEST_F(ConfigurationPageTest, SecretThatWouldNotReadBackRefusesTheWholeSubmission) {
  Add("Name", "old", "String");
  Add("Pin", "NULL", "CryptedString");
  const std::string before = terminal.Dump("configuration");
  const std::string refused[] = {std::string(65, 'a'), "caf%C3%A9"};
  for (const std::string& pin : refused) {
    Lines writes = Post("Name=new&Pin=" + pin);
    EXPECT_EQ(terminal.Dump("configuration"), before);
    EXPECT_EQ(RestartRows(), "0");
    ASSERT_GE(writes.size(), 2u);
    EXPECT_TRUE(Contains(writes[writes.size() - 2],
                         "<div class=\"form-group alert alert-danger\" role=\"alert\">The parameters have not been "
                         "saved. Pin: An encrypted value holds"))
        << writes[writes.size() - 2];
    EXPECT_EQ(writes.back(), kClosing);
    EXPECT_FALSE(Contains(Joined(writes), kSuccess));
  }
  Post("Name=new&Pin=" + std::string(64, 'a'));
  EXPECT_EQ(Unscramble(Stored("Pin")), std::string(64, 'a'));
  EXPECT_EQ(Stored("Name"), "new");
}

TEST_F(ConfigurationPageTest, SubmissionStoresChangesRequestsTheRestartAndConfirms) {
  Add("Name", "old", "String");
  Add("Same", "1", "Integer");
  std::string before = FormatLocalTime(CurrentLocalTime());
  Lines writes = Post("Name=new&Same=1");
  std::string after = FormatLocalTime(CurrentLocalTime());
  EXPECT_EQ(Stored("Name"), "new");
  EXPECT_EQ(Stored("Name", "editsource"), "Panelo");
  EXPECT_EQ(Stored("Same", "editsource"), "app");
  auto rows = terminal.Query("SELECT mnmessage, receivedts FROM pushmessages");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(*rows[0][0], "restartapplication");
  EXPECT_GE(*rows[0][1], before);
  EXPECT_LE(*rows[0][1], after);
  // The message stands after the last row and before the closing block.
  ASSERT_GE(writes.size(), 3u);
  EXPECT_EQ(writes[writes.size() - 3], "</div>");
  EXPECT_EQ(writes[writes.size() - 2], kSuccess);
  EXPECT_EQ(writes.back(), kClosing);

  writes = Post("Unknown=1");  // changes nothing, still a submission
  EXPECT_EQ(RestartRows(), "2");
  EXPECT_EQ(writes[writes.size() - 2], kSuccess);
}

// An empty body is a form whose only controls were unticked checkboxes: every
// Boolean and every List that the user may write is cleared and stored again.
TEST_F(ConfigurationPageTest, EmptyBodyUnticksEveryWritableBooleanAndListAndStoresEach) {
  Add("On", "True", "Boolean");
  Add("Off", "False", "Boolean");
  Add("Locked", "True", "Boolean", "", "0", "5");
  Add("Text", "t", "String");
  Add("Shown", "Time|Badge", "List", "Time|Badge|Name");
  Add("LockedList", "Time", "List", "Time|Badge", "0", "5");
  Lines writes = Post("");
  EXPECT_EQ(Stored("On"), "False");
  EXPECT_EQ(Stored("Off", "editsource"), "Panelo");  // stored again although it held "False"
  EXPECT_EQ(Stored("Locked"), "True");
  EXPECT_EQ(Stored("Text", "editsource"), "app");
  EXPECT_EQ(Stored("Shown"), "");
  EXPECT_EQ(Stored("LockedList"), "Time");
  EXPECT_EQ(RestartRows(), "1");
  EXPECT_EQ(writes[writes.size() - 2], kSuccess);
}

// A section whose only checkboxes are a List's: unticked, the form arrives
// empty, and the change is stored and confirmed like any other.
TEST_F(ConfigurationPageTest, EmptyBodyOfASectionWithOnlyAListClearsIt) {
  Add("Shown", "Time", "List", "Time|Badge");
  Add("Hidden", "Badge", "List", "Time|Badge", "5", "5");
  Lines writes = Post("");
  EXPECT_EQ(Stored("Shown"), "");
  EXPECT_EQ(Stored("Hidden"), "Badge");
  EXPECT_EQ(RestartRows(), "1");
  EXPECT_EQ(writes[writes.size() - 2], kSuccess);
}

TEST_F(ConfigurationPageTest, EmptyBodyWithoutBooleansOrListsAndEmptySectionDoNothing) {
  Add("Text", "t", "String");
  Lines writes = Post("");
  EXPECT_EQ(Stored("Text", "editsource"), "app");
  EXPECT_EQ(writes.back(), kClosing);
  EXPECT_EQ(writes[writes.size() - 2], "</div>");

  terminal.Exec("DELETE FROM configuration");
  for (const char* body : {"", "Text=x"}) {
    writes = Post(body);
    EXPECT_EQ(FormOf(writes), (Lines{kFormOpening, kClosing})) << body;
  }
  EXPECT_EQ(RestartRows(), "0");
}

// A submission is stored whole or not at all: the changed values and the
// restart request go in one transaction, and a failure of any of them leaves
// every value as it was, with the page saying so before its closing block.
TEST_F(ConfigurationPageTest, FailingSubmissionStoresNothing) {
  struct Case {
    const char* name;
    std::string setUp, undo, message;
  };
  const Case cases[] = {
      {"an update refused",
       "CREATE TRIGGER refuse_b BEFORE UPDATE ON configuration WHEN NEW.key = 'B' BEGIN SELECT RAISE(ABORT, 'no'); "
       "END",
       "DROP TRIGGER refuse_b", "Error executing statement (no)."},
      {"the restart request failing", "ALTER TABLE pushmessages RENAME TO kept",
       "ALTER TABLE kept RENAME TO pushmessages", "Error executing statement (no such table: pushmessages)."},
  };
  Add("A", "1", "String");
  Add("B", "1", "String");
  Add("C", "1", "String");
  const std::string before = terminal.Dump("configuration");
  for (const Case& c : cases) {
    terminal.Exec(c.setUp);
    TestRequest request;
    request.Query("section=Main").Post("A=2&B=2&C=2");
    EXPECT_EQ(PointerFailure([&] { Serve(request); }), "<none>") << c.name;
    terminal.Exec(c.undo);
    EXPECT_EQ(terminal.Dump("configuration"), before) << c.name;
    ASSERT_GE(request.writes.size(), 2u);
    EXPECT_EQ(request.writes[request.writes.size() - 2],
              "<div class=\"form-group alert alert-danger\" role=\"alert\">The parameters have not been saved. "
              "Nothing was stored: " + c.message + "</div>")
        << c.name;
    EXPECT_EQ(request.writes.back(), kClosing) << c.name;
    EXPECT_FALSE(Contains(request.body, kSuccess)) << c.name;
  }
  EXPECT_EQ(RestartRows(), "0");
}

// Another program holding the database's write lock: the save waits as
// connection.sql says and then fails whole, never in part.
TEST_F(ConfigurationPageTest, LockedDatabaseStoresNothing) {
  for (int i = 0; i < 20; ++i) Add("V" + std::to_string(i), "old", "String");
  terminal.WriteFile("Library/connection.sql", "PRAGMA busy_timeout=50;\n");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(terminal.DatabasePath().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::string body;
  for (int i = 0; i < 20; ++i) body += (i ? "&V" : "V") + std::to_string(i) + "=new";
  TestRequest request;
  request.Query("section=Main").Post(body);
  Serve(request);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(Contains(request.body, "Nothing was stored: Error executing statement (database is locked)."));
  EXPECT_EQ(terminal.Value("SELECT group_concat(DISTINCT value) FROM configuration"), "old");
  EXPECT_EQ(RestartRows(), "0");
}

// Killed at any moment of a save of 100 values, the process leaves the old
// values or the new ones, never a mix, and a restart request only with the
// new ones.
TEST_F(ConfigurationPageTest, KilledSaveLeavesAllOldOrAllNew) {
  constexpr int kValues = 100;
  std::string body;
  for (int i = 0; i < kValues; ++i) {
    Add("V" + std::to_string(i), "old", "String");
    body += (i ? "&V" : "V") + std::to_string(i) + "=new";
  }
  int interrupted = 0;
  for (int trial = 0; trial < 40; ++trial) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TestRequest request;
      request.Query("section=Main").Post(body);
      Serve(request);
      _exit(0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(250 * trial));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) ++interrupted;
    const std::string values = terminal.Value("SELECT group_concat(DISTINCT value) FROM configuration");
    const std::string restarts = RestartRows();
    ASSERT_TRUE((values == "old" && restarts == "0") || (values == "new" && restarts == "1"))
        << "trial " << trial << ": " << values << ", " << restarts << " restart rows";
    terminal.Exec("UPDATE configuration SET value = 'old'; DELETE FROM pushmessages");
  }
  EXPECT_GT(interrupted, 0);  // some trials were cut short, not all run to the end
}

TEST_F(ConfigurationPageTest, UnreadableSecretEndsThePageAfterTheBar) {
  Add("Pin", "12", "CryptedString");
  TestRequest request;
  request.Query("section=Main");
  EXPECT_THROW(Serve(request), std::out_of_range);
  EXPECT_EQ(request.writes.back(), "</ul></div></nav>");
}

TEST_F(ConfigurationPageTest, RegistryServesThePageInsideTheShell) {
  terminal.AddUser("admin", "3");
  Add("Port", "1", "Integer");
  Extension extension(terminal);
  TestRequest request;
  request.Query("page=CONFIGURATION").User("admin").Post("Port=2");
  extension.Serve(request);
  EXPECT_EQ(request.body.rfind(ExpectedHead("Configuration,js") + ExpectedMenu(3, false), 0), 0u);
  EXPECT_TRUE(Contains(request.body, std::string(kSuccess) + kClosing + ExpectedFooter()));
  EXPECT_EQ(Stored("Port"), "2");
}
