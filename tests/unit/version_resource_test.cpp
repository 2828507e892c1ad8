// The version resource reader of the platform layer and the product version
// text made from it, on PE files that the tests build.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <vector>

#include "pages/system_info.h"
#include "pe_writer.h"
#include "terminal.h"

namespace {

WideString Wide(const std::string& text) { return WideString(text.begin(), text.end()); }

constexpr VersionNumbers kFileVersion{9, 8, 7, 6};
constexpr VersionNumbers kProductVersion{3, 2, 2, 0};

class VersionResource : public ::testing::Test {
 protected:
  // Writes the bytes as a file of the test folder and returns its path.
  std::string Write(const std::string& bytes, const std::string& name = "QVVuda.exe") {
    std::string path = folder.folder() + "/" + name;
    WriteBinaryFile(path, bytes);
    return path;
  }
  std::string VersionOf(const std::string& bytes) { return GetFileVersionText(Wide(Write(bytes))); }

  Terminal folder{false};
  const PeFile valid = BuildPeFile(VersionInfoBlock(kFileVersion, kProductVersion));
};

// Where the fixed record lies in the version block: after the 6-byte header
// and the key "VS_VERSION_INFO" with its NUL (32 bytes), on a 32-bit boundary.
constexpr size_t kFixedRecord = 40;

}  // namespace

TEST_F(VersionResource, ShowsTheLow8BitsOfTheFirstThreeProductVersionParts) {
  struct Case {
    VersionNumbers product;
    PeFormat format;
    std::string expected;
  };
  const Case cases[] = {
      {{3, 2, 2, 0}, PeFormat::Pe32, "03.02.02"},
      {{3, 2, 2, 0}, PeFormat::Pe32Plus, "03.02.02"},
      {{3, 10, 125, 7}, PeFormat::Pe32, "03.10.125"},
      {{300, 2, 2, 0}, PeFormat::Pe32, "44.02.02"},
      {{1, 300, 65535, 65535}, PeFormat::Pe32Plus, "01.44.255"},
      {{0, 0, 0, 0}, PeFormat::Pe32, "00.00.00"},
  };
  for (const Case& c : cases) {
    PeFile pe = BuildPeFile(VersionInfoBlock(kFileVersion, c.product), c.format);
    EXPECT_EQ(VersionOf(pe.bytes), c.expected) << c.product.major << "." << c.product.minor << "." << c.product.build;
  }
}

TEST_F(VersionResource, QueriesTheFixedRecordAndTheTextsBelowIt) {
  std::string path = Write(valid.bytes);
  DWORD handle = 77;
  DWORD size = GetFileVersionInfoSizeW(Wide(path).c_str(), &handle);
  EXPECT_EQ(handle, 0u);
  ASSERT_EQ(size, valid.bytes.size() - valid.resource);
  std::vector<BYTE> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(Wide(path).c_str(), 0, size, info.data()));

  LPVOID value = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(info.data(), WIDE("\\"), &value, &length));
  EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(static_cast<BYTE*>(value), info.data() + kFixedRecord);
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00090008u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00070006u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00030002u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00020000u);

  ASSERT_TRUE(VerQueryValueW(info.data(), WIDE("\\StringFileInfo\\040904B0\\productversion"), &value, &length));
  EXPECT_EQ(WideString(static_cast<const WCHAR*>(value), length), WideString(WIDE("3.2.2.0"), 8));
  ASSERT_TRUE(VerQueryValueW(info.data(), WIDE("\\VarFileInfo\\Translation"), &value, &length));
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(static_cast<BYTE*>(value)[0] | static_cast<BYTE*>(value)[1] << 8, 0x0409);
  EXPECT_FALSE(VerQueryValueW(info.data(), WIDE("\\StringFileInfo\\040904b0\\Comments"), &value, &length));
  EXPECT_FALSE(VerQueryValueW(info.data(), WIDE("\\StringFileInfo"), &value, &length));  // a block without value
}

TEST_F(VersionResource, FilesWithoutVersionInformationGiveNoText) {
  const std::string cases[] = {
      "",
      "MZ",
      "plain text, not a program\n",
      BuildPeFile("").bytes,                                                        // no resources
      BuildPeFile(VersionInfoBlock(kFileVersion, kProductVersion), PeFormat::Pe32, 3).bytes,  // an icon only
  };
  for (const std::string& bytes : cases) {
    std::string path = Write(bytes);
    EXPECT_EQ(GetFileVersionInfoSizeW(Wide(path).c_str(), nullptr), 0u) << bytes.size();
    EXPECT_EQ(GetFileVersionText(Wide(path)), "") << bytes.size();
  }
  EXPECT_EQ(GetFileVersionText(Wide(folder.folder() + "/missing.exe")), "");
  EXPECT_EQ(GetFileVersionText(Wide(folder.folder())), "");  // a folder
  std::string fifo = folder.folder() + "/pipe.exe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(GetFileVersionText(Wide(fifo)), "");  // not waited on
}

TEST_F(VersionResource, EveryTruncatedFileGivesNoText) {
  ASSERT_EQ(VersionOf(valid.bytes), "03.02.02");
  for (size_t length = 0; length < valid.bytes.size(); ++length) {
    ASSERT_EQ(VersionOf(valid.bytes.substr(0, length)), "") << "cut to " << length << " bytes";
  }
}

