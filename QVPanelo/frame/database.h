// The extension's only road to the terminal database.
//
// The database is opened for every operation and closed again before the
// operation returns or raises; only a transaction keeps its connection open,
// from DbBeginTransaction to DbEndTransaction or to the statement that fails.
// Every open finds the database through the file Library\database.txt of the
// module folder and prepares the connection with the lines of the file
// Library\connection.sql there, both read anew each time.
//
// Failures take one of two forms, which the frame's alerts tell apart:
//  - a failed query of DbQuery raises std::runtime_error with the message
//    "Error executing statement (<engine text>).", which the user sees;
//  - every other failure (the open, a set-up line, DbExec, a statement of a
//    transaction) raises a pointer to a std::runtime_error made for it, which
//    only the frame's catch-all takes; it releases the object and shows the
//    generic alert.
// After any failure no connection is open.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;

// The connection of the operation under way; valid from a successful DbOpen
// until that operation closes it.
extern sqlite3* g_db;

// The rows of a query, exactly as sqlite3_get_table builds them: (rows + 1)
// x cols text cells, row 0 holding the column names, a NULL value as a null
// cell. The table owns its cells and releases them with sqlite3_free_table;
// it stays valid after the connection that produced it has closed.
class ResultTable {
 public:
  ResultTable() = default;
  ResultTable(char** cells, int32_t rows, int32_t cols) : cells_(cells), rows_(rows), cols_(cols) {}
  ~ResultTable();
  ResultTable(ResultTable&& other) noexcept;
  ResultTable& operator=(ResultTable&& other) noexcept;
  ResultTable(const ResultTable&) = delete;
  ResultTable& operator=(const ResultTable&) = delete;

  int32_t rows() const { return rows_; }  // data rows, without the header row
  int32_t cols() const { return cols_; }
  char** cells() const { return cells_; }
  // The cell of row r (0 is the header row) and column c; null for NULL.
  const char* cell(int32_t r, int32_t c) const { return cells_[r * cols_ + c]; }
  // The same, with NULL read as the empty text.
  std::string text(int32_t r, int32_t c) const;

 private:
  char** cells_ = nullptr;
  int32_t rows_ = 0;
  int32_t cols_ = 0;
};

// Opens g_db and runs the set-up lines. Raises the pointer form on failure,
// with the connection closed. Used only by the operations below.
void DbOpen();

// Opens, runs the query, closes. The table is the caller's.
ResultTable DbQuery(const std::string& sql);

// Opens, runs the text (one or more statements), closes. Returns 1.
int DbExec(const std::string& sql);

// The same, returning the number of rows that the text's last INSERT, UPDATE
// or DELETE changed: 0 for an update that matched no row.
int DbExecCountingRows(const std::string& sql);

// Opens and runs "BEGIN TRANSACTION"; the connection stays open. Returns 1.
int DbBeginTransaction();

// Runs the text on the transaction's open connection. On failure the
// connection is closed, which undoes the whole transaction. Returns 1.
int DbExecInTransaction(const std::string& sql);

// Runs "END TRANSACTION", which commits, then closes; returns the close's
// result code.
int DbEndTransaction();

// A text as a quoted SQL literal: between single quotes, each single quote
// inside it doubled. Every value from the request or from stored data goes
// into a statement this way.
std::string SqlLiteral(std::string_view text);

// A name as a quoted SQL identifier: between double quotes, each double quote
// inside it doubled.
std::string SqlIdentifier(std::string_view name);
