// Small text operations shared by the frame and the pages.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform.h"

// Replaces every occurrence of pattern in text, left to right and without
// overlap; the inserted replacement is never searched again, so a replacement
// that contains the pattern still ends. An empty pattern changes nothing.
void ReplaceAll(std::string& text, const std::string& pattern, const std::string& replacement);

// A copy of text to stand between two quote characters of a script string:
// a backslash before every quote of that kind and every backslash, and line
// feeds, carriage returns and "<" written as escapes, so that the string's
// value is the text and nothing in it ends the string, its line or the
// script element.
std::string EscapeScriptString(std::string_view text, char quote);

// The same for a double-quoted script string.
std::string EscapeForScript(const std::string& text);

// The device's current local time.
SYSTEMTIME CurrentLocalTime();

// Fills the placeholders of a line template ("%s" and "%d", in order) with the
// given texts. The values are inserted as they stand and never read as a
// format, so a "%" in a value reaches the page unchanged; any other "%" in the
// template is an ordinary character. Missing values leave the rest empty.
std::string Compose(std::string_view format, std::initializer_list<std::string_view> values);

// The text with &, <, >, " and ' written as character references, for HTML
// text and attribute values: what the browser shows or sends back is then
// exactly the stored text.
std::string HtmlEscape(std::string_view text);

// The text percent-encoded for a URL query value (every byte but the ASCII
// letters, digits and "-._~").
std::string UrlEncode(std::string_view text);

// The leading decimal integer of a text, read as the C runtime's atoi reads
// it: leading white space skipped, an optional sign, then the digits up to
// the first other character; 0 when no digit follows. A null text gives 0,
// and a number beyond the 32-bit range is held at the range's end.
int32_t ParseLeadingInt(const char* text);
