/*
 * Builds the throwaway terminal folders that the Windows tests run against and loads a copy of the
 * extension from inside them. A Terminal owns its folder, and its SQL helpers each open their own
 * short-lived connection to the database there, so they can be used while the extension is loaded.
 * An Extension must be destroyed before its Terminal, because a loaded library cannot be deleted
 * with the folder. The clock helpers turn times into plain second counts for comparison, and
 * RunProgram runs outside tools silently.
 */
#include "windows_terminal.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "check.h"
#include "console_schema.h"

namespace fs = std::filesystem;

namespace {

// Holds one connection for the length of a scope. A statement must be finalized before the scope
// ends, because sqlite3_close refuses a connection that still has one.
struct Database {
  sqlite3* db = nullptr;
  explicit Database(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
      // The destructor does not run when the constructor throws, so the handle is closed here;
      // SQLite usually supplies one even when opening fails.
      sqlite3_close(db);
      throw std::runtime_error("cannot open test database " + path);
    }
    // Waits up to five seconds for a lock held by another connection instead of failing at once.
    sqlite3_busy_timeout(db, 5000);
  }
  ~Database() { sqlite3_close(db); }
};

// Makes an SQL text literal by doubling each single quote: O'Hara becomes 'O''Hara'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

// Widens char by char without decoding, so it suits ASCII text only.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::wstring BuildFile(const char* path) {
  std::wstring file = Widen(path);
  // "/build/a.dll" becomes "Z:\build\a.dll"; a path that does not begin with a slash only has its
  // slashes turned.
  if (!file.empty() && file[0] == L'/') file = L"Z:" + file;
  for (wchar_t& c : file) {
    if (c == L'/') c = L'\\';
  }
  return file;
}

std::wstring ProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(std::wstring(path, length)).parent_path().wstring();
}

Terminal::Terminal(bool withSchema) {
  static int serial = 0;
  for (;;) {
    fs::path candidate = fs::temp_directory_path() /
                         ("panelo-terminal-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial));
    // create_directory returns false when the folder already exists, for instance as a leftover of
    // an earlier process with the same id, and the next serial number is tried. Other failures
    // throw and end the loop.
    if (fs::create_directory(candidate)) {
      folder_ = candidate.string();
      break;
    }
  }
  fs::create_directory(Path("Library"));
  fs::create_directory(Path("DB"));
  WriteFile("Library\\database.txt", "terminal.db\n");
  WriteFile("Library\\connection.sql", "");
  // Opening with the create flag comes first, so that a terminal without the schema still has a
  // database, just one with no tables.
  Database created(Path("DB\\terminal.db"));
  if (withSchema) Exec(kConsoleSchema);
}

Terminal::~Terminal() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(folder_, ignored);
}

void Terminal::WriteFile(const std::string& relative, const std::string& content) const {
  // Binary mode keeps "\n" as a single byte; text mode on Windows would write "\r\n".
  std::ofstream out(Path(relative), std::ios::binary | std::ios::trunc);
  out << content;
}

void Terminal::RemoveFile(const std::string& relative) const { fs::remove(Path(relative)); }

void Terminal::Exec(const std::string& sql) const {
  Database database(Path("DB\\terminal.db"));
  char* error = nullptr;
  // sqlite3_exec runs several statements in one text and stops at the first that fails. The
  // message may be null, and sqlite3_free accepts that.
  if (sqlite3_exec(database.db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    check::Fail(__FILE__, __LINE__, "fixture SQL failed: " + std::string(error ? error : "?") + "\n" + sql);
  }
  sqlite3_free(error);
}

std::vector<std::string> Terminal::Rows(const std::string& sql) const {
  Database database(Path("DB\\terminal.db"));
  std::vector<std::string> rows;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(database.db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    check::Fail(__FILE__, __LINE__, "fixture query failed: " + std::string(sqlite3_errmsg(database.db)));
    return rows;
  }
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::string row;
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
      // SQLite converts numbers to text here, so an integer 1 reads "1". A null pointer stands for
      // SQL NULL, which keeps it apart from an empty text.
      const unsigned char* text = sqlite3_column_text(statement, c);
      if (c > 0) row += "|";
      row += text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string("<NULL>");
    }
    rows.push_back(row);
  }
  sqlite3_finalize(statement);
  return rows;
}

