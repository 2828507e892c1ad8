// The scheduled events page, its handler called in process, and once through
// the library's entry points.
#include "pages/scheduled_events_page.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

#include "frame/text_utils.h"
#include "failures.h"
#include "in_process.h"
#include "pages/pages.h"

namespace {

using Lines = std::vector<std::string>;

// Opens a column div as well as the form; kButtons closes both, so the two strings have to change
// together.
const char kEditorOpen[] =
    "<div class=\"col-lg-6\"><form id=\"eventsForm\" method=\"POST\" action=\"\" class=\"form-horizontal\">";
// Closes its own group, then the form and the column that kEditorOpen began. Neither button is of
// type submit: SAVE and POST NOW differ only in the argument they pass to SubmitForm.
const char kButtons[] =
    "<div class=\"form-group\"><input id=\"submitChanges\" type=\"button\" value=\"SAVE\" class=\"btn btn-primary\" "
    "style=\"width: auto;\" onclick=\"javascript: SubmitForm(false);\"/>&nbsp;<input id=\"submitPostChanges\" "
    "type=\"button\" value=\"POST NOW\" class=\"btn btn-warning\" style=\"width: auto;\" onclick=\"javascript: "
    "SubmitForm(true);\"/></div></form></div>";
const char kSaved[] = "<div class=\"form-group alert alert-success\" role=\"alert\">Event saved succesfully.</div>";
const char kNotSaved[] =
    "<div class=\"form-group alert alert-danger\" role=\"alert\">There is no scheduled event with this name: "
    "nothing was saved.</div>";
const char kPosted[] = "<div class=\"form-group alert alert-success\" role=\"alert\">Event posted succesfully.</div>";
// Brings its own column div, because it takes the place of the whole editor instead of standing
// among its lines.
const char kNoSuchEvent[] =
    "<div class=\"col-lg-6\"><div class=\"form-group alert alert-warning\" role=\"alert\">There is no scheduled "
    "event with this name.</div></div>";

// The values as the editor shows them, not as the table holds them. The order is text so that a
// NULL cell can be expected as "0". Tests fill the members by position, so their order here
// matters.
struct Schedule {
  bool checked;
  std::string minute, hour, day_of_month, month, day_of_week, order;
};

// Escapes nothing: a test spells out the escaped value it expects, such as &quot;, so the page's
// escaping is checked and not repeated.
std::string Field(const std::string& name, const std::string& label, const std::string& value) {
  return "<div class=\"form-group\"><label for=\"" + name + "\" class=\"control-label\">" + label +
         "</label><input type=\"text\" name=\"" + name + "\" style=\"width: auto;\" value=\"" + value +
         "\" class=\"form-control\"></div>";
}

// The editor's lines, the values given as they must stand in the HTML.
Lines EditorLines(const Schedule& s, const char* outcome = nullptr) {
  // One element per write of the page, so the split into lines counts as well as the text. Tests
  // rely on the positions: the checkbox is at 1, the minute at 2, the order at 7.
  Lines lines = {
      kEditorOpen,
      std::string("<div class=\"form-group\"><div class=\"checkbox\"><label><input type=\"checkbox\" "
                  "name=\"crontab_enabled\" class=\"checkbox\" ") +
          (s.checked ? "checked" : "") + "> Crontab enabled</label></div></div>",
      Field("minute", "Minute", s.minute),
      Field("hour", "Hour", s.hour),
      Field("day_of_month", "Day of month", s.day_of_month),
      Field("month", "Month", s.month),
      Field("day_of_week", "Day of week", s.day_of_week),
      Field("on_startup_order", "On startup order", s.order),
  };
  // An outcome lands at index 8, between the last field and the buttons. Without one, index 8
  // holds the buttons, so a test that reads .at(8) then fails on the comparison and not on the
  // index.
  if (outcome != nullptr) lines.push_back(outcome);
  lines.push_back(kButtons);
  return lines;
}

// Only the values are encoded, so names must be free of reserved characters. The pairs minute 59
// and on_startup_order 9 give "minute=59&on_startup_order=9".
std::string Form(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string body;
  for (const auto& [name, value] : fields) body += (body.empty() ? "" : "&") + name + "=" + UrlEncode(value);
  return body;
}

// GoogleTest builds a new fixture object for each test, so the changes one test makes through its
// Terminal object are not carried in that object to the next.
class ScheduledEvents : public ::testing::Test {
 protected:
  ScheduledEvents() {
    // The inserts name no columns, so the values follow the table's order, from event to
    // on_startup_order. The rows differ on purpose: backup is enabled with an order, cleanup is
    // disabled and has a NULL order.
    terminal.Exec(
        "INSERT INTO scheduled_events VALUES ('backup', 1, '0', '3', '*', '*', '1-5', 2);"
        "INSERT INTO scheduled_events VALUES ('cleanup', 0, '*/15', '*', '*', '*', '*', NULL);");
  }

