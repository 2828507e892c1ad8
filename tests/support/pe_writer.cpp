/*
 * Builds a PE file in memory as a string of bytes, with little-endian numbers written over zeros
 * at known offsets. VersionInfoBlock nests its blocks from the inside out, because the length of
 * each covers its children; BuildPeFile wraps such data in headers and a resource tree and notes
 * where the parts lie. The section starts at file offset 0x200 but at RVA 0x1000, so the two
 * differ by 0xE00. PutWord and PutDword never grow the string, so it must have its size
 * beforehand.
 */
#include "pe_writer.h"

#include <fstream>
#include <vector>

namespace {

constexpr DWORD kSectionRva = 0x1000;
constexpr size_t kHeadersSize = 0x200;

// Rounds the size up to a multiple of 4: 5 becomes 8, and 8 stays 8.
void Align4(std::string& bytes) { bytes.resize((bytes.size() + 3) & ~size_t{3}, '\0'); }

// Each char gets a zero high byte, which is right for ASCII only; a two-byte NUL ends the text.
std::string Utf16(const std::string& text) {
  std::string units;
  for (char c : text) {
    units += c;
    units += '\0';
  }
  return units + std::string(2, '\0');
}

// header, key, value, children; the value and each child on a 32-bit boundary
std::string Block(const std::string& key, const std::string& value, WORD valueLength, WORD type,
                  const std::vector<std::string>& children = {}) {
  // Room for length, value length and type, filled in last, when the size is known.
  std::string block(6, '\0');
  block += Utf16(key);
  Align4(block);
  block += value;
  for (const std::string& child : children) {
    // Padding goes before a child and not after the last one, so a block's length leaves out any
    // padding that follows it.
    Align4(block);
    block += child;
  }
  PutWord(block, 0, static_cast<WORD>(block.size()));
  PutWord(block, 2, valueLength);
  PutWord(block, 4, type);
  return block;
}

std::string TextBlock(const std::string& key, const std::string& text) {
  return Block(key, Utf16(text), static_cast<WORD>(text.size() + 1), 1);
}

std::string VersionText(VersionNumbers v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.build) + "." +
         std::to_string(v.revision);
}

}  // namespace

void PutWord(std::string& bytes, size_t offset, WORD value) {
  bytes[offset] = static_cast<char>(value & 0xFF);
  bytes[offset + 1] = static_cast<char>(value >> 8);
}

void PutDword(std::string& bytes, size_t offset, DWORD value) {
  PutWord(bytes, offset, static_cast<WORD>(value & 0xFFFF));
  PutWord(bytes, offset + 2, static_cast<WORD>(value >> 16));
}

std::string VersionInfoBlock(VersionNumbers file, VersionNumbers product) {
  std::string fixed(52, '\0');
  PutDword(fixed, 0, 0xFEEF04BD);
  PutDword(fixed, 4, 0x00010000);
  // The major number takes the high half: 1.2 becomes 0x00010002. Widening to DWORD first keeps
  // the shift unsigned.
  PutDword(fixed, 8, DWORD{file.major} << 16 | file.minor);
  PutDword(fixed, 12, DWORD{file.build} << 16 | file.revision);
  PutDword(fixed, 16, DWORD{product.major} << 16 | product.minor);
  PutDword(fixed, 20, DWORD{product.build} << 16 | product.revision);
  PutDword(fixed, 24, 0x3F);
  PutDword(fixed, 32, 0x00040004);  // VOS_NT_WINDOWS32
  PutDword(fixed, 36, 1);           // VFT_APP
  std::string translation(4, '\0');
  // The same language and code page as in the key "040904b0", here as two binary words.
  PutWord(translation, 0, 0x0409);
  PutWord(translation, 2, 0x04B0);
  std::string strings = Block("StringFileInfo", "", 0, 1,
                              {Block("040904b0", "", 0, 1,
                                     {TextBlock("FileVersion", VersionText(file)),
                                      TextBlock("ProductVersion", VersionText(product))})});
  std::string variables = Block("VarFileInfo", "", 0, 1, {Block("Translation", translation, 4, 0)});
  return Block("VS_VERSION_INFO", fixed, 52, 0, {strings, variables});
}

