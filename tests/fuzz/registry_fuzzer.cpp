// Feeds the input to the registry as its .reg file, then opens keys and reads
// values through the platform calls and through the remote-readers library's
// readers. Any crash, sanitizer report or key left open is a finding.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform.h"
#include "reader_parameters.h"

namespace {

const std::string& RegistryPath();

void RemoveRegistryFile() { std::remove(RegistryPath().c_str()); }

// One file per fuzzing process, in memory where the machine has it.
const std::string& RegistryPath() {
  static const std::string path = [] {
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string file = std::string(folder) + "/registry_fuzzer-" + std::to_string(getpid()) + ".reg";
    setenv("PANELO_REGISTRY_FILE", file.c_str(), 1);
    std::atexit(RemoveRegistryFile);
    return file;
  }();
  return path;
}

// The text between the first open and the next close mark, as a candidate
// key path or value name taken from the input itself.
std::string Between(const std::string& text, char open, char close) {
  size_t begin = text.find(open);
  if (begin == std::string::npos) return "";
  size_t end = text.find(close, begin + 1);
  return text.substr(begin + 1, end == std::string::npos ? std::string::npos : end - begin - 1);
}

void QueryEveryWay(HKEY key, const WideString& name) {
  DWORD type = 0, size = 0;
  RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
  BYTE small[3];
  DWORD smallSize = sizeof small;
  RegQueryValueExW(key, name.c_str(), nullptr, &type, small, &smallSize);
  std::basic_string<BYTE> data(size, 0);
  DWORD dataSize = size;
  RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &dataSize);
  RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size);
}

WideString Widen(const std::string& text) { return WideString(text.begin(), text.end()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::FILE* file = std::fopen(RegistryPath().c_str(), "wb");
  if (file == nullptr) std::abort();
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  std::string path = Between(input, '[', ']');
  const std::string root = "HKEY_LOCAL_MACHINE\\";
  if (path.compare(0, root.size(), root) == 0) path.erase(0, root.size());
  const std::string name = Between(input, '"', '"');

  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Widen(path).c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    QueryEveryWay(key, Widen(name));
    HKEY sub = nullptr;
    if (RegOpenKeyExW(key, u"Messages", 0, KEY_READ, &sub) == ERROR_SUCCESS) RegCloseKey(sub);
    RegCloseKey(key);
  }
  QueryEveryWay(HKEY_LOCAL_MACHINE, Widen(name));

  try {
    ReadRegistryDword(HKEY_LOCAL_MACHINE, path, name);
  } catch (const char*) {
  }
  try {
    ReadRegistryString(HKEY_LOCAL_MACHINE, path, name);
  } catch (const char*) {
  }
  try {
    LoadReaderParameters();
  } catch (const char*) {
  }
  if (platform::OpenRegistryKeyCount() != 0) std::abort();
  return 0;
}