  Lines Get(const std::string& query) {
    TestRequest request;
    request.Query(query);
    return Run(request);
  }

  // The event name and the postEvent flag travel in the query even on a POST; the body carries
  // only the schedule fields.
  Lines Post(const std::string& query, const std::string& body) {
    TestRequest request;
    request.Query(query).Post(body);
    return Run(request);
  }

  // Takes the request by reference so that a caller can still read the lines written before the
  // handler threw, as FailuresReachTheFrame does.
  Lines Run(TestRequest& request) {
    ScheduledEventsPage(BeginRequest(terminal, request), "SCHEDULED_EVENTS", 3);
    return request.writes;
  }

  // The event's rows as Terminal::Dump writes them.
  std::string Row(const std::string& event) {
    std::string dump;
    // The type needs its "::" because this method's own name hides it. The event name is pasted
    // into the SQL as it is, so it must not contain a single quote. A name without a row gives an
    // empty text.
    for (const ::Row& row : terminal.Query("SELECT * FROM scheduled_events WHERE event = '" + event + "'")) {
      // The marker keeps NULL apart from an empty text, which leaves nothing between two bars.
      for (const Cell& cell : row) dump += (cell ? *cell : "<NULL>") + "|";
      dump += "\n";
    }
    return dump;
  }

  Terminal terminal;
};

}  // namespace

TEST_F(ScheduledEvents, SelectionListsEveryEventEscaped) {
  terminal.Exec(
      "INSERT INTO scheduled_events(event) VALUES ('<script>alert(1)</script>');"
      "INSERT INTO scheduled_events(event) VALUES ('say \"hi\"');"
      "INSERT INTO scheduled_events(event) VALUES (NULL);");
  // The options stand in the order the rows were inserted, not sorted by name: "<script>" would
  // sort before "backup".
  const Lines expected = {
      "<h2 align=\"left\">Scheduled events</h2>",
      "<hr/>",
      "<FORM id=eventSelectionForm method=GET action=\"\">",
      "<input type=\"hidden\" name=\"page\" value=\"SCHEDULED_EVENTS\">",
      "<p align=\"left\"><select id=\"event\" name=\"event\" class=\"form-control\" style=\"width: auto;\">",
      "<option value=\"0\">- Select event -</option>",
      "<option value=\"backup\" >backup</option>",
      "<option value=\"cleanup\" >cleanup</option>",
      "<option value=\"&lt;script&gt;alert(1)&lt;/script&gt;\" >&lt;script&gt;alert(1)&lt;/script&gt;</option>",
      "<option value=\"say &quot;hi&quot;\" >say &quot;hi&quot;</option>",
      // A NULL name reads as the empty one, which the (empty) selected name marks.
      "<option value=\"\" selected></option>",
      "</select></p>",
      "</form><div id=\"divEvent\"></div>",
  };
  EXPECT_EQ(Get(""), expected);
  // An empty event parameter counts as none, so it leads to the selection and not to the editor.
  EXPECT_EQ(Get("page=SCHEDULED_EVENTS&event="), expected);
}

TEST_F(ScheduledEvents, SelectionOfAnEmptyTableHoldsOnlyThePrompt) {
  terminal.Exec("DELETE FROM scheduled_events");
  Lines lines = Get("");
  // Five lines up to the opening select, the prompt, then the two closing lines. The assertion
  // ends the test before a shorter list is indexed out of range.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[5], "<option value=\"0\">- Select event -</option>");
  EXPECT_EQ(lines[6], "</select></p>");
}

TEST_F(ScheduledEvents, EditorShowsTheStoredRow) {
  EXPECT_EQ(Get("event=backup"), EditorLines({true, "0", "3", "*", "*", "1-5", "2"}));
  // The NULL order is shown as 0. The postEvent flag has no effect here, because only a POST acts
  // on it.
  EXPECT_EQ(Get("event=cleanup&postEvent=1"), EditorLines({false, "*/15", "*", "*", "*", "*", "0"}));
  EXPECT_EQ(terminal.Value("SELECT count(*) FROM pushmessages"), "0");  // a GET hands nothing over
}

