#include "frame/output.h"
#include "pages/pages.h"

// Greets the user and points to the menu.
void HomePage(EXTENSION_CONTROL_BLOCK* request, std::string, int32_t) {
  WriteFormatted(request, "<h2 align=\"left\">Welcome</h2>");
  WriteFormatted(request, "<hr/>");
  WriteFormatted(request, "<p align=\"left\">Start by picking up a section from the menu.</p>");
}
