#include "demo_terminal.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "extension_library.h"
#include "passwords.h"

namespace fs = std::filesystem;

namespace host {

namespace {

// The terminal application's tables as the console meets them. The names
// are those the application declares: the table inspector hides exactly
// "CONFIGURATION", "STATIC_CONFIG_VALUES", "MAINTENANCE_USERS" and
// "sqlite_sequence", and table maintenance deletes the AUTOINCREMENT counters
// by the names of its lists, so case matters here although SQL ignores it.
constexpr char kSchema[] = R"SQL(
CREATE TABLE MAINTENANCE_USERS(username TEXT NOT NULL, level TEXT);
CREATE TABLE CONFIGURATION(section TEXT NOT NULL, key TEXT NOT NULL, value TEXT, editsource TEXT);
CREATE TABLE STATIC_CONFIG_VALUES(section TEXT NOT NULL, key TEXT NOT NULL, measure TEXT, type TEXT, options TEXT,
  validation_rule TEXT, read_min_level TEXT, write_min_level TEXT, orderby INTEGER);
CREATE TABLE scheduled_events(event TEXT PRIMARY KEY, crontab_enabled INTEGER, minute TEXT, hour TEXT,
  day_of_month TEXT, month TEXT, day_of_week TEXT, on_startup_order INTEGER, last_run TEXT);

CREATE TABLE APPLICATIONS(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, version TEXT, enabled INTEGER);
CREATE TABLE PUSHMESSAGES(id INTEGER PRIMARY KEY AUTOINCREMENT, cprownum INTEGER, mnmessage TEXT,
  receivedts TEXT, acksent INTEGER, msgprocessed INTEGER, msgacknowledgement INTEGER, retrycount INTEGER);
CREATE TABLE HOLIDAYS(id INTEGER PRIMARY KEY AUTOINCREMENT, day TEXT, description TEXT);
CREATE TABLE ALARMS(id INTEGER PRIMARY KEY AUTOINCREMENT, alarm_time TEXT, days TEXT, duration_s INTEGER,
  description TEXT);
CREATE TABLE REASONS(id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT, description TEXT, direction TEXT);
CREATE TABLE BADGES(id INTEGER PRIMARY KEY AUTOINCREMENT, badge TEXT, employee_id INTEGER, valid_from TEXT,
  valid_to TEXT);
CREATE TABLE SUBJECTS(id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT, description TEXT);
CREATE TABLE PENDING_NOTIFICATIONS(id INTEGER PRIMARY KEY AUTOINCREMENT, employee_id INTEGER, message TEXT,
  created TEXT);
CREATE TABLE EMPLOYEES(id INTEGER PRIMARY KEY AUTOINCREMENT, number TEXT, surname TEXT, first_name TEXT,
  department TEXT);
CREATE TABLE VRN_CONFIGURATION_OPERATIONS(id INTEGER PRIMARY KEY AUTOINCREMENT, operation TEXT, description TEXT);
CREATE TABLE VRN_CONFIGURATION_ENTITIES(id INTEGER PRIMARY KEY AUTOINCREMENT, entity TEXT, description TEXT);
CREATE TABLE VRN_ENTITY_ATTRIBUTIONS(id INTEGER PRIMARY KEY AUTOINCREMENT, entity_id INTEGER, attribute TEXT,
  value TEXT);
CREATE TABLE VRN_ENTITY_RELATIONS(id INTEGER PRIMARY KEY AUTOINCREMENT, parent_id INTEGER, child_id INTEGER,
  relation TEXT);

CREATE TABLE TRANSACTIONS(id INTEGER PRIMARY KEY AUTOINCREMENT, badge TEXT, kind TEXT, reason TEXT, reader INTEGER,
  stamp TEXT, sent INTEGER);
CREATE TABLE VRN_TRANSACTIONS(id INTEGER PRIMARY KEY AUTOINCREMENT, operation TEXT, entity TEXT, payload TEXT,
  stamp TEXT);
CREATE TABLE QP5_DELIV(id INTEGER PRIMARY KEY AUTOINCREMENT, transaction_id INTEGER, delivered TEXT, result TEXT);
)SQL";

// Every kind of configuration value: each type with and without its rule,
// values the demo user may read but not change, one hidden from it, one of no
// type, the engine switch and the terminal's name.
constexpr char kConfiguration[] = R"SQL(
INSERT INTO CONFIGURATION(section, key, value, editsource) VALUES
  ('TransactionsManager', 'TerminalName', 'QV-Entrance-01', 'Setup'),
  ('TransactionsManager', 'UploadInterval', '15', 'Setup'),
  ('TransactionsManager', 'RetryDelay', '2.5', 'Setup'),
  ('TransactionsManager', 'OfflineMode', 'False', 'Setup'),
  ('TransactionsManager', 'ServerAddress', 'https://qv.example.com/collect', 'Setup'),
  ('TransactionsManager', 'ServerPassword', NULL, 'Setup'),
  ('TransactionsManager', 'LegacyFlags', '0x0003', 'Setup'),
  ('Display', 'Brightness', '80', 'Setup'),
  ('Display', 'Language', 'English', 'Setup'),
  ('Display', 'ShownFields', 'Name|Time', 'Setup'),
  ('Display', 'ClockFormat', '24h', 'Setup'),
  ('Readers', 'BadgeLength', '8', 'Setup'),
  ('Readers', 'ReadTimeout', '1.5', 'Setup'),
  ('Readers', 'Methods', 'Badge|Pin', 'Setup'),
  ('Readers', 'FactoryCode', 'A7', 'Setup'),
  ('Readers', 'BeepOnRead', 'True', 'Setup'),
  ('PelmoEngine', 'Enabled', 'False', 'Setup');

INSERT INTO STATIC_CONFIG_VALUES(section, key, measure, type, options, validation_rule, read_min_level,
  write_min_level, orderby) VALUES
  ('TransactionsManager', 'TerminalName', NULL, 'String', NULL, '^[A-Za-z0-9_-]{1,16}$', '1', '3', 10),
  ('TransactionsManager', 'UploadInterval', 'minutes', 'Integer', NULL, '[1,100]', '1', '3', 20),
  ('TransactionsManager', 'RetryDelay', 'seconds', 'Decimal', NULL, '[0,60]', '1', '3', 30),
  ('TransactionsManager', 'OfflineMode', NULL, 'Boolean', NULL, NULL, '1', '3', 40),
  ('TransactionsManager', 'ServerAddress', NULL, 'String', NULL, '^https?://[^ ]+$', '3', '5', 50),
  ('TransactionsManager', 'ServerPassword', NULL, 'CryptedString', NULL, NULL, '3', '3', 60),
  ('TransactionsManager', 'LegacyFlags', NULL, '', NULL, NULL, '1', '3', 70),
  ('Display', 'Brightness', '%', 'Integer', NULL, '[10,100]', '1', '3', 110),
  ('Display', 'Language', NULL, 'Enumerated', 'English|Deutsch|Francais|Italiano', NULL, '1', '3', 120),
  ('Display', 'ShownFields', NULL, 'List', 'Name|Time|Badge|Balance', NULL, '1', '3', 130),
  ('Readers', 'BadgeLength', 'digits', 'Integer', NULL, '[4,20]', '1', '3', 210),
  ('Readers', 'ReadTimeout', 'seconds', 'Decimal', NULL, NULL, '1', '3', 220),
  ('Readers', 'Methods', NULL, 'List', 'Badge|Pin|Fingerprint', NULL, '1', '3', 230),
  ('Readers', 'FactoryCode', NULL, 'String', NULL, '^[A-F0-9]{2}$', '5', '5', 240),
  ('Readers', 'BeepOnRead', NULL, 'Boolean', NULL, NULL, '1', '3', 250),
  ('PelmoEngine', 'Enabled', NULL, 'Boolean', NULL, NULL, '3', '3', 310);
)SQL";

