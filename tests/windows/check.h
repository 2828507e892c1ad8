// A small check kit for the Windows test programs (GoogleTest does not come
// built for MinGW). A case is a function registered with TEST_CASE; a failed
// CHECK reports its place and lets the case go on; RunAllCases() runs every
// case and ends with the line "N passed, N failed", counting cases.
#pragma once

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace check {

struct Case {
  const char* name;
  std::function<void()> body;
};

std::vector<Case>& Cases();
void Fail(const char* file, int line, const std::string& what);
int RunAllCases();

struct Registration {
  Registration(const char* name, std::function<void()> body) { Cases().push_back({name, std::move(body)}); }
};

// Quotes a value for a failure report, so that blanks and control bytes show.
template <typename T>
std::string Show(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}
std::string Show(const std::string& value);
inline std::string Show(const std::vector<std::string>& values) {
  std::string shown = "{";
  for (const std::string& value : values) shown += (shown.size() > 1 ? ", " : "") + Show(value);
  return shown + "}";
}
inline std::string Show(const char* value) { return value != nullptr ? Show(std::string(value)) : "(null)"; }

}  // namespace check

#define PANELO_CAT2(a, b) a##b
#define PANELO_CAT(a, b) PANELO_CAT2(a, b)
#define TEST_CASE(name)                                                             \
  static void name();                                                               \
  static const check::Registration PANELO_CAT(registration_, name)(#name, &name); \
  static void name()

#define CHECK(condition) \
  ((condition) ? void() : check::Fail(__FILE__, __LINE__, "CHECK(" #condition ")"))

#define CHECK_EQ(actual, expected)                                                                     \
  do {                                                                                                 \
    const auto& actual_ = (actual);                                                                    \
    const auto& expected_ = (expected);                                                                \
    if (!(actual_ == expected_)) {                                                                     \
      check::Fail(__FILE__, __LINE__,                                                                  \
                  #actual " == " #expected "\n    actual:   " + check::Show(actual_) +                  \
                      "\n    expected: " + check::Show(expected_));                                    \
    }                                                                                                  \
  } while (false)

// The text holds the part.
#define CHECK_CONTAINS(text, part)                                                                        \
  do {                                                                                                    \
    const std::string text_ = (text);                                                                     \
    const std::string part_ = (part);                                                                     \
    if (text_.find(part_) == std::string::npos) {                                                         \
      check::Fail(__FILE__, __LINE__,                                                                     \
                  #text " contains " #part "\n    text: " + check::Show(text_) + "\n    part: " + check::Show(part_)); \
    }                                                                                                     \
  } while (false)
