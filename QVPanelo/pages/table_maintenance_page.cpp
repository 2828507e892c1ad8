#include "pages/table_maintenance_page.h"

#include <string>

#include "frame/database.h"
#include "frame/output.h"
#include "frame/request_params.h"
#include "frame/text_utils.h"
#include "pages/pages.h"

const std::array<const char*, 13> MasterDataTables = {
    "APPLICATIONS",
    "PUSHMESSAGES",
    "HOLIDAYS",
    "ALARMS",
    "REASONS",
    "BADGES",
    "SUBJECTS",
    "PENDING_NOTIFICATIONS",
    "EMPLOYEES",
    "VRN_CONFIGURATION_OPERATIONS",
    "VRN_CONFIGURATION_ENTITIES",
    "VRN_ENTITY_ATTRIBUTIONS",
    "VRN_ENTITY_RELATIONS",
};

const std::array<const char*, 3> TransactionTables = {"TRANSACTIONS", "VRN_TRANSACTIONS", "QP5_DELIV"};

// The buttons name the page by the value that chose this handler. The frame
// matches it exactly, so it is always TABLE_MAINTENANCE; it is URL-encoded
// all the same, as it stands in a script string inside an attribute.
void TableMaintenancePage(EXTENSION_CONTROL_BLOCK* request, std::string page, int32_t) {
  WriteFormatted(request, "<h2 align=\"left\">Table Maintenance</h2>");
  WriteFormatted(request, "<hr/>");
  WriteFormatted(request, Compose("<p align=\"left\"><a href=\"javascript:Confirmation('master data', "
                                  "'?page=%s&option=master_data');\" class=\"btn btn-primary btn-danger\" "
                                  "style=\"width:250px;\">Delete Master Data</a></p>",
                                  {UrlEncode(page)}));
  WriteFormatted(request, Compose("<p align=\"left\"><a href=\"javascript:Confirmation('transactions', "
                                  "'?page=%s&option=transactions');\" class=\"btn btn-primary btn-danger\" "
                                  "style=\"width:250px;\">Delete Transactions</a></p>",
                                  {UrlEncode(page)}));

  std::string option = GetQueryParam("option");
  if (option == "master_data") {
    DeleteTables({MasterDataTables.begin(), MasterDataTables.end()});
  } else if (option == "transactions") {
    DeleteTables({TransactionTables.begin(), TransactionTables.end()});
  } else {
    return;
  }
  WriteFormatted(request,
                 "<p align=\"left\"><div class=\"form-group alert alert-success\" role=\"alert\">Tables "
                 "deleted successfully.</div></p>");
}

bool DeleteTables(const std::vector<const char*>& tables) {
  DbBeginTransaction();
  for (const char* table : tables) {
    DbExecInTransaction("DELETE FROM " + SqlIdentifier(table));
    // The counter's row carries the name as declared, compared exactly.
    DbExecInTransaction("DELETE FROM sqlite_sequence WHERE name=" + SqlLiteral(table));
  }
  DbEndTransaction();
  return true;
}
