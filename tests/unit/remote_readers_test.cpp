// The remote-readers parameters: their registry readers and the load-once
// entry function, in process, and the built library as a host loads it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

#include "reader_parameters.h"
#include "registry_file.h"

namespace {

// The eight parameters in the order of loading, with the values that the
// test registry gives them.
struct Parameter {
  const char* key;
  const char* name;
  const char* line;  // the data as the .reg file writes it
  DWORD number;
  const char* text;
};

const char kReaders[] = "Parameters\\OrvoRemoteReaders";
const char kMessages[] = "Parameters\\OrvoRemoteReaders\\Messages";

const Parameter kParameters[] = {
    {kReaders, "MsgQueueSize", "dword:00000014", 20, nullptr},
    {kReaders, "MessageLength", "dword:00000800", 2048, nullptr},
    {kReaders, "ReadTimeout", "dword:00002710", 10000, nullptr},
    {kReaders, "WriteTimeout", "dword:000007d0", 2000, nullptr},
    {kReaders, "HttpBuffer", "dword:00001000", 4096, nullptr},
    {kMessages, "err0", "\"Reader timed out\"", 0, "Reader timed out"},
    {kMessages, "err1", "\"Bad frame\"", 0, "Bad frame"},
    {kMessages, "warn0", "\"Refused\"", 0, "Refused"},
};

// The registry's content: the eight values, with the data of some replaced
// (an empty data line leaves the value out), and the readers key's own header
// and values left out when asked (its Messages subkey still implies it).
std::string ReadersRegistry(const std::map<std::string, std::string>& changes = {}, bool withReadersKey = true) {
  std::string text;
  for (const char* key : {kReaders, kMessages}) {
    if (key == kReaders && !withReadersKey) continue;
    text += std::string("[HKEY_LOCAL_MACHINE\\") + key + "]\r\n";
    for (const Parameter& parameter : kParameters) {
      if (parameter.key != key) continue;
      auto changed = changes.find(parameter.name);
      const std::string line = changed == changes.end() ? parameter.line : changed->second;
      if (!line.empty()) text += std::string("\"") + parameter.name + "\"=" + line + "\r\n";
    }
    text += "\r\n";
  }
  return text;
}

// The parameters as one record, so that a test compares all eight at once.
struct Values {
  DWORD numbers[5];
  std::string texts[3];

  bool operator==(const Values& other) const {
    return std::equal(std::begin(numbers), std::end(numbers), std::begin(other.numbers)) &&
           std::equal(std::begin(texts), std::end(texts), std::begin(other.texts));
  }

  static Values Current() {
    return {{g_msgQueueSize, g_messageLength, g_readTimeout, g_writeTimeout, g_httpBuffer},
            {g_err0Message, g_err1Message, g_warn0Message}};
  }

  // The first `replaced` parameters from the test registry, the rest defaults.
  static Values After(size_t replaced) {
    Values values = Defaults();
    for (size_t i = 0; i < replaced; ++i) {
      if (i < 5) values.numbers[i] = kParameters[i].number;
      else values.texts[i - 5] = kParameters[i].text;
    }
    return values;
  }

  static Values Defaults() {
    return {{10, 1024, 5000, 1000, 1024}, {"No answer", "Wrong format answer", "Reader not allowed"}};
  }
};

std::ostream& operator<<(std::ostream& out, const Values& values) {
  for (DWORD number : values.numbers) out << number << " ";
  for (const std::string& text : values.texts) out << "\"" << text << "\" ";
  return out;
}

// The text raised by a call, or "" when it raised nothing; anything raised
// other than a plain text fails the test.
template <typename Call>
std::string Raised(Call call) {
  try {
    call();
  } catch (const char* text) {
    return text;
  } catch (...) {
    ADD_FAILURE() << "raised something other than a plain text";
    return "<other>";
  }
  return "";
}

// Every test starts from the defaults with the flag clear, and leaves the
// library's state as it found it, with no registry key open.
class ReaderParameters : public ::testing::Test {
 protected:
  ReaderParameters() : saved_(Values::Current()), savedFlag_(g_parametersLoaded) {
    Restore(Values::Defaults());
    g_parametersLoaded = false;
  }
  ~ReaderParameters() override {
    EXPECT_EQ(platform::OpenRegistryKeyCount(), 0u);
    Restore(saved_);
    g_parametersLoaded = savedFlag_;
  }

