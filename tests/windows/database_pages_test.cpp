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

TEST_CASE(ConfigurationIsShownAndStored) {
  AdminTerminal terminal;
  terminal.Exec(
      "INSERT INTO configuration VALUES ('Main', 'Port', '8080', 'app'), ('Main', 'Enabled', 'True', 'app'),"
      " ('Main', 'Pin', '12345', 'app'), ('Other', 'Name', 'x', 'app');"
      "INSERT INTO static_config_values VALUES ('Main', 'Port', 's', 'Integer', '', '', '0', '0', 1),"
      " ('Main', 'Enabled', '', 'Boolean', '', '', '0', '0', 2),"
      " ('Main', 'Pin', '', 'CryptedString', '', '', '0', '0', 3),"
      " ('Other', 'Name', '', 'String', '', '', '0', '0', 1)");
  Extension extension(terminal);

  std::string page = Serve(extension, "page=CONFIGURATION&section=Main");
  CHECK_CONTAINS(page, "<label for=\"Port\" class=\"control-label\">Port (s)</label><input type=\"text\" "
                       "class=\"form-control\" style=\"width: auto;\" name=\"Port\" value=\"8080\" >");
  CHECK_CONTAINS(page, "name=\"Enabled\" checked >");
  CHECK(page.find("The parameters have been updated successfully.") == std::string::npos);
  CHECK_EQ(terminal.Value("SELECT count(*) FROM pushmessages"), std::string("0"));

  // Enabled is not ticked, so it arrives not at all.
  std::string form = "Port=9090&Pin=4321";
  std::string stored = Serve(extension, "page=CONFIGURATION&section=Main", &form);
  CHECK_CONTAINS(stored, "The parameters have been updated successfully. QVVuda will restart shortly.");
  CHECK_EQ(terminal.Rows("SELECT key, value, editsource FROM configuration WHERE key <> 'Pin' ORDER BY key"),
           (std::vector<std::string>{"Enabled|False|Panelo", "Name|x|app", "Port|9090|Panelo"}));
  // The secret is stored scrambled: a seed and three digits per character.
  std::string pin = terminal.Value("SELECT value FROM configuration WHERE key = 'Pin'");
  CHECK(pin.size() == 5 + 3 * 4 && pin.find_first_not_of("0123456789") == std::string::npos);
  CHECK(stored.find("4321") == std::string::npos);
  CHECK_EQ(terminal.Rows("SELECT mnmessage FROM pushmessages"), std::vector<std::string>{"restartapplication"});

  // A stored secret too short to read ends the page with the system's own
  // text, whichever standard library the build has.
  terminal.Exec("UPDATE configuration SET value = '12' WHERE key = 'Pin'");
  CHECK_CONTAINS(Serve(extension, "page=CONFIGURATION&section=Main"),
                 "<script> alert(\"The following error has occured: invalid string position\");</script>");
}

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
