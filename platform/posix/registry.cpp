// The registry over a .reg text file (see registry.h for the rules).
//
// What the file may hold, as regedit writes it:
//   - "Windows Registry Editor Version 5.00" as its first non-empty line;
//   - UTF-16LE with its byte-order mark (regedit's own form), or UTF-8 with or
//     without a byte-order mark (ASCII being a part of it);
//   - key headers [ROOT\name\...] below one of the five predefined roots;
//   - values "name"=... or @=... (the default value), each below a header:
//     "text" (REG_SZ; only \\ and \" are escapes), dword:xxxxxxxx (one to
//     eight hex digits), hex:bb,bb,... (REG_BINARY) and hex(t):bb,... (type
//     t, e.g. hex(2) REG_EXPAND_SZ, hex(7) REG_MULTI_SZ), a byte list going on
//     over lines that end in "\";
//   - empty lines and comment lines beginning with ";".
// Anything else, a text that is not valid in its encoding, or a file over
// 16 MiB makes the file malformed. The deleting forms of an import file
// ([-key], "name"=-) are refused too: the file is the registry's content.
// A key header repeated adds to the key; a value repeated replaces the former.
#include "platform.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr char kRegistryFileVariable[] = "PANELO_REGISTRY_FILE";
constexpr size_t kMaxFileSize = 16u << 20;

using Units = std::u16string;

struct Value {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

// Values by their folded name; keys by their folded full path (root included).
using ValueMap = std::map<Units, Value>;
using KeyMap = std::map<Units, ValueMap>;

struct OpenKey {
  Units path;
  ValueMap values;
};

struct Root {
  HKEY handle;
  const char16_t* name;
};

const Root kRoots[] = {
    {HKEY_CLASSES_ROOT, u"HKEY_CLASSES_ROOT"}, {HKEY_CURRENT_USER, u"HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, u"HKEY_LOCAL_MACHINE"}, {HKEY_USERS, u"HKEY_USERS"},
    {HKEY_CURRENT_CONFIG, u"HKEY_CURRENT_CONFIG"},
};

// The keys handed out and not yet closed. Built on first use, so that a
// library's entry function may open keys while static objects are built.
std::mutex& OpenKeysLock() {
  static std::mutex lock;
  return lock;
}

std::set<OpenKey*>& OpenKeys() {
  static std::set<OpenKey*> keys;
  return keys;
}

// Names compare as on Windows: without regard to the case of letters.
Units Fold(Units text) {
  for (char16_t& unit : text) {
    if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
  }
  return text;
}

Units Fold(LPCWSTR text) { return text == nullptr ? Units() : Fold(Units(text)); }

bool IsBlank(char16_t unit) { return unit == u' ' || unit == u'\t'; }

Units Trim(const Units& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

int HexDigit(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
  if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
  return -1;
}

// One to maxDigits hex digits and nothing else.
bool ParseHex(const Units& text, size_t maxDigits, DWORD& number) {
  if (text.empty() || text.size() > maxDigits) return false;
  number = 0;
  for (char16_t unit : text) {
    int digit = HexDigit(unit);
    if (digit < 0) return false;
    number = number << 4 | static_cast<DWORD>(digit);
  }
  return true;
}

bool StartsWith(const Units& text, const Units& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// UTF-8 to UTF-16; false for anything that is not well-formed UTF-8.
bool DecodeUtf8(const std::string& bytes, size_t at, Units& text) {
  while (at < bytes.size()) {
    unsigned char lead = static_cast<unsigned char>(bytes[at]);
    size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || bytes.size() - at < length) return false;
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
      unsigned char next = static_cast<unsigned char>(bytes[at + i]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    if (code >= 0x10000) {
      code -= 0x10000;
      text.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      text.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      text.push_back(static_cast<char16_t>(code));
    }
    at += length;
  }
  return true;
}

bool DecodeFile(const std::string& bytes, Units& text) {
  if (bytes.compare(0, 2, "\xFF\xFE") == 0) {
    if (bytes.size() % 2 != 0) return false;
    for (size_t at = 2; at < bytes.size(); at += 2) {
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[at]) |
                                           static_cast<unsigned char>(bytes[at + 1]) << 8));
    }
    return true;
  }
  size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  return DecodeUtf8(bytes, start, text);
}

std::vector<Units> SplitLines(const Units& text) {
  std::vector<Units> lines;
  size_t begin = 0;
  while (begin <= text.size()) {
    size_t end = text.find(u'\n', begin);
    if (end == Units::npos) end = text.size();
    Units line = text.substr(begin, end - begin);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(std::move(line));
    begin = end + 1;
  }
  return lines;
}

void AppendUnits(std::vector<BYTE>& data, const Units& text) {
  for (char16_t unit : text) {
    data.push_back(static_cast<BYTE>(unit & 0xFF));
    data.push_back(static_cast<BYTE>(unit >> 8));
  }
}

// Reads the lines of one file into keys; false when the file is malformed.
class RegFileParser {
 public:
  RegFileParser(std::vector<Units> lines, KeyMap& keys) : lines_(std::move(lines)), keys_(keys) {}

