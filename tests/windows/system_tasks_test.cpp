// The system tasks page through the loaded library: the version resource of
// a real program file, the board-support library loaded by name, and the
// device's restart program started by the system's CreateProcessW.
#include <iphlpapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "check.h"
#include "windows_terminal.h"

namespace {

std::wstring SystemFile(const wchar_t* name) {
  wchar_t folder[MAX_PATH] = {};
  GetSystemDirectoryW(folder, MAX_PATH);
  return std::wstring(folder) + L"\\" + name;
}

std::wstring WindowsFile(const wchar_t* name) {
  wchar_t folder[MAX_PATH] = {};
  GetWindowsDirectoryW(folder, MAX_PATH);
  return std::wstring(folder) + L"\\" + name;
}

// A file of the Wine prefix, there for the life of the object.
class PlacedFile {
 public:
  // FALSE lets the copy overwrite, so a file left at the target by an aborted run does not stop
  // the test. The destructor deletes whatever is at that path, so the target must not be a file
  // the system itself needs.
  PlacedFile(const std::wstring& source, std::wstring target) : target_(std::move(target)) {
    CHECK(CopyFileW(source.c_str(), target_.c_str(), FALSE));
  }
  ~PlacedFile() { DeleteFileW(target_.c_str()); }
  // A copy would delete the same target twice, the first time while the other object still needs
  // it.
  PlacedFile(const PlacedFile&) = delete;
  PlacedFile& operator=(const PlacedFile&) = delete;

 private:
  std::wstring target_;
};

// Gives the text between the label's tags as it stands in the page, with entities still escaped.
// "<missing>" keeps an absent label apart from one that is present but empty.
std::string Label(const std::string& body, const std::string& name) {
  std::string opening = "<p class=\"col-lg-4\">" + name + ":</p><label>";
  size_t start = body.find(opening);
  if (start == std::string::npos) return "<missing>";
  start += opening.size();
  return body.substr(start, body.find("</label>", start) - start);
}

// An empty option leaves the parameter out entirely; "restart_app" gives
// "page=SYSTEM_TASKS&option=restart_app".
std::string ServeSystemTasks(const Extension& extension, const std::string& option = "") {
  TestRequest request;
  request.User("tech").Query("page=SYSTEM_TASKS" + (option.empty() ? "" : "&option=" + option));
  CHECK_EQ(extension.Serve(request), static_cast<DWORD>(HSE_STATUS_SUCCESS));
  return request.body;
}

// The first adapter's address as GetAdaptersInfo gives it, the bytes from
// first on, as upper-case pairs joined by ":" (b6 and b7 are zero).
std::string AdapterBytes(int first, int count) {
  unsigned char bytes[8] = {};
  ULONG size = 0;
  // The first call has no buffer and only asks for the size, so the overflow error is the expected
  // answer. With any other answer the bytes stay zero and the text is made of "00" pairs.
  if (GetAdaptersInfo(nullptr, &size) == ERROR_BUFFER_OVERFLOW) {
    std::vector<unsigned char> buffer(size);
    auto* adapters = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    if (GetAdaptersInfo(adapters, &size) == ERROR_SUCCESS) {
      for (const IP_ADAPTER_INFO* adapter = adapters; adapter != nullptr; adapter = adapter->Next) {
        // Adapters without a six-byte address, or with one that is all zero, are passed over; the
        // first one left supplies the bytes.
        if (adapter->AddressLength != 6) continue;
        bool zero = true;
        for (int i = 0; i < 6; ++i) zero = zero && adapter->Address[i] == 0;
        if (zero) continue;
        for (int i = 0; i < 6; ++i) bytes[i] = adapter->Address[i];
        break;
      }
    }
  }
  std::string text;
  // first + count must not exceed 8, the size of bytes. For the address 00:1A:2B:3C:4D:5E, (0, 6)
  // gives the whole address and (3, 5) gives "3C:4D:5E:00:00".
  for (int i = first; i < first + count; ++i) {
    char pair[4];
    std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
    text += (i > first ? ":" : "") + std::string(pair);
  }
  return text;
}

// RtlGetVersion reports the running system's version, whereas GetVersionEx may answer according to
// the program's manifest. The size field must be set before the call, and 0 is the status for
// success.
std::string SystemVersionWords() {
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
  auto getVersion = reinterpret_cast<RtlGetVersionFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (getVersion == nullptr || getVersion(&version) != 0) return "<no version>";
  return "Windows " + std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion) + "." +
         std::to_string(version.dwBuildNumber);
}

