// A registry file for tests: a temporary folder holding registry.reg, named
// by PANELO_REGISTRY_FILE for as long as the object lives.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

class RegistryFile {
 public:
  static constexpr char kHeader[] = "Windows Registry Editor Version 5.00\r\n\r\n";

  RegistryFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "panelo-registry-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    path_ = folder_ + "/registry.reg";
    setenv("PANELO_REGISTRY_FILE", path_.c_str(), 1);
  }
  ~RegistryFile() {
    unsetenv("PANELO_REGISTRY_FILE");
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  RegistryFile(const RegistryFile&) = delete;
  RegistryFile& operator=(const RegistryFile&) = delete;

  const std::string& folder() const { return folder_; }
  const std::string& path() const { return path_; }

  // The file's bytes, exactly.
  void Write(const std::string& bytes) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  // A UTF-8 file: the format's first line, then body.
  void WriteReg(const std::string& body) const { Write(kHeader + body); }

  // The same text as regedit writes it: UTF-16LE with its byte-order mark.
  void WriteRegUtf16(const std::u16string& body) const {
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : u"Windows Registry Editor Version 5.00\r\n\r\n" + body) {
      bytes.push_back(static_cast<char>(unit & 0xFF));
      bytes.push_back(static_cast<char>(unit >> 8));
    }
    Write(bytes);
  }

 private:
  std::string folder_;
  std::string path_;
};
