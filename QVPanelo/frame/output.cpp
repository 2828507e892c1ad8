#include "frame/output.h"

#include "frame/database.h"
#include "frame/page_registry.h"
#include "frame/request_params.h"
#include "frame/text_utils.h"
#include "pages/config_values.h"

int32_t g_accessLevel = 0;

namespace {

constexpr char kStatus[] = "200 OK";
constexpr char kHeader[] = "Content-Type: text/html\r\n\r\n";

constexpr const char* kHeadLines[] = {
    "<html>",
    "<head><title>Panelo</title>",
    "<link rel=\"stylesheet\" href=\"/QVWebResources/scripts/bootstrap/bootstrap.min.css\">",
    "<link rel=\"stylesheet\" href=\"/QVWebResources/scripts/Panelo.css\">",
    "<script type=\"text/javascript\" src=\"/QVWebResources/scripts/jquery-1.11.3.min.js\"></script>",
    "<script type=\"text/javascript\" src=\"/QVWebResources/scripts/bootstrap/bootstrap.min.js\"></script>",
};
constexpr char kPageScriptLine[] = "<script type=\"text/javascript\" src=\"/QVWebResources/scripts/%s\"></script>";

constexpr char kEngineButton[] =
    "<p align=\"center\"><a class=\"btn btn-primary\" style=\"width:200px;\" href=\"/K7\">%s</a></p>";
constexpr char kPageButton[] =
    "<p align=\"center\"><a class=\"btn btn-primary\" style=\"width:200px;\" href=\"?page=%s\">%s</a></p>";

}  // namespace

void WriteFormatted(EXTENSION_CONTROL_BLOCK* request, std::string_view text) {
  DWORD length = static_cast<DWORD>(text.size());
  request->WriteClient(request->ConnID, const_cast<char*>(text.data()), &length, 0);  // no flags: synchronous
}

void SendHtmlHeaders(EXTENSION_CONTROL_BLOCK* request) {
  HSE_SEND_HEADER_EX_INFO info{};
  info.pszStatus = kStatus;
  info.cchStatus = sizeof kStatus - 1;
  info.pszHeader = kHeader;
  info.cchHeader = sizeof kHeader - 1;
  info.fKeepConn = FALSE;
  request->ServerSupportFunction(request->ConnID, HSE_REQ_SEND_RESPONSE_HEADER_EX, &info, nullptr, nullptr);
}

void WritePageHead(EXTENSION_CONTROL_BLOCK* request, const std::string& scriptName) {
  for (const char* line : kHeadLines) WriteFormatted(request, line);
  WriteFormatted(request, Compose(kPageScriptLine, {scriptName}));
  WriteFormatted(request, "</head>");
  WriteFormatted(request, "<body bgcolor=#FFFFFF>");
}

void WriteMenu(EXTENSION_CONTROL_BLOCK* request) {
  WriteFormatted(request, "<div class=\"container-fluid\">");
  WriteFormatted(request, "<div style=\"width:240px; position:fixed; height:100%; z-index:1;\">");
  WriteFormatted(request, "<h2 align=\"center\">QVPanelo</h2>");
  WriteFormatted(request, "<hr/>");
  for (int i = 1; i < kPageCount; ++i) {
    const PageEntry& entry = g_pages[i];
    if (g_accessLevel < entry.min_level) continue;
    if (entry.page_id == kEnginePageId) {
      // The engine's own console lives at /K7, outside the extension.
      if (IsConfigEnabled("PelmoEngine", "Enabled")) {
        WriteFormatted(request, Compose(kEngineButton, {entry.menu_title}));
      }
      continue;
    }
    WriteFormatted(request, Compose(kPageButton, {entry.page_key, entry.menu_title}));
  }
  WriteFormatted(request, "<br/>");
  WriteFormatted(request, "</div>");
  WriteFormatted(request, "<div class=\"col-lg-10\" style=\"padding-left:255px; z-index:0;\">");
}

void WriteAccessDenied(EXTENSION_CONTROL_BLOCK* request) {
  WriteFormatted(request, "<h2 align=\"left\">Access Denied</h2>");
  WriteFormatted(request, "<hr/>");
  WriteFormatted(request,
                 "<p align=\"left\" class=\"alert alert-danger\">You are not allowed to access this page. Please "
                 "pick a different option from the left-side menu.</p>");
}

void WritePageFooter(EXTENSION_CONTROL_BLOCK* request) {
  WriteFormatted(request, "</div>");
  WriteFormatted(request, "</body>");
  WriteFormatted(request, "</html>");
}

void LoadAccessLevel(EXTENSION_CONTROL_BLOCK* request) {
  g_accessLevel = 0;
  auto user = ReadServerVariable(request, "REMOTE_USER");
  if (!user) return;
  ResultTable levels =
      DbQuery("SELECT level FROM maintenance_users WHERE lower(username) = lower(" + SqlLiteral(*user) + ")");
  // A row whose level is NULL gives 0, like a level text without a number.
  if (levels.rows() > 0) g_accessLevel = ParseLeadingInt(levels.cell(1, 0));
}
