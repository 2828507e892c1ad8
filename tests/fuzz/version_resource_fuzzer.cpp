// Feeds arbitrary bytes, as a program file, to the version calls: the size,
// the read into a buffer of exactly that size and into a shorter one, and the
// queries of the fixed record and of blocks below it. Any read outside the
// file's bytes or the buffer is a sanitizer report.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform.h"

namespace {

void RemoveInputFile();

// One file per run, removed when the run ends (before the name itself goes:
// the removal is registered after the name is built).
const std::string& InputFile() {
  static const std::string path = "/tmp/version_resource_fuzzer." + std::to_string(getpid()) + ".exe";
  static const bool removedAtExit = std::atexit(RemoveInputFile) == 0;
  (void)removedAtExit;
  return path;
}

void RemoveInputFile() { std::remove(InputFile().c_str()); }

void Query(const std::vector<BYTE>& info) {
  static const WCHAR* const kBlocks[] = {
      WIDE("\\"),
      WIDE("\\StringFileInfo\\040904b0\\ProductVersion"),
      WIDE("\\VarFileInfo\\Translation"),
      WIDE("\\StringFileInfo"),
  };
  for (const WCHAR* block : kBlocks) {
    LPVOID value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), block, &value, &length)) continue;
    // Touch every byte that the answer claims, so that a claim beyond the
    // buffer is caught.
    const auto* bytes = static_cast<const BYTE*>(value);
    size_t size = block[1] == 0 || block[1] == u'V' ? length : size_t{length} * 2;
    volatile BYTE sum = 0;
    for (size_t i = 0; i < size; ++i) sum = static_cast<BYTE>(sum + bytes[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(InputFile().c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  const WideString path(InputFile().begin(), InputFile().end());
  DWORD handle = 0;
  DWORD infoSize = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (infoSize == 0) return 0;
  std::vector<BYTE> info(infoSize);
  if (GetFileVersionInfoW(path.c_str(), handle, infoSize, info.data())) Query(info);
  std::vector<BYTE> shorter(infoSize / 2 + 6);
  if (shorter.size() < infoSize && GetFileVersionInfoW(path.c_str(), handle, shorter.size(), shorter.data())) {
    Query(shorter);
  }
  return 0;
}
