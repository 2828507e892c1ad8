// The configuration values of the terminal application, as the configuration
// editor and the menu read them: the rows of the table configuration, joined
// with their descriptions in static_config_values.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

// The kind of a value, named in static_config_values.type.
enum class ConfigValueType : int32_t {
  kNone = -1,  // any other name, or no description row: shown as text, never checked
  kInteger = 0,
  kDecimal = 1,
  kString = 2,
  kBoolean = 3,
  kEnumerated = 4,
  kList = 5,
  kCryptedString = 6,
};

// How much one section load holds; further rows and options are not loaded.
constexpr int32_t kMaxConfigValues = 100;
constexpr int32_t kMaxValueOptions = 100;

// A CryptedString plain text of more characters would not fit the 199
// characters of its stored form (five digits and three per character).
constexpr size_t kMaxCryptedLength = 64;

// One configuration value of the section being shown. Texts are kept whole,
// however long they are stored, so that a value shown and saved again never
// loses its tail.
struct ConfigValue {
  std::string key;      // also the name of the value's form field
  std::string value;    // a CryptedString in plain text
  std::string measure;  // the unit shown after the key
  ConfigValueType type = ConfigValueType::kNone;
  std::array<std::string, kMaxValueOptions> options;  // the first option_count are filled
  int32_t option_count = 0;
  std::string validation_rule;  // [low,high] for numbers, a regular expression for a String
  int32_t read_min_level = 10;
  int32_t write_min_level = 10;
  uint8_t read_denied = 0;   // set by the page for the request's access level
  uint8_t write_denied = 0;  // likewise
  uint8_t changed = 0;       // the current submission changed value
};

// The values of the section being shown, in load order: kMaxConfigValues
// records, of which the first g_configValueCount are filled. No array before
// the first load; each load replaces the array.
extern std::unique_ptr<ConfigValue[]> g_configValues;
extern int32_t g_configValueCount;

// Replaces g_configValues with the values of section, in their display order
// (values without a description first), CryptedString values unscrambled.
// Raises the database layer's failure, or Unscramble's for a stored secret
// that cannot be read; the records loaded before such a failure stay counted.
void LoadSectionValues(const std::string& section);

// Sets the record's type from its exact (case-sensitive) name.
void ParseValueType(ConfigValue& record, const std::string& typeName);

// Sets the record's options from a text of "|"-separated pieces; empty pieces
// are skipped.
void SplitOptions(ConfigValue& record, const std::string& optionsText);

// Why the record's value cannot be stored, or the empty text when it can: a
// CryptedString is refused when its stored form would exceed 199 characters
// or when it holds bytes of 128 to 255, which would not read back.
std::string StoreRefusal(const ConfigValue& record);

// The statement that stores the record's value (a CryptedString scrambled)
// in the rows of section and the record's key, with editsource "Panelo". A
// value that StoreRefusal refuses raises std::invalid_argument.
std::string ConfigValueUpdate(const ConfigValue& record, const std::string& section);

// Runs that statement on a connection of its own. Returns true; a refused
// value raises std::invalid_argument and stores nothing, a database failure
// raises the database layer's failure.
bool SaveConfigValue(const ConfigValue& record, const std::string& section);

// True when a configuration row of the section and key holds exactly "True"
// or exactly "on". Raises the database layer's failure.
bool IsConfigEnabled(const std::string& section, const std::string& key);
