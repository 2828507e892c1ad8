#include "frame/request_params.h"

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

enum class NameForm { kDecoded, kAsSent };

// Splits text at "&" into name=value tokens and stores them in map; the last
// of several tokens with one name wins, tokens without "=" are skipped.
void StoreTokens(const std::string& text, NameForm nameForm, ParameterMap& map) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      std::string token = text.substr(start, end - start);
      size_t equals = token.find('=');
      if (equals != std::string::npos) {
        std::string name = token.substr(0, equals);
        if (nameForm == NameForm::kDecoded) name = UrlDecode(name);
        map[name] = UrlDecode(token.substr(equals + 1));
      }
    }
    start = end + 1;
  }
}

}  // namespace

std::optional<std::string> ReadServerVariable(EXTENSION_CONTROL_BLOCK* request, const char* name) {
  char buffer[kMaxServerVariableLength + 1] = {};
  DWORD size = sizeof buffer;
  std::vector<char> variableName(name, name + std::strlen(name) + 1);
  if (!request->GetServerVariable(request->ConnID, variableName.data(), buffer, &size)) return std::nullopt;
  buffer[kMaxServerVariableLength] = '\0';  // a server that filled the buffer whole still ends here
  if (buffer[0] == '\0') return std::nullopt;
  return std::string(buffer);
}

bool IsPost(EXTENSION_CONTROL_BLOCK* request) {
  return request->lpszMethod != nullptr && std::strcmp(request->lpszMethod, "POST") == 0;
}

std::string RequestBodyText(EXTENSION_CONTROL_BLOCK* request) {
  if (request->cbTotalBytes == 0 || request->lpbData == nullptr) return {};
  const char* data = reinterpret_cast<const char*>(request->lpbData);
  const void* nul = std::memchr(data, '\0', request->cbAvailable);
  size_t length = nul != nullptr ? static_cast<const char*>(nul) - data : request->cbAvailable;
  return std::string(data, length);
}

void ParseRequestParameters(EXTENSION_CONTROL_BLOCK* request) {
  g_queryParams.clear();
  g_postParams.clear();
  // A form that arrived in part would read as another form (an unticked box
  // where the rest was cut off), and a page would store that: refuse it.
  if (IsPost(request) && request->cbAvailable < request->cbTotalBytes) {
    throw std::runtime_error("The request was not received whole.");
  }
  if (auto query = ReadServerVariable(request, "QUERY_STRING")) {
    StoreTokens(*query, NameForm::kDecoded, g_queryParams);
  }
  if (IsPost(request) && request->cbTotalBytes > 0) {
    StoreTokens(RequestBodyText(request), NameForm::kAsSent, g_postParams);
  }
}

static std::string Lookup(const ParameterMap& map, const std::string& name) {
  auto found = map.find(name);
  return found == map.end() ? std::string() : found->second;
}

std::string GetQueryParam(const std::string& name) { return Lookup(g_queryParams, name); }

std::string GetPostParam(const std::string& name) { return Lookup(g_postParams, name); }

bool IsAjaxRequest(EXTENSION_CONTROL_BLOCK*) { return GetQueryParam("AJAX") == "1"; }

int8_t HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<int8_t>(c - '0');
  auto code = static_cast<unsigned char>(c);
  if (code >= 'A' && code <= 'Z') code = static_cast<unsigned char>(code + ('a' - 'A'));
  return static_cast<int8_t>(static_cast<uint8_t>(code - 87));
}

int32_t UrlDecode(const char* source, int32_t length, char* destination) {
  if (length < 1) {
    destination[0] = '\0';
    return 0;
  }
  int32_t written = 0;
  for (int32_t i = 0; i < length; ++i) {
    char c = source[i];
    if (c == '%') {
      if (i + 2 < length && source[i + 1] != '\0' && source[i + 2] != '\0') {
        // The low 8 bits of (high << 4) | low, worked out on the digits' 8-bit
        // patterns: a negative digit value must not be shifted as an int.
        auto high = static_cast<uint8_t>(HexDigitValue(source[i + 1]));
        auto low = static_cast<uint8_t>(HexDigitValue(source[i + 2]));
        destination[written++] = static_cast<char>(static_cast<uint8_t>((high << 4) | low));
        i += 2;
      }
      continue;
    }
    destination[written++] = c == '+' ? ' ' : c;
  }
  destination[written] = '\0';
  return written;
}

std::string UrlDecode(const std::string& text) {
  std::string decoded(text.size() + 1, '\0');
  UrlDecode(text.data(), static_cast<int32_t>(text.size()), decoded.data());
  decoded.resize(std::strlen(decoded.c_str()));
  return decoded;
}
