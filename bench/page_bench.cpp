// The console's pages against their database floor.
//
// Each page is served in process through HttpExtensionProc of the built
// extension library, loaded from a demo terminal folder as the web server
// loads it, with a WriteClient that only counts. Beside it, in the same run,
// its floor: the same database work done directly with SQLite (every open
// reads database.txt, opens the file and runs the lines of connection.sql;
// then the statements that the page must run, each on its own connection, as
// the console opens the database per operation), and nothing else. The table
// printed at the end gives page / floor for every pair.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <cctype>
#include <map>
#include <optional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "terminal_builder.h"
#include "platform.h"

namespace {

// ---- the extension, loaded from a terminal folder -------------------------

class LoadedExtension {
 public:
  explicit LoadedExtension(const std::string& folder) {
    std::string target = folder + "/libQVPanelo.so";
    WriteWholeFile(target, ReadWholeFile(PANELO_EXTENSION_FILE));
    handle_ = dlopen(target.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) throw std::runtime_error(std::string("dlopen: ") + dlerror());
    serve_ = reinterpret_cast<PFN_HTTPEXTENSIONPROC>(dlsym(handle_, "HttpExtensionProc"));
    auto version = reinterpret_cast<PFN_GETEXTENSIONVERSION>(dlsym(handle_, "GetExtensionVersion"));
    if (serve_ == nullptr || version == nullptr) throw std::runtime_error("entry points missing");
    HSE_VERSION_INFO info{};
    version(&info);
  }
  ~LoadedExtension() { dlclose(handle_); }
  DWORD Serve(EXTENSION_CONTROL_BLOCK* ecb) const { return serve_(ecb); }

 private:
  void* handle_ = nullptr;
  PFN_HTTPEXTENSIONPROC serve_ = nullptr;
};

// One request as a web server hands it over, with a WriteClient that counts
// and keeps nothing.
struct CountingRequest {
  std::string method = "GET";
  std::string query;
  std::string user;
  std::string body;
  size_t bytes = 0;
  size_t writes = 0;
  bool keep = false;  // keep what is written (checks only; the timed runs count)
  std::string written;
  EXTENSION_CONTROL_BLOCK ecb{};

  EXTENSION_CONTROL_BLOCK* Block() {
    ecb = EXTENSION_CONTROL_BLOCK{};
    ecb.cbSize = sizeof ecb;
    ecb.ConnID = this;
    ecb.lpszMethod = method.data();
    ecb.lpszQueryString = query.data();
    ecb.cbTotalBytes = ecb.cbAvailable = static_cast<DWORD>(body.size());
    ecb.lpbData = reinterpret_cast<LPBYTE>(body.data());
    ecb.GetServerVariable = &GetServerVariable;
    ecb.WriteClient = &WriteClient;
    ecb.ServerSupportFunction = &ServerSupportFunction;
    bytes = writes = 0;
    written.clear();
    return &ecb;
  }