  bool Parse() {
    if (!ParseSignature()) return false;
    for (; next_ < lines_.size(); ++next_) {
      const Units line = Trim(lines_[next_]);
      if (line.empty() || line[0] == u';') continue;
      bool parsed = line[0] == u'[' ? ParseKeyHeader(line) : (line[0] == u'"' || line[0] == u'@') && ParseValue(line);
      if (!parsed) return false;
    }
    return true;
  }

 private:
  bool ParseSignature() {
    for (; next_ < lines_.size(); ++next_) {
      const Units line = Trim(lines_[next_]);
      if (line.empty()) continue;
      ++next_;
      return line == u"Windows Registry Editor Version 5.00";
    }
    return false;
  }

  // [ROOT\name\...]: a known root, then names that are not empty.
  bool ParseKeyHeader(const Units& line) {
    if (line.size() < 3 || line.back() != u']' || line[1] == u'-') return false;
    const Units path = Fold(line.substr(1, line.size() - 2));
    bool knownRoot = false;
    for (const Root& root : kRoots) {
      const Units name = root.name;
      const bool below = StartsWith(path, name) && (path.size() == name.size() || path[name.size()] == u'\\');
      knownRoot = knownRoot || below;
    }
    if (!knownRoot || path.back() == u'\\' || path.find(u"\\\\") != Units::npos) return false;
    current_ = &keys_[path];
    return true;
  }

  bool ParseValue(const Units& line) {
    if (current_ == nullptr) return false;
    size_t at = 0;
    Units name;
    if (line[0] == u'@') {
      at = 1;
    } else if (!ParseQuoted(line, at, name)) {
      return false;
    }
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at == line.size() || line[at] != u'=') return false;
    const Units data = Trim(line.substr(at + 1));
    Value value;
    if (!ParseData(data, value)) return false;
    (*current_)[Fold(name)] = std::move(value);
    return true;
  }

  // A quoted text from line[at] (the opening quote); at ends behind the
  // closing quote.
  static bool ParseQuoted(const Units& line, size_t& at, Units& text) {
    for (++at; at < line.size(); ++at) {
      char16_t unit = line[at];
      if (unit == u'"') {
        ++at;
        return true;
      }
      if (unit == u'\\') {
        if (++at == line.size() || (line[at] != u'\\' && line[at] != u'"')) return false;
        unit = line[at];
      }
      text.push_back(unit);
    }
    return false;
  }

  bool ParseData(const Units& data, Value& value) {
    if (!data.empty() && data[0] == u'"') {
      size_t at = 0;
      Units text;
      if (!ParseQuoted(data, at, text) || at != data.size()) return false;
      value.type = REG_SZ;
      AppendUnits(value.data, text + u'\0');
      return true;
    }
    if (StartsWith(data, u"dword:")) {
      DWORD number = 0;
      if (!ParseHex(data.substr(6), 8, number)) return false;
      value.type = REG_DWORD;
      for (int shift = 0; shift < 32; shift += 8) value.data.push_back(static_cast<BYTE>(number >> shift));
      return true;
    }
    size_t listStart = 0;
    if (StartsWith(data, u"hex:")) {
      value.type = REG_BINARY;
      listStart = 4;
    } else if (StartsWith(data, u"hex(")) {
      size_t close = data.find(u"):", 4);
      if (close == Units::npos || !ParseHex(data.substr(4, close - 4), 8, value.type)) return false;
      listStart = close + 2;
    } else {
      return false;
    }
    return ParseByteList(data.substr(listStart), value.data);
  }

  // bb,bb,... where a line ending in "\" goes on in the next line.
  bool ParseByteList(Units list, std::vector<BYTE>& bytes) {
    list = Trim(list);
    while (!list.empty() && list.back() == u'\\') {
      if (++next_ == lines_.size()) return false;
      list = Trim(list.substr(0, list.size() - 1) + Trim(lines_[next_]));
    }
    if (list.empty()) return true;
    size_t begin = 0;
    while (true) {
      size_t end = list.find(u',', begin);
      DWORD byte = 0;
      if (!ParseHex(Trim(list.substr(begin, end == Units::npos ? Units::npos : end - begin)), 2, byte)) return false;
      bytes.push_back(static_cast<BYTE>(byte));
      if (end == Units::npos) return true;
      begin = end + 1;
    }
  }

  std::vector<Units> lines_;
  KeyMap& keys_;
  size_t next_ = 0;
  ValueMap* current_ = nullptr;
};

