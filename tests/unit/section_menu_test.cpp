// The section bar and the validation script, line by line as they are written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/database.h"
#include "in_process.h"
#include "pages/config_values.h"
#include "pages/expression_rule.h"
#include "pages/section_menu.h"

namespace {

using Lines = std::vector<std::string>;

const char kNavOpening[] =
    "<nav class=\"navbar navbar-default\"><div class=\"col-lg-12\"><ul class=\"nav navbar-nav navbar-default\">";

std::string Item(const std::string& marker, const std::string& link, const std::string& text) {
  return "<li role=\"presentation\" " + marker + "><a href=\"?page=CONFIGURATION&section=" + link + "\">" + text +
         "</a></td>";
}

class SectionMenu : public ::testing::Test {
 protected:
  // Serves the bar for a query; the writes and the returned section.
  std::pair<Lines, std::string> Menu(const std::string& query) {
    TestRequest request;
    request.Query(query);
    std::string selected = WriteSectionMenu(BeginRequest(terminal, request));
    return {request.writes, selected};
  }

  void AddSection(const std::string& section, int orderby) {
    terminal.SetConfig(section, "k", "v");
    terminal.Exec("INSERT INTO static_config_values(section, key, orderby) VALUES (" + SqlLiteral(section) + ", 'k', " +
                  std::to_string(orderby) + ")");
  }

  Terminal terminal;
};

Lines MenuLines(const Lines& items) {
  Lines lines = {"<h2 align=\"left\">Configuration</h2>", "<hr/>", kNavOpening};
  lines.insert(lines.end(), items.begin(), items.end());
  lines.push_back("</ul></div></nav>");
  return lines;
}

// Loads records straight into g_configValues, as the page leaves them.
struct Loaded {
  ConfigValueType type;
  std::string key, rule;
  bool readDenied = false, writeDenied = false;
};

Lines Script(const std::vector<Loaded>& values) {
  g_configValues = std::make_unique<ConfigValue[]>(kMaxConfigValues);
  g_configValueCount = 0;
  for (const Loaded& loaded : values) {
    ConfigValue& record = g_configValues[g_configValueCount++];
    record.type = loaded.type;
    record.key = loaded.key;
    record.validation_rule = loaded.rule;
    record.read_denied = loaded.readDenied;
    record.write_denied = loaded.writeDenied;
  }
  TestRequest request;
  WriteValidationScript(request.ecb());
  return request.writes;
}

const Lines kScriptOpening = {"<script>\n", "var expressions = [];\n",
                              "var rangeExpression = /^\\[(\\d+),(\\d*)\\]$/i;\n"};
const Lines kValidateOpening = {"function Validate() {\n", "var errors = '';\n"};
const Lines kScriptClosing = {
    "if(errors != ''){alert('Values for the following parameters are invalid:\\n\\n' + errors); return false;}",
    "else {return true;}", "}</script>"};

Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The expressions lines of values whose keys and rules need no escape.
Lines ExpressionLines(const std::vector<Loaded>& values) {
  Lines lines;
  for (const Loaded& v : values) lines.push_back("expressions['" + v.key + "'] = '" + v.rule + "';\n");
  return lines;
}

Lines RangeCheck(const std::string& key) {
  return {"if(expressions['" + key + "'] != '')\n",
          "{\n",
          "if(rangeExpression.test(expressions['" + key + "']))\n",
          "{\n",
          "var match = rangeExpression.exec(expressions['" + key + "']);\n",
          "var lowestLimit = parseInt(match[1]);\n",
          "var highestLimit = parseInt(match[2]);\n",
          "if(!(lowestLimit <= parseInt(document.getElementsByName('" + key +
              "')[0].value) && highestLimit >= parseInt(document.getElementsByName('" + key +
              "')[0].value))) errors += '" + key + "\\n';\n",
          "}\n",
          "}\n"};
}

Lines ExpressionCheck(const std::string& key, const std::string& literal) {
  return {"if(expressions['" + key + "'] != '')\n", "{\n", "var expression = /" + literal + "/i;",
          "if(!expression.test(document.getElementsByName('" + key + "')[0].value)) errors += '" + key + "\\n';\n",
          "}\n"};
}

}  // namespace

TEST_F(SectionMenu, MarksTheSelectedSectionAndReturnsIt) {
  AddSection("Network", 2);
  AddSection("Display", 1);
  const std::string display = Item("class=\"active\"", "Display", "Display");
  const std::string network = Item("", "Network", "Network");
  struct Case {
    std::string query;
    Lines items;
    std::string selected;
  };
  const Case cases[] = {
      {"page=CONFIGURATION", {display, Item("", "Network", "Network")}, "Display"},
      {"page=CONFIGURATION&section=", {display, network}, "Display"},
      {"page=CONFIGURATION&section=Network",
       {Item("", "Display", "Display"), Item("class=\"active\"", "Network", "Network")},
       "Network"},
      {"section=network", {Item("", "Display", "Display"), network}, "network"},
      {"section=Elsewhere", {Item("", "Display", "Display"), network}, "Elsewhere"},
  };
  for (const Case& c : cases) {
    auto [lines, selected] = Menu(c.query);
    EXPECT_EQ(lines, MenuLines(c.items)) << c.query;
    EXPECT_EQ(selected, c.selected) << c.query;
  }
}