PeFile BuildPeFile(const std::string& data, PeFormat format, DWORD type) {
  const bool plus = format == PeFormat::Pe32Plus;
  const bool withResource = !data.empty();
  PeFile pe{};
  std::string& b = pe.bytes;
  // All headers fit in this size: for PE32+ they end at 88 + 240 + 40 = 368 of 512 bytes.
  b.assign(kHeadersSize, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  PutDword(b, 0x3C, 0x40);
  // The explicit length keeps the two NULs, at which a plain literal would end.
  b.replace(0x40, 4, std::string("PE\0\0", 4));
  pe.fileHeader = 0x44;
  // Fixed fields, the count and 16 directories of 8 bytes: 108 + 4 + 128 = 240, or 92 + 4 + 128 =
  // 224.
  const WORD optionalSize = plus ? 240 : 224;
  PutWord(b, pe.fileHeader, plus ? 0x8664 : 0x01C0);  // x64 or ARM
  PutWord(b, pe.fileHeader + 2, withResource ? 1 : 0);
  PutWord(b, pe.fileHeader + 16, optionalSize);
  PutWord(b, pe.fileHeader + 18, plus ? 0x0022 : 0x0102);

  // The resource section: three tables, the data entry, the data.
  std::string section;
  if (withResource) {
    // Three tables of 24 bytes (a 16-byte header and one entry) end at 0x48; the 16-byte data
    // entry ends at 0x58.
    section.assign(0x58, '\0');
    auto table = [&section](size_t at, DWORD id, DWORD target) {
      PutWord(section, at + 14, 1);  // one entry named by number
      PutDword(section, at + 16, id);
      PutDword(section, at + 20, target);
    };
    // The high bit marks an offset to a further table; the language entry lacks it and so leads to
    // the data entry. These offsets count from the section's start.
    table(0x00, type, 0x80000018);
    table(0x18, 1, 0x80000030);
    table(0x30, 0x409, 0x48);
    // An RVA, unlike the table offsets: the data lies at 0x1058.
    PutDword(section, 0x48, kSectionRva + 0x58);
    PutDword(section, 0x4C, static_cast<DWORD>(data.size()));
    section += data;
  }

  pe.optionalHeader = pe.fileHeader + 20;
  const size_t o = pe.optionalHeader;
  PutWord(b, o, plus ? 0x20B : 0x10B);
  PutDword(b, o + 32, 0x1000);  // section alignment
  PutDword(b, o + 36, 0x200);   // file alignment
  PutWord(b, o + 40, 7);        // operating system version 7.0
  PutWord(b, o + 48, 7);
  // Whole pages in memory: a section of 0x300 bytes gives 0x2000, none gives 0x1000.
  PutDword(b, o + 56, kSectionRva + static_cast<DWORD>((section.size() + 0xFFF) & ~size_t{0xFFF}));
  PutDword(b, o + 60, static_cast<DWORD>(kHeadersSize));
  PutWord(b, o + 68, 9);  // Windows CE GUI
  pe.directoryCount = o + (plus ? 108 : 92);
  PutDword(b, pe.directoryCount, 16);
  // Past the 4-byte count and directories 0 and 1.
  pe.resourceDirectory = pe.directoryCount + 4 + 2 * 8;
  pe.sectionHeader = o + optionalSize;
  if (withResource) {
    PutDword(b, pe.resourceDirectory, kSectionRva);
    PutDword(b, pe.resourceDirectory + 4, static_cast<DWORD>(section.size()));
    b.replace(pe.sectionHeader, 8, std::string(".rsrc\0\0\0", 8));
    PutDword(b, pe.sectionHeader + 8, static_cast<DWORD>(section.size()));
    PutDword(b, pe.sectionHeader + 12, kSectionRva);
    // The exact size, not rounded up to the file alignment, so that the file
    // ends with the resource's last byte.
    PutDword(b, pe.sectionHeader + 16, static_cast<DWORD>(section.size()));
    PutDword(b, pe.sectionHeader + 20, static_cast<DWORD>(kHeadersSize));
    PutDword(b, pe.sectionHeader + 36, 0x40000040);  // initialised data, readable
  }
  // Without data the file ends at 0x200, so these five offsets then have nothing behind them.
  pe.typeTable = kHeadersSize;
  pe.nameTable = kHeadersSize + 0x18;
  pe.languageTable = kHeadersSize + 0x30;
  pe.dataEntry = kHeadersSize + 0x48;
  pe.resource = kHeadersSize + 0x58;
  b += section;
  return pe;
}

void WriteBinaryFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
