// A stand-in for the terminal's board-support library on Linux: it reports
// this machine's facts, so the console shows true values.
//  - The address is that of the first network interface, by name, that is not
//    a loopback and has a 6-byte address other than all zeros.
//  - The version text is the kernel's name, release and build (uname), so that
//    its first two words read as "Linux 6.1.0-18-amd64".
#include "bspkit.h"

#include <net/if.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string FirstLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The six bytes of a "xx:xx:xx:xx:xx:xx" address; false for any other form.
bool ParseMac(const std::string& text, unsigned char (&mac)[6]) {
  unsigned int parts[6];
  char end = 0;
  if (text.size() != 17 || std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%c", &parts[0], &parts[1], &parts[2],
                                       &parts[3], &parts[4], &parts[5], &end) != 6) {
    return false;
  }
  for (int i = 0; i < 6; ++i) mac[i] = static_cast<unsigned char>(parts[i]);
  return true;
}

bool FirstInterfaceMac(unsigned char (&mac)[6]) {
  std::error_code error;
  std::vector<std::filesystem::path> interfaces;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net", error)) {
    interfaces.push_back(entry.path());
  }
  std::sort(interfaces.begin(), interfaces.end());
  for (const auto& interface : interfaces) {
    unsigned long flags = std::strtoul(FirstLine(interface / "flags").c_str(), nullptr, 16);
    if (interface.filename() == "lo" || (flags & IFF_LOOPBACK) != 0) continue;
    if (!ParseMac(FirstLine(interface / "address"), mac)) continue;
    if (std::any_of(std::begin(mac), std::end(mac), [](unsigned char b) { return b != 0; })) return true;
  }
  return false;
}

}  // namespace

BOOL GetMACAddress(DWORD* first, DWORD* second) {
  if (first == nullptr || second == nullptr) return FALSE;
  unsigned char mac[6] = {};
  BOOL found = FirstInterfaceMac(mac) ? TRUE : FALSE;
  if (!found) std::fill(std::begin(mac), std::end(mac), 0);
  *first = DWORD{mac[0]} | DWORD{mac[1]} << 8 | DWORD{mac[2]} << 16 | DWORD{mac[3]} << 24;
  *second = DWORD{mac[4]} | DWORD{mac[5]} << 8;
  return found;
}

BOOL WinCeBspVersion(WCHAR* buffer, DWORD size, DWORD*) {
  if (buffer == nullptr || size == 0) return FALSE;
  utsname names{};
  std::string text;
  if (uname(&names) == 0) text = std::string(names.sysname) + " " + names.release + " " + names.version;
  DWORD count = 0;
  for (; count + 1 < size && count < text.size(); ++count) {
    buffer[count] = static_cast<WCHAR>(static_cast<unsigned char>(text[count]));
  }
  buffer[count] = 0;
  return TRUE;
}
