#include "pages/pages.h"

// The engine page is the shell alone: its script, K7Configuration.js, builds
// what the browser shows.
void EnginePage(EXTENSION_CONTROL_BLOCK*, std::string, int32_t) {}
