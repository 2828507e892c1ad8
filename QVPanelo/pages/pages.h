// The page handlers of the registry, one source file each.
#pragma once

#include "frame/page_registry.h"

void HomePage(EXTENSION_CONTROL_BLOCK* request, std::string page, int32_t accessLevel);
void ConfigurationPage(EXTENSION_CONTROL_BLOCK* request, std::string page, int32_t accessLevel);
void TableInspectorPage(EXTENSION_CONTROL_BLOCK* request, std::string page, int32_t accessLevel);
void TableMaintenancePage(EXTENSION_CONTROL_BLOCK* request, std::string page, int32_t accessLevel);
void ScheduledEventsPage(EXTENSION_CONTROL_BLOCK* request, std::string page, int32_t accessLevel);
void SystemTasksPage(EXTENSION_CONTROL_BLOCK* request, std::string page, int32_t accessLevel);
void EnginePage(EXTENSION_CONTROL_BLOCK* request, std::string page, int32_t accessLevel);
