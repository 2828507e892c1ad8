#include "frame/page_registry.h"

#include "pages/pages.h"

// Constant-initialised: the table exists before any code of the library runs.
const PageEntry g_pages[kPageCount] = {
    {0, "", "Home", "HomePage.js", HomePage, 1},
    {1, "CONFIGURATION", "Configuration", "Configuration,js", ConfigurationPage, 3},
    {2, "TABLE_INSPECTOR", "Table inspector", "TableInspector.js", TableInspectorPage, 3},
    {3, "TABLE_MAINTENANCE", "Table maintenance", "TableMaintenance.js", TableMaintenancePage, 3},
    {4, "SCHEDULED_EVENTS", "Scheduled events", "ScheduledEvents.js", ScheduledEventsPage, 3},
    {5, "SYSTEM_TASKS", "System tasks", "SystemTasks.js", SystemTasksPage, 1},
    {6, "K7_CONFIGURATION", "Pelmo Engine", "K7Configuration.js", EnginePage, 0},
};

const PageEntry& FindPage(const std::string& pageValue) {
  for (const PageEntry& entry : g_pages) {
    if (pageValue == entry.page_key) return entry;
  }
  return g_pages[kHomePageId];
}
