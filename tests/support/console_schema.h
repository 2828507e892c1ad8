// The console's tables as a test terminal declares them, empty.
#pragma once

// Several statements in one string, which Terminal's constructor runs in a single Exec. Only
// pushmessages has a key, with ids that SQLite does not reuse; the other tables accept the same
// row twice, so a repeated insert adds a duplicate.
constexpr char kConsoleSchema[] = R"SQL(
CREATE TABLE maintenance_users(username TEXT, level TEXT);
CREATE TABLE configuration(section TEXT, key TEXT, value TEXT, editsource TEXT);
CREATE TABLE static_config_values(section TEXT, key TEXT, measure TEXT, type TEXT, options TEXT,
  validation_rule TEXT, read_min_level TEXT, write_min_level TEXT, orderby INTEGER);
CREATE TABLE scheduled_events(event TEXT, crontab_enabled INTEGER, minute TEXT, hour TEXT,
  day_of_month TEXT, month TEXT, day_of_week TEXT, on_startup_order INTEGER);
CREATE TABLE pushmessages(id INTEGER PRIMARY KEY AUTOINCREMENT, cprownum INTEGER, mnmessage TEXT,
  receivedts TEXT, acksent INTEGER, msgprocessed INTEGER, msgacknowledgement INTEGER, retrycount INTEGER);
)SQL";
