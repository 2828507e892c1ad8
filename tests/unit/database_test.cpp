/*
 * Drives the database functions of the extension against a temporary terminal and checks results,
 * error texts and the locks left behind. Opening takes two files in the Library folder:
 * database.txt names the database and connection.sql holds statements to run on the new
 * connection. A failure to open is expected in pointer form from queries and statements alike,
 * while a query that fails later raises a standard exception. Transaction tests depend on call
 * order: begin, statements, end, where a failing statement takes the place of the end.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

#include "failures.h"
#include "frame/database.h"
#include "in_process.h"

namespace {

// True when no connection of the extension holds the database: another
// connection can take it whole at once.
bool DatabaseIsFree(const Terminal& terminal) {
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error here, so the check cannot create the
  // database by itself.
  sqlite3_open_v2(terminal.DatabasePath().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  // This connection sets no busy timeout, so a conflicting lock makes BEGIN EXCLUSIVE fail at once
  // instead of waiting. The COMMIT gives the lock back.
  bool free = sqlite3_exec(db, "BEGIN EXCLUSIVE; COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return free;
}

// GoogleTest builds a new fixture for each test, so files and tables written by one test do not
// reach the next.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { BeginRequest(terminal, request); }
  Terminal terminal;
  TestRequest request;
};

}  // namespace

TEST_F(DatabaseTest, NameFileMissingOrEmptyFailsToOpen) {
  // The second content has a name, but on line two; the empty first line is what counts.
  for (const char* content : {"", "\nterminal.db\n"}) {
    terminal.WriteFile("Library/database.txt", content);
    EXPECT_EQ(PointerFailure([] { DbQuery("SELECT 1"); }), "Error opening DB.") << '"' << content << '"';
  }
  terminal.RemoveFile("Library/database.txt");
  EXPECT_EQ(PointerFailure([] { DbExec("SELECT 1"); }), "Error opening DB.");
}

TEST_F(DatabaseTest, OnlyTheFirstLineNamesTheDatabaseAsWritten) {
  terminal.WriteFile("Library/database.txt", "terminal.db\nother.db\n");
  EXPECT_EQ(DbQuery("SELECT 1").rows(), 1);

  terminal.WriteFile("Library/database.txt", "terminal.db");  // no line end at all
  EXPECT_EQ(DbQuery("SELECT 1").rows(), 1);

  terminal.WriteFile("Library/database.txt", "terminal.db \n");  // the blank is part of the name
  EXPECT_EQ(PointerFailure([] { DbQuery("SELECT 1"); }), "Error opening DB.");
  EXPECT_FALSE(std::filesystem::exists(terminal.folder() + "/DB/terminal.db "));
}

// A file written on Windows ends its lines in CR LF; the terminal reads it in
// text mode, where the pair is one line end. A CR anywhere else is kept.
TEST_F(DatabaseTest, WindowsLineEndsEndTheLineAsInTextMode) {
  terminal.WriteFile("Library/database.txt", "terminal.db\r\nother.db\r\n");
  terminal.WriteFile("Library/connection.sql", "CREATE TEMP TABLE setup(x);\r\nINSERT INTO setup VALUES ('a');\r\n");
  // A temp table is visible only to the connection that created it, so reading it here shows that
  // the set-up lines ran on the query's own connection.
  ResultTable rows = DbQuery("SELECT group_concat(x) FROM temp.setup");
  ASSERT_EQ(rows.rows(), 1);
  EXPECT_STREQ(rows.cell(1, 0), "a");
  EXPECT_EQ(DbExec("INSERT INTO pushmessages(mnmessage) VALUES ('x')"), 1);

  // In the second content only the second CR pairs with the LF, so the name keeps the first one:
  // "terminal.db\r". None of the three names matches the existing file.
  for (const char* content : {"terminal.db\r", "terminal.db\r\r\n", "terminal.db\rx\n"}) {
    terminal.WriteFile("Library/database.txt", content);
    EXPECT_EQ(PointerFailure([] { DbQuery("SELECT 1"); }), "Error opening DB.") << content;
  }
}

TEST_F(DatabaseTest, MissingDatabaseIsNotCreated) {
  terminal.WriteFile("Library/database.txt", "missing.db\n");
  EXPECT_EQ(PointerFailure([] { DbExec("CREATE TABLE t(x)"); }), "Error opening DB.");
  EXPECT_FALSE(std::filesystem::exists(terminal.folder() + "/DB/missing.db"));
}

TEST_F(DatabaseTest, SetUpLinesRunInOrderAtEveryOpen) {
  terminal.WriteFile("Library/connection.sql",
                     "CREATE TEMP TABLE setup(x);\n\nINSERT INTO setup VALUES (1);\n   \nINSERT INTO setup VALUES (2);");
  // The second round would fail at CREATE TEMP TABLE if the first connection were still in use.
  // Getting "1,2" twice needs a new connection each time, with blank lines skipped and the last
  // line run without a line end.
  for (int open = 0; open < 2; ++open) {
    ResultTable rows = DbQuery("SELECT group_concat(x) FROM temp.setup");
    ASSERT_EQ(rows.rows(), 1);
    EXPECT_STREQ(rows.cell(1, 0), "1,2");
  }
  // A missing set-up file is no error: the open succeeds and the query itself fails, hence the
  // standard form.
  terminal.RemoveFile("Library/connection.sql");
  EXPECT_EQ(StandardFailure([] { DbQuery("SELECT * FROM temp.setup"); }),
            "Error executing statement (no such table: temp.setup).");
}

TEST_F(DatabaseTest, FailingSetUpLineFailsEveryOperationInPointerForm) {
  terminal.WriteFile("Library/connection.sql", "PRAGMA foreign_keys=ON;\nSELECT * FROM nowhere;\n");
  const std::string expected = "Error executing statement (no such table: nowhere).";
  EXPECT_EQ(PointerFailure([] { DbQuery("SELECT 1"); }), expected);
  EXPECT_EQ(PointerFailure([] { DbExec("SELECT 1"); }), expected);
  EXPECT_EQ(PointerFailure([] { DbBeginTransaction(); }), expected);
  // The connection was already open when its set-up line failed, so it must be let go on that path
  // too.
  EXPECT_TRUE(DatabaseIsFree(terminal));
}

TEST_F(DatabaseTest, QueryYieldsTheEnginesTable) {
  terminal.Exec("CREATE TABLE t(a, b); INSERT INTO t VALUES ('x', NULL), (2, 'y');");
  ResultTable rows = DbQuery("SELECT a, b FROM t ORDER BY rowid");
  ASSERT_EQ(rows.rows(), 2);
  ASSERT_EQ(rows.cols(), 2);
  // Row 0 holds the column names and data starts at row 1, while columns count from 0. rows()
  // leaves the name row out.
  EXPECT_STREQ(rows.cell(0, 0), "a");
  EXPECT_STREQ(rows.cell(1, 0), "x");
  // An SQL NULL is a null pointer from cell() but an empty string from text().
  EXPECT_EQ(rows.cell(1, 1), nullptr);
  EXPECT_STREQ(rows.cell(2, 0), "2");
  EXPECT_EQ(rows.text(1, 1), "");

  // With no data rows the column count is 0 as well, so callers cannot read column names from an
  // empty result.
  ResultTable none = DbQuery("SELECT a FROM t WHERE 0");
  EXPECT_EQ(none.rows(), 0);
  EXPECT_EQ(none.cols(), 0);
}

TEST_F(DatabaseTest, FailedQueryIsAStandardExceptionWithTheEnginesText) {
  EXPECT_EQ(StandardFailure([] { DbQuery("SELECT * FROM nowhere"); }),
            "Error executing statement (no such table: nowhere).");
  EXPECT_TRUE(DatabaseIsFree(terminal));
}

TEST_F(DatabaseTest, FailedStatementIsRaisedInPointerForm) {
  EXPECT_EQ(PointerFailure([] { DbExec("UPDATE nowhere SET x = 1"); }),
            "Error executing statement (no such table: nowhere).");
  EXPECT_TRUE(DatabaseIsFree(terminal));
}

TEST_F(DatabaseTest, ExecRunsEveryStatementAndReturnsOneEvenWhenNothingChanged) {
  terminal.Exec("CREATE TABLE t(x)");
  EXPECT_EQ(DbExec("INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)"), 1);
  EXPECT_EQ(terminal.Value("SELECT count(*) FROM t"), "2");
  EXPECT_EQ(DbExec("UPDATE t SET x = 0 WHERE x = 99"), 1);

  // The counting form tells how many rows the last statement changed.
  EXPECT_EQ(DbExecCountingRows("UPDATE t SET x = 0 WHERE x = 99"), 0);
  EXPECT_EQ(DbExecCountingRows("UPDATE t SET x = 5"), 2);
  // The first UPDATE changes two rows and the second one; the result is 1, not the sum 3.
  EXPECT_EQ(DbExecCountingRows("UPDATE t SET x = 6; UPDATE t SET x = 7 WHERE x = 6 AND rowid = 1"), 1);
  EXPECT_EQ(PointerFailure([] { DbExecCountingRows("UPDATE nowhere SET x = 1"); }),
            "Error executing statement (no such table: nowhere).");
  EXPECT_TRUE(DatabaseIsFree(terminal));
}

TEST_F(DatabaseTest, TransactionCommitsAtItsEnd) {
  terminal.Exec("CREATE TABLE t(x); INSERT INTO t VALUES (1), (2);");
  EXPECT_EQ(DbBeginTransaction(), 1);
  EXPECT_EQ(DbExecInTransaction("DELETE FROM t"), 1);
  EXPECT_EQ(DbExecInTransaction("INSERT INTO t VALUES (3)"), 1);
  // Success is SQLITE_OK here, which is 0, whereas the begin and the statements return 1.
  EXPECT_EQ(DbEndTransaction(), SQLITE_OK);
  EXPECT_EQ(terminal.Dump("t"), "3|\n");
  EXPECT_TRUE(DatabaseIsFree(terminal));
}

TEST_F(DatabaseTest, FailingStatementUndoesTheWholeTransaction) {
  terminal.Exec("CREATE TABLE t(x); INSERT INTO t VALUES (1), (2);");
  DbBeginTransaction();
  DbExecInTransaction("DELETE FROM t");
  EXPECT_EQ(PointerFailure([] { DbExecInTransaction("DELETE FROM nowhere"); }),
            "Error executing statement (no such table: nowhere).");
  // The DELETE before the failing statement had succeeded, so seeing both rows again proves a
  // rollback without any call to DbEndTransaction.
  EXPECT_EQ(terminal.Dump("t"), "1|\n2|\n");
  EXPECT_TRUE(DatabaseIsFree(terminal));
  // The next operation opens a connection of its own.
  EXPECT_EQ(DbQuery("SELECT x FROM t").rows(), 2);
}

TEST_F(DatabaseTest, LockedDatabaseFailsAtOnce) {
  terminal.Exec("CREATE TABLE t(x)");
  sqlite3* holder = nullptr;
  sqlite3_open_v2(terminal.DatabasePath().c_str(), &holder, SQLITE_OPEN_READWRITE, nullptr);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(PointerFailure([] { DbExec("INSERT INTO t VALUES (1)"); }),
            "Error executing statement (database is locked).");
  // The exclusive lock must go before the count below, which could not read the table otherwise.
  sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  EXPECT_EQ(terminal.Value("SELECT count(*) FROM t"), "0");
}

TEST(SqlQuoting, DoublesTheQuoteOfItsKind) {
  EXPECT_EQ(SqlLiteral("it's"), "'it''s'");
  EXPECT_EQ(SqlLiteral(""), "''");
  // Only the double quotes are doubled in an identifier; the single quotes around c pass
  // unchanged.
  EXPECT_EQ(SqlIdentifier("a \"b\" 'c'"), "\"a \"\"b\"\" 'c'\"");
}
