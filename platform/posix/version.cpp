#include "platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

// The PE layout read here (all numbers little-endian):
//   DOS header: "MZ" at 0, the offset of the PE header at 0x3C;
//   PE header: "PE\0\0", the 20-byte file header (section count at +2, size of
//   the optional header at +16), the optional header (PE32 or PE32+, which
//   differ in where the data directories start) and the section table;
//   resource directory (data directory 2): three levels of tables (type, name,
//   language), each a 16-byte header and 8-byte entries, then a data entry
//   that gives the resource's address and size.
// Addresses in the image are relative virtual addresses (RVAs); a range is
// read only when it lies whole in the file data of one section.

namespace {

constexpr WORD kDosMagic = 0x5A4D;          // "MZ"
constexpr DWORD kPeSignature = 0x00004550;  // "PE\0\0"
constexpr WORD kPe32Magic = 0x10B;
constexpr WORD kPe32PlusMagic = 0x20B;
constexpr DWORD kResourceDirectory = 2;
constexpr DWORD kRtVersion = 16;
constexpr DWORD kSubdirectoryFlag = 0x80000000;
constexpr size_t kBlockHeader = 6;  // wLength, wValueLength, wType
constexpr WORD kTextValue = 1;

WORD WordAt(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }

DWORD DwordAt(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
         static_cast<DWORD>(p[3]) << 24;
}

// A regular file read by offset; every read is checked against the file's
// size and fails rather than come back short.
class FileReader {
 public:
  explicit FileReader(const std::string& path) {
    // Non-blocking, so that a path naming a FIFO never hangs the open.
    fd_ = open(platform::FileSystemPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat status {};
    if (fd_ < 0 || fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) return;
    size_ = static_cast<uint64_t>(status.st_size);
    usable_ = true;
  }
  ~FileReader() {
    if (fd_ >= 0) close(fd_);
  }
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  bool Read(uint64_t offset, void* into, uint64_t size) const {
    if (!Contains(offset, size)) return false;
    auto* out = static_cast<BYTE*>(into);
    while (size > 0) {
      ssize_t n = pread(fd_, out, static_cast<size_t>(size), static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      out += n;
      offset += static_cast<uint64_t>(n);
      size -= static_cast<uint64_t>(n);
    }
    return true;
  }
  bool Contains(uint64_t offset, uint64_t size) const { return usable_ && offset <= size_ && size <= size_ - offset; }
  bool Word(uint64_t offset, WORD& value) const {
    BYTE bytes[2];
    if (!Read(offset, bytes, sizeof bytes)) return false;
    value = WordAt(bytes);
    return true;
  }
  bool Dword(uint64_t offset, DWORD& value) const {
    BYTE bytes[4];
    if (!Read(offset, bytes, sizeof bytes)) return false;
    value = DwordAt(bytes);
    return true;
  }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  bool usable_ = false;
};

struct Section {
  uint64_t virtualAddress;
  uint64_t extent;  // bytes of file data that the section maps
  uint64_t fileOffset;
};

// The file offset of the RVA range [rva, rva + size), when it lies whole in
// the file data of one section.
bool FileOffsetOf(const std::vector<Section>& sections, uint64_t rva, uint64_t size, uint64_t& offset) {
  for (const Section& section : sections) {
    if (rva < section.virtualAddress) continue;
    uint64_t into = rva - section.virtualAddress;
    if (into > section.extent || size > section.extent - into) continue;
    offset = section.fileOffset + into;
    return true;
  }
  return false;
}

bool ReadAt(const FileReader& file, const std::vector<Section>& sections, uint64_t rva, void* into, uint64_t size) {
  uint64_t offset = 0;
  return FileOffsetOf(sections, rva, size, offset) && file.Read(offset, into, size);
}

// Finds the RT_VERSION resource: the first name under the type and its first
// language. Gives its file offset and its size as the data entry states it.
bool FindVersionResource(const FileReader& file, uint64_t& resourceOffset, DWORD& resourceSize) {
  WORD dosMagic = 0;
  DWORD peOffset = 0;
  DWORD signature = 0;
  if (!file.Word(0, dosMagic) || dosMagic != kDosMagic || !file.Dword(0x3C, peOffset)) return false;
  if (!file.Dword(peOffset, signature) || signature != kPeSignature) return false;

  const uint64_t fileHeader = uint64_t{peOffset} + 4;
  const uint64_t optionalHeader = fileHeader + 20;
  WORD sectionCount = 0;
  WORD optionalSize = 0;
  WORD magic = 0;
  if (!file.Word(fileHeader + 2, sectionCount) || !file.Word(fileHeader + 16, optionalSize) ||
      !file.Word(optionalHeader, magic)) {
    return false;
  }
  uint64_t countField = 0;
  if (magic == kPe32Magic) {
    countField = 92;
  } else if (magic == kPe32PlusMagic) {
    countField = 108;
  } else {
    return false;
  }
  const uint64_t directory = countField + 4 + kResourceDirectory * 8;  // within the optional header
  DWORD directoryCount = 0;
  DWORD resourceRva = 0;
  if (directory + 8 > optionalSize || !file.Dword(optionalHeader + countField, directoryCount) ||
      directoryCount <= kResourceDirectory || !file.Dword(optionalHeader + directory, resourceRva) ||
      resourceRva == 0) {
    return false;
  }

  std::vector<BYTE> table(size_t{sectionCount} * 40);
  if (!file.Read(optionalHeader + optionalSize, table.data(), table.size())) return false;
  std::vector<Section> sections;
  for (size_t i = 0; i < sectionCount; ++i) {
    const BYTE* header = table.data() + i * 40;
    uint64_t virtualSize = DwordAt(header + 8);
    uint64_t rawSize = DwordAt(header + 16);
    // Data past the section's virtual size is not part of the image.
    uint64_t extent = virtualSize != 0 && virtualSize < rawSize ? virtualSize : rawSize;
    sections.push_back({DwordAt(header + 12), extent, DwordAt(header + 20)});
  }

  // Type, name, language: each level a table whose entries point below the
  // resource directory's start; the first two levels lead to tables, the
  // last to a data entry. Three fixed steps, so no chain of entries loops.
  uint64_t tableRva = resourceRva;
  uint64_t dataEntryRva = 0;
  for (int level = 0; level < 3; ++level) {
    BYTE header[16];
    if (!ReadAt(file, sections, tableRva, header, sizeof header)) return false;
    const size_t named = WordAt(header + 12);
    const size_t count = named + WordAt(header + 14);
    std::vector<BYTE> entries(count * 8);
    if (count == 0 || !ReadAt(file, sections, tableRva + 16, entries.data(), entries.size())) return false;
    size_t chosen = 0;
    if (level == 0) {
      chosen = named;  // entries named by number follow those named by text
      while (chosen < count && DwordAt(entries.data() + chosen * 8) != kRtVersion) ++chosen;
      if (chosen == count) return false;
    }
    const DWORD target = DwordAt(entries.data() + chosen * 8 + 4);
    const bool isTable = (target & kSubdirectoryFlag) != 0;
    if (isTable != (level < 2)) return false;
    if (isTable) {
      tableRva = uint64_t{resourceRva} + (target & ~kSubdirectoryFlag);
    } else {
      dataEntryRva = uint64_t{resourceRva} + target;
    }
  }
  BYTE dataEntry[16];
  if (!ReadAt(file, sections, dataEntryRva, dataEntry, sizeof dataEntry)) return false;
  resourceSize = DwordAt(dataEntry + 4);
  return FileOffsetOf(sections, DwordAt(dataEntry), resourceSize, resourceOffset) &&
         file.Contains(resourceOffset, resourceSize);
}

// The bytes of the version information: the outer block's own length, which
// must lie within the resource; 0 without a usable block.
DWORD VersionInfoSize(const FileReader& file, uint64_t& offset) {
  DWORD resourceSize = 0;
  WORD blockLength = 0;
  if (!FindVersionResource(file, offset, resourceSize) || !file.Word(offset, blockLength)) return 0;
  return blockLength < kBlockHeader || blockLength > resourceSize ? 0 : blockLength;
}

size_t Align4(size_t offset) { return (offset + 3) & ~size_t{3}; }

// One block of version information (VS_VERSIONINFO, StringFileInfo, a
// string table, a String, VarFileInfo, Var): header, NUL-terminated key,
// value, children; the value and each child start on a 32-bit boundary.
struct Block {
  size_t end;
  size_t key;
  size_t keyUnits;
  size_t value;
  size_t valueBytes;
  WORD valueLength;
  size_t children;
};

// Reads the block at start, which must lie whole before limit.
bool ParseBlock(const BYTE* base, size_t start, size_t limit, Block& block) {
  if (start > limit || limit - start < kBlockHeader) return false;
  const size_t length = WordAt(base + start);
  if (length < kBlockHeader || length > limit - start) return false;
  block.end = start + length;
  block.valueLength = WordAt(base + start + 2);
  const WORD type = WordAt(base + start + 4);
  block.key = start + kBlockHeader;
  size_t unit = block.key;
  while (unit + 2 <= block.end && WordAt(base + unit) != 0) unit += 2;
  if (unit + 2 > block.end) return false;  // the key has no NUL within the block
  block.keyUnits = (unit - block.key) / 2;
  block.value = Align4(unit + 2);
  block.valueBytes = type == kTextValue ? size_t{block.valueLength} * 2 : block.valueLength;
  if (block.valueBytes > 0 && (block.value > block.end || block.valueBytes > block.end - block.value)) return false;
  if (block.value > block.end) block.value = block.end;
  block.children = Align4(block.value + block.valueBytes);
  return true;
}

WCHAR FoldCase(WCHAR unit) { return unit >= u'a' && unit <= u'z' ? static_cast<WCHAR>(unit - u'a' + u'A') : unit; }

bool KeyEquals(const BYTE* base, const Block& block, const WCHAR* name, size_t units) {
  if (block.keyUnits != units) return false;
  for (size_t i = 0; i < units; ++i) {
    if (FoldCase(static_cast<WCHAR>(WordAt(base + block.key + 2 * i))) != FoldCase(name[i])) return false;
  }
  return true;
}

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle) {
  if (lpdwHandle != nullptr) *lpdwHandle = 0;
  FileReader file(platform::NarrowUnits(lptstrFilename));
  uint64_t offset = 0;
  DWORD size = VersionInfoSize(file, offset);
  if (size == 0) SetLastError(ERROR_FILE_NOT_FOUND);
  return size;
}

BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
  if (lpData == nullptr || dwLen < kBlockHeader) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  FileReader file(platform::NarrowUnits(lptstrFilename));
  uint64_t offset = 0;
  DWORD size = VersionInfoSize(file, offset);
  if (size == 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  DWORD copied = size < dwLen ? size : dwLen;
  auto* data = static_cast<BYTE*>(lpData);
  if (!file.Read(offset, data, copied)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // The outer block never claims more than the buffer holds.
  if (WordAt(data) > copied) {
    data[0] = static_cast<BYTE>(copied & 0xFF);
    data[1] = static_cast<BYTE>(copied >> 8);
  }
  return TRUE;
}

BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) {
  if (pBlock == nullptr || lpSubBlock == nullptr || lplpBuffer == nullptr || puLen == nullptr) return FALSE;
  const auto* base = static_cast<const BYTE*>(pBlock);
  Block block{};
  if (!ParseBlock(base, 0, WordAt(base), block)) return FALSE;

  bool root = true;
  const WCHAR* name = lpSubBlock;
  while (*name != 0) {
    if (*name == u'\\') {
      ++name;
      continue;
    }
    size_t units = 0;
    while (name[units] != 0 && name[units] != u'\\') ++units;
    bool found = false;
    for (size_t child = block.children; child < block.end;) {
      Block candidate{};
      if (!ParseBlock(base, child, block.end, candidate)) break;
      if (KeyEquals(base, candidate, name, units)) {
        block = candidate;
        found = true;
        break;
      }
      child = Align4(candidate.end);
    }
    if (!found) return FALSE;
    root = false;
    name += units;
  }

  if (block.valueBytes == 0) return FALSE;
  if (root) {
    if (block.valueBytes < sizeof(VS_FIXEDFILEINFO) || DwordAt(base + block.value) != VS_FFI_SIGNATURE) {
      return FALSE;
    }
    *puLen = static_cast<UINT>(block.valueBytes);
  } else {
    *puLen = block.valueLength;
  }
  *lplpBuffer = const_cast<BYTE*>(base + block.value);
  return TRUE;
}