  static void Restore(const Values& values) {
    g_msgQueueSize = values.numbers[0];
    g_messageLength = values.numbers[1];
    g_readTimeout = values.numbers[2];
    g_writeTimeout = values.numbers[3];
    g_httpBuffer = values.numbers[4];
    g_err0Message = values.texts[0];
    g_err1Message = values.texts[1];
    g_warn0Message = values.texts[2];
  }

  RegistryFile registry;

 private:
  Values saved_;
  bool savedFlag_;
};

TEST_F(ReaderParameters, LoadsAllEightOnceAndThenTouchesNothing) {
  registry.WriteReg(ReadersRegistry());
  EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
  EXPECT_TRUE(g_parametersLoaded);
  EXPECT_EQ(Values::Current(), Values::After(8));

  // With the flag set, no reason code reads the registry again, not even a
  // malformed one.
  registry.WriteReg(ReadersRegistry({{"MsgQueueSize", "dword:00000001"}, {"err0", "\"changed\""}}));
  for (DWORD reason : {DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_ATTACH, DLL_PROCESS_DETACH}) {
    EXPECT_EQ(DllMain(nullptr, reason, nullptr), TRUE);
  }
  registry.Write("not a registry file");
  EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
  EXPECT_EQ(Values::Current(), Values::After(8));
}

TEST_F(ReaderParameters, FlagSetAtTheStartKeepsTheDefaults) {
  registry.WriteReg(ReadersRegistry());
  g_parametersLoaded = true;
  for (DWORD reason : {DLL_PROCESS_ATTACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH, DLL_PROCESS_DETACH}) {
    EXPECT_EQ(DllMain(nullptr, reason, nullptr), TRUE);
  }
  EXPECT_EQ(Values::Current(), Values::Defaults());
}

TEST_F(ReaderParameters, AnyReasonCodeLoadsWhileTheFlagIsClear) {
  registry.WriteReg(ReadersRegistry());
  EXPECT_EQ(DllMain(reinterpret_cast<HINSTANCE>(0x1234), DLL_THREAD_DETACH, reinterpret_cast<LPVOID>(1)), TRUE);
  EXPECT_TRUE(g_parametersLoaded);
  EXPECT_EQ(Values::Current(), Values::After(8));
}

// A failure ends the loading where it happens: what was read before it stays
// read, the rest keeps its value, the entry returns FALSE with the flag
// clear, and no key is left open.
TEST_F(ReaderParameters, FailuresStopTheLoadingWhereTheyHappen) {
  struct Case {
    const char* why;
    std::string registry;
    const char* raised;
    size_t replaced;
  };
  const Case cases[] = {
      {"no readers key", "[HKEY_LOCAL_MACHINE\\Parameters\\OrvoRemoteReadersOld]\n\"MsgQueueSize\"=dword:1\n",
       "Could not open registry key", 0},
      {"readers key with only its subkey", ReadersRegistry({}, false), "Could not read registry value", 0},
      {"empty registry", "", "Could not open registry key", 0},
      {"malformed file", ReadersRegistry({{"ReadTimeout", "dword:xyz"}}), "Could not open registry key", 0},
      {"no HttpBuffer", ReadersRegistry({{"HttpBuffer", ""}}), "Could not read registry value", 4},
      {"no warn0", ReadersRegistry({{"warn0", ""}}), "Could not read registry value", 7},
      {"MsgQueueSize as text", ReadersRegistry({{"MsgQueueSize", "\"20\""}}), "Incorrect registry value type", 0},
      {"WriteTimeout as binary", ReadersRegistry({{"WriteTimeout", "hex:d0,07,00,00"}}),
       "Incorrect registry value type", 3},
      {"err0 as REG_EXPAND_SZ", ReadersRegistry({{"err0", "hex(2):41,00,00,00"}}), "Incorrect registry value type", 5},
      {"err1 as REG_MULTI_SZ", ReadersRegistry({{"err1", "hex(7):41,00,00,00,00,00"}}),
       "Incorrect registry value type", 6},
      {"warn0 as a number", ReadersRegistry({{"warn0", "dword:00000001"}}), "Incorrect registry value type", 7},
      {"short REG_DWORD", ReadersRegistry({{"MessageLength", "hex(4):00,08"}}), "Could not read registry value", 1},
      {"long REG_DWORD", ReadersRegistry({{"HttpBuffer", "hex(4):00,10,00,00,ff,ff,ff,ff"}}),
       "Could not read registry value", 4},
  };
  for (const Case& c : cases) {
    registry.WriteReg(c.registry);
    Restore(Values::Defaults());
    EXPECT_EQ(Raised(LoadReaderParameters), c.raised) << c.why;
    EXPECT_EQ(Values::Current(), Values::After(c.replaced)) << c.why;
    EXPECT_EQ(platform::OpenRegistryKeyCount(), 0u) << c.why;

    Restore(Values::Defaults());
    EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), FALSE) << c.why;
    EXPECT_FALSE(g_parametersLoaded) << c.why;
    EXPECT_EQ(Values::Current(), Values::After(c.replaced)) << c.why;
    EXPECT_EQ(platform::OpenRegistryKeyCount(), 0u) << c.why;
  }

  // Mended, the next entry call loads.
  registry.WriteReg(ReadersRegistry());
  EXPECT_EQ(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr), TRUE);
  EXPECT_EQ(Values::Current(), Values::After(8));
}

