// The system facts: byte orders, fields, the board-support library as the
// platform layer finds and loads it, and the terminal name.
#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>

#include "in_process.h"
#include "pages/system_info.h"
#include "scoped_environment.h"

namespace fs = std::filesystem;

namespace {

std::string FolderOf(const char* file) { return fs::path(file).parent_path().string(); }

// Three folders for PANELO_LIBRARY_PATH, which takes a folder and not a file. The fixed library
// gives constant answers, the bare one leads to empty texts, and the third reports facts of the
// machine the test runs on.
const std::string kFixedBoard = FolderOf(FIXED_BSPKIT_FILE);
const std::string kBareBoard = FolderOf(BARE_BSPKIT_FILE);
const std::string kRealBoard = FolderOf(BSPKIT_FILE);

struct Identity {
  std::string bsp, uid, mac;
};

// The uid is the five bytes from b3 on, the mac the six from b0. With the fixed library these are
// DD:EE:FF:00:00 and AA:BB:CC:DD:EE:FF.
Identity BoardIdentity() { return {GetBspVersion(), GetMacAddressText(3, 5, true), GetMacAddressText(0, 6, true)}; }

// The address that the board library should report: that of the first
// interface by name that is no loopback and has a 6-byte address not all zero.
std::string FirstInterfaceAddress() {
  std::vector<fs::path> interfaces;
  for (const auto& entry : fs::directory_iterator("/sys/class/net")) interfaces.push_back(entry.path());
  // directory_iterator promises no order, so "first by name" needs the sort.
  std::sort(interfaces.begin(), interfaces.end());
  for (const fs::path& interface : interfaces) {
    if (interface.filename() == "lo") continue;
    std::string address;
    std::getline(std::ifstream(interface / "address"), address);
    // Six two-digit bytes and five colons make 17 characters. A file that cannot be read leaves
    // the address empty and is skipped here too.
    if (address.size() != 17 || address == "00:00:00:00:00:00") continue;
    // Linux writes these addresses in lower case, while the text under test is in upper case.
    std::transform(address.begin(), address.end(), address.begin(), ::toupper);
    return address;
  }
  return "";
}

}  // namespace

TEST(IntToBytes, GivesTheLeastSignificantByteFirst) {
  EXPECT_EQ(IntToBytes(0xDDCCBBAA), (std::array<BYTE, 4>{0xAA, 0xBB, 0xCC, 0xDD}));
  EXPECT_EQ(IntToBytes(0x0000FFEE), (std::array<BYTE, 4>{0xEE, 0xFF, 0x00, 0x00}));
}