TEST_F(SectionMenu, EmptyDatabaseGivesAnEmptyBar) {
  EXPECT_EQ(Menu("page=CONFIGURATION"), std::make_pair(MenuLines({}), std::string()));
  EXPECT_EQ(Menu("section=A%20B"), std::make_pair(MenuLines({}), std::string("A B")));
}

TEST_F(SectionMenu, RowsWithoutASectionAreNotListed) {
  terminal.Exec("INSERT INTO configuration(section, key, value) VALUES (NULL, 'k', 'v')");
  AddSection("Only", 1);
  EXPECT_EQ(Menu(""), std::make_pair(MenuLines({Item("class=\"active\"", "Only", "Only")}), std::string("Only")));
}

// Names with characters of URLs and HTML open their own section and show as
// they are stored; a percent sign reaches the page unchanged.
TEST_F(SectionMenu, NamesAreEncodedInTheLinkAndEscapedInTheText) {
  AddSection("R&D #1", 1);
  AddSection("a+b c", 2);
  AddSection("<b>100%</b>", 3);
  auto [lines, selected] = Menu("section=a%2Bb+c");
  EXPECT_EQ(selected, "a+b c");
  EXPECT_EQ(lines, MenuLines({Item("", "R%26D%20%231", "R&amp;D #1"), Item("class=\"active\"", "a%2Bb%20c", "a+b c"),
                              Item("", "%3Cb%3E100%25%3C%2Fb%3E", "&lt;b&gt;100%&lt;/b&gt;")}));
  EXPECT_EQ(Menu("section=R%26D%20%231").second, "R&D #1");  // the link's query gives the name back
}

TEST_F(SectionMenu, QueryFailureRaisesAfterTheHeading) {
  terminal.Exec("DROP TABLE static_config_values");
  TestRequest request;
  EXPECT_THROW(WriteSectionMenu(BeginRequest(terminal, request)), std::runtime_error);
  EXPECT_EQ(request.writes, (Lines{"<h2 align=\"left\">Configuration</h2>", "<hr/>"}));
}

TEST(ValidationScript, WithoutValuesHasOnlyItsFrame) {
  EXPECT_EQ(Script({}), Join({kScriptOpening, kValidateOpening, kScriptClosing}));
}

TEST(ValidationScript, ChecksRulesOfReadableWritableNumbersAndStrings) {
  const std::vector<Loaded> values = {
      {ConfigValueType::kInteger, "Port", "[1,65535]"},
      {ConfigValueType::kDecimal, "Ratio", "[0,]"},
      {ConfigValueType::kString, "Path", "^/usr/(local/)?bin$"},
      {ConfigValueType::kInteger, "Empty", ""},
      {ConfigValueType::kInteger, "Hidden", "[1,2]", true, false},
      {ConfigValueType::kString, "Locked", "x", false, true},
      {ConfigValueType::kBoolean, "B", "[1,2]"},
      {ConfigValueType::kEnumerated, "E", "[1,2]"},
      {ConfigValueType::kList, "L", "x"},
      {ConfigValueType::kCryptedString, "C", "x"},
      {ConfigValueType::kNone, "N", "x"},
  };
  const Lines expressions = ExpressionLines(values);
  EXPECT_EQ(Script(values),
            Join({kScriptOpening, expressions, kValidateOpening, RangeCheck("Port"), RangeCheck("Ratio"),
                  ExpressionCheck("Path", "^\\/usr\\/(local\\/)?bin$"), kScriptClosing}));
}

// Keys and rules stand in single-quoted strings and in an expression literal;
// no quote, backslash, line break or closing tag in them ends either early.
TEST(ValidationScript, KeysAndRulesCannotBreakTheScript) {
  const std::string key = "it's\\x";
  const std::string escapedKey = "it\\'s\\\\x";
  const std::string rule = "^[a-z']+\\d\n</script><script>alert(1)//\r";
  Lines lines = Script({{ConfigValueType::kString, key, rule}, {ConfigValueType::kInteger, "n'", "[1,5]"}});
  EXPECT_EQ(lines,
            Join({kScriptOpening,
                  {"expressions['" + escapedKey + "'] = '^[a-z\\']+\\\\d\\n\\x3C/script>\\x3Cscript>alert(1)//\\r';\n",
                   "expressions['n\\''] = '[1,5]';\n"},
                  kValidateOpening,
                  ExpressionCheck(escapedKey, "^[a-z']+\\d\\n\\x3C\\/script>\\x3Cscript>alert(1)\\/\\/\\r"),
                  RangeCheck("n\\'"),
                  kScriptClosing}));
  for (const std::string& line : lines) {
    if (line != "}</script>") {
      EXPECT_EQ(line.find("</script"), std::string::npos) << line;
    }
    size_t lineEnd = line.find('\n');
    EXPECT_TRUE(lineEnd == std::string::npos || lineEnd == line.size() - 1) << line;
  }
}

