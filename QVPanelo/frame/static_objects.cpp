// The library's static objects, in the order in which loading must build
// them: the module folder, the page registry (a constant table, see
// page_registry.cpp), the query parameters, the body parameters. The loader's
// call of DllMain follows them, so at unloading DllMain(DLL_PROCESS_DETACH)
// runs first and the objects are destroyed in reverse order afterwards.
#include "frame/extension.h"
#include "frame/request_params.h"

std::string g_moduleFolder;
ParameterMap g_queryParams;
ParameterMap g_postParams;

#ifndef _WIN32
static platform::DllEntryCaller g_dllEntry(&DllMain);
#endif
