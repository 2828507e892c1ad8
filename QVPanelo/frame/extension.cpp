#include "frame/extension.h"

#include <cstring>
#include <exception>
#include <mutex>

#include "frame/output.h"
#include "frame/page_registry.h"
#include "frame/request_params.h"
#include "frame/text_utils.h"

HMODULE g_hModule = nullptr;

namespace {

constexpr DWORD kExtensionVersion = (4u << 16) | 0u;
constexpr char kExtensionDescription[] = "HTTP QV Configuration";

// The request's state (module folder, access level, parameter maps, database
// connection, configuration records) is process-wide, so requests are served
// one at a time: a request that arrives while another is answered waits.
std::mutex g_requestMutex;

// Writes the shell around a page and its body: steps 5 to 9 of the road.
void WritePage(EXTENSION_CONTROL_BLOCK* request) {
  std::string page = GetQueryParam("page");
  if (page.empty()) {
    const PageEntry& home = g_pages[kHomePageId];
    if (!IsAjaxRequest(request)) {
      WritePageHead(request, home.script_name);
      WriteMenu(request);
    }
    home.handler(request, std::string(), g_accessLevel);
    WritePageFooter(request);
    return;
  }

  const PageEntry& entry = FindPage(page);
  if (g_accessLevel < entry.min_level) {
    WritePageHead(request, entry.script_name);
    WriteMenu(request);
    WriteAccessDenied(request);
  } else {
    if (!IsAjaxRequest(request)) {
      WritePageHead(request, entry.script_name);
      WriteMenu(request);
    }
    entry.handler(request, page, g_accessLevel);
  }
  WritePageFooter(request);
}

constexpr char kGenericAlert[] = "<script> alert(\"There was an error processing your request.\");</script>";

// The alert page that ends a failed request, appended to what was written:
// with the failure's message when it carried one, else the generic alert. A
// response whose headers have not gone out yet gets them first, so that every
// answer is a valid HTTP response. A failure while the alert itself is
// composed or written ends the request quietly: nothing leaves
// HttpExtensionProc.
void WriteAlertPage(EXTENSION_CONTROL_BLOCK* request, bool headersSent, const char* message) {
  try {
    std::string alertLine =
        message == nullptr
            ? std::string(kGenericAlert)
            : Compose("<script> alert(\"The following error has occured: %s\");</script>", {EscapeForScript(message)});
    if (!headersSent) SendHtmlHeaders(request);
    WritePageHead(request, "");
    WriteFormatted(request, alertLine);
    WritePageFooter(request);
  } catch (std::exception* failure) {
    delete failure;
  } catch (...) {
  }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD, LPVOID) {
  g_hModule = module;
  return TRUE;
}

PANELO_EXPORT BOOL WINAPI GetExtensionVersion(HSE_VERSION_INFO* version) {
  version->dwExtensionVersion = kExtensionVersion;
  std::strncpy(version->lpszExtensionDesc, kExtensionDescription, HSE_MAX_EXT_DLL_NAME_LEN - 1);
  version->lpszExtensionDesc[HSE_MAX_EXT_DLL_NAME_LEN - 1] = '\0';
  return TRUE;
}

PANELO_EXPORT DWORD WINAPI HttpExtensionProc(EXTENSION_CONTROL_BLOCK* request) {
  std::lock_guard<std::mutex> oneAtATime(g_requestMutex);
  bool headersSent = false;
  try {
    g_moduleFolder = GetModuleFolder();
    LoadAccessLevel(request);
    ParseRequestParameters(request);
    SendHtmlHeaders(request);
    headersSent = true;
    WritePage(request);
  } catch (const std::exception& failure) {
    WriteAlertPage(request, headersSent, failure.what());
  } catch (std::exception* failure) {
    delete failure;
    WriteAlertPage(request, headersSent, nullptr);
  } catch (...) {
    WriteAlertPage(request, headersSent, nullptr);
  }
  return HSE_STATUS_SUCCESS;
}

std::string FolderOfPath(const std::string& path) {
  size_t separator = path.find_last_of("/\\");
  return separator == std::string::npos ? path : path.substr(0, separator);
}

std::string GetModuleFolder() {
  WCHAR buffer[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(g_hModule, buffer, MAX_PATH);
  // No path, or one cut to fit the buffer: either way there is no folder to
  // trust, and the empty folder finds no database.
  if (length == 0 || length >= MAX_PATH) return std::string();
  std::string path;
  for (DWORD i = 0; i < MAX_PATH && buffer[i] != 0; ++i) {
    path += static_cast<char>(static_cast<uint16_t>(buffer[i]) & 0xFF);
  }
  return FolderOfPath(path);
}

WideString GetModuleFolderW() {
  std::string folder = GetModuleFolder();
  WideString wide;
  wide.reserve(folder.size());
  for (char c : folder) wide += static_cast<WCHAR>(static_cast<unsigned char>(c));
  return wide;
}
