#include "pages/value_controls.h"

#include "frame/text_utils.h"

namespace {

bool IsTicked(const std::string& value) { return value == "True" || value == "on"; }

// True when option equals one of the "|"-separated pieces of value.
bool IsListed(const std::string& value, const std::string& option) {
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find('|', start);
    if (end == std::string::npos) end = value.size();
    if (value.compare(start, end - start, option) == 0) return true;
    start = end + 1;
  }
  return false;
}

std::string EnumeratedControl(const ConfigValue& record, const char* disabled) {
  std::string control = Compose("<select class=\"form-control\" style=\"width: auto;\" name=\"%s\" %s>",
                                {HtmlEscape(record.key), disabled});
  for (int32_t i = 0; i < record.option_count; ++i) {
    const std::string option = HtmlEscape(record.options[i]);
    const char* selected = record.options[i] == record.value ? "selected" : "";
    control += Compose("<option value=\"%s\" %s>%s</option>", {option, selected, option});
  }
  return control + "</select>";
}

std::string ListControl(const ConfigValue& record, const char* disabled) {
  std::string control;
  for (int32_t i = 0; i < record.option_count; ++i) {
    const std::string& option = record.options[i];
    const std::string name = HtmlEscape(record.key + option);
    const char* ticked = IsListed(record.value, option) ? "checked" : "";
    control += Compose(
        "<div style=\"padding-top: 10px;\"><input type=\"checkbox\" class=\"checkbox col-lg-1\" name=\"%s\" %s %s>"
        "<label for=\"%s\" class=\"control-label\" style=\"text-align: left; padding-top: 4px; padding-left: "
        "5px;\">%s</label></div>",
        {name, ticked, disabled, name, HtmlEscape(option)});
  }
  return control;
}

}  // namespace

std::string RenderValueControl(const ConfigValue& record) {
  const char* disabled = record.write_denied ? "disabled" : "";
  switch (record.type) {
    case ConfigValueType::kInteger:
    case ConfigValueType::kDecimal:
    case ConfigValueType::kString:
      return Compose("<input type=\"text\" class=\"form-control\" style=\"width: auto;\" name=\"%s\" value=\"%s\" %s>",
                     {HtmlEscape(record.key), HtmlEscape(record.value), disabled});
    case ConfigValueType::kBoolean:
      return Compose("<input type=\"checkbox\" class=\"checkbox\" name=\"%s\" %s %s>",
                     {HtmlEscape(record.key), IsTicked(record.value) ? "checked" : "", disabled});
    case ConfigValueType::kEnumerated: return EnumeratedControl(record, disabled);
    case ConfigValueType::kList: return ListControl(record, disabled);
    case ConfigValueType::kCryptedString:
      return Compose(
          "<input type=\"password\" class=\"form-control\" style=\"width: auto;\" name=\"%s\" value=\"%s\" %s>",
          {HtmlEscape(record.key), "", disabled});
    case ConfigValueType::kNone: break;
  }
  return HtmlEscape(record.value);
}