TEST_F(ReaderParameters, ReadsNumbersOfTheirFullWidth) {
  registry.WriteReg(
      "[HKEY_LOCAL_MACHINE\\K]\n\"max\"=dword:ffffffff\n\"zero\"=dword:00000000\n\"mixed\"=dword:8000abCD\n");
  EXPECT_EQ(ReadRegistryDword(HKEY_LOCAL_MACHINE, "K", "max"), 0xFFFFFFFFu);
  EXPECT_EQ(ReadRegistryDword(HKEY_LOCAL_MACHINE, "K", "zero"), 0u);
  EXPECT_EQ(ReadRegistryDword(HKEY_LOCAL_MACHINE, "K", "mixed"), 0x8000ABCDu);
  EXPECT_EQ(Raised([] { ReadRegistryDword(HKEY_LOCAL_MACHINE, "K", "none"); }), "Could not read registry value");
  EXPECT_EQ(Raised([] { ReadRegistryDword(HKEY_LOCAL_MACHINE, "K\\none", "max"); }), "Could not open registry key");
}

TEST_F(ReaderParameters, TextsAreCutAtTheirFirstNulAndKeepTheLowByteOfEachUnit) {
  struct Case {
    const char* line;
    std::string expected;
  };
  const Case cases[] = {
      {"\"plain\"", "plain"},
      {"\"\"", ""},
      {"hex(1):", ""},
      {"hex(1):00,00", ""},
      {"hex(1):41,00,42,00,00,00,43,00,00,00", "AB"},
      {"hex(1):41,00,42,00", "AB"},
      {"hex(1):41,00,42", "A"},
      {"\"caf\xC3\xA9 \xE2\x82\xAC \xC5\x81\"", "caf\xE9 \xAC A"},
      {"hex(1):e9,00,ac,20,00,00", "\xE9\xAC"},
      {"\"a\\\\b \\\"q\\\"\"", "a\\b \"q\""},
  };
  for (const Case& c : cases) {
    registry.WriteReg(std::string("[HKEY_LOCAL_MACHINE\\K]\n\"t\"=") + c.line + "\n");
    EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, "K", "t"), c.expected) << c.line;
  }

  // The same from a file as regedit writes it.
  registry.WriteRegUtf16(u"[HKEY_LOCAL_MACHINE\\K]\r\n\"t\"=\"\u00e9\u20ac\"\r\n");
  EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, "K", "t"), "\xE9\xAC");
}

TEST_F(ReaderParameters, TheTestProgramsOwnCopyAttachedAsBuilt) {
  // The sources linked into this program ran their entry call at start,
  // before any test and without a registry file.
  EXPECT_EQ(g_dllEntry.AttachResult(), ORVO_READ_REGISTRY ? FALSE : TRUE);
}

