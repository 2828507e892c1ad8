// An extension that reports what it was handed, for the host's tests: every
// request answers with the call count and the control block's contents,
// written without a header of its own (so the host adds its default one).
// Three queries ask for more: "size=N" answers N bytes of "x", "own_headers"
// sends a header of its own that tries to set what the host sets, "sleep=N"
// takes N milliseconds before it answers.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform.h"

namespace {
int g_calls = 0;

std::string Variable(EXTENSION_CONTROL_BLOCK* request, const char* name) {
  char buffer[256];
  DWORD size = sizeof buffer;
  std::string copy = name;
  if (!request->GetServerVariable(request->ConnID, copy.data(), buffer, &size)) return "<none>";
  return std::string(buffer, size - 1);
}

void Write(EXTENSION_CONTROL_BLOCK* request, const std::string& text) {
  DWORD length = static_cast<DWORD>(text.size());
  request->WriteClient(request->ConnID, const_cast<char*>(text.data()), &length, HSE_IO_SYNC);
}

void WriteSize(EXTENSION_CONTROL_BLOCK* request, size_t size) {
  const std::string piece(65536, 'x');
  for (size_t written = 0; written < size; written += piece.size()) {
    Write(request, piece.substr(0, std::min(piece.size(), size - written)));
  }
}

void SendOwnHeader(EXTENSION_CONTROL_BLOCK* request) {
  static const char kStatus[] = "200 OK";
  static const char kHeader[] =
      "Content-Type: text/plain\r\nX-Frame-Options: SAMEORIGIN\r\nContent-Length: 1\r\nX-Probe: yes\r\n\r\n";
  HSE_SEND_HEADER_EX_INFO info{};
  info.pszStatus = kStatus;
  info.cchStatus = sizeof kStatus - 1;
  info.pszHeader = kHeader;
  info.cchHeader = sizeof kHeader - 1;
  info.fKeepConn = TRUE;
  request->ServerSupportFunction(request->ConnID, HSE_REQ_SEND_RESPONSE_HEADER_EX, &info, nullptr, nullptr);
}
}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL GetExtensionVersion(HSE_VERSION_INFO* version) {
  version->dwExtensionVersion = 0x10000;
  std::strcpy(version->lpszExtensionDesc, "probe");
  return TRUE;
}

extern "C" __attribute__((visibility("default"))) DWORD HttpExtensionProc(EXTENSION_CONTROL_BLOCK* request) {
  ++g_calls;
  const std::string query = request->lpszQueryString;
  if (query.compare(0, 5, "size=") == 0) {
    WriteSize(request, std::strtoul(query.c_str() + 5, nullptr, 10));
    return HSE_STATUS_SUCCESS;
  }
  if (query == "own_headers") SendOwnHeader(request);
  if (query.compare(0, 6, "sleep=") == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::strtoul(query.c_str() + 6, nullptr, 10)));
  }
  size_t rest = 0;
  char chunk[4096];
  for (;;) {
    DWORD size = sizeof chunk;
    if (!request->ReadClient(request->ConnID, chunk, &size) || size == 0) break;
    rest += size;
  }
  const char* data = reinterpret_cast<const char*>(request->lpbData);
  Write(request, "calls=" + std::to_string(g_calls) + "\nmethod=" + request->lpszMethod + "\nquery=" + query +
                     "\npath_info=" + request->lpszPathInfo + "\ntotal=" + std::to_string(request->cbTotalBytes) +
                     "\navailable=" + std::to_string(request->cbAvailable) +
                     "\nterminated=" + (data[request->cbAvailable] == '\0' ? "yes" : "no") +
                     "\nread_rest=" + std::to_string(rest) + "\nuser=" + Variable(request, "REMOTE_USER") +
                     "\ncontent_type=" + Variable(request, "CONTENT_TYPE") +
                     "\nuser_agent=" + Variable(request, "HTTP_USER_AGENT") +
                     "\nremote_addr=" + Variable(request, "REMOTE_ADDR") + "\n");
  return HSE_STATUS_SUCCESS;
}
