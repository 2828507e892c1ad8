// The registry of the POSIX platform layer, read from a .reg file.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform.h"
#include "registry_file.h"

namespace {

using Bytes = std::vector<BYTE>;

struct Stored {
  DWORD type;
  Bytes data;
  bool operator==(const Stored& other) const { return type == other.type && data == other.data; }
};

std::ostream& operator<<(std::ostream& out, const Stored& stored) {
  out << "type " << stored.type << ":";
  for (BYTE byte : stored.data) out << " " << static_cast<int>(byte);
  return out;
}

Bytes Utf16(const std::u16string& text) {
  Bytes bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<BYTE>(unit & 0xFF));
    bytes.push_back(static_cast<BYTE>(unit >> 8));
  }
  return bytes;
}

class Registry : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(platform::OpenRegistryKeyCount(), 0u); }

  // Opens a key under HKEY_LOCAL_MACHINE; the result of the open.
  static LONG Open(const std::u16string& path, HKEY& key) {
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key);
  }

  // The value of a key under HKEY_LOCAL_MACHINE, read with a buffer of the
  // size asked for first; nothing when the key or the value is missing.
  static std::optional<Stored> Read(const std::u16string& path, const char16_t* name) {
    HKEY key = nullptr;
    if (Open(path, key) != ERROR_SUCCESS) return std::nullopt;
    Stored stored{};
    DWORD size = 0;
    LONG result = RegQueryValueExW(key, name, nullptr, &stored.type, nullptr, &size);
    if (result == ERROR_SUCCESS) {
      stored.data.assign(size, 0xCC);
      DWORD type = 0;
      result = RegQueryValueExW(key, name, nullptr, &type, stored.data.data(), &size);
      EXPECT_EQ(type, stored.type);
      EXPECT_EQ(size, stored.data.size());
    }
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    if (result == ERROR_FILE_NOT_FOUND) return std::nullopt;
    EXPECT_EQ(result, ERROR_SUCCESS);
    return stored;
  }

  RegistryFile file;
};

const char kEveryKind[] =
    "[HKEY_LOCAL_MACHINE\\Parameters\\Kinds]\r\n"
    "@=\"default\"\r\n"
    "\"Number\"=dword:0000002a\r\n"
    "\"Largest\"=dword:FFFFFFFF\r\n"
    "\"Short\"=dword:7\r\n"
    "\"Text\"=\"a\\\\b \\\"q\\\" \\\\\\\\server\"\r\n"
    "\"Empty\"=\"\"\r\n"
    "\"Binary\"=hex:00,7f,80,ff\r\n"
    "\"NoBytes\"=hex:\r\n"
    "\"Expand\"=hex(2):25,00,54,00,4d,00,50,00,25,00,00,00\r\n"
    "\"Multi\"=hex(7):61,00,00,00,62,00,\\\r\n"
    "  00,00,00,00\r\n"
    "\"Wrapped\"=hex:01,\\\r\n"
    "  02,\\\r\n"
    "  03\r\n"
    "\"Qword\"=hex(b):01,00,00,00,00,00,00,00\r\n"
    "\"Spaced\" = \"x\"  \r\n"
    "\"Quote\\\"Name\"=dword:00000001\r\n";

