// Table maintenance, its handler called in process, and through the library's
// entry points while another connection holds the database.
#include "pages/table_maintenance_page.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "failures.h"
#include "in_process.h"
#include "pages/pages.h"

namespace {

using Lines = std::vector<std::string>;

const Lines kButtons = {
    "<h2 align=\"left\">Table Maintenance</h2>",
    "<hr/>",
    "<p align=\"left\"><a href=\"javascript:Confirmation('master data', '?page=TABLE_MAINTENANCE&option=master_data');"
    "\" class=\"btn btn-primary btn-danger\" style=\"width:250px;\">Delete Master Data</a></p>",
    "<p align=\"left\"><a href=\"javascript:Confirmation('transactions', "
    "'?page=TABLE_MAINTENANCE&option=transactions');"
    "\" class=\"btn btn-primary btn-danger\" style=\"width:250px;\">Delete Transactions</a></p>",
};
const char kDeleted[] =
    "<p align=\"left\"><div class=\"form-group alert alert-success\" role=\"alert\">Tables deleted "
    "successfully.</div></p>";

// Lines of the page when its option ran to the end.
Lines Deleted() {
  Lines lines = kButtons;
  lines.push_back(kDeleted);
  return lines;
}

// Every table of both lists, declared in capitals (with AUTOINCREMENT unless
// told otherwise) and holding two rows, so each has its counter row; pushmessages comes from the
// console's schema, declared in small letters. KEEP is in no list.
void AddListedTables(const Terminal& terminal, bool autoincrement = true) {
  std::vector<const char*> names(MasterDataTables.begin(), MasterDataTables.end());
  names.insert(names.end(), TransactionTables.begin(), TransactionTables.end());
  names.push_back("KEEP");
  for (const std::string name : names) {
    if (name != "PUSHMESSAGES") {
      terminal.Exec("CREATE TABLE " + name + "(id INTEGER PRIMARY KEY" + (autoincrement ? " AUTOINCREMENT" : "") +
                    ", v TEXT)");
    }
    terminal.Exec("INSERT INTO " + name + " DEFAULT VALUES; INSERT INTO " + name + " DEFAULT VALUES");
  }
}

class TableMaintenance : public ::testing::Test {
 protected:
  TableMaintenance() { AddListedTables(terminal); }

  // Runs the page; a failure in the frame's pointer form comes back as its
  // message, with the lines written before it.
  Lines Run(const std::string& query, std::string* failure = nullptr) {
    TestRequest request;
    request.Query(query);
    try {
      TableMaintenancePage(BeginRequest(terminal, request), "TABLE_MAINTENANCE", 3);
    } catch (std::exception* raised) {
      if (failure != nullptr) *failure = raised->what();
      delete raised;
    }
    return request.writes;
  }

  // Every row of every table, sqlite_sequence included.
  std::string Snapshot() const {
    std::string all;
    for (const Row& table : terminal.Query("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")) {
      all += *table[0] + ":\n" + terminal.Dump(*table[0]);
    }
    return all;
  }

  std::string Count(const std::string& table) const { return terminal.Value("SELECT count(*) FROM " + table); }

  std::string Counters() const { return terminal.Dump("sqlite_sequence"); }

  Terminal terminal;
};

}  // namespace

