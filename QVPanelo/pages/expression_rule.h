// The regular-expression rule of a String value as the validation script
// writes it: the body of a /.../i literal.
#pragma once

#include <string>
#include <string_view>

// A rule as the body of a /.../i expression literal. Every "/" that no
// backslash escapes yet gets one; line breaks and "<" become escapes, so that
// the rule cannot end its line or the script element.
std::string RegexLiteralBody(const std::string& rule);

// Whether body, written between the slashes of /body/i, makes one literal
// that ends at its closing slash and that browsers compile: a complete
// literal (no class left open, no slash or line break of its own) whose
// pattern is valid without the u flag, with the extensions that browsers
// accept (a lone "{", "}" or "]", octal escapes, quantified lookaheads).
//
// A pattern that is not valid is a syntax error of the whole script element,
// so that Validate() would not exist and the form would post unchecked; a
// rule that does not end its literal lets the text after it run as script.
// The check errs on the safe side: a few valid forms that not every browser
// takes alike (modifier groups, group names beyond ASCII or used twice, a
// range whose end is not ASCII, a line or paragraph separator in UTF-8) are
// refused too, and their value is then not checked in the browser.
bool IsUsableRegexLiteralBody(std::string_view body);
