/*
 * Builds a demo terminal folder on disk, fills its SQLite database, and offers the file and dump
 * helpers used to inspect the result. BuildDemoTerminal writes the two Library files, replaces the
 * database, creates the console tables first and then fills them section by section. The Add
 * helpers take an open connection and run SQL through its Exec, so a failing statement ends the
 * build with std::runtime_error. Content is computed from row numbers alone, so the same shape
 * gives the same rows on each build. DumpDatabase works apart from this, on its own read-only
 * connection.
 */
#include "terminal_builder.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Owns one connection for its lifetime. Copying is deleted because two owners would close the same
// handle twice. When Exec throws inside an open transaction, closing the connection during
// unwinding rolls that transaction back.
class Database {
 public:
  explicit Database(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      // SQLite usually hands out a handle even when opening fails. The message lives in that
      // handle, so it is copied before the close, and the close happens here because a destructor
      // does not run for an object whose constructor throws.
      std::string message = sqlite3_errmsg(db_);
      sqlite3_close(db_);
      throw std::runtime_error("cannot open " + path + ": " + message);
    }
  }
  ~Database() { sqlite3_close(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Runs one or more statements separated by semicolons and stops at the first that fails.
  // Statements before it keep their effect unless the caller has opened a transaction.
  void Exec(const std::string& sql) const {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      // The error text is allocated by SQLite and may be null, so it is copied into a string
      // before being freed.
      std::string message = error != nullptr ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error("demo terminal SQL failed: " + message + "\n" + sql);
    }
  }

  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Makes an SQL text literal by doubling each single quote: it's becomes 'it''s'. A null pointer
// must not reach it, which is why AddSection tests its optional columns first.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

// The names as the terminal application declares them: the table inspector
// hides exactly "CONFIGURATION", "STATIC_CONFIG_VALUES", "MAINTENANCE_USERS"
// and "sqlite_sequence".
constexpr char kConsoleTables[] = R"SQL(
CREATE TABLE MAINTENANCE_USERS(username TEXT, level TEXT);
CREATE TABLE CONFIGURATION(section TEXT, key TEXT, value TEXT, editsource TEXT);
CREATE TABLE STATIC_CONFIG_VALUES(section TEXT, key TEXT, measure TEXT, type TEXT, options TEXT,
  validation_rule TEXT, read_min_level TEXT, write_min_level TEXT, orderby INTEGER);
CREATE TABLE scheduled_events(event TEXT, crontab_enabled INTEGER, minute TEXT, hour TEXT,
  day_of_month TEXT, month TEXT, day_of_week TEXT, on_startup_order INTEGER);
CREATE TABLE PUSHMESSAGES(id INTEGER PRIMARY KEY AUTOINCREMENT, cprownum INTEGER, mnmessage TEXT,
  receivedts TEXT, acksent INTEGER, msgprocessed INTEGER, msgacknowledgement INTEGER, retrycount INTEGER);
INSERT INTO maintenance_users VALUES ('admin', '3'), ('operator', '2'), ('viewer', '1'), ('blocked', '-1');
INSERT INTO pushmessages(cprownum, mnmessage, receivedts, acksent, msgprocessed, msgacknowledgement, retrycount)
  VALUES (0, 'restartapplication', '2024-03-01 06:00:00', 1, 1, 1, 0);
)SQL";

// The application's master-data tables (PUSHMESSAGES, the last of them, is
// among the console's) and its transaction tables, as table maintenance
// empties them.
const char* const kMasterDataTables[] = {"APPLICATIONS", "HOLIDAYS", "ALARMS", "REASONS", "BADGES", "SUBJECTS",
                                         "PENDING_NOTIFICATIONS", "EMPLOYEES", "VRN_CONFIGURATION_OPERATIONS",
                                         "VRN_CONFIGURATION_ENTITIES", "VRN_ENTITY_ATTRIBUTIONS",
                                         "VRN_ENTITY_RELATIONS"};
// These get 3 rows each whatever the shape says. TRANSACTIONS is not listed because its row count
// comes from shape.transactionRows.
const char* const kSmallTransactionTables[] = {"VRN_TRANSACTIONS", "QP5_DELIV"};