TEST_F(ScheduledEvents, EditorReadsCellsAsStored) {
  struct Case {
    std::string crontab, order;
    bool checked;
    std::string shownOrder;
  };
  // Only a cell that reads as 1 ticks the box; 01 and true do not. The order shows its leading
  // integer: '12abc' gives 12, ' 7' gives 7, and text without a leading number gives 0, as does
  // NULL. The last case is the lowest 32-bit integer.
  const Case cases[] = {
      {"'1'", "'12abc'", true, "12"},  {"'0'", "'-3'", false, "-3"}, {"X'3031'", "' 7'", false, "7"},
      {"'true'", "'abc'", false, "0"}, {"NULL", "NULL", false, "0"}, {"1", "-2147483648", true, "-2147483648"},
  };
  // X'3031' keeps the text 01 past the column's integer affinity.
  for (const Case& c : cases) {
    // The crontab and order values are SQL literals complete with their quotes, which lets a case
    // pass a blob or NULL. The minute is NULL and the hour an empty text, and both must show as
    // empty; '''' is SQL for one single quote.
    terminal.Exec("DELETE FROM scheduled_events; INSERT INTO scheduled_events VALUES ('e', " + c.crontab +
                  ", NULL, '', '<b>&', '\"', '''', " + c.order + ")");
    EXPECT_EQ(Get("event=e"), EditorLines({c.checked, "", "", "&lt;b&gt;&amp;", "&quot;", "&#39;", c.shownOrder}))
        << c.crontab << " " << c.order;
  }
}

TEST_F(ScheduledEvents, EditorForANameWithoutRowWritesANotice) {
  // Names match exactly: another case or a trailing space finds no row. The 0 is the value of the
  // "- Select event -" option, so choosing the prompt also ends in this notice.
  for (const char* query : {"event=0", "event=Backup", "event=backup%20", "event=nothing&postEvent=1"}) {
    EXPECT_EQ(Get(query), Lines{kNoSuchEvent}) << query;
  }
  EXPECT_EQ(terminal.Value("SELECT count(*) FROM pushmessages"), "0");
}

TEST_F(ScheduledEvents, SaveStoresThePostedScheduleExactly) {
  // Long enough to show that a schedule field is not cut short on its way into the table or back
  // to the page.
  const std::string longText(300, '5');
  const std::string before = terminal.Dump("pushmessages");
  Lines lines = Post("page=SCHEDULED_EVENTS&event=backup", Form({{"crontab_enabled", "on"},
                                                                 {"minute", "*/5 \"x\" 100%"},
                                                                 {"hour", "<script>alert(1)</script>"},
                                                                 {"day_of_month", "it's"},
                                                                 {"month", longText},
                                                                 {"day_of_week", ""},
                                                                 {"on_startup_order", "-4x"}}));
  // The reply shows the posted texts escaped, while the row checked next holds them raw: escaping
  // belongs to the output only. The posted "-4x" is reduced to -4 in both.
  EXPECT_EQ(lines, EditorLines({true, "*/5 &quot;x&quot; 100%", "&lt;script&gt;alert(1)&lt;/script&gt;", "it&#39;s",
                                longText, "", "-4"},
                               kSaved));
  EXPECT_EQ(Row("backup"), "backup|1|*/5 \"x\" 100%|<script>alert(1)</script>|it's|" + longText + "||-4|\n");
  // The update must touch the named event alone, and a plain save must leave pushmessages as it
  // was.
  EXPECT_EQ(Row("cleanup"), "cleanup|0|*/15|*|*|*|*|<NULL>|\n");
  EXPECT_EQ(terminal.Dump("pushmessages"), before);

  // What the browser sends back from the shown form is the stored text again.
  EXPECT_EQ(Get("event=backup")[2], Field("minute", "Minute", "*/5 &quot;x&quot; 100%"));
  // Posts the decoded text, as a browser would. If the escaped form were stored instead, each
  // round of showing and saving would add another layer of entities.
  Post("event=backup", Form({{"crontab_enabled", "on"}, {"minute", "*/5 \"x\" 100%"}}));
  EXPECT_EQ(terminal.Value("SELECT minute FROM scheduled_events WHERE event = 'backup'"), "*/5 \"x\" 100%");
}