// The level "1" is what the page shows as the access level. The angle brackets in the terminal
// name make the tests notice whether the page escapes it.
class TechTerminal : public Terminal {
 public:
  TechTerminal() {
    AddUser("tech", "1");
    SetConfig("TransactionsManager", "TerminalName", "Gate <3>");
  }
};

}  // namespace

TEST_CASE(SystemInformationFromTheWindowsFacts) {
  TechTerminal terminal;
  CHECK(CopyFileW(BuildFile(QVVUDA_FILE).c_str(), Widen(terminal.Path("QVVuda.exe")).c_str(), FALSE));
  Extension extension(terminal);
  // Placed in the system folder, where the loader finds a library asked for by name alone.
  // Declared last, it is destroyed first, so the file must no longer be loaded by then for its
  // deletion to work.
  PlacedFile board(BuildFile(BSPKIT_FILE), SystemFile(L"bspkit.dll"));

  std::string body = ServeSystemTasks(extension);
  CHECK_CONTAINS(body, "<label>(ACCESS LEVEL = 1)</label>");
  CHECK_EQ(Label(body, "QVVuda"), std::string("03.10.125"));  // the product version, not the file version
  CHECK_EQ(Label(body, "BSP"), SystemVersionWords());
  CHECK_EQ(Label(body, "MAC"), AdapterBytes(0, 6));
  CHECK_EQ(Label(body, "UID"), AdapterBytes(3, 5));
  CHECK_EQ(Label(body, "Terminal name"), std::string("Gate &lt;3&gt;"));
  // The board library is released by each operation that loaded it.
  CHECK(GetModuleHandleW(L"bspkit.dll") == nullptr);
}

TEST_CASE(MissingProgramFileAndBoardLibraryGiveEmptyLabels) {
  TechTerminal terminal;
  Extension extension(terminal);
  std::string body = ServeSystemTasks(extension);
  // An empty string here also proves that the label exists, since Label answers "<missing>"
  // otherwise.
  for (const char* name : {"QVVuda", "BSP", "UID", "MAC"}) CHECK_EQ(Label(body, name), std::string());
  CHECK_EQ(Label(body, "Terminal name"), std::string("Gate &lt;3&gt;"));
}

TEST_CASE(ForcedRestartStartsTheRestartProgram) {
  TechTerminal terminal;
  Extension extension(terminal);
  // The restart program writes its marker beside itself, hence in the Windows folder. A marker
  // from an earlier run must go first, or the wait below would succeed without any start.
  const std::wstring marker = WindowsFile(L"restart.ran");
  DeleteFileW(marker.c_str());

  // Without the program the page says that nothing was started.
  const std::string refused = ServeSystemTasks(extension, "force_restart_sys");
  CHECK_CONTAINS(refused, "The restart program could not be started: the system was not restarted.");
  CHECK(refused.find("System restart initiated.") == std::string::npos);

  PlacedFile program(BuildFile(RESTART_FILE), WindowsFile(L"restart.exe"));
  CHECK_CONTAINS(ServeSystemTasks(extension, "force_restart_sys"), "System restart initiated.");
  bool ran = false;
  // The page answers without proof that the program has done its work, so the marker is polled for
  // up to 200 × 50 ms, about 10 seconds.
  for (int wait = 0; wait < 200 && !ran; ++wait) {
    ran = GetFileAttributesW(marker.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!ran) Sleep(50);
  }
  CHECK(ran);
  DeleteFileW(marker.c_str());
  // Neither the refused nor the successful forced restart leaves a message row, unlike the plain
  // restart requests.
  CHECK_EQ(terminal.Value("SELECT count(*) FROM pushmessages"), std::string("0"));
}

TEST_CASE(RestartRequestsLeaveTheirRows) {
  TechTerminal terminal;
  Extension extension(terminal);
  // Both clock readings bracket the two requests, so the stored time can be checked without
  // knowing it exactly.
  long long before = Now(GetLocalTime);
  CHECK_CONTAINS(ServeSystemTasks(extension, "restart_app"), "Application restart initiated.");
  CHECK_CONTAINS(ServeSystemTasks(extension, "restart_sys"), "System restart initiated.");
  CHECK_EQ(terminal.Rows("SELECT mnmessage, acksent, msgacknowledgement FROM pushmessages ORDER BY id"),
           (std::vector<std::string>{"restartapplication|1|1", "restartterminal|1|1"}));
  long long after = Now(GetLocalTime);
  // The device's local time, from GetLocalTime.
  long long stamp = EpochSeconds(terminal.Value("SELECT receivedts FROM pushmessages LIMIT 1"));
  CHECK(stamp >= before - 1 && stamp <= after + 1);
}
