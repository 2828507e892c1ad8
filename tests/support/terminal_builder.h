// A realistic terminal folder for fuzzing, benchmarks and fault tests:
// Library/database.txt, Library/connection.sql and DB/terminal.db with the
// console's tables, users of every level, configuration sections with their
// descriptions (the engine switched on), scheduled events, and the
// application's master-data and transaction tables with rows. Uses SQLite
// directly and raises std::runtime_error on failure, so it needs no test
// framework.
#pragma once

#include <string>

struct DemoTerminalShape {
  // Tables beside the console's and the application's own, so that the table
  // inspector's selection lists this many more (50 tables in all).
  int extraTables = 33;
  // Rows of the 10-column table TRANSACTIONS.
  int transactionRows = 1000;
  // Values of the configuration section "Terminal" (at most 100).
  int terminalValues = 40;
  // The application's master-data and transaction tables; without them the
  // database holds the console's five tables (of which the inspector lists
  // scheduled_events and PUSHMESSAGES) and the extra ones alone.
  bool applicationTables = true;
};

// The users that the demo terminal knows, by level.
constexpr char kDemoAdmin[] = "admin";        // level 3
constexpr char kDemoOperator[] = "operator";  // level 2
constexpr char kDemoViewer[] = "viewer";      // level 1
constexpr char kDemoBlocked[] = "blocked";    // level -1

// Builds the terminal in folder (created when missing; an existing database
// file is replaced).
void BuildDemoTerminal(const std::string& folder, const DemoTerminalShape& shape = {});

// Adds a table of the 10-column transaction layout with that many rows.
void AddDemoTransactionTable(const std::string& databasePath, const std::string& name, int rows);

// A new, empty folder below the system's temporary folder.
std::string MakeTempFolder(const std::string& prefix);

// Removes a folder and everything below it; silent when it is not there.
void RemoveFolder(const std::string& folder);

// A whole file's bytes, and a file written whole.
std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);

// Every row of every table of the database, in name and rowid order, as text:
// two databases with the same dump hold the same data.
std::string DumpDatabase(const std::string& databasePath);
