// The shell lines that the extension writes around every page body, as
// tests compare them byte for byte (shared by the Linux and Windows tests).
#pragma once

#include <string>

// The shell lines around a page body, for exact comparisons.
std::string ExpectedHead(const std::string& scriptName);
std::string ExpectedFooter();
// The side menu as a user of that level sees it, the engine on or off.
std::string ExpectedMenu(int level, bool engineOn);
extern const char kHomeBody[];
extern const char kAccessDeniedBody[];
