/*
 * Spells out the page shell as literal text, so that a change in the extension's markup shows up
 * as a failed comparison. A page is the head, the menu, a body and the footer, in that order. The
 * menu ends by opening the content column, which the footer closes.
 */
#include "expected_shell.h"

// The page's own script comes last, after jQuery and Bootstrap; its name goes in as given, without
// escaping.
std::string ExpectedHead(const std::string& scriptName) {
  return "<html><head><title>Panelo</title>"
         "<link rel=\"stylesheet\" href=\"/QVWebResources/scripts/bootstrap/bootstrap.min.css\">"
         "<link rel=\"stylesheet\" href=\"/QVWebResources/scripts/Panelo.css\">"
         "<script type=\"text/javascript\" src=\"/QVWebResources/scripts/jquery-1.11.3.min.js\"></script>"
         "<script type=\"text/javascript\" src=\"/QVWebResources/scripts/bootstrap/bootstrap.min.js\"></script>"
         "<script type=\"text/javascript\" src=\"/QVWebResources/scripts/" +
         scriptName + "\"></script></head><body bgcolor=#FFFFFF>";
}

std::string ExpectedFooter() { return "</div></body></html>"; }

std::string ExpectedMenu(int level, bool engineOn) {
  auto button = [](const std::string& target, const std::string& title) {
    return "<p align=\"center\"><a class=\"btn btn-primary\" style=\"width:200px;\" href=\"" + target + "\">" +
           title + "</a></p>";
  };
  std::string menu =
      "<div class=\"container-fluid\"><div style=\"width:240px; position:fixed; height:100%; z-index:1;\">"
      "<h2 align=\"center\">QVPanelo</h2><hr/>";
  // The levels build on each other: level 3 gets these four buttons and those below, level 1
  // starts at System tasks, level 0 has at most the engine's button, and a negative level has
  // none.
  if (level >= 3) {
    menu += button("?page=CONFIGURATION", "Configuration") + button("?page=TABLE_INSPECTOR", "Table inspector") +
            button("?page=TABLE_MAINTENANCE", "Table maintenance") +
            button("?page=SCHEDULED_EVENTS", "Scheduled events");
  }
  if (level >= 1) menu += button("?page=SYSTEM_TASKS", "System tasks");
  if (level >= 0 && engineOn) menu += button("/K7", "Pelmo Engine");
  return menu + "<br/></div><div class=\"col-lg-10\" style=\"padding-left:255px; z-index:0;\">";
}

// The header's extern declarations give these arrays external linkage; a const array without one
// would stay private to this file.
const char kHomeBody[] =
    "<h2 align=\"left\">Welcome</h2><hr/><p align=\"left\">Start by picking up a section from the menu.</p>";
const char kAccessDeniedBody[] =
    "<h2 align=\"left\">Access Denied</h2><hr/><p align=\"left\" class=\"alert alert-danger\">You are not allowed "
    "to access this page. Please pick a different option from the left-side menu.</p>";