// Opens no transaction itself, so it can run inside the caller's. The name goes into the SQL
// unquoted and must be a plain identifier. Row 2 of ALARMS gets code ALA2, description "Entry 2 of
// ALARMS" and date 2024-01-03; r % 9 + 1 stays within 1 to 9, so the day keeps two digits after
// the literal 0.
void AddMasterDataTable(const Database& db, const std::string& name, int rows) {
  db.Exec("CREATE TABLE " + name + "(id INTEGER PRIMARY KEY AUTOINCREMENT, code TEXT, description TEXT, valid_from TEXT)");
  for (int r = 1; r <= rows; ++r) {
    std::string n = std::to_string(r);
    db.Exec("INSERT INTO " + name + "(code, description, valid_from) VALUES ('" + name.substr(0, 3) + n +
            "', 'Entry " + n + " of " + name + "', '2024-01-0" + std::to_string(r % 9 + 1) + "')");
  }
}

// One row of the application's 10-column transaction layout; some cells NULL
// and some notes with "|" separators, as the terminal stores them.
void AddTransactionTable(const Database& db, const std::string& name, int rows) {
  db.Exec("CREATE TABLE " + name +
          "(id INTEGER PRIMARY KEY, badge TEXT, employee TEXT, reader INTEGER, direction TEXT, ts TEXT,"
          " reason TEXT, amount REAL, note TEXT, sent INTEGER)");
  // With zero or a negative count the table exists but stays empty.
  if (rows <= 0) return;
  // One transaction for all rows spares a commit per row. SQLite does not nest BEGIN, so the
  // caller must have no transaction open. The CREATE TABLE above has already been committed, and a
  // failing insert leaves the table behind, empty.
  db.Exec("BEGIN");
  sqlite3_stmt* insert = nullptr;
  // The single parameter ?1, the row number, drives every column. Row 35 gives badge B00000035,
  // Employee 35, reader 3, OUT, 2024-03-08 11:35:00, a NULL reason (35 % 7 is 0), amount 3.5, note
  // late|manual (35 % 5 is 0) and sent 1. The day is ?1 % 28 + 1, so it is valid in March whatever
  // the count.
  sqlite3_prepare_v2(db.handle(),
                     ("INSERT INTO " + name + " VALUES (?1, printf('B%08d', ?1), printf('Employee %d', ?1 % 500), "
                      "?1 % 8, CASE ?1 % 2 WHEN 0 THEN 'IN' ELSE 'OUT' END, "
                      "printf('2024-03-%02d %02d:%02d:00', ?1 % 28 + 1, ?1 % 24, ?1 % 60), "
                      "CASE ?1 % 7 WHEN 0 THEN NULL ELSE printf('R%d', ?1 % 7) END, (?1 % 1000) / 10.0, "
                      "CASE ?1 % 5 WHEN 0 THEN 'late|manual' ELSE 'ok' END, ?1 % 2)")
                         .c_str(),
                     -1, &insert, nullptr);
  for (int r = 1; r <= rows; ++r) {
    sqlite3_bind_int(insert, 1, r);
    if (sqlite3_step(insert) != SQLITE_DONE) {
      // The statement is finalized before the throw because sqlite3_close refuses to close a
      // connection that still has one, and the Database destructor would then leave it open.
      sqlite3_finalize(insert);
      throw std::runtime_error("demo terminal insert failed: " + std::string(sqlite3_errmsg(db.handle())));
    }
    // A statement must be reset before a new value can be bound to it.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  db.Exec("COMMIT");
}

// One template for a configuration value and its description. In measure, options and rule a null
// pointer becomes SQL NULL; type and value must be set because AddSection quotes them
// unconditionally.
struct ValueDescription {
  const char* type;
  const char* value;
  const char* measure;
  const char* options;
  const char* rule;
};

// The kinds of value a section mixes, repeated to fill it.
const ValueDescription kValueKinds[] = {
    {"Integer", "30", "s", nullptr, "[0,3600]"},
    {"String", "Main entrance", nullptr, nullptr, "^[a-z0-9 ]*$"},
    {"Boolean", "True", nullptr, nullptr, nullptr},
    {"Enumerated", "Medium", nullptr, "Low|Medium|High", nullptr},
    {"Decimal", "2.5", "mm", nullptr, "[0,10]"},
    {"List", "Mon|Wed|Fri", nullptr, "Mon|Tue|Wed|Thu|Fri|Sat|Sun", nullptr},
    {"Boolean", "False", nullptr, nullptr, nullptr},
    {"Integer", "8080", nullptr, nullptr, "[1,65535]"},
};

// Writes each value twice, as a configuration row and as its description, under the same section
// and key. The kinds repeat after 8 values and the running number keeps keys distinct: i = 0 gives
// IntegerValue1 and i = 8 gives IntegerValue9.
void AddSection(const Database& db, const std::string& section, int values) {
  for (int i = 0; i < values; ++i) {
    const ValueDescription& kind = kValueKinds[i % (sizeof kValueKinds / sizeof kValueKinds[0])];
    std::string key = std::string(kind.type) + "Value" + std::to_string(i + 1);
    auto text = [](const char* value) { return value != nullptr ? Quote(value) : std::string("NULL"); };
    db.Exec("INSERT INTO configuration VALUES (" + Quote(section) + ", " + Quote(key) + ", " + Quote(kind.value) +
            ", 'QVVuda')");
    // Every tenth value asks for write level 5, above the admin's 3, so a section of 40 holds four
    // values that no demo user can write: numbers 10, 20, 30 and 40. The last column repeats the
    // running number, so display order follows insertion order.
    db.Exec("INSERT INTO static_config_values VALUES (" + Quote(section) + ", " + Quote(key) + ", " +
            text(kind.measure) + ", " + Quote(kind.type) + ", " + text(kind.options) + ", " + text(kind.rule) +
            ", '1', '" + std::string(i % 10 == 9 ? "5" : "3") + "', " + std::to_string(i + 1) + ")");
  }
}

// Needs the tables of kConsoleTables. TerminalName deliberately differs from the generated values
// in having no row in static_config_values, and ReloadBadges is the one event with crontab_enabled
// 0.
constexpr char kEventsAndSettings[] = R"SQL(
INSERT INTO configuration VALUES ('PelmoEngine', 'Enabled', 'True', 'QVVuda');
INSERT INTO configuration VALUES ('TransactionsManager', 'TerminalName', 'Gate 1', 'QVVuda');
INSERT INTO static_config_values VALUES ('PelmoEngine', 'Enabled', NULL, 'Boolean', NULL, NULL, '3', '3', 1);
INSERT INTO scheduled_events VALUES
  ('SyncEmployees', 1, '0', '*/2', '*', '*', '*', 0),
  ('SendTransactions', 1, '*/5', '*', '*', '*', '*', 1),
  ('PurgeTransactions', 1, '30', '3', '*', '*', '0', 0),
  ('ReloadBadges', 0, '0', '4', '1', '*', '*', 2),
  ('CheckFirmware', 1, '15', '2', '*', '*', '6', 0),
  ('RotateLogs', 1, '0', '0', '*', '*', '*', 0);
)SQL";

}  // namespace