constexpr char kSampleRows[] = R"SQL(
INSERT INTO MAINTENANCE_USERS(username, level) VALUES ('maintenance', '3'), ('operator', '1'), ('auditor', '2');

INSERT INTO scheduled_events VALUES
  ('UploadTransactions', 1, '*/15', '*', '*', '*', '*', 1, '2024-03-04 10:45:00'),
  ('SyncMasterData', 1, '0', '2', '*', '*', '*', 2, '2024-03-04 02:00:00'),
  ('PurgeOldTransactions', 1, '30', '3', '1', '*', '*', 0, '2024-03-01 03:30:00'),
  ('ReloadBadges', 0, '0', '6', '*', '*', '1-5', 3, NULL),
  ('SetClock', 1, '5', '0', '*', '*', '0', 0, '2024-03-03 00:05:00');

INSERT INTO APPLICATIONS(name, version, enabled) VALUES ('QVVuda', '4.2.1', 1), ('Pelmo', '1.0.7', 0);
INSERT INTO PUSHMESSAGES(cprownum, mnmessage, receivedts, acksent, msgprocessed, msgacknowledgement, retrycount)
  VALUES (0, 'restartapplication', '2024-03-02 08:14:09', 1, 1, 1, 0);
INSERT INTO HOLIDAYS(day, description) VALUES ('2024-01-01', 'New Year'), ('2024-05-01', 'Labour Day'),
  ('2024-12-25', 'Christmas Day'), ('2024-12-26', 'Boxing Day');