  static BOOL WINAPI GetServerVariable(HCONN conn, LPSTR name, LPVOID buffer, LPDWORD size) {
    auto* self = static_cast<CountingRequest*>(conn);
    const std::string* value = nullptr;
    if (std::strcmp(name, "QUERY_STRING") == 0) value = &self->query;
    if (std::strcmp(name, "REMOTE_USER") == 0) value = &self->user;
    if (value == nullptr || *size < value->size() + 1) return FALSE;
    std::memcpy(buffer, value->c_str(), value->size() + 1);
    *size = static_cast<DWORD>(value->size() + 1);
    return TRUE;
  }
  static BOOL WINAPI WriteClient(HCONN conn, LPVOID buffer, LPDWORD bytes, DWORD) {
    auto* self = static_cast<CountingRequest*>(conn);
    self->bytes += *bytes;
    ++self->writes;
    if (self->keep) self->written.append(static_cast<const char*>(buffer), *bytes);
    return TRUE;
  }
  static BOOL WINAPI ServerSupportFunction(HCONN, DWORD, LPVOID, LPDWORD, LPDWORD) { return TRUE; }
};

// ---- the floor: the same database work, straight to SQLite ----------------

std::string FirstLine(const std::string& path) {
  std::string line;
  if (std::FILE* file = std::fopen(path.c_str(), "r")) {
    char buffer[1024];
    if (std::fgets(buffer, sizeof buffer, file) != nullptr) line = buffer;
    std::fclose(file);
  }
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

// Opens as the console must: the name file, the open, every set-up line.
sqlite3* FloorOpen(const std::string& folder) {
  std::string name = FirstLine(folder + "/Library/database.txt");
  sqlite3* db = nullptr;
  if (sqlite3_open_v2((folder + "/DB/" + name).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    throw std::runtime_error("floor open failed");
  }
  if (std::FILE* setup = std::fopen((folder + "/Library/connection.sql").c_str(), "r")) {
    char line[1024];
    while (std::fgets(line, sizeof line, setup) != nullptr) {
      size_t length = std::strlen(line);
      if (length > 0 && line[length - 1] == '\n') line[--length] = '\0';
      if (length > 0) sqlite3_exec(db, line, nullptr, nullptr, nullptr);
    }
    std::fclose(setup);
  }
  return db;
}

// A query, a statement, or the statements of one transaction (kTransaction:
// sql holds them all, run between BEGIN and END on one connection).
struct Step {
  enum Kind { kQuery, kExec, kTransaction } kind;
  std::string sql;
};

void RunFloor(const std::string& folder, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    sqlite3* db = FloorOpen(folder);
    if (step.kind == Step::kTransaction) {
      if (sqlite3_exec(db, ("BEGIN TRANSACTION;" + step.sql + ";END TRANSACTION").c_str(), nullptr, nullptr,
                       nullptr) != SQLITE_OK) {
        throw std::runtime_error("floor transaction failed: " + step.sql);
      }
    } else if (step.kind == Step::kQuery) {
      char** cells = nullptr;
      int rows = 0;
      int cols = 0;
      if (sqlite3_get_table(db, step.sql.c_str(), &cells, &rows, &cols, nullptr) != SQLITE_OK) {
        throw std::runtime_error("floor query failed: " + step.sql);
      }
      benchmark::DoNotOptimize(cells);
      sqlite3_free_table(cells);
    } else if (sqlite3_exec(db, step.sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error("floor statement failed: " + step.sql);
    }
    sqlite3_close(db);
  }
}

// The statements that the pages must run, as the console composes them.
Step AccessLevel(const std::string& user) {
  return {Step::kQuery, "SELECT level FROM maintenance_users WHERE lower(username) = lower('" + user + "')"};
}
Step EngineSetting() {
  return {Step::kQuery,
          "SELECT c.key, c.value, s.measure, s.type, s.options, s.validation_rule, s.read_min_level, "
          "s.write_min_level FROM configuration c LEFT OUTER JOIN static_config_values s "
          "ON c.section = s.section AND c.key = s.key WHERE c.section = 'PelmoEngine' AND c.key = 'Enabled' "
          "ORDER BY s.orderby"};
}
Step ListedTables() {
  return {Step::kQuery,
          "SELECT name FROM sqlite_master WHERE type='table' and name not in ('CONFIGURATION','STATIC_CONFIG_VALUES',"
          "'sqlite_sequence','MAINTENANCE_USERS') order by name"};
}
std::string ConfigValuesQuery(const std::string& condition) {
  return "SELECT c.key, c.value, s.measure, s.type, s.options, s.validation_rule, s.read_min_level, "
         "s.write_min_level FROM configuration c LEFT OUTER JOIN static_config_values s "
         "ON c.section = s.section AND c.key = s.key WHERE " +
         condition + " ORDER BY s.orderby";
}
Step Sections() {
  return {Step::kQuery,
          "SELECT DISTINCT c.section FROM configuration c LEFT OUTER JOIN static_config_values s ON "
          "c.section=s.section ORDER BY s.orderby"};
}
Step SectionValues(const std::string& section) {
  return {Step::kQuery, ConfigValuesQuery("c.section = '" + section + "'")};
}
Step TerminalName() {
  return {Step::kQuery, "SELECT value FROM configuration WHERE section='TransactionsManager' and key='TerminalName'"};
}
// A submission's update and its restart request, in one transaction.
Step SaveValue(const std::string& section, const std::string& key, const std::string& value) {
  return {Step::kTransaction,
          "UPDATE configuration SET value = '" + value + "', editsource = 'Panelo' WHERE section = '" + section +
              "' AND key = '" + key +
              "';INSERT INTO pushmessages(cprownum, mnmessage, receivedts, acksent, msgprocessed, "
              "msgacknowledgement, retrycount) VALUES (0, \"restartapplication\", \"2024-03-04 10:00:00\", 1, 0, 1, 0)"};
}

// The form of a section as a browser sends it for a user of level 3: every
// value that the user may write, as it is stored, with one value replaced.
std::string SectionForm(const std::string& folder, const std::string& section, const std::string& changedKey,
                        const std::string& changedValue) {
  sqlite3* db = FloorOpen(folder);
  sqlite3_stmt* rows = nullptr;
  sqlite3_prepare_v2(db,
                     ("SELECT c.key, c.value, s.type, s.options FROM configuration c JOIN static_config_values s "
                      "ON c.section = s.section AND c.key = s.key WHERE c.section = '" + section +
                      "' AND CAST(s.write_min_level AS INTEGER) <= 3 ORDER BY s.orderby")
                         .c_str(),
                     -1, &rows, nullptr);
  std::string form;
  auto field = [&form](const std::string& name, const std::string& value) {
    if (!form.empty()) form += "&";
    form += name + "=";
    for (char c : value) {
      static const char kHex[] = "0123456789ABCDEF";
      auto u = static_cast<unsigned char>(c);
      if (std::isalnum(u) || c == '.' || c == '-' || c == '_' || c == '*') {
        form += c;
      } else if (c == ' ') {
        form += '+';
      } else {
        form += std::string("%") + kHex[u >> 4] + kHex[u & 15];
      }
    }
  };
  while (sqlite3_step(rows) == SQLITE_ROW) {
    std::string key = reinterpret_cast<const char*>(sqlite3_column_text(rows, 0));
    std::string value = reinterpret_cast<const char*>(sqlite3_column_text(rows, 1));
    std::string type = reinterpret_cast<const char*>(sqlite3_column_text(rows, 2));
    if (key == changedKey) value = changedValue;
    if (type == "Boolean") {
      if (value == "True") field(key, "on");
    } else if (type == "List") {
      std::string taken = "|" + value + "|";
      std::string options = reinterpret_cast<const char*>(sqlite3_column_text(rows, 3));
      size_t start = 0;
      while (start <= options.size()) {
        size_t bar = options.find('|', start);
        std::string option = options.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (!option.empty() && taken.find("|" + option + "|") != std::string::npos) field(key + option, "on");
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
    } else {
      field(key, value);
    }
  }
  sqlite3_finalize(rows);
  sqlite3_close(db);
  return form;
}

Step TableContents(const std::string& table) {
  return {Step::kQuery, "SELECT * FROM \"" + table + "\" LIMIT 1000"};
}

// ---- terminals, made once per run -----------------------------------------

struct DemoTerminal {
  std::string folder;
  std::unique_ptr<LoadedExtension> extension;
  explicit DemoTerminal(const DemoTerminalShape& shape, const std::vector<std::pair<std::string, int>>& tables = {})
      : folder(MakeTempFolder("panelo-bench")) {
    BuildDemoTerminal(folder, shape);
    for (const auto& [name, rows] : tables) AddDemoTransactionTable(folder + "/DB/terminal.db", name, rows);
    extension = std::make_unique<LoadedExtension>(folder);
  }
  ~DemoTerminal() { RemoveFolder(folder); }
};

DemoTerminal& Demo() {
  static DemoTerminal demo{DemoTerminalShape{}};
  return demo;
}

// Tables of the contents-view growth: 10 columns, 10 rows to 1M rows.
const int kGrowthRows[] = {10, 100, 1000, 10000, 1000000};

DemoTerminal& GrowthTerminal() {
  static DemoTerminal growth = [] {
    DemoTerminalShape shape;
    shape.applicationTables = false;
    shape.extraTables = 0;
    std::vector<std::pair<std::string, int>> tables;
    for (int rows : kGrowthRows) tables.emplace_back("rows_" + std::to_string(rows), rows);
    return DemoTerminal(shape, tables);
  }();
  return growth;
}

// Tables of one text column: 100 rows of 10 000 characters, all "|" (each
// shown as a line break) or all plain letters.
constexpr int kCellRows = 100;
constexpr size_t kCellLength = 10000;

void AddTextTable(const std::string& databasePath, const std::string& name, char filler) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(databasePath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    throw std::runtime_error("cannot open " + databasePath);
  }
  const std::string cell(kCellLength, filler);
  sqlite3_exec(db, ("CREATE TABLE " + name + "(cell TEXT); BEGIN").c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, ("INSERT INTO " + name + " VALUES (?)").c_str(), -1, &insert, nullptr);
  for (int row = 0; row < kCellRows; ++row) {
    sqlite3_bind_text(insert, 1, cell.data(), static_cast<int>(cell.size()), SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error("cannot fill " + name);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

DemoTerminal& CellsTerminal() {
  static DemoTerminal cells = [] {
    DemoTerminalShape shape;
    shape.applicationTables = false;
    shape.extraTables = 0;
    return DemoTerminal(shape);
  }();
  static const bool filled = [] {
    AddTextTable(cells.folder + "/DB/terminal.db", "separators", '|');
    AddTextTable(cells.folder + "/DB/terminal.db", "letters", 'a');
    return true;
  }();
  (void)filled;
  return cells;
}

DemoTerminal& SelectionTerminal(int tables) {
  static std::map<int, std::unique_ptr<DemoTerminal>> terminals;
  auto& terminal = terminals[tables];
  if (!terminal) {
    DemoTerminalShape shape;
    shape.applicationTables = false;
    shape.extraTables = tables - 2;  // beside the two console tables that the inspector lists
    terminal = std::make_unique<DemoTerminal>(shape);
  }
  return *terminal;
}

// ---- the benchmarks ---------------------------------------------------------

struct PagePair {
  std::string name;
  std::function<DemoTerminal&()> terminal;
  CountingRequest request;
  std::vector<Step> floor;
  // A save that changes a value: the iterations take turns with these, so
  // that every one changes it.
  std::optional<CountingRequest> otherRequest;
  std::vector<Step> otherFloor;
};

// One checked request: a whole page, without an alert. Returns false after
// reporting the fault.
bool CheckPage(benchmark::State& state, DemoTerminal& terminal, CountingRequest request, const char* expected) {
  request.keep = true;
  terminal.extension->Serve(request.Block());
  const std::string footer = "</div></body></html>";
  const std::string& page = request.written;
  if (page.size() < footer.size() || page.compare(page.size() - footer.size(), footer.size(), footer) != 0) {
    state.SkipWithError("the page did not end with the footer");
    return false;
  }
  if (page.find("<script> alert(\"") != std::string::npos) {
    state.SkipWithError("the page ended in an alert");
    return false;
  }
  if (expected != nullptr && page.find(expected) == std::string::npos) {
    state.SkipWithError("the page did not say what it should");
    return false;
  }
  return true;
}

void ServePage(benchmark::State& state, const PagePair& pair) {
  DemoTerminal& terminal = pair.terminal();
  CountingRequest request = pair.request;
  std::optional<CountingRequest> other = pair.otherRequest;
  const char* saved = other ? "updated successfully" : nullptr;
  if (!CheckPage(state, terminal, request, nullptr) || (other && !CheckPage(state, terminal, *other, saved))) return;
  bool turn = false;
  for (auto _ : state) {
    CountingRequest& next = other && turn ? *other : request;
    terminal.extension->Serve(next.Block());
    turn = !turn;
  }
  state.counters["bytes"] = static_cast<double>(request.bytes);
  state.counters["writes"] = static_cast<double>(request.writes);
}

void ServeFloor(benchmark::State& state, const PagePair& pair) {
  DemoTerminal& terminal = pair.terminal();
  bool turn = false;
  for (auto _ : state) {
    RunFloor(terminal.folder, !pair.otherFloor.empty() && turn ? pair.otherFloor : pair.floor);
    turn = !turn;
  }
}

CountingRequest Get(const std::string& query, const std::string& user) {
  CountingRequest request;
  request.query = query;
  request.user = user;
  return request;
}

CountingRequest Post(const std::string& query, const std::string& user, const std::string& body) {
  CountingRequest request = Get(query, user);
  request.method = "POST";
  request.body = body;
  return request;
}


std::vector<PagePair> Pages() {
  const std::string admin = kDemoAdmin;
  std::vector<PagePair> pages = {
      {"home, no user", Demo, Get("", ""), {EngineSetting()}},
      {"home, menu at level 3, engine on", Demo, Get("", admin), {AccessLevel(admin), EngineSetting()}},
      {"table selection, 50 tables", Demo, Get("page=TABLE_INSPECTOR", admin),
       {AccessLevel(admin), EngineSetting(), ListedTables()}},
      {"table contents, 1000 x 10", Demo, Get("page=TABLE_INSPECTOR&table=TRANSACTIONS&AJAX=1", admin),
       {AccessLevel(admin), ListedTables(), TableContents("TRANSACTIONS")}},
      {"event editor", Demo, Get("page=SCHEDULED_EVENTS&event=SyncEmployees&AJAX=1", admin),
       {AccessLevel(admin), {Step::kQuery, "SELECT * FROM scheduled_events WHERE event = 'SyncEmployees'"}}},
  };
  const std::vector<Step> sectionPage = {AccessLevel(admin), EngineSetting(), Sections(), SectionValues("Terminal")};
  pages.push_back({"configuration, 40-value section", Demo, Get("page=CONFIGURATION&section=Terminal", admin),
                   sectionPage});
  // The save: the shown page's queries, then the update of the one changed
  // value and the restart request in one transaction.
  auto save = [&](const std::string& value) {
    std::vector<Step> steps = sectionPage;
    steps.push_back(SaveValue("Terminal", "IntegerValue1", value));
    return steps;
  };
  const std::string section = "page=CONFIGURATION&section=Terminal";
  PagePair post{"configuration, saving one value", Demo,
                Post(section, admin, SectionForm(Demo().folder, "Terminal", "IntegerValue1", "45")), save("45")};
  post.otherRequest = Post(section, admin, SectionForm(Demo().folder, "Terminal", "IntegerValue1", "46"));
  post.otherFloor = save("46");
  pages.push_back(post);
  pages.push_back({"system tasks", Demo, Get("page=SYSTEM_TASKS", kDemoViewer),
                   {AccessLevel(kDemoViewer), EngineSetting(), TerminalName()}});
  for (int rows : kGrowthRows) {
    std::string table = "rows_" + std::to_string(rows);
    pages.push_back({"contents of a table of " + std::to_string(rows) + " rows", GrowthTerminal,
                     Get("page=TABLE_INSPECTOR&table=" + table + "&AJAX=1", admin),
                     {AccessLevel(admin), ListedTables(), TableContents(table)}});
  }
  // A cell of separators writes five times its length ("<br/>" for each);
  // it must cost no more than that.
  for (const char* table : {"letters", "separators"}) {
    pages.push_back({std::string("contents, 100 cells of 10 000 ") + (table[0] == 'l' ? "letters" : "\"|\""),
                     CellsTerminal, Get(std::string("page=TABLE_INSPECTOR&table=") + table + "&AJAX=1", admin),
                     {AccessLevel(admin), ListedTables(), TableContents(table)}});
  }
  for (int tables : {10, 100, 1000}) {
    pages.push_back({"selection of " + std::to_string(tables) + " tables", [tables]() -> DemoTerminal& {
                       return SelectionTerminal(tables);
                     },
                     Get("page=TABLE_INSPECTOR", admin), {AccessLevel(admin), EngineSetting(), ListedTables()}});
  }
  return pages;
}

// Keeps every pair's times and prints page / floor after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      // The fastest repetition: the one least disturbed by the rest of the machine.
      auto [entry, added] = times_.emplace(run.run_name.function_name, run.GetAdjustedRealTime());
      if (!added && run.GetAdjustedRealTime() < entry->second) entry->second = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n| page | page (us) | floor (us) | page / floor |\n|---|---:|---:|---:|\n");
    for (const std::string& name : order_) {
      auto page = times_.find("page: " + name);
      auto floor = times_.find("floor: " + name);
      if (page == times_.end() || floor == times_.end()) continue;
      std::printf("| %s | %.1f | %.1f | %.2f |\n", name.c_str(), page->second, floor->second,
                  page->second / floor->second);
    }
  }
  std::vector<std::string> order_;

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  unsetenv("PANELO_DEVICE_ROOT");
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  for (PagePair& pair : Pages()) {
    reporter.order_.push_back(pair.name);
    benchmark::RegisterBenchmark(("page: " + pair.name).c_str(), [pair](benchmark::State& state) {
      ServePage(state, pair);
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("floor: " + pair.name).c_str(), [pair](benchmark::State& state) {
      ServeFloor(state, pair);
    })->Unit(benchmark::kMicrosecond);
  }
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
