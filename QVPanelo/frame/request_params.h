// The request's parameters, as the rest of the extension reads them.
//
// ParseRequestParameters fills both maps at the start of every request; from
// then on every reader sees the current request's parameters, and nothing of
// an earlier one. Names compare byte for byte: "page" and "Page" differ.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform.h"

using ParameterMap = std::map<std::string, std::string>;

// The query string's parameters, names and values URL-decoded.
extern ParameterMap g_queryParams;
// The body's parameters of a POST: names as sent, values URL-decoded.
extern ParameterMap g_postParams;

// The longest server variable value that is read (the query string, the user
// name); a longer one counts as absent.
constexpr DWORD kMaxServerVariableLength = 999;

// The value of a server variable, or nothing when the server has none, when it
// is empty, or when it is longer than kMaxServerVariableLength.
std::optional<std::string> ReadServerVariable(EXTENSION_CONTROL_BLOCK* request, const char* name);

// True when the request method is exactly "POST".
bool IsPost(EXTENSION_CONTROL_BLOCK* request);

// Empties and refills g_queryParams from the query string and g_postParams
// from the body of a POST (the body block that the server delivered with the
// request; ReadClient is never called). A POST whose body the server
// delivered only in part is refused with std::runtime_error.
void ParseRequestParameters(EXTENSION_CONTROL_BLOCK* request);

// The body text that the server delivered with the request: the bytes at
// lpbData up to the first NUL, never more than cbAvailable of them. Empty for
// a request whose cbTotalBytes is 0.
std::string RequestBodyText(EXTENSION_CONTROL_BLOCK* request);

// A parameter's value, or the empty string when the name is not there; the
// map is left unchanged.
std::string GetQueryParam(const std::string& name);
std::string GetPostParam(const std::string& name);

// True when the query parameter AJAX is exactly "1": the page is a fragment.
bool IsAjaxRequest(EXTENSION_CONTROL_BLOCK* request);

// Decodes length bytes of source into destination, which must hold length + 1
// bytes: "+" gives a blank, "%" and two characters give one byte, a "%"
// without two characters after it is dropped. Returns the number of bytes
// written before the terminating NUL; a length below 1 gives the empty text.
int32_t UrlDecode(const char* source, int32_t length, char* destination);

// The URL decoding of a whole text, up to the first NUL that decoding yields.
std::string UrlDecode(const std::string& text);

// The value of one character as a hexadecimal digit, without validation: its
// lower-case code minus 87 for anything but "0" to "9".
int8_t HexDigitValue(char c);
