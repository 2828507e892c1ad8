// A board-support library with known values, for exact page lines: the
// address AA:BB:CC:DD:EE:FF (UID DD:EE:FF:00:00) and the version text
// "1.2.3 Build 45 rev", or the text of TEST_BSP_VERSION when it is set. Like
// a careless board library it writes the NUL only when the text leaves room.
#include <cstdlib>
#include <cstring>

#include "bspkit.h"

BOOL GetMACAddress(DWORD* first, DWORD* second) {
  *first = 0xDDCCBBAA;
  *second = 0x0000FFEE;
  return TRUE;
}

BOOL WinCeBspVersion(WCHAR* buffer, DWORD size, DWORD*) {
  const char* text = std::getenv("TEST_BSP_VERSION");
  if (text == nullptr) text = "1.2.3 Build 45 rev";
  DWORD count = 0;
  for (; count < size && text[count] != '\0'; ++count) buffer[count] = static_cast<unsigned char>(text[count]);
  if (count < size) buffer[count] = 0;
  return TRUE;
}
