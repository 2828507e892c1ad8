// The control of each type of value, enabled and disabled, and the escaping
// that makes the browser send back exactly the stored texts.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "pages/value_controls.h"

namespace {

ConfigValue Value(ConfigValueType type, const std::string& key, const std::string& value,
                  std::initializer_list<const char*> options = {}, bool writeDenied = false) {
  ConfigValue record;
  record.type = type;
  record.key = key;
  record.value = value;
  for (const char* option : options) record.options[record.option_count++] = option;
  record.write_denied = writeDenied ? 1 : 0;
  return record;
}

std::string ListItem(const std::string& name, const char* ticked, const char* disabled, const std::string& text) {
  return std::string("<div style=\"padding-top: 10px;\"><input type=\"checkbox\" class=\"checkbox col-lg-1\" name=\"") +
         name + "\" " + ticked + " " + disabled + "><label for=\"" + name +
         "\" class=\"control-label\" style=\"text-align: left; padding-top: 4px; padding-left: 5px;\">" + text +
         "</label></div>";
}

}  // namespace

TEST(ValueControls, EveryTypeEnabledAndDisabled) {
  struct Case {
    ConfigValueType type;
    const char* value;
    std::string enabled, disabled;
  };
  const std::string text =
      "<input type=\"text\" class=\"form-control\" style=\"width: auto;\" name=\"K\" value=\"v 1\" ";
  const std::string select = "<select class=\"form-control\" style=\"width: auto;\" name=\"K\" ";
  const std::string options = "<option value=\"a\" >a</option><option value=\"v 1\" selected>v 1</option></select>";
  const std::string password =
      "<input type=\"password\" class=\"form-control\" style=\"width: auto;\" name=\"K\" value=\"\" ";
  const Case cases[] = {
      {ConfigValueType::kInteger, "v 1", text + ">", text + "disabled>"},
      {ConfigValueType::kDecimal, "v 1", text + ">", text + "disabled>"},
      {ConfigValueType::kString, "v 1", text + ">", text + "disabled>"},
      {ConfigValueType::kBoolean, "True", "<input type=\"checkbox\" class=\"checkbox\" name=\"K\" checked >",
       "<input type=\"checkbox\" class=\"checkbox\" name=\"K\" checked disabled>"},
      {ConfigValueType::kBoolean, "False", "<input type=\"checkbox\" class=\"checkbox\" name=\"K\"  >",
       "<input type=\"checkbox\" class=\"checkbox\" name=\"K\"  disabled>"},
      {ConfigValueType::kEnumerated, "v 1", select + ">" + options, select + "disabled>" + options},
      {ConfigValueType::kList, "v 1", ListItem("Ka", "", "", "a") + ListItem("Kv 1", "checked", "", "v 1"),
       ListItem("Ka", "", "disabled", "a") + ListItem("Kv 1", "checked", "disabled", "v 1")},
      {ConfigValueType::kCryptedString, "secret", password + ">", password + "disabled>"},
      {ConfigValueType::kNone, "v 1", "v 1", "v 1"},
      {ConfigValueType::kNone, "", "", ""},
  };
  for (const Case& c : cases) {
    int type = static_cast<int>(c.type);
    EXPECT_EQ(RenderValueControl(Value(c.type, "K", c.value, {"a", "v 1"})), c.enabled) << type;
    EXPECT_EQ(RenderValueControl(Value(c.type, "K", c.value, {"a", "v 1"}, true)), c.disabled) << type;
  }
}

TEST(ValueControls, BooleanIsTickedOnlyForTrueAndOn) {
  const std::pair<const char*, bool> cases[] = {{"True", true}, {"on", true},     {"False", false},
                                                {"", false},    {"true", false},  {"TRUE", false},
                                                {"On", false},  {"True ", false}, {"1", false}};
  for (const auto& [value, ticked] : cases) {
    std::string control = RenderValueControl(Value(ConfigValueType::kBoolean, "b", value));
    EXPECT_EQ(control.find(" checked ") != std::string::npos, ticked) << value;
  }
}

TEST(ValueControls, ChoicesMarkOnlyExactMatches) {
  const std::string opening = "<select class=\"form-control\" style=\"width: auto;\" name=\"e\" >";
  EXPECT_EQ(RenderValueControl(Value(ConfigValueType::kEnumerated, "e", "x", {})), opening + "</select>");
  EXPECT_EQ(RenderValueControl(Value(ConfigValueType::kEnumerated, "e", "A", {"a", "b"})),
            opening + "<option value=\"a\" >a</option><option value=\"b\" >b</option></select>");

  EXPECT_EQ(RenderValueControl(Value(ConfigValueType::kList, "l", "a|b", {})), "");
  EXPECT_EQ(RenderValueControl(Value(ConfigValueType::kList, "l", "", {"a", "b"})),
            ListItem("la", "", "", "a") + ListItem("lb", "", "", "b"));
  // "ab" holds "a" and "b" without equalling either.
  EXPECT_EQ(RenderValueControl(Value(ConfigValueType::kList, "l", "ab|c", {"a", "b", "c"})),
            ListItem("la", "", "", "a") + ListItem("lb", "", "", "b") + ListItem("lc", "checked", "", "c"));
}

TEST(ValueControls, StoredTextsAreEscapedSoTheyComeBackUnchanged) {
  const std::string key = "k&\"1'", value = "say \"hi\" <script>alert(1)</script> & 'bye'";
  const std::string escapedKey = "k&amp;&quot;1&#39;";
  const std::string escapedValue = "say &quot;hi&quot; &lt;script&gt;alert(1)&lt;/script&gt; &amp; &#39;bye&#39;";
  EXPECT_EQ(RenderValueControl(Value(ConfigValueType::kString, key, value)),
            "<input type=\"text\" class=\"form-control\" style=\"width: auto;\" name=\"" + escapedKey + "\" value=\"" +
                escapedValue + "\" >");
  EXPECT_EQ(RenderValueControl(Value(ConfigValueType::kNone, key, value)), escapedValue);
  EXPECT_EQ(RenderValueControl(Value(ConfigValueType::kBoolean, key, "on")),
            "<input type=\"checkbox\" class=\"checkbox\" name=\"" + escapedKey + "\" checked >");
  EXPECT_EQ(RenderValueControl(Value(ConfigValueType::kCryptedString, key, value)),
            "<input type=\"password\" class=\"form-control\" style=\"width: auto;\" name=\"" + escapedKey +
                "\" value=\"\" >");
  EXPECT_EQ(RenderValueControl(Value(ConfigValueType::kEnumerated, key, "<b>", {"<b>", "\"q\""})),
            "<select class=\"form-control\" style=\"width: auto;\" name=\"" + escapedKey +
                "\" ><option value=\"&lt;b&gt;\" selected>&lt;b&gt;</option>"
                "<option value=\"&quot;q&quot;\" >&quot;q&quot;</option></select>");
  EXPECT_EQ(RenderValueControl(Value(ConfigValueType::kList, "L", "a&b", {"a&b"})),
            ListItem("La&amp;b", "checked", "", "a&amp;b"));
}
