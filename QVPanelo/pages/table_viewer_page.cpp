#include "pages/table_viewer_page.h"

#include <string_view>

#include "frame/database.h"
#include "frame/output.h"
#include "frame/request_params.h"
#include "frame/text_utils.h"
#include "pages/pages.h"

const char g_excludedTables[] = "CONFIGURATION|STATIC_CONFIG_VALUES|sqlite_sequence|MAINTENANCE_USERS";

namespace {

// Every table but the excluded ones, sorted by the engine's default (byte by
// byte) comparison; views, indexes and triggers are not tables.
ResultTable ListedTables(const std::string& quotedList) {
  return DbQuery(
      Compose("SELECT name FROM sqlite_master WHERE type='table' and name not in (%s) order by name", {quotedList}));
}

// A name is shown only when the selection would list it, compared exactly.
bool IsListed(const std::string& quotedList, const std::string& name) {
  ResultTable tables = ListedTables(quotedList);
  for (int32_t row = 1; row <= tables.rows(); ++row) {
    const char* listed = tables.cell(row, 0);
    if (listed != nullptr && name == listed) return true;
  }
  return false;
}

// A cell as the page shows it: escaped first, so that stored markup is shown
// as text, then each "|" turned into a line break.
std::string CellHtml(const char* value) {
  if (value == nullptr) return "<i>NULL</i>";
  std::string text = HtmlEscape(value);
  if (text.find('|') != std::string::npos) ReplaceAll(text, "|", "<br/>");
  return text;
}

}  // namespace

std::string QuotedExcludedTables() {
  std::string list;
  std::string_view names = g_excludedTables;
  while (!names.empty()) {
    size_t bar = names.find('|');
    std::string_view name = names.substr(0, bar);
    if (!name.empty()) list += SqlLiteral(name) + ",";
    names = bar == std::string_view::npos ? std::string_view() : names.substr(bar + 1);
  }
  if (!list.empty()) list.pop_back();
  return list;
}

void TableInspectorPage(EXTENSION_CONTROL_BLOCK* request, std::string, int32_t) {
  std::string table = GetQueryParam("table");
  std::string quotedList = QuotedExcludedTables();
  if (table.empty()) {
    WriteTableSelection(request, quotedList, table);
  } else if (IsListed(quotedList, table)) {
    WriteTableContents(request, table);
  }
  WriteFormatted(request, "</form>");
}

void WriteTableSelection(EXTENSION_CONTROL_BLOCK* request, const std::string& quotedList, const std::string& selected) {
  WriteFormatted(request, "<h2 align=\"left\">Table Inspector</h2>");
  WriteFormatted(request, "<hr/>");
  WriteFormatted(request, "<FORM name=tableSelectionForm method=GET action=\"\">");
  WriteFormatted(request, "<input type=\"hidden\" name=\"page\" value=\"TABLE_INSPECTOR\">");
  ResultTable tables = ListedTables(quotedList);
  WriteFormatted(
      request, "<p align=\"left\"><select id=\"table\" name=\"table\" class=\"form-control\" style=\"width: auto;\">");
  WriteFormatted(request, "<option value=\"0\">- Select table -</option>");
  for (int32_t row = 1; row <= tables.rows(); ++row) {
    std::string name = tables.text(row, 0);
    std::string shown = HtmlEscape(name);
    WriteFormatted(request,
                   Compose("<option value=\"%s\" %s>%s</option>", {shown, name == selected ? "selected" : "", shown}));
  }
  WriteFormatted(request, "</select></p>");
  WriteFormatted(request, "<div id=\"divTable\"></div>");
}

void WriteTableContents(EXTENSION_CONTROL_BLOCK* request, const std::string& name) {
  WriteFormatted(request,
                 "<table align=\"left\" class=\"table table-hover table-condensed\" style=\"width: auto;\"><thead>");
  ResultTable contents = DbQuery("SELECT * FROM " + SqlIdentifier(name) + " LIMIT 1000");
  for (int32_t row = 0; row <= contents.rows(); ++row) {
    WriteFormatted(request, "<tr>");
    const char* open = row == 0 ? "<th>" : "<td>";
    const char* close = row == 0 ? "</th>" : "</td>";
    std::string line;
    for (int32_t column = 0; column < contents.cols(); ++column) {
      line.assign(open);
      line += CellHtml(contents.cell(row, column));
      line += close;
      WriteFormatted(request, line);
    }
    WriteFormatted(request, "</tr>");
    if (row == 0) WriteFormatted(request, "</thead><tbody>");
  }
  if (contents.cols() == 0) {
    WriteFormatted(request, "<tr><td> This table is empty.</td></tr></tbody></table>");
  } else {
    WriteFormatted(request, "</tbody></table>");
  }
}
