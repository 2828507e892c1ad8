// System tasks: three restart buttons, the box of system information, and
// the alert of the restart that the request's option asked for.
#include <string>

#include "frame/extension.h"
#include "frame/output.h"
#include "frame/request_params.h"
#include "frame/text_utils.h"
#include "pages/pages.h"
#include "pages/restart_actions.h"
#include "pages/system_info.h"

namespace {

constexpr char kHeading[] = "<h2 align=\"left\">System Tasks</h2>";
constexpr char kRule[] = "<hr/>";
constexpr char kApplicationButton[] =
    "<p align=\"left\"><a href=\"javascript:Confirmation('restart the application', '?page=%s&option=restart_app');\" "
    "class=\"btn btn-primary btn-danger\" style=\"width:250px;\">Restart Application</a></p>";
constexpr char kSystemButton[] =
    "<p align=\"left\"><a href=\"javascript:Confirmation('restart the system', '?page=%s&option=restart_sys');\" "
    "class=\"btn btn-primary btn-danger\" style=\"width:250px;\">Restart System</a></p>";
constexpr char kForcedRestartButton[] =
    "<p align=\"left\"><a href=\"javascript:Confirmation('force system restart', "
    "'?page=%s&option=force_restart_sys');\" class=\"btn btn-primary btn-danger\" style=\"width:250px;\">Force "
    "System Restart</a></p>";
constexpr char kBoxOpening[] =
    "<div class=\"alert alert-info\" style=\"width:500px;\"><p class=\"col-lg-4\">System information</p>"
    "<label>(ACCESS LEVEL = %d)</label><br/><hr/>";
constexpr char kVersionLine[] = "<p class=\"col-lg-4\">QVVuda:</p><label>%s</label><br/>";
constexpr char kBspLine[] = "<p class=\"col-lg-4\">BSP:</p><label>%s</label><br/>";
constexpr char kUidLine[] = "<p class=\"col-lg-4\">UID:</p><label>%s</label><br/>";
constexpr char kMacLine[] = "<p class=\"col-lg-4\">MAC:</p><label>%s</label><br/>";
constexpr char kTerminalNameLine[] = "<p class=\"col-lg-4\">Terminal name:</p><label>%s</label><br/>";
constexpr char kBoxClosing[] = "</div>";

constexpr char kApplicationRestartAlert[] =
    "<p align=\"left\"><div class=\"form-group alert alert-success\" style=\"width:500px;\" role=\"alert\">"
    "Application restart initiated.</div></p>";
constexpr char kSystemRestartAlert[] =
    "<p align=\"left\"><div class=\"form-group alert alert-success\" style=\"width:500px;\" role=\"alert\">"
    "System restart initiated.</div></p>";
constexpr char kForcedRestartAlert[] =
    "<p align=\"left\"><div class=\"form-group alert alert-success\" role=\"alert\">System restart initiated.</div>"
    "</p>";

// The restart requests raise when they fail; the restart program may not
// start, which the page says instead of confirming.
constexpr char kForcedRestartFailure[] =
    "<p align=\"left\"><div class=\"form-group alert alert-danger\" role=\"alert\">The restart program could not "
    "be started: the system was not restarted.</div></p>";

struct Option {
  const char* value;
  bool (*action)();
  const char* alert;
  const char* failure;  // written when the action returns false
};

constexpr Option kOptions[] = {
    {"restart_app", RequestApplicationRestart, kApplicationRestartAlert, nullptr},
    {"restart_sys", RequestTerminalRestart, kSystemRestartAlert, nullptr},
    {"force_restart_sys", RestartDevice, kForcedRestartAlert, kForcedRestartFailure},
};

// One fact's line; the fact is escaped, as a terminal name or a board text
// may hold any character.
void WriteFact(EXTENSION_CONTROL_BLOCK* request, const char* line, const std::string& fact) {
  WriteFormatted(request, Compose(line, {HtmlEscape(fact)}));
}

}  // namespace

// A terminal name long enough to make its line pass 999 characters is written
// whole: the line is not held in a fixed buffer.
void SystemTasksPage(EXTENSION_CONTROL_BLOCK* request, std::string page, int32_t accessLevel) {
  // The page value is always the page's own key; encoded all the same, as it
  // stands inside a script string inside an attribute.
  const std::string pageValue = UrlEncode(page);
  WriteFormatted(request, kHeading);
  WriteFormatted(request, kRule);
  WriteFormatted(request, Compose(kApplicationButton, {pageValue}));
  WriteFormatted(request, Compose(kSystemButton, {pageValue}));
  WriteFormatted(request, Compose(kForcedRestartButton, {pageValue}));

  const WideString programFile = GetModuleFolderW() + WIDE("\\QVVuda.exe");
  WriteFormatted(request, Compose(kBoxOpening, {std::to_string(accessLevel)}));
  WriteFact(request, kVersionLine, GetFileVersionText(programFile));
  WriteFact(request, kBspLine, GetBspVersion());
  WriteFact(request, kUidLine, GetMacAddressText(3, 5, true));
  WriteFact(request, kMacLine, GetMacAddressText(0, 6, true));
  WriteFact(request, kTerminalNameLine, GetTerminalName());
  WriteFormatted(request, kBoxClosing);

  const std::string option = GetQueryParam("option");
  if (option.empty()) return;
  for (const Option& candidate : kOptions) {
    if (option != candidate.value) continue;
    const char* outcome = candidate.action() ? candidate.alert : candidate.failure;
    if (outcome != nullptr) WriteFormatted(request, outcome);
    return;
  }
}