// The registry's content as the file holds it now.
LONG LoadRegistry(KeyMap& keys) {
  const char* fileName = std::getenv(kRegistryFileVariable);
  if (fileName == nullptr || *fileName == '\0') return ERROR_SUCCESS;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(fileName, "rb"), &std::fclose);
  if (!file) return ERROR_SUCCESS;
  std::string bytes;
  char buffer[65536];
  size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    bytes.append(buffer, count);
    if (bytes.size() > kMaxFileSize) return ERROR_BADDB;
  }
  if (std::ferror(file.get())) return ERROR_SUCCESS;
  Units text;
  if (!DecodeFile(bytes, text)) return ERROR_BADDB;
  return RegFileParser(SplitLines(text), keys).Parse() ? ERROR_SUCCESS : ERROR_BADDB;
}

const Root* FindRoot(HKEY hKey) {
  for (const Root& root : kRoots) {
    if (root.handle == hKey) return &root;
  }
  return nullptr;
}

// The folded path of a root or an open key; false for any other handle.
bool KeyPath(HKEY hKey, Units& path) {
  if (const Root* root = FindRoot(hKey)) {
    path = root->name;
    return true;
  }
  std::lock_guard<std::mutex> guard(OpenKeysLock());
  auto found = OpenKeys().find(reinterpret_cast<OpenKey*>(hKey));
  if (found == OpenKeys().end()) return false;
  path = (*found)->path;
  return true;
}

// A key exists when a header names it or one of its subkeys; a root always.
bool KeyExists(const KeyMap& keys, const Units& path) {
  if (path.find(u'\\') == Units::npos || keys.count(path) != 0) return true;
  const Units prefix = path + u'\\';
  auto after = keys.lower_bound(prefix);
  return after != keys.end() && StartsWith(after->first, prefix);
}

}  // namespace

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  if ((samDesired & ~static_cast<REGSAM>(KEY_READ)) != 0) return ERROR_ACCESS_DENIED;
  Units path;
  if (!KeyPath(hKey, path)) return ERROR_INVALID_HANDLE;
  const Units subKey = Fold(lpSubKey);
  if (!subKey.empty()) {
    Units names = subKey.back() == u'\\' ? subKey.substr(0, subKey.size() - 1) : subKey;
    if (names.empty() || names[0] == u'\\' || names.find(u"\\\\") != Units::npos) return ERROR_BAD_PATHNAME;
    path += u'\\' + names;
  }
  KeyMap keys;
  if (LONG loaded = LoadRegistry(keys); loaded != ERROR_SUCCESS) return loaded;
  if (!KeyExists(keys, path)) return ERROR_FILE_NOT_FOUND;

  auto key = std::make_unique<OpenKey>();
  key->path = path;
  key->values = std::move(keys[path]);
  std::lock_guard<std::mutex> guard(OpenKeysLock());
  OpenKeys().insert(key.get());
  *phkResult = reinterpret_cast<HKEY>(key.release());
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
  if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr)) return ERROR_INVALID_PARAMETER;
  const Units name = Fold(lpValueName);
  Value value;
  if (const Root* root = FindRoot(hKey)) {
    KeyMap keys;
    if (LONG loaded = LoadRegistry(keys); loaded != ERROR_SUCCESS) return loaded;
    const ValueMap& values = keys[root->name];
    auto found = values.find(name);
    if (found == values.end()) return ERROR_FILE_NOT_FOUND;
    value = found->second;
  } else {
    std::lock_guard<std::mutex> guard(OpenKeysLock());
    auto key = OpenKeys().find(reinterpret_cast<OpenKey*>(hKey));
    if (key == OpenKeys().end()) return ERROR_INVALID_HANDLE;
    auto found = (*key)->values.find(name);
    if (found == (*key)->values.end()) return ERROR_FILE_NOT_FOUND;
    value = found->second;
  }

  if (lpType != nullptr) *lpType = value.type;
  const DWORD size = static_cast<DWORD>(value.data.size());
  if (lpData == nullptr) {
    if (lpcbData != nullptr) *lpcbData = size;
    return ERROR_SUCCESS;
  }
  const DWORD room = *lpcbData;
  *lpcbData = size;
  if (room < size) return ERROR_MORE_DATA;
  std::copy(value.data.begin(), value.data.end(), lpData);
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey) {
  if (FindRoot(hKey) != nullptr) return ERROR_SUCCESS;
  std::unique_ptr<OpenKey> key;
  std::lock_guard<std::mutex> guard(OpenKeysLock());
  auto found = OpenKeys().find(reinterpret_cast<OpenKey*>(hKey));
  if (found == OpenKeys().end()) return ERROR_INVALID_HANDLE;
  key.reset(*found);
  OpenKeys().erase(found);
  return ERROR_SUCCESS;
}

namespace platform {

size_t OpenRegistryKeyCount() {
  std::lock_guard<std::mutex> guard(OpenKeysLock());
  return OpenKeys().size();
}

}  // namespace platform
