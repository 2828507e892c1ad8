// The table inspector, its handler called in process, and once through the
// library's entry points.
#include "pages/table_viewer_page.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "frame/text_utils.h"
#include "in_process.h"
#include "pages/pages.h"

namespace {

using Lines = std::vector<std::string>;

const char kTableOpen[] =
    "<table align=\"left\" class=\"table table-hover table-condensed\" style=\"width: auto;\"><thead>";
const char kEmpty[] = "<tr><td> This table is empty.</td></tr></tbody></table>";

Lines SelectionLines(const std::vector<std::string>& options) {
  Lines lines = {
      "<h2 align=\"left\">Table Inspector</h2>",
      "<hr/>",
      "<FORM name=tableSelectionForm method=GET action=\"\">",
      "<input type=\"hidden\" name=\"page\" value=\"TABLE_INSPECTOR\">",
      "<p align=\"left\"><select id=\"table\" name=\"table\" class=\"form-control\" style=\"width: auto;\">",
      "<option value=\"0\">- Select table -</option>",
  };
  for (const std::string& option : options)
    lines.push_back("<option value=\"" + option + "\" >" + option + "</option>");
  lines.push_back("</select></p>");
  lines.push_back("<div id=\"divTable\"></div>");
  lines.push_back("</form>");
  return lines;
}

class TableInspector : public ::testing::Test {
 protected:
  Lines Show(const std::string& table) {
    TestRequest request;
    request.Query("page=TABLE_INSPECTOR&table=" + UrlEncode(table));
    TableInspectorPage(BeginRequest(terminal, request), "TABLE_INSPECTOR", 3);
    return request.writes;
  }

  Lines Selection() { return Show(""); }

  Terminal terminal;
};

}  // namespace

TEST(TableInspectorList, QuotesEveryExcludedName) {
  EXPECT_EQ(std::string(g_excludedTables), "CONFIGURATION|STATIC_CONFIG_VALUES|sqlite_sequence|MAINTENANCE_USERS");
  EXPECT_EQ(QuotedExcludedTables(), "'CONFIGURATION','STATIC_CONFIG_VALUES','sqlite_sequence','MAINTENANCE_USERS'");
}

TEST_F(TableInspector, SelectionListsTablesInByteOrder) {
  terminal.Exec(
      "CREATE TABLE beta(a); CREATE TABLE Zeta(a); CREATE TABLE \"my table\"(a); CREATE TABLE \"it's \"\"q\"\"\"(a);"
      "CREATE TABLE \"<b>x\"(a); CREATE VIEW a_view AS SELECT 1; CREATE INDEX beta_a ON beta(a);"
      "CREATE TRIGGER beta_t AFTER INSERT ON beta BEGIN SELECT 1; END;");
  // The console's own tables are declared in small letters here, so only
  // sqlite_sequence matches an excluded name exactly.
  EXPECT_EQ(Selection(), SelectionLines({"&lt;b&gt;x", "Zeta", "beta", "configuration", "it&#39;s &quot;q&quot;",
                                         "maintenance_users", "my table", "pushmessages", "scheduled_events",
                                         "static_config_values"}));
}

TEST_F(TableInspector, ExclusionComparesExactly) {
  Terminal declared(false);
  declared.Exec(
      "CREATE TABLE CONFIGURATION(a); CREATE TABLE STATIC_CONFIG_VALUES(a); CREATE TABLE MAINTENANCE_USERS(a);"
      "INSERT INTO MAINTENANCE_USERS VALUES ('secret')");
  TestRequest onlyExcluded;
  TableInspectorPage(BeginRequest(declared, onlyExcluded), "TABLE_INSPECTOR", 3);
  EXPECT_EQ(onlyExcluded.writes, SelectionLines({}));

  declared.Exec(
      "CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, v); INSERT INTO t(v) VALUES (1);"
      "CREATE VIEW v AS SELECT * FROM MAINTENANCE_USERS");
  for (const char* name : {"CONFIGURATION", "configuration", "MAINTENANCE_USERS", "maintenance_users",
                           "sqlite_sequence", "STATIC_CONFIG_VALUES", "0", "v", "T", "t ", " t", "nothing"}) {
    TestRequest request;
    request.Query("table=" + UrlEncode(name));
    TableInspectorPage(BeginRequest(declared, request), "TABLE_INSPECTOR", 3);
    EXPECT_EQ(request.writes, Lines{"</form>"}) << name;
  }
  TestRequest selection;
  TableInspectorPage(BeginRequest(declared, selection), "TABLE_INSPECTOR", 3);
  EXPECT_EQ(selection.writes, SelectionLines({"t"}));  // sqlite_sequence now exists, and is left out
  TestRequest listed;
  listed.Query("table=t");
  TableInspectorPage(BeginRequest(declared, listed), "TABLE_INSPECTOR", 3);
  EXPECT_EQ(listed.writes.size(), 12u);

  // Declared in small letters, the console's table differs from the excluded
  // name and is shown.
  terminal.SetConfig("Sec", "Key", "Value");
  Lines shown = Show("configuration");
  ASSERT_EQ(shown.size(), 16u);
  EXPECT_EQ(shown[2], "<th>section</th>");
  EXPECT_EQ(shown[9], "<td>Sec</td>");
}

