// The configuration editor: one section's values in a form that posts to the
// page itself. A submission applies the posted values to the loaded records,
// stores the changed ones and asks the terminal application to restart, so
// that it takes up the new configuration.
#include <memory>
#include <string>
#include <vector>

#include "frame/database.h"

#include "frame/output.h"
#include "frame/request_params.h"
#include "frame/text_utils.h"
#include "pages/config_values.h"
#include "pages/pages.h"
#include "pages/restart_actions.h"
#include "pages/section_menu.h"
#include "pages/value_controls.h"

namespace {

constexpr char kFormOpening[] =
    "<div class=\"col-lg-6\"><form name=\"params\" method=\"POST\" action=\"\" onsubmit=\"return Validate()\" "
    "class=\"form-horizontal\">";
constexpr char kLabel[] = "<label for=\"%s\" class=\"control-label\">%s</label>%s";
constexpr char kLabelWithMeasure[] = "<label for=\"%s\" class=\"control-label\">%s (%s)</label>%s";
constexpr char kSuccess[] =
    "<div class=\"form-group alert alert-success\" role=\"alert\">The parameters have been updated successfully. "
    "QVVuda will restart shortly.</div>";
constexpr char kRefused[] =
    "<div class=\"form-group alert alert-danger\" role=\"alert\">The parameters have not been saved. %s: %s</div>";
constexpr char kNotStored[] =
    "<div class=\"form-group alert alert-danger\" role=\"alert\">The parameters have not been saved. Nothing was "
    "stored: %s</div>";
constexpr char kClosing[] =
    "<div class=\"form-group\"><input type=\"submit\" value=\"SAVE CHANGES\" class=\"btn btn-primary\" "
    "style=\"width: auto;\"></div></form></div>";

// One field of the posted form, name and value URL-decoded.
struct PostedField {
  std::string name;
  std::string value;
};

// The body's fields in body order; empty pieces and pieces without "=" carry
// no field. Names are decoded before they are matched against the keys, so a
// key with characters that a browser encodes is found as well.
std::vector<PostedField> PostedFields(const std::string& body) {
  std::vector<PostedField> fields;
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find('&', start);
    if (end == std::string::npos) end = body.size();
    size_t equals = body.find('=', start);
    if (equals < end) {
      fields.push_back(
          {UrlDecode(body.substr(start, equals - start)), UrlDecode(body.substr(equals + 1, end - equals - 1))});
    }
    start = end + 1;
  }
  return fields;
}