void BuildDemoTerminal(const std::string& folder, const DemoTerminalShape& shape) {
  fs::create_directories(folder + "/Library");
  fs::create_directories(folder + "/DB");
  WriteWholeFile(folder + "/Library/database.txt", "terminal.db\n");
  WriteWholeFile(folder + "/Library/connection.sql", "PRAGMA foreign_keys=ON\n");
  std::string path = folder + "/DB/terminal.db";
  // Removing a missing file is not an error, so a first build passes here too. The journal goes
  // with the database because SQLite could otherwise try to roll a leftover journal back into the
  // new file.
  fs::remove(path);
  fs::remove(path + "-journal");

  Database db(path);
  db.Exec(kConsoleTables);
  db.Exec("BEGIN");
  AddSection(db, "Terminal", shape.terminalValues);
  AddSection(db, "Network", 12);
  AddSection(db, "Readers", 8);
  db.Exec(kEventsAndSettings);
  if (shape.applicationTables) {
    for (const char* name : kMasterDataTables) AddMasterDataTable(db, name, 5);
  }
  // The commit must come before the transaction tables, since AddTransactionTable begins a
  // transaction of its own.
  db.Exec("COMMIT");
  if (shape.applicationTables) {
    AddTransactionTable(db, "TRANSACTIONS", shape.transactionRows);
    for (const char* name : kSmallTransactionTables) AddTransactionTable(db, name, 3);
  }
  db.Exec("BEGIN");
  // With the default shape, 5 console, 12 master-data, 3 transaction and 33 archive tables make
  // 53. Leaving out the three of them that the inspector hides gives the 50 named in the header.
  for (int t = 1; t <= shape.extraTables; ++t) {
    char name[32];
    std::snprintf(name, sizeof name, "archive_%04d", t);
    db.Exec(std::string("CREATE TABLE ") + name + "(id INTEGER PRIMARY KEY, payload TEXT)");
    db.Exec(std::string("INSERT INTO ") + name + "(payload) VALUES ('archived')");
  }
  db.Exec("COMMIT");
}

