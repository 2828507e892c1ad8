// The Windows test programs' fixtures: a terminal folder on the Wine (or
// Windows) file system with a real SQLite database, and the extension loaded
// from it by the system's own loader.
#pragma once

#include <string>
#include <vector>

#include "platform.h"
#include "test_host.h"

// A file built on the Linux side (its path as CMake names it) as a Windows
// path: under Wine the drive Z: is the Linux root.
std::wstring BuildFile(const char* path);

std::wstring Widen(const std::string& text);

// The program's own folder, where LoadLibraryW looks first for a library
// named without a path.
std::wstring ProgramFolder();

class Terminal {
 public:
  // A fresh folder below the temporary folder with Library\database.txt,
  // an empty Library\connection.sql and DB\terminal.db; the console's tables
  // unless withSchema is false. Removed again when the object goes.
  explicit Terminal(bool withSchema = true);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  const std::string& folder() const { return folder_; }
  std::string Path(const std::string& relative) const { return folder_ + "\\" + relative; }

  void WriteFile(const std::string& relative, const std::string& content) const;
  void RemoveFile(const std::string& relative) const;

  // Runs SQL on the database directly; a failure fails the running case.
  void Exec(const std::string& sql) const;
  // Every row of the query, each cell as text ("<NULL>" for NULL), cells
  // joined by "|".
  std::vector<std::string> Rows(const std::string& sql) const;
  // The first cell of the first row; "<none>" without a row.
  std::string Value(const std::string& sql) const;

  void AddUser(const std::string& name, const std::string& level) const;
  void SetConfig(const std::string& section, const std::string& key, const std::string& value) const;

 private:
  std::string folder_;
};

// QVPanelo.dll as the web server loads it: a copy in the terminal folder,
// loaded with LoadLibraryW (so the loader calls its DllMain) and its entry
// points found by name.
class Extension {
 public:
  explicit Extension(const Terminal& terminal);
  ~Extension();
  Extension(const Extension&) = delete;
  Extension& operator=(const Extension&) = delete;

  HMODULE module() const { return module_; }
  BOOL GetVersion(HSE_VERSION_INFO* version) const { return getVersion_(version); }
  DWORD Serve(TestRequest& request) const { return proc_(request.ecb()); }

 private:
  HMODULE module_ = nullptr;
  PFN_GETEXTENSIONVERSION getVersion_ = nullptr;
  PFN_HTTPEXTENSIONPROC proc_ = nullptr;
};

// Seconds since 1970 of a "YYYY-MM-DD HH:MM:SS" text, as a calendar count
// (no time zone); -1 for any other text.
long long EpochSeconds(const std::string& text);
// The same count for the clock read by GetSystemTime (UTC) or GetLocalTime.
long long Now(void(WINAPI* readClock)(LPSYSTEMTIME));

// Runs a program of the Wine prefix (such as "reg.exe import x.reg") and
// waits for it; its exit code, or -1 when it could not be started.
int RunProgram(const std::wstring& commandLine);
