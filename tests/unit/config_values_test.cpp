// Loading a section's values with their descriptions, and storing one back.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "failures.h"
#include "frame/database.h"
#include "in_process.h"
#include "pages/config_values.h"
#include "pages/value_scrambler.h"

namespace {

// Gives each test a fresh terminal and a request already begun. Tests write rows with Add, call
// the load or save function, then look at the global record array or read the table back through
// Stored.
class ConfigValues : public ::testing::Test {
 protected:
  void SetUp() override { BeginRequest(terminal, request); }

  // A configuration row and, with a type, its description; "NULL" stands for
  // a NULL column.
  void Add(const std::string& section, const std::string& key, const std::string& value, const std::string& type,
           const std::string& options = "", const std::string& rule = "", const std::string& readLevel = "0",
           const std::string& writeLevel = "0", int orderby = 0, const std::string& measure = "") {
    // Leaves the word NULL bare so that SQL sees a real NULL. An empty argument becomes an empty
    // text instead, which is a different case for the loader, and the text "NULL" itself cannot be
    // stored this way.
    auto cell = [](const std::string& text) { return text == "NULL" ? text : SqlLiteral(text); };
    terminal.Exec("INSERT INTO configuration(section, key, value, editsource) VALUES (" + SqlLiteral(section) + ", " +
                  SqlLiteral(key) + ", " + cell(value) + ", 'app')");
    // This row is written on every call, even for type "NULL", which gives a description whose
    // type is NULL. A value with no description row at all needs terminal.SetConfig.
    terminal.Exec("INSERT INTO static_config_values VALUES (" + SqlLiteral(section) + ", " + SqlLiteral(key) + ", " +
                  cell(measure) + ", " + cell(type) + ", " + cell(options) + ", " + cell(rule) + ", " +
                  cell(readLevel) + ", " + cell(writeLevel) + ", " + std::to_string(orderby) + ")");
  }

  // The column name is placed in the SQL as it stands, so pass only a real column name.
  std::string Stored(const std::string& section, const std::string& key, const char* column = "value") {
    return terminal.Value(std::string("SELECT ") + column + " FROM configuration WHERE section = " +
                          SqlLiteral(section) + " AND key = " + SqlLiteral(key));
  }

  Terminal terminal;
  TestRequest request;
};

// Builds a record without loading it, with just the fields that these save tests set; the others
// keep their defaults.
ConfigValue Record(ConfigValueType type, const std::string& key, const std::string& value) {
  ConfigValue record;
  record.type = type;
  record.key = key;
  record.value = value;
  return record;
}

}  // namespace

// Port is inserted before Mode but has the higher orderby, so insertion order would fail this
// test. Loose has no description and therefore no orderby, and is expected first.
TEST_F(ConfigValues, LoadsTheSectionJoinedWithItsDescriptionsInDisplayOrder) {
  Add("Net", "Port", "8080", "Integer", "", "[1,65535]", "3", "5", 2, "port");
  Add("Net", "Mode", "b", "Enumerated", "a|b|c", "NULL", "NULL", "NULL", 1, "NULL");
  terminal.SetConfig("Net", "Loose", "free text");  // no description row
  Add("Other", "Port", "1", "Integer");

  LoadSectionValues("Net");
  // An ASSERT, because the lines below index the array and must not run when fewer records were
  // loaded.
  ASSERT_EQ(g_configValueCount, 3);
  const ConfigValue& loose = g_configValues[0];
  EXPECT_EQ(loose.key, "Loose");
  EXPECT_EQ(loose.value, "free text");
  EXPECT_EQ(loose.type, ConfigValueType::kNone);
  EXPECT_EQ(loose.measure, "");
  EXPECT_EQ(loose.option_count, 0);
  EXPECT_EQ(loose.validation_rule, "");
  // A missing description and NULL level columns both lead to level 10; Mode below covers the
  // second case.
  EXPECT_EQ(loose.read_min_level, 10);
  EXPECT_EQ(loose.write_min_level, 10);

  const ConfigValue& mode = g_configValues[1];
  EXPECT_EQ(mode.key, "Mode");
  EXPECT_EQ(mode.type, ConfigValueType::kEnumerated);
  ASSERT_EQ(mode.option_count, 3);
  // Joining the three options checks their content and their order at once.
  EXPECT_EQ(mode.options[0] + mode.options[1] + mode.options[2], "abc");
  EXPECT_EQ(mode.validation_rule, "");
  EXPECT_EQ(mode.read_min_level, 10);
  EXPECT_EQ(mode.write_min_level, 10);

  const ConfigValue& port = g_configValues[2];
  EXPECT_EQ(port.key, "Port");
  EXPECT_EQ(port.value, "8080");
  EXPECT_EQ(port.measure, "port");
  EXPECT_EQ(port.type, ConfigValueType::kInteger);
  EXPECT_EQ(port.validation_rule, "[1,65535]");
  EXPECT_EQ(port.read_min_level, 3);
  EXPECT_EQ(port.write_min_level, 5);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(g_configValues[i].changed, 0);

  // A section without rows resets the count left by the previous load, yet the array pointer must
  // stay usable.
  LoadSectionValues("Nothing");
  EXPECT_EQ(g_configValueCount, 0);
  ASSERT_NE(g_configValues, nullptr);
}