const PostedField* FindField(const std::vector<PostedField>& fields, const std::string& name) {
  for (const PostedField& field : fields) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

// The options whose checkbox came ticked, joined by "|".
std::string TickedOptions(const ConfigValue& record, const std::vector<PostedField>& fields) {
  std::string joined;
  for (int32_t i = 0; i < record.option_count; ++i) {
    if (FindField(fields, record.key + record.options[i]) == nullptr) continue;
    if (!joined.empty()) joined += '|';
    joined += record.options[i];
  }
  return joined;
}

void ChangeValue(ConfigValue& record, const std::string& value) {
  if (value == record.value) return;
  record.value = value;
  record.changed = 1;
}

// Applies the submission to one record that the user may read and write. An
// empty body is a form whose only controls were unticked checkboxes: every
// Boolean becomes "False" and every List the empty text, each stored again,
// whatever it held.
void ApplyPostedValue(ConfigValue& record, bool emptyBody, const std::vector<PostedField>& fields) {
  if (emptyBody) {
    if (record.type == ConfigValueType::kBoolean || record.type == ConfigValueType::kList) {
      record.value = record.type == ConfigValueType::kBoolean ? "False" : "";
      record.changed = 1;
    }
    return;
  }
  switch (record.type) {
    case ConfigValueType::kBoolean:
      ChangeValue(record, FindField(fields, record.key) != nullptr ? "True" : "False");
      return;
    case ConfigValueType::kList: ChangeValue(record, TickedOptions(record, fields)); return;
    default: break;
  }
  const PostedField* field = FindField(fields, record.key);
  if (field == nullptr) return;
  // A password field is always shown empty, so an untouched one comes back empty.
  if (record.type == ConfigValueType::kCryptedString && field->value.empty()) return;
  ChangeValue(record, field->value);
}

// A POST with a body counts when the section has values; one with an empty
// body when it has a Boolean or a List value, of whatever access.
bool IsSubmission(EXTENSION_CONTROL_BLOCK* request) {
  if (!IsPost(request) || g_configValueCount == 0) return false;
  if (request->cbTotalBytes != 0) return true;
  for (int32_t i = 0; i < g_configValueCount; ++i) {
    const ConfigValueType type = g_configValues[i].type;
    if (type == ConfigValueType::kBoolean || type == ConfigValueType::kList) return true;
  }
  return false;
}

std::string LabelLine(const ConfigValue& record) {
  std::string key = HtmlEscape(record.key);
  if (record.measure.empty()) return Compose(kLabel, {key, key, RenderValueControl(record)});
  return Compose(kLabelWithMeasure, {key, key, HtmlEscape(record.measure), RenderValueControl(record)});
}

// Writes one refusal line for every changed value that cannot be stored;
// true when there was none.
bool AllChangesStorable(EXTENSION_CONTROL_BLOCK* request) {
  bool storable = true;
  for (int32_t i = 0; i < g_configValueCount; ++i) {
    const ConfigValue& record = g_configValues[i];
    if (!record.changed) continue;
    std::string refusal = StoreRefusal(record);
    if (refusal.empty()) continue;
    WriteFormatted(request, Compose(kRefused, {HtmlEscape(record.key), HtmlEscape(refusal)}));
    storable = false;
  }
  return storable;
}

// Stores every changed value and the application's restart request in one
// transaction, and confirms: a submission is stored whole or not at all, also
// when a statement fails half-way, another program holds the database or the
// process is killed. A value that cannot be stored, or a failure of the
// transaction, stores nothing and says so. The statements are composed
// before the transaction begins, so that nothing but its own steps can fail
// while its connection is open.
void StoreSubmission(EXTENSION_CONTROL_BLOCK* request, const std::string& section) {
  if (!AllChangesStorable(request)) return;
  std::vector<std::string> statements;
  for (int32_t i = 0; i < g_configValueCount; ++i) {
    if (g_configValues[i].changed) statements.push_back(ConfigValueUpdate(g_configValues[i], section));
  }
  statements.push_back(ApplicationRestartStatement());
  try {
    DbBeginTransaction();
    for (const std::string& statement : statements) DbExecInTransaction(statement);
    DbEndTransaction();
  } catch (std::exception* raised) {
    // A failed step has closed the connection, which undoes the transaction.
    const std::unique_ptr<std::exception> failure(raised);
    WriteFormatted(request, Compose(kNotStored, {HtmlEscape(failure->what())}));
    return;
  }
  WriteFormatted(request, kSuccess);
}

}  // namespace

void ConfigurationPage(EXTENSION_CONTROL_BLOCK* request, std::string, int32_t accessLevel) {
  const std::string section = WriteSectionMenu(request);
  LoadSectionValues(section);
  for (int32_t i = 0; i < g_configValueCount; ++i) {
    ConfigValue& record = g_configValues[i];
    record.read_denied = accessLevel < record.read_min_level ? 1 : 0;
    record.write_denied = accessLevel < record.write_min_level ? 1 : 0;
  }
  WriteValidationScript(request);
  WriteFormatted(request, kFormOpening);

  const bool post = IsPost(request);
  const bool emptyBody = request->cbTotalBytes == 0;
  const std::vector<PostedField> fields =
      post && !emptyBody ? PostedFields(RequestBodyText(request)) : std::vector<PostedField>();
  for (int32_t i = 0; i < g_configValueCount; ++i) {
    ConfigValue& record = g_configValues[i];
    if (post && !record.read_denied && !record.write_denied) ApplyPostedValue(record, emptyBody, fields);
    if (record.read_denied) continue;
    WriteFormatted(request, "<div class=\"form-group\">");
    WriteFormatted(request, LabelLine(record));
    WriteFormatted(request, "</div>");
  }

  if (IsSubmission(request)) StoreSubmission(request, section);
  if (accessLevel >= 1) WriteFormatted(request, kClosing);
}