TEST_F(Registry, ReadsEveryKindOfValueAsRegeditWritesIt) {
  file.WriteReg(kEveryKind);
  struct Case {
    const char16_t* name;
    Stored expected;
  };
  const Case cases[] = {
      {nullptr, {REG_SZ, Utf16(std::u16string(u"default") + u'\0')}},
      {u"", {REG_SZ, Utf16(std::u16string(u"default") + u'\0')}},
      {u"Number", {REG_DWORD, {42, 0, 0, 0}}},
      {u"Largest", {REG_DWORD, {255, 255, 255, 255}}},
      {u"Short", {REG_DWORD, {7, 0, 0, 0}}},
      {u"Text", {REG_SZ, Utf16(std::u16string(u"a\\b \"q\" \\\\server") + u'\0')}},
      {u"Empty", {REG_SZ, {0, 0}}},
      {u"Binary", {REG_BINARY, {0x00, 0x7F, 0x80, 0xFF}}},
      {u"NoBytes", {REG_BINARY, {}}},
      {u"Expand", {REG_EXPAND_SZ, Utf16(std::u16string(u"%TMP%") + u'\0')}},
      {u"Multi", {REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}}},
      {u"Wrapped", {REG_BINARY, {1, 2, 3}}},
      {u"Qword", {REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}}},
      {u"Spaced", {REG_SZ, Utf16(std::u16string(u"x") + u'\0')}},
      {u"Quote\"Name", {REG_DWORD, {1, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    const std::u16string name = c.name == nullptr ? u"(null)" : c.name;
    EXPECT_EQ(Read(u"Parameters\\Kinds", c.name), c.expected) << std::string(name.begin(), name.end());
  }
}

TEST_F(Registry, ReadsUtf16WithByteOrderMarkAndUtf8Alike) {
  const std::u16string body =
      u"[HKEY_LOCAL_MACHINE\\Parameters\\Texts]\r\n\"Text\"=\"caf\u00e9 \u20ac \U0001F600\"\r\n";
  const Stored expected{REG_SZ, Utf16(u"caf\u00e9 \u20ac \U0001F600" + std::u16string(1, u'\0'))};

  file.WriteRegUtf16(body);
  EXPECT_EQ(Read(u"Parameters\\Texts", u"Text"), expected);

  const std::string utf8 =
      "[HKEY_LOCAL_MACHINE\\Parameters\\Texts]\n\"Text\"=\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"";
  file.WriteReg(utf8 + "\n");
  EXPECT_EQ(Read(u"Parameters\\Texts", u"Text"), expected);

  file.Write(std::string("\xEF\xBB\xBF") + RegistryFile::kHeader + "; exported\n" + utf8);
  EXPECT_EQ(Read(u"Parameters\\Texts", u"Text"), expected);
}

TEST_F(Registry, FindsKeysAndValuesWithoutRegardToCase) {
  file.WriteReg(
      "[HKEY_LOCAL_MACHINE\\Parameters\\OrvoRemoteReaders\\Messages]\n\"err0\"=\"a\"\n"
      "[hkey_local_machine\\PARAMETERS\\orvoremotereaders]\n\"HttpBuffer\"=dword:00000001\n"
      "[HKEY_LOCAL_MACHINE\\Parameters\\OrvoRemoteReaders]\n\"httpbuffer\"=dword:00000002\n");
  EXPECT_EQ(Read(u"parameters\\ORVOREMOTEREADERS\\messages", u"ERR0"), (Stored{REG_SZ, {'a', 0, 0, 0}}));
  // A repeated header adds to its key, a repeated value replaces the former.
  EXPECT_EQ(Read(u"Parameters\\OrvoRemoteReaders", u"HTTPBUFFER"), (Stored{REG_DWORD, {2, 0, 0, 0}}));
  EXPECT_EQ(Read(u"Parameters\\OrvoRemoteReaders\\", u"HttpBuffer"), (Stored{REG_DWORD, {2, 0, 0, 0}}));

  HKEY key = nullptr;
  EXPECT_EQ(Open(u"Parameters", key), ERROR_SUCCESS) << "a key that only has subkeys exists";
  HKEY sub = nullptr;
  EXPECT_EQ(RegOpenKeyExW(key, u"OrvoRemoteReaders\\Messages", 0, KEY_READ, &sub), ERROR_SUCCESS);
  EXPECT_EQ(platform::OpenRegistryKeyCount(), 2u);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(sub, u"err0", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(RegQueryValueExW(key, u"err0", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(sub), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  EXPECT_EQ(Open(u"Parameters\\Orvo", key), ERROR_FILE_NOT_FOUND) << "a prefix of a name is no key";
  EXPECT_EQ(Open(u"Parameters\\OrvoRemoteReaders\\Other", key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Parameters", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Read(u"Parameters\\OrvoRemoteReaders", u"Missing"), std::nullopt);
  EXPECT_EQ(Open(u"\\Parameters", key), ERROR_BAD_PATHNAME);
  EXPECT_EQ(Open(u"Parameters\\\\OrvoRemoteReaders", key), ERROR_BAD_PATHNAME);
}

TEST_F(Registry, RefusesEveryMalformedFile) {
  const std::string key = "[HKEY_LOCAL_MACHINE\\Parameters]\n";
  struct Case {
    const char* why;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty file", ""},
      {"no signature", key + "\"a\"=dword:00000001\n"},
      {"older signature", "REGEDIT4\n\n" + key},
      {"signature with a suffix", "Windows Registry Editor Version 5.001\n" + key},
      {"value before any key", std::string(RegistryFile::kHeader) + "\"a\"=dword:00000001\n" + key},
      {"unknown root", std::string(RegistryFile::kHeader) + "[HKLM\\Parameters]\n"},
      {"root prefix", std::string(RegistryFile::kHeader) + "[HKEY_LOCAL_MACHINEX\\Parameters]\n"},
      {"empty key name", std::string(RegistryFile::kHeader) + "[HKEY_LOCAL_MACHINE\\\\Parameters]\n"},
      {"trailing separator", std::string(RegistryFile::kHeader) + "[HKEY_LOCAL_MACHINE\\Parameters\\]\n"},
      {"unclosed header", std::string(RegistryFile::kHeader) + "[HKEY_LOCAL_MACHINE\\Parameters\n"},
      {"deleted key", std::string(RegistryFile::kHeader) + "[-HKEY_LOCAL_MACHINE\\Parameters]\n"},
      {"deleted value", std::string(RegistryFile::kHeader) + key + "\"a\"=-\n"},
      {"stray line", std::string(RegistryFile::kHeader) + key + "a=dword:00000001\n"},
      {"no equals sign", std::string(RegistryFile::kHeader) + key + "\"a\" dword:00000001\n"},
      {"unclosed name", std::string(RegistryFile::kHeader) + key + "\"a=dword:00000001\n"},
      {"unclosed text", std::string(RegistryFile::kHeader) + key + "\"a\"=\"text\n"},
      {"unknown escape", std::string(RegistryFile::kHeader) + key + "\"a\"=\"C:\\temp\"\n"},
      {"escape at the end", std::string(RegistryFile::kHeader) + key + "\"a\"=\"text\\\n"},
      {"text after the text", std::string(RegistryFile::kHeader) + key + "\"a\"=\"x\"y\n"},
      {"nine digits", std::string(RegistryFile::kHeader) + key + "\"a\"=dword:000000001\n"},
      {"no digits", std::string(RegistryFile::kHeader) + key + "\"a\"=dword:\n"},
      {"not a digit", std::string(RegistryFile::kHeader) + key + "\"a\"=dword:0000000g\n"},
      {"unknown kind", std::string(RegistryFile::kHeader) + key + "\"a\"=qword:1\n"},
      {"three-digit byte", std::string(RegistryFile::kHeader) + key + "\"a\"=hex:100\n"},
      {"empty byte", std::string(RegistryFile::kHeader) + key + "\"a\"=hex:01,,02\n"},
      {"trailing comma", std::string(RegistryFile::kHeader) + key + "\"a\"=hex:01,\n"},
      {"unclosed type", std::string(RegistryFile::kHeader) + key + "\"a\"=hex(2:01\n"},
      {"type not hex", std::string(RegistryFile::kHeader) + key + "\"a\"=hex(z):01\n"},
      {"continued past the end", std::string(RegistryFile::kHeader) + key + "\"a\"=hex:01,\\\n"},
      {"continuation that ends in a comma", std::string(RegistryFile::kHeader) + key + "\"a\"=hex:01,\\\n\n"},
      {"bad UTF-8", std::string(RegistryFile::kHeader) + key + "\"a\"=\"\xC3\"\n"},
      {"overlong UTF-8", std::string(RegistryFile::kHeader) + key + "\"a\"=\"\xC0\xAF\"\n"},
      {"UTF-8 surrogate", std::string(RegistryFile::kHeader) + key + "\"a\"=\"\xED\xA0\x80\"\n"},
      {"odd UTF-16 length", std::string("\xFF\xFEW\0i", 5)},
      {"UTF-16 big-endian", std::string("\xFE\xFF\0W", 4)},
  };
  for (const Case& c : cases) {
    file.Write(c.bytes);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_READ, &key), ERROR_BADDB) << c.why;
    EXPECT_EQ(key, nullptr) << c.why;
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(HKEY_LOCAL_MACHINE, u"a", nullptr, nullptr, nullptr, &size), ERROR_BADDB) << c.why;
  }
  // The same lines, well formed, open.
  file.WriteReg(key + "\"a\"=hex:01,\\\n  02\n");
  EXPECT_EQ(Read(u"Parameters", u"a"), (Stored{REG_BINARY, {1, 2}}));
}

TEST_F(Registry, WithoutAFileHoldsOnlyItsRoots) {
  unsetenv("PANELO_REGISTRY_FILE");
  HKEY key = nullptr;
  EXPECT_EQ(Open(u"Parameters", key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Open(u"", key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

  setenv("PANELO_REGISTRY_FILE", (file.folder() + "/missing.reg").c_str(), 1);
  EXPECT_EQ(Open(u"Parameters", key), ERROR_FILE_NOT_FOUND);
  setenv("PANELO_REGISTRY_FILE", file.folder().c_str(), 1);
  EXPECT_EQ(Open(u"Parameters", key), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, EachOpenReadsTheFileAnewAndAKeyKeepsWhatItSaw) {
  file.WriteReg("[HKEY_LOCAL_MACHINE\\Parameters]\n\"a\"=dword:00000001\n");
  HKEY before = nullptr;
  ASSERT_EQ(Open(u"Parameters", before), ERROR_SUCCESS);
  file.WriteReg("[HKEY_LOCAL_MACHINE\\Parameters]\n\"a\"=dword:00000002\n");
  HKEY after = nullptr;
  ASSERT_EQ(Open(u"Parameters", after), ERROR_SUCCESS);
  DWORD word = 0, size = sizeof word;
  EXPECT_EQ(RegQueryValueExW(before, u"a", nullptr, nullptr, reinterpret_cast<BYTE*>(&word), &size), ERROR_SUCCESS);
  EXPECT_EQ(word, 1u);
  EXPECT_EQ(RegQueryValueExW(after, u"a", nullptr, nullptr, reinterpret_cast<BYTE*>(&word), &size), ERROR_SUCCESS);
  EXPECT_EQ(word, 2u);
  EXPECT_EQ(RegCloseKey(before), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(after), ERROR_SUCCESS);
  file.WriteReg("[HKEY_LOCAL_MACHINE\\Other]\n");
  EXPECT_EQ(Open(u"Parameters", after), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, QueriesFollowTheDocumentedBufferRules) {
  file.WriteReg("[HKEY_LOCAL_MACHINE\\Parameters]\n\"t\"=\"abc\"\n");
  HKEY key = nullptr;
  ASSERT_EQ(Open(u"Parameters", key), ERROR_SUCCESS);

  BYTE buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), 0xCC);
  DWORD type = 0, size = 7;
  EXPECT_EQ(RegQueryValueExW(key, u"t", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(buffer[0], 0xCC) << "nothing is copied into a buffer too small";
  size = sizeof buffer;
  EXPECT_EQ(RegQueryValueExW(key, u"t", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(Bytes(buffer, buffer + 9), (Bytes{'a', 0, 'b', 0, 'c', 0, 0, 0, 0xCC}));
  EXPECT_EQ(RegQueryValueExW(key, u"t", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);

  DWORD reserved = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"t", &reserved, nullptr, nullptr, &size), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExW(key, u"t", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
  HKEY written = nullptr;
  EXPECT_EQ(RegOpenKeyExW(key, nullptr, 0, KEY_READ | 0x0002, &written), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegOpenKeyExW(key, nullptr, 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);

  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE) << "a closed key is no key";
  EXPECT_EQ(RegQueryValueExW(key, u"t", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegOpenKeyExW(key, nullptr, 0, KEY_READ, &written), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

}  // namespace