TEST_F(VersionResource, CorruptFilesGiveNoText) {
  const PeFile& pe = valid;
  const size_t block = pe.resource;
  struct Case {
    const char* damage;
    std::function<void(std::string&)> apply;
  };
  const Case cases[] = {
      {"no MZ", [](std::string& b) { b[0] = 'X'; }},
      {"PE header offset far beyond the file", [](std::string& b) { PutDword(b, 0x3C, 0xFFFFFFF0); }},
      {"PE header offset at the last bytes", [](std::string& b) { PutDword(b, 0x3C, DWORD(b.size() - 2)); }},
      {"no PE signature", [&](std::string& b) { b[pe.fileHeader - 2] = 'X'; }},
      {"unknown optional header", [&](std::string& b) { PutWord(b, pe.optionalHeader, 0x107); }},
      {"optional header too short for the directory", [&](std::string& b) { PutWord(b, pe.fileHeader + 16, 100); }},
      {"two data directories only", [&](std::string& b) { PutDword(b, pe.directoryCount, 2); }},
      {"no resource directory", [&](std::string& b) { PutDword(b, pe.resourceDirectory, 0); }},
      {"resource directory outside every section", [&](std::string& b) { PutDword(b, pe.resourceDirectory, 0x9000); }},
      {"no sections", [&](std::string& b) { PutWord(b, pe.fileHeader + 2, 0); }},
      {"section table beyond the file", [&](std::string& b) { PutWord(b, pe.fileHeader + 2, 0xFFFF); }},
      {"section data beyond the file", [&](std::string& b) { PutDword(b, pe.sectionHeader + 20, 0xFFFFFF00); }},
      {"section data ends early", [&](std::string& b) { PutDword(b, pe.sectionHeader + 16, 0x50); }},
      {"section mapped before the directory", [&](std::string& b) { PutDword(b, pe.sectionHeader + 12, 0x2000); }},
      {"type table claims more entries than exist", [&](std::string& b) { PutWord(b, pe.typeTable + 14, 0xFFFF); }},
      {"type table has no entries", [&](std::string& b) { PutWord(b, pe.typeTable + 14, 0); }},
      {"type entry is not a table", [&](std::string& b) { PutDword(b, pe.typeTable + 20, 0x18); }},
      {"type entry points outside", [&](std::string& b) { PutDword(b, pe.typeTable + 20, 0xFFFFFFF0); }},
      {"name table loops back to the type table", [&](std::string& b) { PutDword(b, pe.nameTable + 20, 0x80000000); }},
      {"language entry is a table", [&](std::string& b) { PutDword(b, pe.languageTable + 20, 0x80000000); }},
      {"language entry points outside", [&](std::string& b) { PutDword(b, pe.languageTable + 20, 0x7FFFFFF0); }},
      {"resource outside every section", [&](std::string& b) { PutDword(b, pe.dataEntry, 0x9000); }},
      {"resource address wraps", [&](std::string& b) { PutDword(b, pe.dataEntry, 0xFFFFFFFF); }},
      {"resource size beyond the section", [&](std::string& b) { PutDword(b, pe.dataEntry + 4, 0x10000); }},
      {"resource size beyond the file in a huge section",
       [&](std::string& b) {
         PutDword(b, pe.sectionHeader + 8, 0);
         PutDword(b, pe.sectionHeader + 16, 0xFFFFFFFF);
         PutDword(b, pe.dataEntry + 4, 0xFFFFFF00);
       }},
      {"resource size 0", [&](std::string& b) { PutDword(b, pe.dataEntry + 4, 0); }},
      {"block length 0", [&](std::string& b) { PutWord(b, block, 0); }},
      {"block length below its header", [&](std::string& b) { PutWord(b, block, 4); }},
      {"block longer than the resource", [&](std::string& b) { PutWord(b, block, WORD(b.size() - block + 4)); }},
      {"block ends inside its key", [&](std::string& b) { PutWord(b, block, 20); }},
      {"block ends inside the fixed record", [&](std::string& b) { PutWord(b, block, kFixedRecord + 20); }},
      {"no fixed record", [&](std::string& b) { PutWord(b, block + 2, 0); }},
      {"fixed record shorter than its type", [&](std::string& b) { PutWord(b, block + 2, 40); }},
      {"fixed record longer than the block", [&](std::string& b) { PutWord(b, block + 2, 0xFFFF); }},
      {"fixed record with a wrong signature", [&](std::string& b) { b[block + kFixedRecord] ^= 1; }},
  };
  ASSERT_EQ(VersionOf(pe.bytes), "03.02.02");
  for (const Case& c : cases) {
    std::string bytes = pe.bytes;
    c.apply(bytes);
    EXPECT_EQ(VersionOf(bytes), "") << c.damage;
  }
}

TEST_F(VersionResource, AShortBufferIsNeverReadBeyond) {
  std::string path = Write(valid.bytes);
  const DWORD size = GetFileVersionInfoSizeW(Wide(path).c_str(), nullptr);
  std::vector<BYTE> tiny(5);
  EXPECT_FALSE(GetFileVersionInfoW(Wide(path).c_str(), 0, 5, tiny.data()));
  EXPECT_FALSE(GetFileVersionInfoW(Wide(path).c_str(), 0, size, nullptr));
  for (DWORD length = 6; length <= size; ++length) {
    std::vector<BYTE> info(length);  // exactly as long as stated, so a read beyond is caught
    ASSERT_TRUE(GetFileVersionInfoW(Wide(path).c_str(), 0, length, info.data()));
    LPVOID value = nullptr;
    UINT valueLength = 0;
    bool found = VerQueryValueW(info.data(), WIDE("\\"), &value, &valueLength);
    EXPECT_EQ(found, length >= kFixedRecord + sizeof(VS_FIXEDFILEINFO)) << length;
    bool text = VerQueryValueW(info.data(), WIDE("\\StringFileInfo\\040904b0\\ProductVersion"), &value, &valueLength);
    if (text) {
      EXPECT_LE(static_cast<BYTE*>(value) + 2 * valueLength, info.data() + length) << length;
    }
    if (length == size) {
      EXPECT_TRUE(text);
    }
  }
}