TEST_F(TableInspector, ContentsShowEveryCellEscapedOneLineEach) {
  terminal.Exec(
      "CREATE TABLE cells(plain, \"a|b\", missing, empty);"
      "INSERT INTO cells VALUES ('a|b|c', '<script>alert(''x'')</script>|&', NULL, '');"
      "INSERT INTO cells VALUES (12, 1.5, 'x\"y', '<i>NULL</i>')");
  EXPECT_EQ(Show("cells"), (Lines{
                               kTableOpen,
                               "<tr>",
                               "<th>plain</th>",
                               "<th>a<br/>b</th>",
                               "<th>missing</th>",
                               "<th>empty</th>",
                               "</tr>",
                               "</thead><tbody>",
                               "<tr>",
                               "<td>a<br/>b<br/>c</td>",
                               "<td>&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;<br/>&amp;</td>",
                               "<td><i>NULL</i></td>",
                               "<td></td>",
                               "</tr>",
                               "<tr>",
                               "<td>12</td>",
                               "<td>1.5</td>",
                               "<td>x&quot;y</td>",
                               "<td>&lt;i&gt;NULL&lt;/i&gt;</td>",
                               "</tr>",
                               "</tbody></table>",
                               "</form>",
                           }));
}

TEST_F(TableInspector, EmptyTableSaysSo) {
  EXPECT_EQ(Show("scheduled_events"), (Lines{kTableOpen, "<tr>", "</tr>", "</thead><tbody>", kEmpty, "</form>"}));
}

TEST_F(TableInspector, NamesWithBlanksAndQuotesAreShown) {
  for (const std::string name : {"my table", "it's", "say \"hi\"", "x\" WHERE 0 --", "<b>"}) {
    std::string quoted = "\"";
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += "\"";
    terminal.Exec("CREATE TABLE " + quoted + "(v); INSERT INTO " + quoted + " VALUES ('row of ' || 1)");
    EXPECT_EQ(Show(name), (Lines{kTableOpen, "<tr>", "<th>v</th>", "</tr>", "</thead><tbody>", "<tr>",
                                 "<td>row of 1</td>", "</tr>", "</tbody></table>", "</form>"}))
        << name;
  }
  Lines selection = Selection();
  for (const char* option :
       {"<option value=\"my table\" >my table</option>", "<option value=\"it&#39;s\" >it&#39;s</option>",
        "<option value=\"say &quot;hi&quot;\" >say &quot;hi&quot;</option>"}) {
    EXPECT_NE(std::find(selection.begin(), selection.end(), option), selection.end()) << option;
  }
}

TEST_F(TableInspector, ShowsAtMostTheFirstThousandRowsWhole) {
  const std::string longText(3000, 'w');
  terminal.Exec(
      "CREATE TABLE many(n INTEGER PRIMARY KEY, t);"
      "WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 1001) "
      "INSERT INTO many SELECT n, '" +
      longText + "' FROM k");
  Lines lines = Show("many");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "<tr>"), 1001);  // the header row and 1000 rows
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "<td>" + longText + "</td>"), 1000);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[lines.size() - 4], "<td>" + longText + "</td>");
  EXPECT_EQ(lines[lines.size() - 5], "<td>1000</td>");
}

TEST(TableInspectorRoad, ContentsFragmentThroughTheEntryPoints) {
  Terminal terminal;
  terminal.AddUser("admin", "3");
  terminal.Exec("INSERT INTO scheduled_events(event) VALUES ('backup')");
  Extension extension(terminal);
  TestRequest request;
  request.Query("page=TABLE_INSPECTOR&AJAX=1&table=scheduled_events").User("admin");
  extension.Serve(request);
  EXPECT_EQ(request.body.rfind(kTableOpen, 0), 0u) << request.body;
  EXPECT_NE(request.body.find("<td>backup</td><td><i>NULL</i></td>"), std::string::npos) << request.body;
  const std::string end = "</tbody></table></form>" + ExpectedFooter();
  ASSERT_GE(request.body.size(), end.size());
  EXPECT_EQ(request.body.substr(request.body.size() - end.size()), end);
}
