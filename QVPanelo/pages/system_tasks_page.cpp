#include <stdexcept>

#include "pages/pages.h"

// Not built yet: the request ends with an alert that says so.
void SystemTasksPage(EXTENSION_CONTROL_BLOCK*, std::string, int32_t) {
  throw std::runtime_error("This page is not available yet.");
}