TEST_F(ScheduledEvents, SaveReadsTheFormAsABrowserSendsIt) {
  struct Case {
    std::string body;
    std::string crontab, order;
  };
  // Only the exact text "on" enables the event; "ON", "1" and "true" are stored as 0. An order
  // that is empty, not a number or absent becomes 0, not NULL.
  const Case cases[] = {
      {"crontab_enabled=on&on_startup_order=7", "1", "7"},
      {"crontab_enabled=ON&on_startup_order=", "0", "0"},
      {"crontab_enabled=1&on_startup_order=abc", "0", "0"},
      {"crontab_enabled=true", "0", "0"},
      {"minute=1", "0", "0"},
  };
  for (const Case& c : cases) {
    // All cases save to the same row. That works because a save replaces every schedule field, so
    // the 7 from the first case cannot survive into the second.
    Post("event=backup", c.body);
    // In SQL, joining with NULL gives NULL, so a NULL in either column could not pass for a 0
    // here.
    EXPECT_EQ(terminal.Value("SELECT crontab_enabled || '/' || on_startup_order FROM scheduled_events WHERE "
                             "event = 'backup'"),
              c.crontab + "/" + c.order)
        << c.body;
  }
  // Absent schedule fields are stored as empty texts.
  EXPECT_EQ(Row("backup"), "backup|0|1|||||0|\n");
}

TEST_F(ScheduledEvents, PostNowHandsOverWithoutSaving) {
  const std::string before = terminal.Dump("scheduled_events");
  Lines lines = Post("event=backup&postEvent=1", Form({{"minute", "59"}, {"on_startup_order", "9"}}));
  // The editor answers with the posted values although the table keeps the old ones, so what was
  // typed is not lost on the page.
  EXPECT_EQ(lines, EditorLines({false, "59", "", "", "", "", "9"}, kPosted));
  EXPECT_EQ(terminal.Dump("scheduled_events"), before);
  // Julian days differ in days, hence the factor 86400 to get seconds. SQLite's 'now' is UTC, so a
  // receivedts in a local time hours away from UTC would fail the limit of 60 seconds.
  auto rows = terminal.Query(
      "SELECT cprownum, mnmessage, acksent, msgprocessed, msgacknowledgement, retrycount, receivedts, "
      "abs(julianday('now') - julianday(receivedts)) * 86400 < 60 FROM pushmessages");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "0");
  EXPECT_EQ(rows[0][1], "backup");
  // Columns 2 to 5 are acksent, msgprocessed, msgacknowledgement and retrycount, which all start
  // at 0.
  for (int c = 2; c < 6; ++c) EXPECT_EQ(rows[0][c], "0") << c;
  // regex_match has to cover the whole text, so fractions of a second or a zone suffix would fail.
  EXPECT_TRUE(std::regex_match(*rows[0][6], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << *rows[0][6];
  EXPECT_EQ(rows[0][7], "1");  // the database's current time
}

TEST_F(ScheduledEvents, OnlyAPostEventOfExactlyOneHandsOver) {
  // The last two decode to "1 " and " 1": the flag is compared without trimming, and anything but
  // "1" means save.
  const char* flags[] = {"true", "01", "", "1%20", "%201"};
  for (int i = 0; i < 5; ++i) {
    // A different minute in each round proves that this round's save took place; a repeated value
    // could be left over from the one before.
    const std::string minute = std::to_string(i);
    EXPECT_EQ(Post(std::string("event=backup&postEvent=") + flags[i], "minute=" + minute).at(8), kSaved) << flags[i];
    EXPECT_EQ(terminal.Value("SELECT minute FROM scheduled_events WHERE event = 'backup'"), minute) << flags[i];
  }
  EXPECT_EQ(terminal.Value("SELECT count(*) FROM pushmessages"), "0");
}

// A save for a name without a row (deleted meanwhile, or a made-up request)
// says that nothing was saved; a hand-over still goes to the application,
// which may know events by name.
TEST_F(ScheduledEvents, PostForANameWithoutRowChangesNoRow) {
  const std::string before = terminal.Dump("scheduled_events");
  EXPECT_EQ(Post("event=ghost", "minute=1").at(8), kNotSaved);
  EXPECT_EQ(terminal.Dump("scheduled_events"), before);
  // The name decodes to o'ghost "x". Its single quote would end an SQL literal early if it were
  // pasted in unescaped, so this also checks that the name arrives in mnmessage unchanged.
  EXPECT_EQ(Post("event=o'ghost%20%22x%22&postEvent=1", "").at(8), kPosted);
  EXPECT_EQ(terminal.Value("SELECT mnmessage FROM pushmessages"), "o'ghost \"x\"");
  EXPECT_EQ(terminal.Dump("scheduled_events"), before);
}

TEST_F(ScheduledEvents, PostWithoutEventEditsTheEmptyName) {
  // The row with the empty name has to exist, or the save below would match nothing and report
  // kNotSaved.
  terminal.Exec("INSERT INTO scheduled_events VALUES ('', 0, 'a', 'b', 'c', 'd', 'e', 1)");
  const std::string others = Row("backup") + Row("cleanup");
  // On a GET a missing event leads to the selection; on a POST it stands for the event whose name
  // is empty.
  EXPECT_EQ(Post("page=SCHEDULED_EVENTS", "crontab_enabled=on&minute=5"),
            EditorLines({true, "5", "", "", "", "", "0"}, kSaved));
  EXPECT_EQ(Row(""), "|1|5|||||0|\n");
  EXPECT_EQ(Row("backup") + Row("cleanup"), others);

  EXPECT_EQ(Post("postEvent=1", "minute=6").at(8), kPosted);
  EXPECT_EQ(terminal.Value("SELECT count(*) FROM pushmessages WHERE mnmessage = ''"), "1");
  // Still minute 5, not the 6 just posted: the hand-over left the row alone.
  EXPECT_EQ(Row(""), "|1|5|||||0|\n");
}

TEST_F(ScheduledEvents, FailuresReachTheFrame) {
  terminal.Exec("ALTER TABLE scheduled_events RENAME TO old_events");
  TestRequest selection;
  try {
    Run(selection);
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "Error executing statement (no such table: scheduled_events).");
  }
  // Heading, rule, form and hidden field. The opening select is not among them, so the query runs
  // before that line is written.
  EXPECT_EQ(selection.writes.size(), 4u);  // the lines before the query stay

  // A failed save raises the form that only the frame's catch-all takes,
  // before anything is written.
  terminal.Exec(
      "ALTER TABLE old_events RENAME TO scheduled_events;"
      "CREATE TRIGGER refuse BEFORE UPDATE ON scheduled_events BEGIN SELECT RAISE(ABORT, 'no'); END;");
  TestRequest save;
  save.Query("event=backup").Post("minute=1");
  // The trigger's text "no" appears in the parentheses, where the missing table was named above.
  EXPECT_EQ(PointerFailure([&] { Run(save); }), "Error executing statement (no).");
  // The update runs before the first line of the editor, so a failed save leaves no half-written
  // form behind.
  EXPECT_TRUE(save.writes.empty());
}

