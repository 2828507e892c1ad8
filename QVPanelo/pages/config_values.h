// The configuration values of the terminal application, as the configuration
// editor and the menu read them.
#pragma once

#include <string>

// True when a configuration row of the section and key holds exactly "True"
// or exactly "on". Raises the database layer's failure.
bool IsConfigEnabled(const std::string& section, const std::string& key);
