// The page registry: the one table that names the console's pages.
#pragma once

#include <cstdint>
#include <string>

#include "platform.h"

// Writes the body of one page. Takes the request, the value of the query
// parameter "page" (empty without it; the value itself when it matched no
// row) and the request's access level.
using PageHandler = void (*)(EXTENSION_CONTROL_BLOCK* request, std::string page, int32_t accessLevel);

struct PageEntry {
  uint8_t page_id;         // equal to the row's index
  char page_key[50];       // the value of "page" that selects the row; empty for home
  char menu_title[100];    // the text of the row's menu button
  char script_name[100];   // the page's script under /QVWebResources/scripts/
  PageHandler handler;
  int32_t min_level;       // the lowest access level that may see the page
};

constexpr int kPageCount = 7;
constexpr uint8_t kHomePageId = 0;
constexpr uint8_t kEnginePageId = 6;

// Complete before the first request and never written afterwards, so requests
// may read it at the same time.
extern const PageEntry g_pages[kPageCount];

// The row for a non-empty value of "page": the first whose key equals it
// exactly (case-sensitive), or the home row when none does.
const PageEntry& FindPage(const std::string& pageValue);