TEST_F(ScheduledEvents, TableWithTooFewColumnsIsAClearError) {
  terminal.Exec(
      "DROP TABLE scheduled_events; CREATE TABLE scheduled_events(event TEXT, minute TEXT);"
      "INSERT INTO scheduled_events VALUES ('a', '1'), ('b', '2')");
  // The row for "a" exists but has two cells where the editor needs eight, so the page has to
  // raise an error and not read beyond the row.
  EXPECT_THROW(Get("event=a"), std::runtime_error);
}

TEST(ScheduledEventsRoad, EditorFragmentThroughTheEntryPoints) {
  Terminal terminal;
  terminal.AddUser("admin", "3");
  terminal.Exec("INSERT INTO scheduled_events VALUES ('backup', 1, '0', '3', '*', '*', '1-5', 2)");
  Extension extension(terminal);
  TestRequest request;
  request.Query("page=SCHEDULED_EVENTS&AJAX=1&event=backup").User("admin").Post("minute=9&on_startup_order=1");
  extension.Serve(request);
  std::string expected;
  // The body is one text, so the expected lines are joined. Nothing but the footer follows them,
  // which shows that neither the selection nor a page heading is sent with this request.
  for (const std::string& line : EditorLines({false, "9", "", "", "", "", "1"}, kSaved)) expected += line;
  EXPECT_EQ(request.body, expected + ExpectedFooter());
  EXPECT_EQ(terminal.Dump("scheduled_events"), "backup|0|9|||||1|\n");
}
