#include "reader_parameters.h"

#include <vector>

#ifndef ORVO_READ_REGISTRY
#  define ORVO_READ_REGISTRY 0
#endif

// The numbers are constant-initialised: they hold their defaults before any
// code of the library runs.
DWORD g_msgQueueSize = 10;
DWORD g_messageLength = 1024;
DWORD g_readTimeout = 5000;
DWORD g_writeTimeout = 1000;
DWORD g_httpBuffer = 1024;

bool g_parametersLoaded = !ORVO_READ_REGISTRY;
static_assert(sizeof(g_parametersLoaded) == 1, "the load-once flag is one byte");

const char kCouldNotOpenKey[] = "Could not open registry key";
const char kCouldNotReadValue[] = "Could not read registry value";
const char kIncorrectValueType[] = "Incorrect registry value type";

namespace {

const char kReadersKey[] = "Parameters\\OrvoRemoteReaders";
const char kMessagesKey[] = "Parameters\\OrvoRemoteReaders\\Messages";

// Registry names are ASCII: one UTF-16 unit for each character.
WideString Widen(const std::string& text) {
  WideString wide;
  for (char c : text) wide.push_back(static_cast<WCHAR>(static_cast<unsigned char>(c)));
  return wide;
}

// A key opened for reading, closed when it goes out of scope, failures
// included.
class RegistryKey {
 public:
  RegistryKey(HKEY root, const std::string& path) {
    if (RegOpenKeyExW(root, Widen(path).c_str(), 0, KEY_READ, &key_) != ERROR_SUCCESS) throw kCouldNotOpenKey;
  }
  ~RegistryKey() { RegCloseKey(key_); }
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // The type and size in bytes of the value name, checked against type.
  DWORD SizeOf(const WideString& name, DWORD type) const {
    DWORD storedType = REG_NONE;
    DWORD size = 0;
    if (RegQueryValueExW(key_, name.c_str(), nullptr, &storedType, nullptr, &size) != ERROR_SUCCESS) {
      throw kCouldNotReadValue;
    }
    if (storedType != type) throw kIncorrectValueType;
    return size;
  }

  // Reads the value's data into buffer, which holds size bytes; the size
  // read is given back.
  DWORD Read(const WideString& name, BYTE* buffer, DWORD size) const {
    if (RegQueryValueExW(key_, name.c_str(), nullptr, nullptr, buffer, &size) != ERROR_SUCCESS) {
      throw kCouldNotReadValue;
    }
    return size;
  }

 private:
  HKEY key_ = nullptr;
};

}  // namespace

DWORD ReadRegistryDword(HKEY root, std::string keyPath, std::string valueName) {
  const RegistryKey key(root, keyPath);
  const WideString name = Widen(valueName);
  key.SizeOf(name, REG_DWORD);
  // The buffer is the word itself: data of any other size than a word is
  // unreadable, never copied beyond it, and never taken in part.
  DWORD word = 0;
  if (key.Read(name, reinterpret_cast<BYTE*>(&word), sizeof word) != sizeof word) throw kCouldNotReadValue;
  return word;
}

std::string ReadRegistryString(HKEY root, std::string keyPath, std::string valueName) {
  std::vector<BYTE> data;
  {
    const RegistryKey key(root, keyPath);
    const WideString name = Widen(valueName);
    data.assign(key.SizeOf(name, REG_SZ), 0);
    key.Read(name, data.data(), static_cast<DWORD>(data.size()));
  }
  // The units of the data (an odd last byte dropped), up to the first NUL.
  std::string text;
  for (size_t at = 0; at + 1 < data.size(); at += 2) {
    const WCHAR unit = static_cast<WCHAR>(data[at] | data[at + 1] << 8);
    if (unit == 0) break;
    text.push_back(static_cast<char>(unit & 0xFF));
  }
  return text;
}

void LoadReaderParameters() {
  g_msgQueueSize = ReadRegistryDword(HKEY_LOCAL_MACHINE, kReadersKey, "MsgQueueSize");
  g_messageLength = ReadRegistryDword(HKEY_LOCAL_MACHINE, kReadersKey, "MessageLength");
  g_readTimeout = ReadRegistryDword(HKEY_LOCAL_MACHINE, kReadersKey, "ReadTimeout");
  g_writeTimeout = ReadRegistryDword(HKEY_LOCAL_MACHINE, kReadersKey, "WriteTimeout");
  g_httpBuffer = ReadRegistryDword(HKEY_LOCAL_MACHINE, kReadersKey, "HttpBuffer");
  g_err0Message = ReadRegistryString(HKEY_LOCAL_MACHINE, kMessagesKey, "err0");
  g_err1Message = ReadRegistryString(HKEY_LOCAL_MACHINE, kMessagesKey, "err1");
  g_warn0Message = ReadRegistryString(HKEY_LOCAL_MACHINE, kMessagesKey, "warn0");
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
  if (g_parametersLoaded) return TRUE;
  // No failure may leave the entry function: the loader would be brought
  // down with it.
  try {
    LoadReaderParameters();
  } catch (const char*) {
    return FALSE;
  } catch (...) {
    return FALSE;
  }
  g_parametersLoaded = true;
  return TRUE;
}
