// The extension's entry points and its module folder.
#pragma once

#include <string>

#include "platform.h"

#ifdef _WIN32
#  define PANELO_EXPORT extern "C" __declspec(dllexport)
#else
#  define PANELO_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// The handle of the extension library, kept by DllMain.
extern HMODULE g_hModule;

// The folder of the extension's own file, without a trailing separator; set
// at the start of every request. The database is found from it.
extern std::string g_moduleFolder;

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);
PANELO_EXPORT BOOL WINAPI GetExtensionVersion(HSE_VERSION_INFO* version);
PANELO_EXPORT DWORD WINAPI HttpExtensionProc(EXTENSION_CONTROL_BLOCK* request);

// The folder of the extension's file, as 8-bit text (the low 8 bits of each
// UTF-16 unit of its path). Empty when the platform gives no path.
std::string GetModuleFolder();

// The same folder, computed anew and widened one unit per character.
WideString GetModuleFolderW();

// The text before the last "/" or "\" of a path; the whole path when it has
// neither.
std::string FolderOfPath(const std::string& path);
