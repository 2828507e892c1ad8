/*
 * Turns device-style paths and wide text into what the C library takes; OpenFile converts its path
 * through FileSystemPath first.
 */
#include "platform.h"

#include <algorithm>

namespace platform {

std::string FileSystemPath(std::string_view path) {
  std::string result(path);
#ifndef _WIN32
  std::replace(result.begin(), result.end(), '\\', '/');
#endif
  return result;
}

std::string NarrowUnits(const WCHAR* text) {
  std::string result;
  // The mask drops the high byte: 0x20AC becomes 0xAC.
  for (; text != nullptr && *text != 0; ++text) result += static_cast<char>(static_cast<uint16_t>(*text) & 0xFF);
  return result;
}

std::FILE* OpenFile(std::string_view path, const char* mode) {
  return std::fopen(FileSystemPath(path).c_str(), mode);
}

}  // namespace platform