TEST(ValidationScript, ExpressionLiteralBodies) {
  const std::pair<std::string, std::string> cases[] = {
      {"a/b", "a\\/b"},          // a slash gets a backslash
      {"a\\/b", "a\\/b"},        // one that a backslash already escapes stays as it is
      {"a\\\\/b", "a\\\\\\/b"},  // after an escaped backslash a slash is plain again
      {"<", "\\x3C"},            // no closing tag can start
      {"\\<", "\\x3C"},          // an escaped "<" stays one escaped "<"
      {"\\\\<", "\\\\\\x3C"},    // after an escaped backslash, "<" is plain again
      {"a\nb\rc", "a\\nb\\rc"},  // no line break ends the literal's line
      {"\\\n", "\\n"},           // an escaped line feed stays one escape
      {"abc\\", "abc\\\\"},      // a trailing backslash cannot swallow the closing slash
      {"abc\\\\", "abc\\\\"},    // an escaped one is left alone
      {"100%", "100%"},          // a percent sign is an ordinary character
  };
  for (const auto& [rule, body] : cases) EXPECT_EQ(RegexLiteralBody(rule), body) << rule;
}

// A rule that would not end its literal, or that no browser compiles, gets no
// check of its own; written, it would break the whole script (so that the
// form posts unchecked) or run the text after it. The other values keep
// their checks, and their lines are what they always were.
TEST(ValidationScript, RulesThatMakeNoLiteralGetNoCheck) {
  const std::string hostileKey = "]/;}}globalThis.x=1;function z(){{//";
  const std::vector<Loaded> values = {
      {ConfigValueType::kString, hostileKey, "["},
      {ConfigValueType::kString, "Unclosed", "(unclosed"},
      {ConfigValueType::kString, "Slashes", "[/;"},
      {ConfigValueType::kString, "Code", "^[0-9]{3}$"},
      {ConfigValueType::kInteger, "Count", "[1,5]"},
  };
  const Lines expressions = ExpressionLines(values);
  EXPECT_EQ(Script(values), Join({kScriptOpening, expressions, kValidateOpening,
                                  ExpressionCheck("Code", "^[0-9]{3}$"), RangeCheck("Count"), kScriptClosing}));
}

// Which rule bodies make a literal that browsers compile (patterns without
// the u flag, with the extensions browsers accept), and which do not.
TEST(ValidationScript, UsableExpressionRules) {
  const char* usable[] = {
      "^[A-Za-z0-9_-]{1,16}$", "^/usr/(local/)?bin$", "a\\/b", "[/]", "[]", "[^]", "]", "}", "{", "a{", "a{,3}",
      "a{2,}?", "x{3,0003}", "a{99999999999999999999}", "(?=a)*", "(?:a|b)+", "(?<=a)b", "(?<!a)b", "(?<n>x)\\k<n>",
      "\\k", "[\\k]", "\\c", "[\\c]", "\\cA", "[\\c1]", "\\x4", "\\u004", "\\8", "\\07", "[\\b-\\n]", "[\\d-z]",
      "[a-z]", "\\p{L}", "a||b", "()", "\xC3\xA9+", "[\xC3\xA9]", "100%", "\\<", "<\n>", "abc\\",
  };
  const char* unusable[] = {
      "[", "[/;", "(unclosed", "a)", "*a", "+", "?", "a**", "a*??", "^*", "$+", "\\b*", "(?<=a)*", "{1}",
      "a{1}{2}", "a{2,1}", "{2,1}", "(?", "(?i:a)", "(?<1>x)", "(?<n>x)(?<n>y)", "(?<n>x)\\k<m>", "(?<n>x)\\k",
      "(?<n>x)[\\k]", "[z-a]", "[\xC3\xA9-z]", "a\xE2\x80\xA8", "[a", "[\\]",
  };
  for (const char* rule : usable) EXPECT_TRUE(IsUsableRegexLiteralBody(RegexLiteralBody(rule))) << rule;
  for (const char* rule : unusable) EXPECT_FALSE(IsUsableRegexLiteralBody(RegexLiteralBody(rule))) << rule;
}
