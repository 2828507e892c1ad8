#include "pages/system_info.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "frame/database.h"

namespace {

// The exports of the board-support library, as it is called here.
using GetMacAddressFunction = BOOL (*)(DWORD* first, DWORD* second);
using BspVersionFunction = BOOL (*)(WCHAR* buffer, DWORD size, DWORD* reserved);

constexpr DWORD kBspVersionUnits = 128;

// bspkit.dll, loaded for one operation and released when it ends.
class BoardLibrary {
 public:
  BoardLibrary() : module_(LoadLibraryW(WIDE("bspkit.dll"))) {}
  ~BoardLibrary() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  BoardLibrary(const BoardLibrary&) = delete;
  BoardLibrary& operator=(const BoardLibrary&) = delete;

  // The export of that name as a function of type F, or null.
  template <typename F>
  F Export(const WCHAR* name) const {
    if (module_ == nullptr) return nullptr;
    // Through void (*)(), the generic function type, as the export's real
    // type is known only here.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddressW(module_, name)));
  }

 private:
  HMODULE module_;
};

}  // namespace

std::string GetFileVersionText(WideString path) {
  DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
  if (size == 0) return "";
  std::vector<BYTE> info(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, info.data())) return "";
  LPVOID value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(info.data(), WIDE("\\"), &value, &length) || length < sizeof(VS_FIXEDFILEINFO)) return "";
  VS_FIXEDFILEINFO fixed;
  std::memcpy(&fixed, value, sizeof fixed);
  char text[12];
  std::snprintf(text, sizeof text, "%02d.%02d.%02d", static_cast<int>((fixed.dwProductVersionMS >> 16) & 0xFF),
                static_cast<int>(fixed.dwProductVersionMS & 0xFF),
                static_cast<int>((fixed.dwProductVersionLS >> 16) & 0xFF));
  return text;
}

std::array<BYTE, 4> IntToBytes(DWORD word) {
  return {static_cast<BYTE>(word), static_cast<BYTE>(word >> 8), static_cast<BYTE>(word >> 16),
          static_cast<BYTE>(word >> 24)};
}

std::string GetMacAddressText(int32_t first, int32_t count, bool separated) {
  if (first < 0 || count <= 0 || first > 8 || count > 8 - first) return "";
  BoardLibrary library;
  auto getMacAddress = library.Export<GetMacAddressFunction>(WIDE("GetMACAddress"));
  if (getMacAddress == nullptr) return "";
  // Zero until the library writes them: words it leaves alone read as 0.
  DWORD words[2] = {0, 0};
  getMacAddress(&words[0], &words[1]);
  std::array<BYTE, 8> bytes{};
  for (int w = 0; w < 2; ++w) {
    std::array<BYTE, 4> part = IntToBytes(words[w]);
    for (int i = 0; i < 4; ++i) bytes[4 * w + i] = part[i];
  }
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (int32_t i = first; i < first + count; ++i) {
    if (separated && i > first) text += ':';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 15];
  }
  return text;
}

std::vector<std::string> SplitText(std::string text, char delimiter) {
  std::vector<std::string> fields;
  std::istringstream stream(std::move(text));
  for (std::string field; std::getline(stream, field, delimiter);) fields.push_back(field);
  return fields;
}

std::string GetBspVersion() {
  BoardLibrary library;
  auto bspVersion = library.Export<BspVersionFunction>(WIDE("WinCeBspVersion"));
  if (bspVersion == nullptr) return "";
  WCHAR buffer[kBspVersionUnits] = {};
  DWORD reserved = 0;
  bspVersion(buffer, kBspVersionUnits, &reserved);
  // A text without its NUL ends with the buffer.
  std::string text;
  for (DWORD i = 0; i < kBspVersionUnits && buffer[i] != 0; ++i) {
    text += static_cast<char>(static_cast<uint16_t>(buffer[i]) & 0xFF);
  }
  std::vector<std::string> fields = SplitText(text, ' ');
  if (fields.empty()) return "";
  if (fields.size() == 1) return fields[0];
  return fields[0] + " " + fields[1];
}

std::string GetTerminalName() {
  ResultTable table =
      DbQuery("SELECT value FROM configuration WHERE section='TransactionsManager' and key='TerminalName'");
  if (table.rows() < 1 || table.cell(1, 0) == nullptr) return "";
  return table.cell(1, 0);
}
