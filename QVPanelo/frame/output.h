// What the extension sends to the browser around the page bodies: the one
// writer of response text, the headers, and the page shell (head, menu,
// access-denied block, footer), plus the access level that decides the menu.
//
// Output is streamed: every piece goes to the client once composed, with one
// synchronous write, so a failure mid-page leaves what was written before it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform.h"

// The access level of the current request's user: 0 without a user or a row.
extern int32_t g_accessLevel;

// Writes text to the client with one synchronous WriteClient, exactly as it
// stands: the text is never read as a format. A failed write is ignored.
void WriteFormatted(EXTENSION_CONTROL_BLOCK* request, std::string_view text);

// Sends the status "200 OK" and the header "Content-Type: text/html"; the
// connection is not kept. The outcome is ignored.
void SendHtmlHeaders(EXTENSION_CONTROL_BLOCK* request);

// The HTML head with the page's script (empty for the error alerts), and the
// opening of the body.
void WritePageHead(EXTENSION_CONTROL_BLOCK* request, const std::string& scriptName);

// The side column with one button per page that g_accessLevel reaches, and
// the opening of the main column.
void WriteMenu(EXTENSION_CONTROL_BLOCK* request);

void WriteAccessDenied(EXTENSION_CONTROL_BLOCK* request);

// Closes the main column, the body and the document.
void WritePageFooter(EXTENSION_CONTROL_BLOCK* request);

// Sets g_accessLevel from maintenance_users for the server variable
// REMOTE_USER, comparing names without regard to the case of A to Z. Raises
// the database layer's failure, with g_accessLevel left at 0.
void LoadAccessLevel(EXTENSION_CONTROL_BLOCK* request);
