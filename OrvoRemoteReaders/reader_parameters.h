// The operating parameters and message texts of the terminal's remote
// readers, each with its built-in default, and their registry reader.
#pragma once

#include <string>

#include "platform.h"

extern DWORD g_msgQueueSize;
extern DWORD g_messageLength;
extern DWORD g_readTimeout;
extern DWORD g_writeTimeout;
extern DWORD g_httpBuffer;
extern std::string g_err0Message;
extern std::string g_err1Message;
extern std::string g_warn0Message;

// Set once the parameters have been loaded; read and set by DllMain alone.
// Its value at load is the build's choice (ORVO_READ_REGISTRY): set, the
// built-in defaults stand for the library's whole life.
extern bool g_parametersLoaded;

// The failures of the readers, raised as plain texts (const char*).
extern const char kCouldNotOpenKey[];
extern const char kCouldNotReadValue[];
extern const char kIncorrectValueType[];

// The REG_DWORD value valueName of the key keyPath under root.
DWORD ReadRegistryDword(HKEY root, std::string keyPath, std::string valueName);

// The REG_SZ value valueName of the key keyPath under root, up to its first
// NUL, as 8-bit text: the low 8 bits of each UTF-16 unit.
std::string ReadRegistryString(HKEY root, std::string keyPath, std::string valueName);

// Replaces the eight parameters, in the order in which they are declared
// above, with their values under HKEY_LOCAL_MACHINE. The first failure ends
// the loading and is raised; the parameters read before it keep their new
// values.
void LoadReaderParameters();

// Loads the parameters on the first call that finds g_parametersLoaded clear.
// Whatever its arguments, it returns TRUE, or FALSE when the loading failed
// (the flag then stays clear and the failure is reported nowhere).
extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);

#ifndef _WIN32
// The platform's call of DllMain at load; it keeps what DllMain returned.
extern platform::DllEntryCaller g_dllEntry;
#endif