INSERT INTO ALARMS(alarm_time, days, duration_s, description) VALUES ('08:00', 'Mon|Tue|Wed|Thu|Fri', 5, 'Shift start'),
  ('12:30', 'Mon|Tue|Wed|Thu|Fri', 3, 'Lunch'), ('17:00', 'Mon|Tue|Wed|Thu|Fri', 5, 'Shift end');
INSERT INTO REASONS(code, description, direction) VALUES ('01', 'Work', 'in'), ('02', 'Break', 'out'),
  ('03', 'Doctor', 'out'), ('04', 'Business trip', 'out'), ('05', 'Back from break', 'in');
INSERT INTO EMPLOYEES(number, surname, first_name, department) VALUES
  ('1001', 'Rossi', 'Anna', 'Assembly'), ('1002', 'Keller', 'Jonas', 'Assembly'),
  ('1003', 'Dubois', 'Claire', 'Logistics'), ('1004', 'Novak', 'Petr', 'Logistics'),
  ('1005', 'Silva', 'Marta', 'Quality'), ('1006', 'Berg', 'Lars', NULL);
INSERT INTO BADGES(badge, employee_id, valid_from, valid_to)
  SELECT printf('%08d', 40000 + id), id, '2024-01-01', NULL FROM EMPLOYEES;
INSERT INTO SUBJECTS(code, description) VALUES ('A', 'Production'), ('B', 'Maintenance'), ('C', 'Training');
INSERT INTO PENDING_NOTIFICATIONS(employee_id, message, created) VALUES
  (3, 'Please renew your badge', '2024-03-01 07:58:00');
INSERT INTO VRN_CONFIGURATION_OPERATIONS(operation, description) VALUES ('LOAD', 'Load goods'),
  ('UNLOAD', 'Unload goods');
INSERT INTO VRN_CONFIGURATION_ENTITIES(entity, description) VALUES ('TRUCK', 'Truck'), ('DOCK', 'Loading dock');
INSERT INTO VRN_ENTITY_ATTRIBUTIONS(entity_id, attribute, value) VALUES (1, 'plate', 'ZH-12345'), (2, 'number', '3');
INSERT INTO VRN_ENTITY_RELATIONS(parent_id, child_id, relation) VALUES (2, 1, 'serves');

