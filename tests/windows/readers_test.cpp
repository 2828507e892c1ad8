// OrvoRemoteReaders.dll under the system's loader and Wine's registry: the
// values are imported with the registry tool (reg import of a .reg file),
// and a FALSE from the library's entry function makes LoadLibraryW fail.
#include <cstdio>
#include <string>

#include "check.h"
#include "windows_terminal.h"

namespace {

constexpr char kKey[] = "HKEY_LOCAL_MACHINE\\Parameters\\OrvoRemoteReaders";

constexpr char kMsgQueueSize[] = "\"MsgQueueSize\"=dword:00000014\r\n";
constexpr char kOtherNumbers[] =
    "\"MessageLength\"=dword:00000800\r\n"
    "\"ReadTimeout\"=dword:00002710\r\n"
    "\"WriteTimeout\"=dword:000007d0\r\n";
constexpr char kHttpBuffer[] = "\"HttpBuffer\"=dword:00001000\r\n";
constexpr char kTexts[] =
    "\"err0\"=\"Keine Antwort\"\r\n"
    "\"err1\"=\"\"\r\n"
    "\"warn0\"=\"Leser gesperrt\"\r\n";

// Empties the library's part of the registry, then imports the text (when
// not empty) as a .reg file.
void SetRegistry(const std::string& values) {
  RunProgram(L"reg.exe delete HKLM\\Parameters /f");
  if (values.empty()) return;
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  std::wstring file = std::wstring(folder) + L"orvo-remote-readers.reg";
  std::string content = "Windows Registry Editor Version 5.00\r\n\r\n" + values;
  if (FILE* out = _wfopen(file.c_str(), L"wb")) {
    std::fwrite(content.data(), 1, content.size(), out);
    std::fclose(out);
  }
  CHECK_EQ(RunProgram(L"reg.exe import \"" + file + L"\""), 0);
  DeleteFileW(file.c_str());
}

std::string Section(const std::string& subKey, const std::string& values) {
  return "[" + std::string(kKey) + subKey + "]\r\n" + values + "\r\n";
}

// Loads the library and unloads it again; true when the load succeeded. A
// refusal must be the loader's answer to the entry function's FALSE.
bool Loads(const char* file) {
  HMODULE module = LoadLibraryW(BuildFile(file).c_str());
  if (module == nullptr) {
    CHECK_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    return false;
  }
  FreeLibrary(module);
  return true;
}

}  // namespace

TEST_CASE(DefaultBuildLoadsWithItsDefaults) {
  SetRegistry("");
  CHECK(Loads(ORVO_DEFAULT_FILE));
  SetRegistry(Section("", "\"MsgQueueSize\"=\"ten\"\r\n"));  // never read
  CHECK(Loads(ORVO_DEFAULT_FILE));
}

TEST_CASE(RegistryBuildLoadsOnlyWithEveryValue) {
  const std::string numbers = std::string(kMsgQueueSize) + kOtherNumbers;
  const std::string complete = Section("", numbers + kHttpBuffer) + Section("\\Messages", kTexts);
  struct Case {
    const char* name;
    std::string registry;
    bool loads;
  } cases[] = {
      {"no key", "", false},
      {"every value", complete, true},
      {"no HttpBuffer", Section("", numbers) + Section("\\Messages", kTexts), false},
      {"no Messages key", Section("", numbers + kHttpBuffer), false},
      {"MsgQueueSize as text",
       Section("", "\"MsgQueueSize\"=\"20\"\r\n" + std::string(kOtherNumbers) + kHttpBuffer) +
           Section("\\Messages", kTexts),
       false},
      {"err0 expandable",
       Section("", numbers + kHttpBuffer) +
           Section("\\Messages",
                   "\"err0\"=hex(2):4e,00,6f,00,00,00\r\n\"err1\"=\"x\"\r\n\"warn0\"=\"y\"\r\n"),
       false},
  };
  for (const Case& testCase : cases) {
    SetRegistry(testCase.registry);
    bool loaded = Loads(ORVO_REGISTRY_FILE);
    if (loaded != testCase.loads) check::Fail(__FILE__, __LINE__, std::string("case: ") + testCase.name);
  }
  // Every load starts anew: values removed after a good load refuse the next.
  SetRegistry(complete);
  CHECK(Loads(ORVO_REGISTRY_FILE));
  SetRegistry("");
  CHECK(!Loads(ORVO_REGISTRY_FILE));
}

int main() { return check::RunAllCases(); }