TEST(SplitText, ReadsFieldsAsLinesAreRead) {
  struct Case {
    std::string text;
    std::vector<std::string> fields;
  };
  // A separator ends a field, as a line feed ends a line for std::getline. One trailing space
  // therefore adds no field, but two add an empty one, and a leading space gives an empty first
  // field.
  const Case cases[] = {
      {"a b", {"a", "b"}},
      {"a  b", {"a", "", "b"}},
      {"a ", {"a"}},
      {"", {}},
      {" a", {"", "a"}},
      {" ", {""}},
      {"a b  ", {"a", "b", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitText(c.text, ' '), c.fields) << "'" << c.text << "'";
  EXPECT_EQ(SplitText("1,2,,3", ','), (std::vector<std::string>{"1", "2", "", "3"}));
}

TEST(BoardLibrary, IdentifiersFollowTheBoardsByteOrder) {
  ScopedEnvironment library("PANELO_LIBRARY_PATH", kFixedBoard);
  EXPECT_EQ(GetMacAddressText(0, 6, true), "AA:BB:CC:DD:EE:FF");
  // The library supplies eight bytes, b0 to b7, of which the last two are 00 here; five bytes from
  // b3 run to the end.
  EXPECT_EQ(GetMacAddressText(3, 5, true), "DD:EE:FF:00:00");
  EXPECT_EQ(GetMacAddressText(0, 8, false), "AABBCCDDEEFF0000");
  EXPECT_EQ(GetMacAddressText(7, 1, true), "00");
  // A count of 0 and ranges outside b0 to b7 give the empty text.
  for (auto [first, count] : {std::pair{0, 0}, {-1, 2}, {7, 2}, {0, 9}, {8, 1}, {INT_MAX, 1}, {1, INT_MAX}, {2, -1}}) {
    // {7, 2} would reach one byte past b7. The INT_MAX pairs would overflow a plain int sum of
    // first and count, so a range check must not depend on that sum.
    EXPECT_EQ(GetMacAddressText(first, count, true), "") << first << ", " << count;
  }
}

TEST(BoardLibrary, VersionIsTheFirstTwoFieldsOfTheBoardText) {
  // The lambda ends the setting's scope before the loop's own begins. It sets no TEST_BSP_VERSION,
  // unlike the cases below.
  EXPECT_EQ(([] {
              ScopedEnvironment library("PANELO_LIBRARY_PATH", kFixedBoard);
              return GetBspVersion();
            }()),
            "1.2.3 Build");
  struct Case {
    std::string text, expected;
  };
  // The two fields are joined by one space. A leading space makes the first field empty, so "
  // 1.2.3 Build" gives "", a space and "1.2.3"; "a  b" gives "a", a space and an empty second
  // field.
  const Case cases[] = {
      {" 1.2.3 Build", " 1.2.3"},
      {"Linux", "Linux"},
      {"", ""},
      {"a  b", "a "},
      {std::string(200, 'v'), std::string(128, 'v')},  // no NUL within the buffer: the buffer ends the text
  };
  ScopedEnvironment library("PANELO_LIBRARY_PATH", kFixedBoard);
  for (const Case& c : cases) {
    ScopedEnvironment text("TEST_BSP_VERSION", c.text);
    EXPECT_EQ(GetBspVersion(), c.expected) << "'" << c.text << "'";
  }
}

TEST(BoardLibrary, MissingLibraryOrExportsGiveEmptyTexts) {
  Terminal empty(false);
  for (const std::string& folder : {empty.folder(), kBareBoard}) {
    ScopedEnvironment library("PANELO_LIBRARY_PATH", folder);
    Identity identity = BoardIdentity();
    // The three texts joined are empty only if each of them is, so one comparison covers them all.
    EXPECT_EQ(identity.bsp + identity.uid + identity.mac, "") << folder;
  }
}

TEST(BoardLibrary, StandInReportsThisMachinesFacts) {
  std::string address = FirstInterfaceAddress();
  if (address.empty()) GTEST_SKIP() << "this machine has no network interface with an address";
  ScopedEnvironment library("PANELO_LIBRARY_PATH", kRealBoard);
  Identity identity = BoardIdentity();
  EXPECT_EQ(identity.mac, address);
  // Dropping nine characters removes the first three bytes with their colons and leaves b3 to b5;
  // b6 and b7 are expected to be zero.
  EXPECT_EQ(identity.uid, address.substr(9) + ":00:00");
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  EXPECT_EQ(identity.bsp, std::string(names.sysname) + " " + names.release);
}

// How "bspkit.dll" becomes a file: the setting's folder, then the calling
// module's folder; never the current folder, never a name with a folder.
TEST(LoadLibraryW, FindsTheNameOnlyWhereTheRuleSays) {
  Terminal cwd(false);
  // Puts a loadable library into the current folder under the very name that "bspkit.dll" is
  // turned into, so a lookup that strayed there would succeed and be noticed.
  fs::copy_file(FIXED_BSPKIT_FILE, cwd.folder() + "/libbspkit.so");
  // The current folder belongs to the whole process, so it is put back at the end. The checks in
  // between are EXPECTs, which do not leave the test early and skip that step.
  const fs::path previous = fs::current_path();
  fs::current_path(cwd.folder());
  struct Case {
    const char* setting;
    std::u16string name;
    bool found;
  };
  const std::string fixedFile = FIXED_BSPKIT_FILE;
  const Case cases[] = {
      {kFixedBoard.c_str(), u"bspkit.dll", true},
      {kFixedBoard.c_str(), u"BsPkIt.DlL", false},  // the stem keeps its case: libBsPkIt.so
      {kFixedBoard.c_str(), u"libbspkit.so", true},
      {kFixedBoard.c_str(), u"bspkit", false},
      {kFixedBoard.c_str(), u"..\\fixed-bspkit\\bspkit.dll", false},
      {kFixedBoard.c_str(), std::u16string(fixedFile.begin(), fixedFile.end()), false},
      {kFixedBoard.c_str(), u"", false},
      {nullptr, u"bspkit.dll", false},   // only the current folder holds it
      {".", u"bspkit.dll", false},       // a relative setting is not used
      {"", u"bspkit.dll", false},
  };
  for (const Case& c : cases) {
    // A null setting stands for an unset variable, which is a different case from the empty one.
    ScopedEnvironment library("PANELO_LIBRARY_PATH", c.setting);
    HMODULE module = LoadLibraryW(c.name.c_str());
    EXPECT_EQ(module != nullptr, c.found) << (c.setting ? c.setting : "(unset)") << " "
                                           << std::string(c.name.begin(), c.name.end());
    if (module != nullptr) {
      EXPECT_TRUE(FreeLibrary(module));
    } else {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    }
  }
  fs::current_path(previous);
}

TEST(GetProcAddressW, FindsExportsByNameOnly) {
  ScopedEnvironment library("PANELO_LIBRARY_PATH", kFixedBoard);
  HMODULE module = LoadLibraryW(WIDE("bspkit.dll"));
  ASSERT_NE(module, nullptr);
  // The step through void (*)() keeps GCC's warning about casts between unlike function types
  // quiet; the final type must match the export's real signature.
  auto getMac = reinterpret_cast<BOOL (*)(DWORD*, DWORD*)>(
      reinterpret_cast<void (*)()>(GetProcAddressW(module, WIDE("GetMACAddress"))));
  ASSERT_NE(getMac, nullptr);
  DWORD words[2] = {};
  EXPECT_TRUE(getMac(&words[0], &words[1]));
  // The low byte comes first, so this word holds the bytes AA, BB, CC, DD in that order.
  EXPECT_EQ(words[0], 0xDDCCBBAAu);
  // Differs from the real export only in the case of "MAC"; names are matched exactly.
  EXPECT_EQ(GetProcAddressW(module, WIDE("GetMacAddress")), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // Win32 lets a small number stand in for the name pointer. Such a value is not the address of a
  // text, so it has to be recognised before anything is read through it.
  EXPECT_EQ(GetProcAddressW(module, reinterpret_cast<LPCWSTR>(uintptr_t{1})), nullptr);  // an ordinal
  EXPECT_EQ(GetProcAddressW(nullptr, WIDE("GetMACAddress")), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_FALSE(FreeLibrary(nullptr));
}

class TerminalName : public ::testing::Test {
 protected:
  // GetTerminalName takes no arguments, so the request begun here is what connects it to this
  // test's database. Both are members and therefore last until the test is over.
  void SetUp() override { BeginRequest(terminal, request); }
  Terminal terminal;
  TestRequest request;
};

TEST_F(TerminalName, IsTheFirstConfiguredValue) {
  EXPECT_EQ(GetTerminalName(), "");
  // Two near misses, the right section with another key and the right key in another section: both
  // parts have to match.
  terminal.SetConfig("TransactionsManager", "TerminalGroup", "not this");
  terminal.SetConfig("Other", "TerminalName", "nor this");
  EXPECT_EQ(GetTerminalName(), "");
  terminal.SetConfig("TransactionsManager", "TerminalName", "Gate <1> & 'A'");
  terminal.SetConfig("TransactionsManager", "TerminalName", "second row");
  // The first of two matching rows wins, and the value comes back unescaped, so escaping is left
  // to whoever writes it into HTML.
  EXPECT_EQ(GetTerminalName(), "Gate <1> & 'A'");
}

TEST_F(TerminalName, NullValueIsEmpty) {
  terminal.Exec("INSERT INTO configuration(section, key, value) VALUES ('TransactionsManager', 'TerminalName', NULL)");
  EXPECT_EQ(GetTerminalName(), "");
}

TEST_F(TerminalName, FailingQueryRaisesTheDatabaseError) {
  terminal.Exec("DROP TABLE configuration");
  try {
    GetTerminalName();
    // Reached only if nothing was thrown; without it, a call that returned normally would let the
    // test pass.
    FAIL() << "no exception";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "Error executing statement (no such table: configuration).");
  }
}