// The built library, loaded as a host loads it. It exports nothing, so its
// state is found through its own symbol table.
class LoadedLibrary {
 public:
  // Loads a fresh copy of the file, so that each load builds the library anew.
  LoadedLibrary(const std::string& file, const std::string& folder) {
    static int loads = 0;
    copy_ = folder + "/" + std::to_string(++loads) + "-" + std::filesystem::path(file).filename().string();
    std::filesystem::copy_file(file, copy_, std::filesystem::copy_options::overwrite_existing);
    handle_ = dlopen(copy_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw std::runtime_error(dlerror());
    link_map* map = nullptr;
    if (dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0) throw std::runtime_error(dlerror());
    base_ = map->l_addr;
  }
  ~LoadedLibrary() { dlclose(handle_); }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  bool Exports(const char* name) const { return dlsym(handle_, name) != nullptr; }

  template <typename T>
  const T& Variable(const std::string& name) const {
    return *reinterpret_cast<const T*>(base_ + SymbolValue(name));
  }

  Values Parameters() const {
    return {{Variable<DWORD>("g_msgQueueSize"), Variable<DWORD>("g_messageLength"), Variable<DWORD>("g_readTimeout"),
             Variable<DWORD>("g_writeTimeout"), Variable<DWORD>("g_httpBuffer")},
            {Variable<std::string>("g_err0Message"), Variable<std::string>("g_err1Message"),
             Variable<std::string>("g_warn0Message")}};
  }

 private:
  // The value of a symbol of the file's full symbol table (.symtab), where
  // hidden symbols are listed too.
  ElfW(Addr) SymbolValue(const std::string& name) const {
    std::ifstream in(copy_, std::ios::binary);
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(image.data());
    const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(image.data() + header->e_shoff);
    for (size_t i = 0; i < header->e_shnum; ++i) {
      if (sections[i].sh_type != SHT_SYMTAB) continue;
      const char* names = image.data() + sections[sections[i].sh_link].sh_offset;
      const auto* symbols = reinterpret_cast<const ElfW(Sym)*>(image.data() + sections[i].sh_offset);
      for (size_t s = 0; s < sections[i].sh_size / sizeof(ElfW(Sym)); ++s) {
        if (symbols[s].st_shndx != SHN_UNDEF && Names(names + symbols[s].st_name, name)) return symbols[s].st_value;
      }
    }
    throw std::runtime_error("no symbol " + name + " in " + copy_);
  }

  // A variable's symbol is its plain name, or with the ABI tag of its type
  // (std::string): _Z13g_err0MessageB5cxx11.
  static bool Names(const std::string& symbol, const std::string& name) {
    const std::string tagged = "_Z" + std::to_string(name.size()) + name + "B";
    return symbol == name || symbol.compare(0, tagged.size(), tagged) == 0;
  }

  std::string copy_;
  void* handle_ = nullptr;
  ElfW(Addr) base_ = 0;
};

struct Flavour {
  const char* file;
  bool readsRegistry;
};

const Flavour kFlavours[] = {
    {ORVO_LIBRARY_FILE, ORVO_READ_REGISTRY != 0},
    {ORVO_FROM_REGISTRY_LIBRARY_FILE, true},
};

TEST(BuiltLibrary, LoadsTheRegistryOnlyWhenBuiltToAndNeverFailsTheLoad) {
  for (const Flavour& flavour : kFlavours) {
    SCOPED_TRACE(flavour.file);
    RegistryFile registry;
    registry.WriteReg(ReadersRegistry());
    {
      LoadedLibrary library(flavour.file, registry.folder());
      EXPECT_FALSE(library.Exports("DllMain"));
      EXPECT_FALSE(library.Exports("g_msgQueueSize"));
      EXPECT_EQ(library.Variable<platform::DllEntryCaller>("g_dllEntry").AttachResult(), TRUE);
      EXPECT_TRUE(library.Variable<bool>("g_parametersLoaded"));
      EXPECT_EQ(library.Parameters(), flavour.readsRegistry ? Values::After(8) : Values::Defaults());
    }

    // A failed load is a FALSE kept by the entry caller; the library stays
    // loaded with the flag clear and what it read before the failure.
    registry.WriteReg(ReadersRegistry({{"err0", "hex(2):41,00,00,00"}}));
    {
      LoadedLibrary library(flavour.file, registry.folder());
      EXPECT_EQ(library.Variable<platform::DllEntryCaller>("g_dllEntry").AttachResult(),
                flavour.readsRegistry ? FALSE : TRUE);
      EXPECT_EQ(library.Variable<bool>("g_parametersLoaded"), !flavour.readsRegistry);
      EXPECT_EQ(library.Parameters(), flavour.readsRegistry ? Values::After(5) : Values::Defaults());
    }
  }
}

}  // namespace
