// The library's static objects, in the order in which loading must build
// them: the three message texts with their defaults. The loader's call of
// DllMain follows them, so at unloading DllMain(DLL_PROCESS_DETACH) runs
// first and the texts are destroyed in reverse order afterwards.
#include "reader_parameters.h"

std::string g_err0Message = "No answer";
std::string g_err1Message = "Wrong format answer";
std::string g_warn0Message = "Reader not allowed";

#ifndef _WIN32
// Keeps what DllMain returned at process attach: a POSIX loader cannot refuse
// the library, so a FALSE shows only here.
platform::DllEntryCaller g_dllEntry(&DllMain);
#endif