// Both limits are exceeded by exactly one. The options are numbered 0 to 100 and the last is
// dropped, so index 99 holds number 99. The section has the long key plus k1 to k100, so index 99
// holds k99 and k100 is left out.
TEST_F(ConfigValues, KeepsStoredTextsWholeAndHoldsAtMostOneHundredValuesAndOptions) {
  const std::string key(120, 'k'), value(900, 'v'), measure(300, 'm'), rule(500, 'r'), option(400, 'o');
  std::string options;
  for (int i = 0; i < 101; ++i) options += option + std::to_string(i) + "|";
  Add("Big", key, value, "List", options, rule, "0", "0", 0, measure);
  for (int i = 1; i <= 100; ++i) Add("Big", "k" + std::to_string(i), "x", "String", "", "", "0", "0", i);

  LoadSectionValues("Big");
  ASSERT_EQ(g_configValueCount, 100);
  const ConfigValue& big = g_configValues[0];
  EXPECT_EQ(big.key, key);
  EXPECT_EQ(big.value, value);
  EXPECT_EQ(big.measure, measure);
  EXPECT_EQ(big.validation_rule, rule);
  ASSERT_EQ(big.option_count, 100);
  EXPECT_EQ(big.options[99], option + "99");
  EXPECT_EQ(g_configValues[99].key, "k99");
}

TEST_F(ConfigValues, ReadsTypeNamesExactly) {
  const std::pair<const char*, ConfigValueType> cases[] = {
      {"Integer", ConfigValueType::kInteger},
      {"Decimal", ConfigValueType::kDecimal},
      {"String", ConfigValueType::kString},
      {"Boolean", ConfigValueType::kBoolean},
      {"Enumerated", ConfigValueType::kEnumerated},
      {"List", ConfigValueType::kList},
      {"CryptedString", ConfigValueType::kCryptedString},
      {"integer", ConfigValueType::kNone},
      {"Integer ", ConfigValueType::kNone},
      {"", ConfigValueType::kNone},
  };
  for (const auto& [name, type] : cases) {
    ConfigValue record;
    // Starting from kString shows that an unknown name actively sets kNone; a parser that left the
    // field alone would fail the last three cases.
    record.type = ConfigValueType::kString;
    ParseValueType(record, name);
    EXPECT_EQ(record.type, type) << name;
  }
  EXPECT_EQ(static_cast<int32_t>(ConfigValueType::kNone), -1);
}

TEST_F(ConfigValues, SplitsOptionsSkippingEmptyPieces) {
  const std::pair<const char*, std::string> cases[] = {
      {"", ""}, {"|||", ""}, {"a||b|", "a,b,"}, {"|one|", "one,"}, {"x y|z", "x y,z,"}};
  for (const auto& [text, expected] : cases) {
    ConfigValue record;
    // A stale count of 7 must be replaced, not added to. For "a||b|" the empty pieces vanish and
    // the joined result is "a,b,".
    record.option_count = 7;
    SplitOptions(record, text);
    std::string joined;
    for (int i = 0; i < record.option_count; ++i) joined += record.options[i] + ",";
    EXPECT_EQ(joined, expected) << text;
  }
}

// Text without a leading number reads as 0, so "b7" gives 0, while a NULL column gives 10. "3a"
// stops at the letter and gives 3, and a minus sign is kept.
TEST_F(ConfigValues, ReadsLevelsAsTheirLeadingInteger) {
  Add("L", "a", "", "String", "", "", "3a", "b7");
  Add("L", "b", "", "String", "", "", "-2", "NULL", 1);
  LoadSectionValues("L");
  ASSERT_EQ(g_configValueCount, 2);
  EXPECT_EQ(g_configValues[0].read_min_level, 3);
  EXPECT_EQ(g_configValues[0].write_min_level, 0);
  EXPECT_EQ(g_configValues[1].read_min_level, -2);
  EXPECT_EQ(g_configValues[1].write_min_level, 10);
}

// A NULL secret must load as an empty text instead of failing like an unreadable one, just as a
// NULL plain string does.
TEST_F(ConfigValues, CryptedStringsAreUnscrambledOnLoad) {
  Add("S", "pin", Scramble("1234"), "CryptedString");
  Add("S", "none", "NULL", "CryptedString", "", "", "0", "0", 1);
  Add("S", "plain", "NULL", "String", "", "", "0", "0", 2);
  LoadSectionValues("S");
  ASSERT_EQ(g_configValueCount, 3);
  EXPECT_EQ(g_configValues[0].value, "1234");
  EXPECT_EQ(g_configValues[1].value, "");
  EXPECT_EQ(g_configValues[2].value, "");
}

