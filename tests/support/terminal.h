// A terminal folder for tests: Library/database.txt, Library/connection.sql
// and DB/terminal.db, a real SQLite database with the tables the console
// uses. Removed again when the object goes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "expected_shell.h"
#include "platform.h"
#include "test_host.h"

using Cell = std::optional<std::string>;
using Row = std::vector<Cell>;

class Terminal {
 public:
  // The console's tables, empty; pass false for a database without tables.
  explicit Terminal(bool withSchema = true);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  const std::string& folder() const { return folder_; }
  std::string DatabasePath() const { return folder_ + "/DB/terminal.db"; }

  // A file below the folder, written whole or removed.
  void WriteFile(const std::string& relative, const std::string& content) const;
  void RemoveFile(const std::string& relative) const;

  // Runs SQL on the database directly; a failure fails the test.
  void Exec(const std::string& sql) const;
  std::vector<Row> Query(const std::string& sql) const;
  // The first cell of the first row, "<none>" without a row, "<NULL>" for NULL.
  std::string Value(const std::string& sql) const;
  // Every row of a table as text, for before/after comparisons.
  std::string Dump(const std::string& table) const;

  void AddUser(const std::string& name, const std::string& level) const;
  void SetConfig(const std::string& section, const std::string& key, const std::string& value) const;

 private:
  std::string folder_;
};

// The extension library as the web server loads it: a copy of the built file
// in the terminal folder, so that its module folder is that folder.
class Extension {
 public:
  explicit Extension(const Terminal& terminal);
  ~Extension();
  Extension(const Extension&) = delete;
  Extension& operator=(const Extension&) = delete;

  BOOL GetVersion(HSE_VERSION_INFO* version) const { return getVersion_(version); }
  DWORD Serve(TestRequest& request) const { return proc_(request.ecb()); }

 private:
  void* handle_ = nullptr;
  PFN_GETEXTENSIONVERSION getVersion_ = nullptr;
  PFN_HTTPEXTENSIONPROC proc_ = nullptr;
};
