#include "frame/database.h"

#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "frame/extension.h"
#include "platform.h"

sqlite3* g_db = nullptr;

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The engine's error text of one call; released on every path.
struct ErrorText {
  char* text = nullptr;
  ~ErrorText() { sqlite3_free(text); }
};

constexpr char kOpenFailure[] = "Error opening DB.";

[[noreturn]] void RaisePointerForm(const std::string& message) { throw new std::runtime_error(message); }

std::string ExecutionMessage(const char* engineText) {
  return "Error executing statement (" + std::string(engineText != nullptr ? engineText : "") + ").";
}

// Reads one line of a text file: the characters up to the next line feed,
// which is dropped, or up to the end. False at the end of the file. A
// carriage return before the line feed goes with it, as the terminal's text
// mode reads a file written with Windows line ends; any other is kept.
bool ReadLine(std::FILE* file, std::string& line) {
  line.clear();
  int c = std::fgetc(file);
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = std::fgetc(file)) line += static_cast<char>(c);
  if (c == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// The engine's text for a failed call: the text it handed back, or, when it
// handed none, that of the connection. Read before the connection closes.
std::string FailureMessage(const ErrorText& error) {
  if (error.text != nullptr) return ExecutionMessage(error.text);
  return ExecutionMessage(g_db != nullptr ? sqlite3_errmsg(g_db) : nullptr);
}

void CloseConnection() { sqlite3_close(g_db); }

// Runs sql on the open connection; on failure closes it and raises the
// pointer form.
void ExecuteOrRaise(const std::string& sql) {
  ErrorText error;
  if (sqlite3_exec(g_db, sql.c_str(), nullptr, nullptr, &error.text) == SQLITE_OK) return;
  std::string message = FailureMessage(error);
  CloseConnection();
  RaisePointerForm(message);
}

}  // namespace

ResultTable::~ResultTable() { sqlite3_free_table(cells_); }

ResultTable::ResultTable(ResultTable&& other) noexcept
    : cells_(other.cells_), rows_(other.rows_), cols_(other.cols_) {
  other.cells_ = nullptr;
  other.rows_ = other.cols_ = 0;
}

ResultTable& ResultTable::operator=(ResultTable&& other) noexcept {
  if (this != &other) {
    sqlite3_free_table(cells_);
    cells_ = other.cells_;
    rows_ = other.rows_;
    cols_ = other.cols_;
    other.cells_ = nullptr;
    other.rows_ = other.cols_ = 0;
  }
  return *this;
}

std::string ResultTable::text(int32_t r, int32_t c) const {
  const char* value = cell(r, c);
  return value != nullptr ? std::string(value) : std::string();
}

void DbOpen() {
  std::string name;
  if (File nameFile{platform::OpenFile(g_moduleFolder + "\\Library\\database.txt", "r")}) {
    ReadLine(nameFile.get(), name);
  }

  std::string path = platform::FileSystemPath(g_moduleFolder + "\\DB\\" + name);
  g_db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &g_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    CloseConnection();
    RaisePointerForm(kOpenFailure);
  }

  File setup{platform::OpenFile(g_moduleFolder + "\\Library\\connection.sql", "r")};
  if (!setup) return;
  std::string line;
  while (ReadLine(setup.get(), line)) {
    if (!line.empty()) ExecuteOrRaise(line);
  }
}

ResultTable DbQuery(const std::string& sql) {
  DbOpen();
  char** cells = nullptr;
  int rows = 0;
  int cols = 0;
  ErrorText error;
  if (sqlite3_get_table(g_db, sql.c_str(), &cells, &rows, &cols, &error.text) != SQLITE_OK) {
    std::string message = FailureMessage(error);
    CloseConnection();
    throw std::runtime_error(message);
  }
  CloseConnection();
  return ResultTable(cells, rows, cols);
}

int DbExec(const std::string& sql) {
  DbExecCountingRows(sql);
  return 1;
}

int DbExecCountingRows(const std::string& sql) {
  DbOpen();
  ExecuteOrRaise(sql);
  const int changed = sqlite3_changes(g_db);
  CloseConnection();
  return changed;
}

int DbBeginTransaction() {
  DbOpen();
  return DbExecInTransaction("BEGIN TRANSACTION");
}

int DbExecInTransaction(const std::string& sql) {
  ExecuteOrRaise(sql);
  return 1;
}

int DbEndTransaction() {
  DbExecInTransaction("END TRANSACTION");
  return sqlite3_close(g_db);
}

static std::string Quoted(std::string_view text, char quote) {
  std::string result(1, quote);
  for (char c : text) {
    if (c == quote) result += quote;
    result += c;
  }
  result += quote;
  return result;
}

std::string SqlLiteral(std::string_view text) { return Quoted(text, '\''); }

std::string SqlIdentifier(std::string_view name) { return Quoted(name, '"'); }
