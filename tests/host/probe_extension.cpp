// An extension that reports what it was handed, for the host's tests: every
// request answers with the call count and the control block's contents,
// written without a header of its own (so the host adds its default one).
#include <cstring>
#include <string>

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
}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL GetExtensionVersion(HSE_VERSION_INFO* version) {
  version->dwExtensionVersion = 0x10000;
  std::strcpy(version->lpszExtensionDesc, "probe");
  return TRUE;
}

extern "C" __attribute__((visibility("default"))) DWORD HttpExtensionProc(EXTENSION_CONTROL_BLOCK* request) {
  ++g_calls;
  size_t rest = 0;
  char chunk[4096];
  for (;;) {
    DWORD size = sizeof chunk;
    if (!request->ReadClient(request->ConnID, chunk, &size) || size == 0) break;
    rest += size;
  }
  const char* data = reinterpret_cast<const char*>(request->lpbData);
  std::string report = "calls=" + std::to_string(g_calls) + "\nmethod=" + request->lpszMethod +
                       "\nquery=" + request->lpszQueryString + "\npath_info=" + request->lpszPathInfo +
                       "\ntotal=" + std::to_string(request->cbTotalBytes) +
                       "\navailable=" + std::to_string(request->cbAvailable) +
                       "\nterminated=" + (data[request->cbAvailable] == '\0' ? "yes" : "no") +
                       "\nread_rest=" + std::to_string(rest) + "\nuser=" + Variable(request, "REMOTE_USER") +
                       "\ncontent_type=" + Variable(request, "CONTENT_TYPE") +
                       "\nuser_agent=" + Variable(request, "HTTP_USER_AGENT") + "\n";
  DWORD length = static_cast<DWORD>(report.size());
  request->WriteClient(request->ConnID, report.data(), &length, HSE_IO_SYNC);
  return HSE_STATUS_SUCCESS;
}
