// A demo terminal folder: what a terminal holds for the console, with
// realistic sample data, so that the console can be tried and tested here.
#pragma once

#include <string>

namespace host {

// The file names inside a terminal folder that the host uses.
constexpr char kPasswordFileName[] = "panelo.htdigest";
constexpr char kDemoUser[] = "maintenance";
// The board-support library that the extension loads as "bspkit.dll"; it is
// found next to the extension's own file.
constexpr char kBoardLibraryFileName[] = "libbspkit.so";

// Makes folder (which must not exist, or be empty), readable by its owner
// only, as is everything in it: Library/database.txt,
// Library/connection.sql, DB/terminal.db with every table the console uses,
// a copy of the extension library and, when boardLibraryFile is not empty, of
// the board-support library beside it, and the password file with one user of
// level 3. Returns that user's generated password, which is stored nowhere in
// the clear. Raises std::runtime_error on failure.
std::string MakeDemoTerminal(const std::string& folder, const std::string& libraryFile,
                             const std::string& boardLibraryFile = "");

}  // namespace host