// The orderby values fix the sequence first, broken, after. The failure reaches the caller, the
// count stays at the one record completed before it, and neither the broken record nor the one
// behind it is counted.
TEST_F(ConfigValues, UnreadableSecretStopsTheLoadWithTheRecordsBeforeIt) {
  Add("S", "first", "ok", "String");
  Add("S", "broken", "12", "CryptedString", "", "", "0", "0", 1);
  Add("S", "after", "x", "String", "", "", "0", "0", 2);
  try {
    LoadSectionValues("S");
    FAIL() << "no failure";
  } catch (const std::out_of_range& failure) {
    EXPECT_STREQ(failure.what(), "invalid string position");
  }
  EXPECT_EQ(g_configValueCount, 1);
  EXPECT_EQ(g_configValues[0].key, "first");
}

TEST_F(ConfigValues, SectionAndKeyTextsNeverChangeTheStatements) {
  Add("it's", "k'1", "v", "String");
  LoadSectionValues("it's");
  ASSERT_EQ(g_configValueCount, 1);
  // A copy, so that editing the value leaves the loaded array as it was.
  ConfigValue record = g_configValues[0];
  record.value = "new ' value";
  EXPECT_TRUE(SaveConfigValue(record, "it's"));
  EXPECT_EQ(Stored("it's", "k'1"), "new ' value");
  // Were this text pasted into the statement unquoted, its OR would match every row. A count of 0
  // shows that it is compared as one section name.
  LoadSectionValues("x' OR '1'='1");
  EXPECT_EQ(g_configValueCount, 0);
}

// An update must match section and key together: T has a key called name as well, and both its
// value and its editsource stay. The final count of 3 shows that saving the missing key added no
// row.
TEST_F(ConfigValues, SaveStoresTheTextWithEditsourcePanelo) {
  Add("S", "name", "old", "String");
  Add("S", "free", "old", "NULL");
  Add("T", "name", "other", "String");
  EXPECT_TRUE(SaveConfigValue(Record(ConfigValueType::kString, "name", "new"), "S"));
  EXPECT_TRUE(SaveConfigValue(Record(ConfigValueType::kNone, "free", "as is"), "S"));
  EXPECT_TRUE(SaveConfigValue(Record(ConfigValueType::kString, "missing", "x"), "S"));  // no row: still true
  EXPECT_EQ(Stored("S", "name"), "new");
  EXPECT_EQ(Stored("S", "name", "editsource"), "Panelo");
  EXPECT_EQ(Stored("S", "free"), "as is");
  EXPECT_EQ(Stored("T", "name"), "other");
  EXPECT_EQ(Stored("T", "name", "editsource"), "app");
  EXPECT_EQ(terminal.Value("SELECT COUNT(*) FROM configuration"), "3");
}

TEST_F(ConfigValues, SaveScramblesASecretThatLoadsBack) {
  Add("S", "pin", "NULL", "CryptedString");
  const std::string longest(64, '#');
  EXPECT_TRUE(SaveConfigValue(Record(ConfigValueType::kCryptedString, "pin", longest), "S"));
  std::string stored = Stored("S", "pin");
  // The stored form takes 5 digits plus 3 for each character: 5 + 3 * 64 = 197. The next check
  // confirms that it holds digits only.
  EXPECT_EQ(stored.size(), 197u);
  EXPECT_EQ(stored.find_first_not_of("0123456789"), std::string::npos);
  LoadSectionValues("S");
  EXPECT_EQ(g_configValues[0].value, longest);
}

TEST_F(ConfigValues, SecretsThatWouldNotReadBackAreRefusedAndNotStored) {
  Add("S", "pin", "NULL", "CryptedString");
  // The first value is one character over the limit of 64. The second is short, so its two bytes
  // outside ASCII are what gets it refused.
  const std::string refused[] = {std::string(65, 'a'), "caf\xC3\xA9"};
  for (const std::string& value : refused) {
    ConfigValue record = Record(ConfigValueType::kCryptedString, "pin", value);
    // StoreRefusal explains without throwing, while SaveConfigValue throws for the same record,
    // and the column must still be NULL afterwards.
    EXPECT_FALSE(StoreRefusal(record).empty());
    EXPECT_THROW(SaveConfigValue(record, "S"), std::invalid_argument);
    EXPECT_EQ(Stored("S", "pin"), "<NULL>");
  }
  EXPECT_EQ(StoreRefusal(Record(ConfigValueType::kCryptedString, "pin", std::string(64, 'a'))), "");
  // The limits apply to secrets alone: a plain string of 500 non-ASCII bytes is accepted.
  EXPECT_EQ(StoreRefusal(Record(ConfigValueType::kString, "s", std::string(500, '\xE9'))), "");
}

// The tables are dropped one at a time. Without the descriptions the load already fails, although
// configuration still exists, and leaves a count of 0; the save is then tried with its own table
// gone.
TEST_F(ConfigValues, DatabaseFailuresRaise) {
  terminal.Exec("DROP TABLE static_config_values");
  EXPECT_THROW(LoadSectionValues("S"), std::runtime_error);
  EXPECT_EQ(g_configValueCount, 0);
  terminal.Exec("DROP TABLE configuration");
  EXPECT_EQ(PointerFailure([&] { SaveConfigValue(Record(ConfigValueType::kString, "k", "v"), "S"); }),
            "Error executing statement (no such table: configuration).");
}
