#include "check.h"

#include <exception>

namespace check {

namespace {
int g_caseFailures = 0;
}

std::vector<Case>& Cases() {
  static std::vector<Case> cases;
  return cases;
}

std::string Show(const std::string& value) {
  std::string shown = "\"";
  for (unsigned char c : value) {
    if (c == '"' || c == '\\') {
      shown += '\\';
      shown += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      shown += escaped;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown + "\"";
}

void Fail(const char* file, int line, const std::string& what) {
  ++g_caseFailures;
  std::printf("  %s:%d: failed: %s\n", file, line, what.c_str());
}

int RunAllCases() {
  int passed = 0;
  int failed = 0;
  for (const Case& testCase : Cases()) {
    g_caseFailures = 0;
    std::printf("[ RUN  ] %s\n", testCase.name);
    std::fflush(stdout);
    try {
      testCase.body();
    } catch (const std::exception& error) {
      Fail(__FILE__, __LINE__, std::string("exception: ") + error.what());
    } catch (...) {
      Fail(__FILE__, __LINE__, "unknown exception");
    }
    if (g_caseFailures == 0) {
      ++passed;
      std::printf("[  OK  ] %s\n", testCase.name);
    } else {
      ++failed;
      std::printf("[ FAIL ] %s\n", testCase.name);
    }
    std::fflush(stdout);
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 && passed > 0 ? 0 : 1;
}

}  // namespace check
