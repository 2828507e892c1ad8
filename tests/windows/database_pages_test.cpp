// The database pages through the loaded library, on the Windows build of the
// SQLite engine.
#include <cstdio>
#include <string>

#include "check.h"
#include "windows_terminal.h"

namespace {

std::string Serve(const Extension& extension, const std::string& query, const std::string* body = nullptr) {
  TestRequest request;
  request.User("admin").Query(query);
  if (body != nullptr) request.Post(*body);
  CHECK_EQ(extension.Serve(request), static_cast<DWORD>(HSE_STATUS_SUCCESS));
  return request.body;
}

class AdminTerminal : public Terminal {
 public:
  AdminTerminal() { AddUser("admin", "3"); }
};

}  // namespace

TEST_CASE(ScheduledEventIsEditedAndHandedOver) {
  AdminTerminal terminal;
  terminal.Exec(
      "INSERT INTO scheduled_events VALUES ('backup', 0, '5', '2', '*', '*', '*', 3);"
      "INSERT INTO scheduled_events VALUES ('a<b', 1, '0', '0', '*', '*', '*', 0)");
  Extension extension(terminal);

  std::string selection = Serve(extension, "page=SCHEDULED_EVENTS");
  CHECK_CONTAINS(selection, "<option value=\"backup\" >backup</option>");
  CHECK_CONTAINS(selection, "<option value=\"a&lt;b\" >a&lt;b</option>");

  std::string editor = Serve(extension, "page=SCHEDULED_EVENTS&AJAX=1&event=backup");
  CHECK_CONTAINS(editor, "name=\"hour\" style=\"width: auto;\" value=\"2\"");

  std::string form = "crontab_enabled=on&minute=30&hour=4&day_of_month=1&month=*&day_of_week=1-5&on_startup_order=7";
  CHECK_CONTAINS(Serve(extension, "page=SCHEDULED_EVENTS&AJAX=1&event=backup", &form), "Event saved succesfully.");
  CHECK_EQ(terminal.Value("SELECT crontab_enabled || minute || ',' || hour || day_of_week || on_startup_order "
                          "FROM scheduled_events WHERE event = 'backup'"),
           std::string("130,41-57"));
  CHECK_EQ(terminal.Value("SELECT count(*) FROM pushmessages"), std::string("0"));

  long long before = Now(GetSystemTime);
  CHECK_CONTAINS(Serve(extension, "page=SCHEDULED_EVENTS&AJAX=1&event=backup&postEvent=1", &form),
                 "Event posted succesfully.");
  long long after = Now(GetSystemTime);
  CHECK_EQ(terminal.Rows("SELECT cprownum, mnmessage, acksent, msgprocessed, msgacknowledgement, retrycount "
                         "FROM pushmessages"),
           std::vector<std::string>{"0|backup|0|0|0|0"});
  // The engine's current time, UTC, as the engine writes it.
  long long stamp = EpochSeconds(terminal.Value("SELECT receivedts FROM pushmessages"));
  CHECK(stamp >= before - 1 && stamp <= after + 1);
}

TEST_CASE(TableInspectorListsAndShowsTables) {
  AdminTerminal terminal;
  terminal.Exec("CREATE TABLE notes(body); INSERT INTO notes VALUES ('<b>&'), (NULL)");
  Extension extension(terminal);
  std::string list = Serve(extension, "page=TABLE_INSPECTOR");
  CHECK_CONTAINS(list, ">notes</option>");
  CHECK_CONTAINS(list, ">scheduled_events</option>");
  std::string shown = Serve(extension, "page=TABLE_INSPECTOR&AJAX=1&table=notes");
  CHECK_CONTAINS(shown, "<th>body</th>");
  CHECK_CONTAINS(shown, "<td>&lt;b&gt;&amp;</td>");
  CHECK_CONTAINS(shown, "<td><i>NULL</i></td>");
}

TEST_CASE(TableMaintenanceEmptiesOneGroup) {
  AdminTerminal terminal;
  for (const char* table : {"EMPLOYEES", "BADGES", "TRANSACTIONS", "QP5_DELIV", "KEEP"}) {
    terminal.Exec(std::string("CREATE TABLE ") + table + "(id INTEGER PRIMARY KEY AUTOINCREMENT, v);" +
                  "INSERT INTO " + table + " DEFAULT VALUES");
  }
  Extension extension(terminal);
  auto counts = [&] {
    return terminal.Value("SELECT (SELECT count(*) FROM EMPLOYEES) || (SELECT count(*) FROM BADGES) || "
                          "(SELECT count(*) FROM TRANSACTIONS) || (SELECT count(*) FROM QP5_DELIV) || "
                          "(SELECT count(*) FROM KEEP) || ',' || (SELECT count(*) FROM sqlite_sequence)");
  };

  // A missing table of the group fails the whole transaction: nothing goes.
  std::string failed = Serve(extension, "page=TABLE_MAINTENANCE&option=master_data");
  CHECK(failed.find("Tables deleted successfully.") == std::string::npos);
  CHECK_EQ(counts(), std::string("11111,5"));

  terminal.Exec("CREATE TABLE VRN_TRANSACTIONS(v)");
  CHECK_CONTAINS(Serve(extension, "page=TABLE_MAINTENANCE&option=transactions"), "Tables deleted successfully.");
  CHECK_EQ(counts(), std::string("11001,3"));
}
