// Builds small PE files with a version resource, as a resource compiler and
// a linker would lay them out, for the version reader's tests and fuzz seeds.
#pragma once

#include <cstddef>
#include <string>

#include "platform.h"

struct VersionNumbers {
  WORD major, minor, build, revision;
};

// A VS_VERSIONINFO block: the fixed record with the two versions, a string
// table "040904b0" with FileVersion and ProductVersion texts, and VarFileInfo
// with its Translation.
std::string VersionInfoBlock(VersionNumbers file, VersionNumbers product);

enum class PeFormat { Pe32, Pe32Plus };

// A PE file and where the parts that tests damage lie in it.
struct PeFile {
  std::string bytes;
  size_t fileHeader;         // after "PE\0\0": section count at +2, optional header size at +16
  size_t optionalHeader;     // its magic; the directory count and directories follow
  size_t directoryCount;     // NumberOfRvaAndSizes
  size_t resourceDirectory;  // data directory 2: RVA, size
  size_t sectionHeader;      // the ".rsrc" section: virtual size +8, RVA +12, raw size +16, raw offset +20
  size_t typeTable;          // resource tables: type, name and language, 24 bytes each
  size_t nameTable;
  size_t languageTable;
  size_t dataEntry;          // RVA, size of the resource data
  size_t resource;           // the resource data itself
};

// A PE file whose one section holds one resource of the given type (16 is
// RT_VERSION), the bytes of data, under name 1 and language 0x409. With no
// data the file has no section and no resource directory.
PeFile BuildPeFile(const std::string& data, PeFormat format = PeFormat::Pe32, DWORD type = 16);

void PutWord(std::string& bytes, size_t offset, WORD value);
void PutDword(std::string& bytes, size_t offset, DWORD value);

// Writes bytes to a file, replacing it.
void WriteBinaryFile(const std::string& path, const std::string& bytes);
