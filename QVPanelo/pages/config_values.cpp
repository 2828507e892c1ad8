#include "pages/config_values.h"

#include <cstring>
#include <iterator>
#include <stdexcept>

#include "frame/database.h"
#include "frame/text_utils.h"
#include "pages/value_scrambler.h"

std::unique_ptr<ConfigValue[]> g_configValues;
int32_t g_configValueCount = 0;

namespace {

// The configuration rows joined with their descriptions: key, value, measure,
// type, options, validation rule, read and write minimum levels, in the
// descriptions' display order (rows without a description first).
std::string ConfigValuesQuery(const std::string& condition) {
  return "SELECT c.key, c.value, s.measure, s.type, s.options, s.validation_rule, s.read_min_level, "
         "s.write_min_level FROM configuration c LEFT OUTER JOIN static_config_values s "
         "ON c.section = s.section AND c.key = s.key WHERE " +
         condition + " ORDER BY s.orderby";
}

bool IsSwitchedOn(const char* value) {
  return value != nullptr && (std::strcmp(value, "True") == 0 || std::strcmp(value, "on") == 0);
}

// A minimum level column: its leading integer, 10 when the column is NULL.
int32_t LevelOf(const char* cell) { return cell == nullptr ? 10 : ParseLeadingInt(cell); }

constexpr const char* kTypeNames[] = {"Integer", "Decimal", "String", "Boolean", "Enumerated", "List", "CryptedString"};

}  // namespace

void LoadSectionValues(const std::string& section) {
  g_configValues.reset();
  g_configValueCount = 0;
  g_configValues = std::make_unique<ConfigValue[]>(kMaxConfigValues);

  ResultTable rows = DbQuery(ConfigValuesQuery("c.section = " + SqlLiteral(section)));
  for (int32_t r = 1; r <= rows.rows() && g_configValueCount < kMaxConfigValues; ++r) {
    ConfigValue& record = g_configValues[g_configValueCount];
    record.key = rows.text(r, 0);
    record.measure = rows.text(r, 2);
    ParseValueType(record, rows.text(r, 3));
    SplitOptions(record, rows.text(r, 4));
    record.validation_rule = rows.text(r, 5);
    record.read_min_level = LevelOf(rows.cell(r, 6));
    record.write_min_level = LevelOf(rows.cell(r, 7));
    const char* stored = rows.cell(r, 1);
    if (record.type == ConfigValueType::kCryptedString && stored != nullptr) {
      record.value = Unscramble(stored);
    } else {
      record.value = rows.text(r, 1);
    }
    record.changed = 0;
    ++g_configValueCount;
  }
}

void ParseValueType(ConfigValue& record, const std::string& typeName) {
  record.type = ConfigValueType::kNone;
  for (int32_t code = 0; code < static_cast<int32_t>(std::size(kTypeNames)); ++code) {
    if (typeName == kTypeNames[code]) {
      record.type = static_cast<ConfigValueType>(code);
      return;
    }
  }
}

void SplitOptions(ConfigValue& record, const std::string& optionsText) {
  record.option_count = 0;
  size_t start = 0;
  while (start <= optionsText.size() && record.option_count < kMaxValueOptions) {
    size_t end = optionsText.find('|', start);
    if (end == std::string::npos) end = optionsText.size();
    if (end > start) record.options[record.option_count++] = optionsText.substr(start, end - start);
    start = end + 1;
  }
}

std::string StoreRefusal(const ConfigValue& record) {
  if (record.type != ConfigValueType::kCryptedString) return std::string();
  if (record.value.size() > kMaxCryptedLength) {
    return "An encrypted value holds at most 64 characters.";
  }
  for (char c : record.value) {
    if (static_cast<unsigned char>(c) >= 128) {
      return "An encrypted value holds only ASCII characters (no accented letters or symbols beyond ASCII).";
    }
  }
  return std::string();
}

std::string ConfigValueUpdate(const ConfigValue& record, const std::string& section) {
  std::string refusal = StoreRefusal(record);
  if (!refusal.empty()) throw std::invalid_argument(refusal);
  std::string stored = record.type == ConfigValueType::kCryptedString ? Scramble(record.value) : record.value;
  return "UPDATE configuration SET value = " + SqlLiteral(stored) + ", editsource = 'Panelo' WHERE section = " +
         SqlLiteral(section) + " AND key = " + SqlLiteral(record.key);
}

bool SaveConfigValue(const ConfigValue& record, const std::string& section) {
  DbExec(ConfigValueUpdate(record, section));
  return true;
}

bool IsConfigEnabled(const std::string& section, const std::string& key) {
  ResultTable rows =
      DbQuery(ConfigValuesQuery("c.section = " + SqlLiteral(section) + " AND c.key = " + SqlLiteral(key)));
  for (int32_t r = 1; r <= rows.rows(); ++r) {
    if (IsSwitchedOn(rows.cell(r, 1))) return true;
  }
  return false;
}