// Opens a second connection to the file, so no other connection may be holding a write lock. A
// name already in use makes the CREATE TABLE throw.
void AddDemoTransactionTable(const std::string& databasePath, const std::string& name, int rows) {
  Database db(databasePath);
  AddTransactionTable(db, name, rows);
}

std::string MakeTempFolder(const std::string& prefix) {
  std::string pattern = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp replaces the six X characters inside the string itself, so pattern holds the real
  // folder name afterwards. The caller removes the folder, for instance with RemoveFolder.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  return pattern;
}

void RemoveFolder(const std::string& folder) {
  // The overload with an error code reports file system errors there instead of throwing, which
  // lets cleanup code call this freely.
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces earlier content and does not create missing folders. A failed open leaves the stream in
// a failed state, the write then does nothing, and the one check at the end reports it.
void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string DumpDatabase(const std::string& databasePath) {
  sqlite3* db = nullptr;
  // Opening read-only without the create flag makes a missing file an error instead of leaving a
  // new, empty database behind.
  if (sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open " + databasePath);
  }
  std::vector<std::string> tables;
  std::string dump;
  // Prepares a query and hands each row to onRow. A query that cannot be prepared adds an error
  // line to the dump instead of throwing, so the dump continues with the next table.
  auto run = [&](const std::string& sql, auto onRow) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      dump += "<error " + std::string(sqlite3_errmsg(db)) + ">\n";
      return;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) onRow(statement);
    sqlite3_finalize(statement);
  };
  // The first pass writes the schema and collects table names; rows are read only after this
  // statement is finished. The sql column is NULL for indexes that SQLite makes itself, hence the
  // check. Once an AUTOINCREMENT table exists, sqlite_sequence is listed too, so its counters are
  // part of the dump.
  run("SELECT name, type, sql FROM sqlite_master ORDER BY name", [&](sqlite3_stmt* row) {
    std::string name = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
    const unsigned char* sql = sqlite3_column_text(row, 2);
    dump += name + ": " + (sql != nullptr ? reinterpret_cast<const char*>(sql) : "") + "\n";
    if (std::string(reinterpret_cast<const char*>(sqlite3_column_text(row, 1))) == "table") tables.push_back(name);
  });
  for (const std::string& table : tables) {
    std::string quoted = "\"";
    for (char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += "\"";
    // Rows come out as the table name, a colon and each cell after a bar, such as
    // MAINTENANCE_USERS:|admin|3, with <NULL> for a NULL cell. A table declared WITHOUT ROWID has
    // no rowid to sort by and yields an error line.
    run("SELECT * FROM " + quoted + " ORDER BY rowid", [&](sqlite3_stmt* row) {
      dump += table + ":";
      for (int c = 0; c < sqlite3_column_count(row); ++c) {
        const unsigned char* text = sqlite3_column_text(row, c);
        dump += text != nullptr ? "|" + std::string(reinterpret_cast<const char*>(text)) : std::string("|<NULL>");
      }
      dump += "\n";
    });
  }
  sqlite3_close(db);
  return dump;
}
