#include "pages/config_values.h"

#include <cstring>

#include "frame/database.h"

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

}  // namespace

bool IsConfigEnabled(const std::string& section, const std::string& key) {
  ResultTable rows =
      DbQuery(ConfigValuesQuery("c.section = " + SqlLiteral(section) + " AND c.key = " + SqlLiteral(key)));
  for (int32_t r = 1; r <= rows.rows(); ++r) {
    if (IsSwitchedOn(rows.cell(r, 1))) return true;
  }
  return false;
}
