// Whole requests through HttpExtensionProc, against a demo terminal.
//
// Input, as lines: the method, the user name, the query string, and the body
// (the rest of the input). The extension library (built with the fuzz flags)
// is loaded once from a terminal folder, so that its module folder is that
// terminal; before every input the terminal's files are put back to their
// first bytes, so every request meets the same, fresh terminal.
//
// Every answer must carry the status and header once and end with the
// footer; a request that is not a POST and carries no option of table
// maintenance or system tasks must leave the database file byte for byte as
// it was.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "terminal_builder.h"
#include "frame/request_params.h"
#include "test_host.h"

namespace {

struct Terminal {
  std::string folder;
  std::string databasePath;
  std::string database;  // the first bytes of the three files
  std::string nameFile;
  std::string setupFile;
  PFN_HTTPEXTENSIONPROC serve = nullptr;
};

Terminal* g_terminal = nullptr;

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "request_fuzzer: %s\n", what);
  std::abort();
}

void RestoreTerminal(const Terminal& terminal) {
  WriteWholeFile(terminal.databasePath, terminal.database);
  std::remove((terminal.databasePath + "-journal").c_str());
  WriteWholeFile(terminal.folder + "/Library/database.txt", terminal.nameFile);
  WriteWholeFile(terminal.folder + "/Library/connection.sql", terminal.setupFile);
}

// Splits off the text before the next line feed; the rest stays in input.
std::string NextLine(std::string& input) {
  size_t end = input.find('\n');
  std::string line = input.substr(0, end);
  input = end == std::string::npos ? std::string() : input.substr(end + 1);
  return line;
}

// Whether the request may change the database: a POST, or a page option that
// empties tables or asks for a restart. The parameters are read by the
// extension's own parser, linked into this program.
bool MayWrite(TestRequest& request) {
  ParseRequestParameters(request.ecb());
  if (IsPost(request.ecb())) return true;
  std::string page = GetQueryParam("page");
  std::string option = GetQueryParam("option");
  if (page == "TABLE_MAINTENANCE") return option == "master_data" || option == "transactions";
  if (page == "SYSTEM_TASKS") return option == "restart_app" || option == "restart_sys";
  return false;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  unsetenv("PANELO_DEVICE_ROOT");  // no device program is ever started
  auto* terminal = new Terminal;
  terminal->folder = MakeTempFolder("panelo-fuzz-terminal");
  DemoTerminalShape shape;
  shape.extraTables = 5;
  shape.transactionRows = 40;  // small, so that putting the file back costs little
  BuildDemoTerminal(terminal->folder, shape);
  terminal->databasePath = terminal->folder + "/DB/terminal.db";
  terminal->database = ReadWholeFile(terminal->databasePath);
  terminal->nameFile = ReadWholeFile(terminal->folder + "/Library/database.txt");
  terminal->setupFile = ReadWholeFile(terminal->folder + "/Library/connection.sql");

  std::string library = terminal->folder + "/libQVPanelo.so";
  WriteWholeFile(library, ReadWholeFile(PANELO_FUZZ_EXTENSION_FILE));
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  Require(handle != nullptr, "cannot load the extension");
  auto getVersion = reinterpret_cast<PFN_GETEXTENSIONVERSION>(dlsym(handle, "GetExtensionVersion"));
  terminal->serve = reinterpret_cast<PFN_HTTPEXTENSIONPROC>(dlsym(handle, "HttpExtensionProc"));
  Require(getVersion != nullptr && terminal->serve != nullptr, "entry points missing");
  HSE_VERSION_INFO version{};
  getVersion(&version);
  g_terminal = terminal;
  std::atexit([] { RemoveFolder(g_terminal->folder); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string method = NextLine(input);
  std::string user = NextLine(input);
  std::string query = NextLine(input);
  const std::string& body = input;

  TestRequest request;
  request.Method(method);
  request.Query(query);
  if (!user.empty()) request.User(user);
  if (method == "POST") {
    request.Post(body);
  } else if (!body.empty()) {
    request.RawBody(body, static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()));
  }

  RestoreTerminal(*g_terminal);
  Require(g_terminal->serve(request.ecb()) == HSE_STATUS_SUCCESS, "not HSE_STATUS_SUCCESS");
  Require(request.headerCalls == 1 && request.status == "200 OK", "status and header not sent once");
  Require(EndsWith(request.body, "</div></body></html>"), "answer does not end with the footer");
  if (!MayWrite(request)) {
    Require(ReadWholeFile(g_terminal->databasePath) == g_terminal->database, "a reading request changed the database");
  }
  return 0;
}