TEST_F(TableMaintenance, OnlyTheExactOptionsDeleteAnything) {
  const std::string before = Snapshot();
  for (const char* query : {"", "option=", "option=Master_Data", "option=MASTER_DATA", "option=master%20data",
                            "option=transactions%20", "option=master_data_", "Option=transactions"}) {
    EXPECT_EQ(Run(query), kButtons) << query;
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(TableMaintenance, MasterDataEmptiesItsTablesAndTheirCounters) {
  EXPECT_EQ(Run("option=master_data"), Deleted());
  for (const char* table : MasterDataTables) EXPECT_EQ(Count(table), "0") << table;
  for (const char* table : TransactionTables) EXPECT_EQ(Count(table), "2") << table;
  EXPECT_EQ(Count("KEEP"), "2");
  // The counter row of pushmessages carries its name as declared, which the
  // exact comparison with PUSHMESSAGES misses.
  EXPECT_EQ(Counters(), "pushmessages|2|\nTRANSACTIONS|2|\nVRN_TRANSACTIONS|2|\nQP5_DELIV|2|\nKEEP|2|\n");
}

TEST_F(TableMaintenance, TransactionsEmptyOnlyTheirTables) {
  EXPECT_EQ(Run("page=TABLE_MAINTENANCE&option=transactions"), Deleted());
  for (const char* table : TransactionTables) EXPECT_EQ(Count(table), "0") << table;
  for (const char* table : MasterDataTables) EXPECT_EQ(Count(table), "2") << table;
  EXPECT_EQ(terminal.Value("SELECT count(*) FROM sqlite_sequence"), "14");
  EXPECT_EQ(terminal.Value("SELECT count(*) FROM sqlite_sequence WHERE name IN ('TRANSACTIONS', 'VRN_TRANSACTIONS', "
                           "'QP5_DELIV')"),
            "0");
  EXPECT_EQ(Run("option=transactions"), Deleted());  // again, on an empty list
}

TEST_F(TableMaintenance, AMissingTableEmptiesNothingOfItsList) {
  terminal.Exec("DROP TABLE VRN_ENTITY_RELATIONS");  // the last of the list
  const std::string before = Snapshot();
  std::string failure;
  EXPECT_EQ(Run("option=master_data", &failure), kButtons);
  EXPECT_EQ(failure, "Error executing statement (no such table: VRN_ENTITY_RELATIONS).");
  EXPECT_EQ(Snapshot(), before);

  EXPECT_EQ(Run("option=transactions"), Deleted());
  EXPECT_EQ(Count("TRANSACTIONS"), "0");
  EXPECT_EQ(Count("APPLICATIONS"), "2");
}

TEST(TableMaintenanceWithoutCounters, EveryRunFailsAndEmptiesNothing) {
  Terminal terminal(false);
  terminal.Exec("CREATE TABLE pushmessages(id INTEGER PRIMARY KEY, mnmessage TEXT)");
  AddListedTables(terminal, false);
  ASSERT_EQ(terminal.Value("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_sequence'"), "0");
  TestRequest request;
  request.Query("option=transactions");
  EXPECT_EQ(PointerFailure([&] { TableMaintenancePage(BeginRequest(terminal, request), "TABLE_MAINTENANCE", 3); }),
            "Error executing statement (no such table: sqlite_sequence).");
  EXPECT_EQ(request.writes, kButtons);
  EXPECT_EQ(terminal.Value("SELECT count(*) FROM TRANSACTIONS"), "2");
}

TEST_F(TableMaintenance, ADatabaseHeldByAnotherConnectionStaysAsItWas) {
  terminal.AddUser("admin", "3");
  const std::string before = Snapshot();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(terminal.DatabasePath().c_str(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  std::string failure;
  EXPECT_EQ(Run("option=master_data", &failure), kButtons);
  EXPECT_EQ(failure, "Error executing statement (database is locked).");

  // A writer that still lets readers in: the request gets past the user's
  // level, and the page ends with the frame's alert below its buttons.
  ASSERT_EQ(sqlite3_exec(other, "COMMIT; BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    Extension extension(terminal);
    TestRequest request;
    request.Query("page=TABLE_MAINTENANCE&option=transactions").User("admin");
    extension.Serve(request);
    std::string expected = ExpectedHead("TableMaintenance.js") + ExpectedMenu(3, false);
    for (const std::string& line : kButtons) expected += line;
    expected += ExpectedHead("") + "<script> alert(\"There was an error processing your request.\");</script>" +
                ExpectedFooter();
    EXPECT_EQ(request.body, expected);
  }
  ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_EQ(Snapshot(), before);
}
