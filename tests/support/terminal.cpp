/*
 * Makes a temporary terminal folder with a SQLite database and loads the extension from a copy
 * inside it. Each Exec and Query opens its own connection and closes it on return, so the helpers
 * hold no lock between calls. The other helpers read through Query or write through Exec. Bad SQL
 * is reported as a failure of the running test, while a database that cannot be opened throws.
 */
#include "terminal.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "console_schema.h"

namespace fs = std::filesystem;

namespace {

struct Database {
  sqlite3* db = nullptr;
  explicit Database(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      throw std::runtime_error("cannot open test database " + path);
    }
    // Waits up to 5 seconds for another connection's lock instead of failing at once with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
  }
  ~Database() { sqlite3_close(db); }
};

}  // namespace

Terminal::Terminal(bool withSchema) {
  std::string pattern = (fs::temp_directory_path() / "panelo-terminal-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  fs::create_directories(folder_ + "/Library");
  fs::create_directories(folder_ + "/DB");
  // The same file name as in DatabasePath; the two must change together.
  WriteFile("Library/database.txt", "terminal.db\n");
  WriteFile("Library/connection.sql", "");
  // Opening is enough to create the file, which a terminal without tables relies on. No
  // transaction is open on it, so the second connection in Exec can write.
  Database created(DatabasePath());
  if (withSchema) Exec(kConsoleSchema);
}

Terminal::~Terminal() {
  std::error_code ignored;
  // The overload with an error code reports a failure there instead of throwing out of the
  // destructor.
  fs::remove_all(folder_, ignored);
}

void Terminal::WriteFile(const std::string& relative, const std::string& content) const {
  std::ofstream out(folder_ + "/" + relative, std::ios::binary | std::ios::trunc);
  out << content;
}

void Terminal::RemoveFile(const std::string& relative) const { fs::remove(folder_ + "/" + relative); }

void Terminal::Exec(const std::string& sql) const {
  Database database(DatabasePath());
  char* error = nullptr;
  // Runs the statements in turn and stops at the first that fails; those before it keep their
  // effect.
  if (sqlite3_exec(database.db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    ADD_FAILURE() << "fixture SQL failed: " << (error ? error : "?") << "\n" << sql;
  }
  sqlite3_free(error);
}

std::vector<Row> Terminal::Query(const std::string& sql) const {
  Database database(DatabasePath());
  sqlite3_stmt* statement = nullptr;
  std::vector<Row> rows;
  // Compiles the first statement only; any SQL after it is ignored.
  if (sqlite3_prepare_v2(database.db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "fixture query failed: " << sqlite3_errmsg(database.db) << "\n" << sql;
    return rows;
  }
  while (sqlite3_step(statement) == SQLITE_ROW) {
    Row row;
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
      const unsigned char* text = sqlite3_column_text(statement, c);
      // SQL NULL becomes an empty optional, so that it stays distinct from an empty text.
      if (text == nullptr) {
        row.emplace_back(std::nullopt);
      } else {
        // The byte count, asked for after the text conversion, keeps NULs inside a value.
        row.emplace_back(std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(statement, c)));
      }
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(statement);
  return rows;
}

std::string Terminal::Value(const std::string& sql) const {
  auto rows = Query(sql);
  if (rows.empty() || rows[0].empty()) return "<none>";
  return rows[0][0] ? *rows[0][0] : "<NULL>";
}

std::string Terminal::Dump(const std::string& table) const {
  std::string dump;
  for (const Row& row : Query("SELECT * FROM \"" + table + "\"")) {
    // A row of 1 and NULL reads "1|<NULL>|".
    for (const Cell& cell : row) dump += (cell ? *cell : "<NULL>") + "|";
    dump += "\n";
  }
  return dump;
}

// Makes an SQL literal by doubling single quotes: it's becomes 'it''s'.
static std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

void Terminal::AddUser(const std::string& name, const std::string& level) const {
  Exec("INSERT INTO maintenance_users(username, level) VALUES (" + Quote(name) + ", " + Quote(level) + ")");
}

void Terminal::SetConfig(const std::string& section, const std::string& key, const std::string& value) const {
  Exec("INSERT INTO configuration(section, key, value, editsource) VALUES (" + Quote(section) + ", " + Quote(key) +
       ", " + Quote(value) + ", 'test')");
}

Extension::Extension(const Terminal& terminal) {
  std::string target = terminal.folder() + "/" + fs::path(PANELO_EXTENSION_FILE).filename().string();
  fs::copy_file(PANELO_EXTENSION_FILE, target, fs::copy_options::overwrite_existing);
  // RTLD_NOW makes an unresolved symbol fail here and not at a later call; RTLD_LOCAL keeps the
  // library's symbols from resolving those of others.
  handle_ = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen failed: ") + dlerror());
  getVersion_ = reinterpret_cast<PFN_GETEXTENSIONVERSION>(dlsym(handle_, "GetExtensionVersion"));
  proc_ = reinterpret_cast<PFN_HTTPEXTENSIONPROC>(dlsym(handle_, "HttpExtensionProc"));
  if (getVersion_ == nullptr || proc_ == nullptr) throw std::runtime_error("extension entry points missing");
}

// Both entry points lie in the library, so neither may be called after this.
Extension::~Extension() {
  if (handle_ != nullptr) dlclose(handle_);
}