std::string Terminal::Value(const std::string& sql) const {
  std::vector<std::string> rows = Rows(sql);
  return rows.empty() ? "<none>" : rows[0];
}

void Terminal::AddUser(const std::string& name, const std::string& level) const {
  Exec("INSERT INTO maintenance_users(username, level) VALUES (" + Quote(name) + ", " + Quote(level) + ")");
}

void Terminal::SetConfig(const std::string& section, const std::string& key, const std::string& value) const {
  // Adds a row and never updates an existing one.
  Exec("INSERT INTO configuration(section, key, value, editsource) VALUES (" + Quote(section) + ", " + Quote(key) +
       ", " + Quote(value) + ", 'test')");
}

Extension::Extension(const Terminal& terminal) {
  std::wstring target = Widen(terminal.Path("QVPanelo.dll"));
  // The copy must lie in the terminal folder, since the library takes its own module folder as the
  // terminal folder.
  if (!CopyFileW(BuildFile(PANELO_EXTENSION_FILE).c_str(), target.c_str(), FALSE)) {
    throw std::runtime_error("cannot copy the extension into the terminal folder");
  }
  module_ = LoadLibraryW(target.c_str());
  if (module_ == nullptr) throw std::runtime_error("LoadLibraryW failed: " + std::to_string(GetLastError()));
  getVersion_ = reinterpret_cast<PFN_GETEXTENSIONVERSION>(
      reinterpret_cast<void*>(GetProcAddress(module_, "GetExtensionVersion")));
  proc_ = reinterpret_cast<PFN_HTTPEXTENSIONPROC>(
      reinterpret_cast<void*>(GetProcAddress(module_, "HttpExtensionProc")));
  if (getVersion_ == nullptr || proc_ == nullptr) throw std::runtime_error("extension entry points missing");
}

Extension::~Extension() {
  if (module_ != nullptr) FreeLibrary(module_);
}

long long EpochSeconds(const std::string& text) {
  int year, month, day, hour, minute, second;
  char rest;
  // The trailing %c must find nothing: six conversions mean the text ended after the seconds,
  // seven mean that something followed.
  if (text.size() != 19 || std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &year, &month, &day, &hour,
                                       &minute, &second, &rest) != 6) {
    return -1;
  }
  // Days from the civil date (proleptic Gregorian calendar), eras of 400 years.
  year -= month <= 2;
  // Division truncates toward zero, so negative years are shifted first: year -1 gives -400 / 400
  // = -1, not 0.
  long long era = (year >= 0 ? year : year - 399) / 400;
  long long yearOfEra = year - era * 400;
  // Months count from March, which puts the leap day at the year's end. For April 1 this is (153 *
  // 1 + 2) / 5 = 31, the days of March.
  long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 719468 moves the count to start at 1970. For 1970-01-01 the year is 1969, the era 4 and
  // dayOfEra 135080, so 584388 + 135080 - 719468 = 0.
  long long days = era * 146097 + dayOfEra - 719468;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

long long Now(void(WINAPI* readClock)(LPSYSTEMTIME)) {
  SYSTEMTIME now{};
  readClock(&now);
  char text[32];
  // Going through the text form gives clock readings and stored timestamps the same conversion.
  // Milliseconds are dropped, and counts compare only when both come from the same kind of clock.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond);
  return EpochSeconds(text);
}

int RunProgram(const std::wstring& commandLine) {
  std::wstring line = commandLine;  // CreateProcessW may write into it
  // The program's own messages would only clutter the test's output.
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nul;
  startup.hStdOutput = nul;
  startup.hStdError = nul;
  PROCESS_INFORMATION process{};
  // With no application name, the program is taken from the first word of the command line. Handle
  // inheritance must be on for the child to receive the NUL handles.
  BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!started) return -1;
  // The wait ends after 60 seconds without stopping the program; the exit code then reads
  // STILL_ACTIVE (259).
  WaitForSingleObject(process.hProcess, 60000);
  DWORD code = static_cast<DWORD>(-1);
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(code);
}
