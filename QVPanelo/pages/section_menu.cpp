#include "pages/section_menu.h"

#include "frame/database.h"
#include "frame/output.h"
#include "frame/request_params.h"
#include "frame/text_utils.h"
#include "pages/config_values.h"
#include "pages/expression_rule.h"

namespace {

constexpr char kSectionsQuery[] =
    "SELECT DISTINCT c.section FROM configuration c LEFT OUTER JOIN static_config_values s ON "
    "c.section=s.section ORDER BY s.orderby";

// An item without the marker keeps the blank before ">". The item ends in
// "</td>", as the console has always written it; browsers ignore the tag.
constexpr char kSectionItem[] = "<li role=\"presentation\" %s><a href=\"?page=CONFIGURATION&section=%s\">%s</a></td>";

void WriteRangeCheck(EXTENSION_CONTROL_BLOCK* request, const std::string& key) {
  WriteFormatted(request, Compose("if(expressions['%s'] != '')\n", {key}));
  WriteFormatted(request, "{\n");
  WriteFormatted(request, Compose("if(rangeExpression.test(expressions['%s']))\n", {key}));
  WriteFormatted(request, "{\n");
  WriteFormatted(request, Compose("var match = rangeExpression.exec(expressions['%s']);\n", {key}));
  WriteFormatted(request, "var lowestLimit = parseInt(match[1]);\n");
  WriteFormatted(request, "var highestLimit = parseInt(match[2]);\n");
  WriteFormatted(request, Compose("if(!(lowestLimit <= parseInt(document.getElementsByName('%s')[0].value) && "
                                  "highestLimit >= parseInt(document.getElementsByName('%s')[0].value))) "
                                  "errors += '%s\\n';\n",
                                  {key, key, key}));
  WriteFormatted(request, "}\n");
  WriteFormatted(request, "}\n");
}

// A rule that would not make a literal of its own gets no check: written, it
// would break the whole script, or run what follows it as script.
void WriteExpressionCheck(EXTENSION_CONTROL_BLOCK* request, const std::string& key, const std::string& rule) {
  const std::string body = RegexLiteralBody(rule);
  if (!IsUsableRegexLiteralBody(body)) return;
  WriteFormatted(request, Compose("if(expressions['%s'] != '')\n", {key}));
  WriteFormatted(request, "{\n");
  WriteFormatted(request, Compose("var expression = /%s/i;", {body}));
  WriteFormatted(request, Compose("if(!expression.test(document.getElementsByName('%s')[0].value)) "
                                  "errors += '%s\\n';\n",
                                  {key, key}));
  WriteFormatted(request, "}\n");
}

}  // namespace

std::string WriteSectionMenu(EXTENSION_CONTROL_BLOCK* request) {
  WriteFormatted(request, "<h2 align=\"left\">Configuration</h2>");
  WriteFormatted(request, "<hr/>");
  std::string selected = GetQueryParam("section");
  ResultTable sections = DbQuery(kSectionsQuery);
  WriteFormatted(request,
                 "<nav class=\"navbar navbar-default\"><div class=\"col-lg-12\"><ul class=\"nav navbar-nav "
                 "navbar-default\">");
  bool first = true;
  for (int32_t r = 1; r <= sections.rows(); ++r) {
    // A row without a section names nothing that the page could show.
    const char* cell = sections.cell(r, 0);
    if (cell == nullptr) continue;
    std::string name = cell;
    if (first && selected.empty()) selected = name;
    first = false;
    const char* marker = name == selected ? "class=\"active\"" : "";
    WriteFormatted(request, Compose(kSectionItem, {marker, UrlEncode(name), HtmlEscape(name)}));
  }
  WriteFormatted(request, "</ul></div></nav>");
  return selected;
}

void WriteValidationScript(EXTENSION_CONTROL_BLOCK* request) {
  WriteFormatted(request, "<script>\n");
  WriteFormatted(request, "var expressions = [];\n");
  WriteFormatted(request, "var rangeExpression = /^\\[(\\d+),(\\d*)\\]$/i;\n");
  for (int32_t i = 0; i < g_configValueCount; ++i) {
    const ConfigValue& record = g_configValues[i];
    const std::string key = EscapeScriptString(record.key, '\'');
    const std::string rule = EscapeScriptString(record.validation_rule, '\'');
    WriteFormatted(request, Compose("expressions['%s'] = '%s';\n", {key, rule}));
  }
  WriteFormatted(request, "function Validate() {\n");
  WriteFormatted(request, "var errors = '';\n");
  for (int32_t i = 0; i < g_configValueCount; ++i) {
    const ConfigValue& record = g_configValues[i];
    if (record.read_denied || record.write_denied || record.validation_rule.empty()) continue;
    std::string key = EscapeScriptString(record.key, '\'');
    switch (record.type) {
      case ConfigValueType::kInteger:
      case ConfigValueType::kDecimal: WriteRangeCheck(request, key); break;
      case ConfigValueType::kString: WriteExpressionCheck(request, key, record.validation_rule); break;
      default: break;
    }
  }
  WriteFormatted(request,
                 "if(errors != ''){alert('Values for the following parameters are invalid:\\n\\n' + errors); "
                 "return false;}");
  WriteFormatted(request, "else {return true;}");
  WriteFormatted(request, "}</script>");
}