INSERT INTO TRANSACTIONS(badge, kind, reason, reader, stamp, sent)
  WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1200)
  SELECT printf('%08d', 40001 + i % 6), CASE i % 2 WHEN 1 THEN 'in' ELSE 'out' END,
         CASE WHEN i % 25 = 0 THEN '03|Doctor' WHEN i % 2 = 1 THEN '01' ELSE NULL END, 1 + i % 2,
         datetime('2024-03-01 06:00:00', '+' || (i * 11) || ' minutes'), CASE WHEN i > 1180 THEN 0 ELSE 1 END
  FROM n;
INSERT INTO VRN_TRANSACTIONS(operation, entity, payload, stamp) VALUES ('LOAD', 'TRUCK', 'plate=ZH-12345|dock=3',
  '2024-03-04 09:12:40');
INSERT INTO QP5_DELIV(transaction_id, delivered, result)
  SELECT id, datetime(stamp, '+1 minutes'), 'OK' FROM TRANSACTIONS WHERE sent = 1 AND id > 1150;
)SQL";

void RunSql(const std::string& databaseFile, const char* sql) {
  sqlite3* db = nullptr;
  int opened = sqlite3_open_v2(databaseFile.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  char* error = nullptr;
  int ran = opened == SQLITE_OK ? sqlite3_exec(db, sql, nullptr, nullptr, &error) : opened;
  std::string message = error != nullptr ? error : (db != nullptr ? sqlite3_errmsg(db) : "out of memory");
  sqlite3_free(error);
  sqlite3_close(db);
  if (ran != SQLITE_OK) throw std::runtime_error("cannot build the demo database: " + message);
}

// Everything made while the object lives is its owner's alone: the database
// holds the users' table and the scrambled secrets.
class OwnerOnly {
 public:
  OwnerOnly() : previous_(umask(077)) {}
  ~OwnerOnly() { umask(previous_); }
  OwnerOnly(const OwnerOnly&) = delete;
  OwnerOnly& operator=(const OwnerOnly&) = delete;

 private:
  mode_t previous_;
};

void WriteText(const std::string& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + file);
}

}  // namespace

std::string MakeDemoTerminal(const std::string& folder, const std::string& libraryFile,
                             const std::string& boardLibraryFile) {
  std::error_code error;
  if (fs::exists(folder, error) && !fs::is_empty(folder, error)) {
    throw std::runtime_error(folder + " exists and is not empty; the demo terminal is made in a new folder");
  }
  if (!fs::is_regular_file(libraryFile, error)) throw std::runtime_error("no extension library at " + libraryFile);
  if (!boardLibraryFile.empty() && !fs::is_regular_file(boardLibraryFile, error)) {
    throw std::runtime_error("no board-support library at " + boardLibraryFile);
  }
  OwnerOnly ownerOnly;
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all);  // also when it existed, empty
  fs::create_directories(folder + "/Library");
  fs::create_directories(folder + "/DB");
  WriteText(folder + "/Library/database.txt", "terminal.db\n");
  // Run on every connection the console opens: wait for the terminal
  // application's writes instead of failing at once.
  WriteText(folder + "/Library/connection.sql", "PRAGMA busy_timeout = 2000;\n");
  const std::string database = folder + "/DB/terminal.db";
  RunSql(database, (std::string("BEGIN;") + kSchema + kConfiguration + kSampleRows + "COMMIT;").c_str());
  // The library lies in the terminal folder, as on the device, so that its
  // module folder is the terminal folder.
  fs::copy_file(libraryFile, folder + "/" + kLibraryFileName, fs::copy_options::overwrite_existing);
  // The extension loads the board library from its own folder.
  if (!boardLibraryFile.empty()) {
    fs::copy_file(boardLibraryFile, folder + "/" + kBoardLibraryFileName, fs::copy_options::overwrite_existing);
  }
  std::string password = GeneratePassword();
  SetPassword(folder + "/" + kPasswordFileName, kDemoUser, password);
  return password;
}

}  // namespace host
