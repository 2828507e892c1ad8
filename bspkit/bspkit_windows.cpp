// A stand-in for the terminal's board-support library on Windows: it reports
// this machine's facts, so the console shows true values.
//  - The address is that of the first network adapter, in the system's order,
//    with a 6-byte address other than all zeros (GetAdaptersInfo).
//  - The version text is "Windows" and the system's version as
//    major.minor.build, then its service-pack text: its first two words read
//    as "Windows 10.0.19045". The version comes from ntdll's RtlGetVersion,
//    which, unlike GetVersionExW, does not depend on the program's manifest.
#include "bspkit.h"

#include <iphlpapi.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

bool FirstAdapterMac(unsigned char (&mac)[6]) {
  ULONG size = 0;
  if (GetAdaptersInfo(nullptr, &size) != ERROR_BUFFER_OVERFLOW || size == 0) return false;
  std::vector<unsigned char> buffer(size);
  auto* adapters = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
  if (GetAdaptersInfo(adapters, &size) != ERROR_SUCCESS) return false;
  for (const IP_ADAPTER_INFO* adapter = adapters; adapter != nullptr; adapter = adapter->Next) {
    if (adapter->AddressLength != 6) continue;
    std::copy(adapter->Address, adapter->Address + 6, mac);
    if (std::any_of(std::begin(mac), std::end(mac), [](unsigned char b) { return b != 0; })) return true;
  }
  return false;
}

std::wstring SystemVersion() {
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto getVersion = ntdll != nullptr ? reinterpret_cast<RtlGetVersionFunction>(
                                           reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlGetVersion")))
                                     : nullptr;
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (getVersion == nullptr || getVersion(&version) != 0) return L"Windows";
  std::wstring text = L"Windows " + std::to_wstring(version.dwMajorVersion) + L"." +
                      std::to_wstring(version.dwMinorVersion) + L"." + std::to_wstring(version.dwBuildNumber);
  if (version.szCSDVersion[0] != 0) text += L" " + std::wstring(version.szCSDVersion);
  return text;
}

}  // namespace

BOOL GetMACAddress(DWORD* first, DWORD* second) {
  if (first == nullptr || second == nullptr) return FALSE;
  unsigned char mac[6] = {};
  BOOL found = FirstAdapterMac(mac) ? TRUE : FALSE;
  if (!found) std::fill(std::begin(mac), std::end(mac), 0);
  *first = DWORD{mac[0]} | DWORD{mac[1]} << 8 | DWORD{mac[2]} << 16 | DWORD{mac[3]} << 24;
  *second = DWORD{mac[4]} | DWORD{mac[5]} << 8;
  return found;
}

BOOL WinCeBspVersion(WCHAR* buffer, DWORD size, DWORD*) {
  if (buffer == nullptr || size == 0) return FALSE;
  std::wstring text = SystemVersion();
  DWORD count = 0;
  for (; count + 1 < size && count < text.size(); ++count) buffer[count] = text[count];
  buffer[count] = 0;
  return TRUE;
}
