#include "frame/text_utils.h"

#include <limits>

void ReplaceAll(std::string& text, const std::string& pattern, const std::string& replacement) {
  if (pattern.empty()) return;
  size_t found = text.find(pattern);
  if (found == std::string::npos) return;
  // The result is built in a new string, so that each occurrence costs its
  // own length and never a move of the text behind it: a table cell of a
  // million separators is replaced in one pass.
  std::string result;
  result.reserve(text.size());
  size_t start = 0;
  for (; found != std::string::npos; found = text.find(pattern, start)) {
    result.append(text, start, found - start);
    result += replacement;
    start = found + pattern.size();
  }
  result.append(text, start, std::string::npos);
  text.swap(result);
}

std::string EscapeScriptString(std::string_view text, char quote) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\n': result += "\\n"; continue;
      case '\r': result += "\\r"; continue;
      case '<': result += "\\x3C"; continue;
      default: break;
    }
    if (c == quote || c == '\\') result += '\\';
    result += c;
  }
  return result;
}

std::string EscapeForScript(const std::string& text) { return EscapeScriptString(text, '"'); }

SYSTEMTIME CurrentLocalTime() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return now;
}

std::string Compose(std::string_view format, std::initializer_list<std::string_view> values) {
  std::string result;
  result.reserve(format.size() + 64);
  auto next = values.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 's' || format[i + 1] == 'd')) {
      if (next != values.end()) result.append(*next++);
      ++i;
      continue;
    }
    result += format[i];
  }
  return result;
}

std::string HtmlEscape(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  // Runs of plain characters are copied whole: the contents view escapes
  // every cell of up to 1000 rows.
  size_t plainStart = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* reference = nullptr;
    switch (text[i]) {
      case '&': reference = "&amp;"; break;
      case '<': reference = "&lt;"; break;
      case '>': reference = "&gt;"; break;
      case '"': reference = "&quot;"; break;
      case '\'': reference = "&#39;"; break;
      default: continue;
    }
    result.append(text.data() + plainStart, i - plainStart);
    result.append(reference);
    plainStart = i + 1;
  }
  result.append(text.data() + plainStart, text.size() - plainStart);
  return result;
}

std::string UrlEncode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    bool plain = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
                 u == '.' || u == '_' || u == '~';
    if (plain) {
      result += c;
    } else {
      result += '%';
      result += kHex[u >> 4];
      result += kHex[u & 15];
    }
  }
  return result;
}

int32_t ParseLeadingInt(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > kMax + 1) value = kMax + 1;
  }
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(value > kMax ? kMax : value);
}
