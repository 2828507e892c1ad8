// The request parameter parser and the URL decoder on any input.
//
// Input: the query string up to the first line feed, the body after it; the
// first byte's low bit makes the request a POST. Both maps must hold this
// request's parameters only, every name and value cut at its first NUL, no
// value longer than the text it came from; UrlDecode must stay within its
// destination and agree with its string form.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/request_params.h"
#include "test_host.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

void CheckUrlDecode(const std::string& text) {
  std::vector<char> destination(text.size() + 1, '\x7f');
  int32_t written = UrlDecode(text.data(), static_cast<int32_t>(text.size()), destination.data());
  Require(written >= 0 && static_cast<size_t>(written) <= text.size());
  Require(destination[written] == '\0');
  Require(UrlDecode(text) == std::string(destination.data()));
}

void CheckMap(const ParameterMap& map, size_t sourceLength) {
  for (const auto& [name, value] : map) {
    Require(name.find('\0') == std::string::npos && value.find('\0') == std::string::npos);
    Require(name.size() + value.size() < sourceLength);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  CheckUrlDecode(input);

  size_t lineEnd = input.find('\n');
  std::string query = input.substr(0, lineEnd);
  query.resize(std::strlen(query.c_str()));  // a server variable ends at its NUL
  std::string body = lineEnd == std::string::npos ? std::string() : input.substr(lineEnd + 1);
  bool post = size > 0 && (data[0] & 1) != 0;

  TestRequest request;
  request.Query(query);
  if (post) {
    request.Post(body);
  } else {
    request.RawBody(body, static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()));
  }
  ParseRequestParameters(request.ecb());
  CheckMap(g_queryParams, query.size() + 1);
  CheckMap(g_postParams, body.size() + 1);
  if (query.size() > kMaxServerVariableLength) Require(g_queryParams.empty());
  if (!post) Require(g_postParams.empty());
  for (const auto& [name, value] : g_queryParams) Require(GetQueryParam(name) == value);
  size_t count = g_queryParams.size();
  GetQueryParam("no such parameter \x01");
  Require(g_queryParams.size() == count);

  TestRequest next;
  ParseRequestParameters(next.ecb());
  Require(g_queryParams.empty() && g_postParams.empty());
  return 0;
}
