// The facts that the System tasks page shows: the product version of a
// program file, the board-support version, the board's identifiers and the
// terminal's name. Each yields display text and changes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform.h"

// The file's product version as "%02d.%02d.%02d" of the low 8 bits of its
// first three parts (a part of 300 shows as 44); the empty text when the file
// is missing or has no readable version information.
std::string GetFileVersionText(WideString path);

// The four bytes of a word, least significant first.
std::array<BYTE, 4> IntToBytes(DWORD word);

// Bytes b[first] to b[first + count - 1] of the board's identity (the two
// words of bspkit.dll's GetMACAddress, each least significant byte first) as
// upper-case hexadecimal pairs, ":" between pairs when separated is set. The
// empty text without the library or its export, for a count of 0, and for a
// range outside b0 to b7. The MAC address is first 0, count 6; the unit
// identifier first 3, count 5.
std::string GetMacAddressText(int32_t first, int32_t count, bool separated);

// The fields of text between delimiters, as lines are read with the delimiter
// as line end: empty fields inside stay, a delimiter at the end adds none, and
// the empty text has no field.
std::vector<std::string> SplitText(std::string text, char delimiter);

// The first two blank-separated fields of bspkit.dll's version text, joined by
// one blank (only those that exist); the empty text without the library or
// its export.
std::string GetBspVersion();

// The configured terminal name (section TransactionsManager, key
// TerminalName), the empty text without a row or with a NULL value. A failing
// query raises the database layer's exception.
std::string GetTerminalName();
