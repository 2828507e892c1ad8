// The console under database faults: a lock held by another connection, a
// read-only, missing or foreign file, a failing set-up line, a full disk.
// Every request still gets a whole page ending in the alert that its failure
// takes, leaves no connection of its own open, and loses nothing stored.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "terminal_builder.h"
#include "terminal.h"

namespace fs = std::filesystem;

namespace {

const char kGenericAlert[] = "<script> alert(\"There was an error processing your request.\");</script>";

std::string ErrorAlert(const std::string& engineText) {
  return "<script> alert(\"The following error has occured: Error executing statement (" + engineText +
         ").\");</script>";
}

// One request of the console, as the browser sends it.
struct ConsoleRequest {
  std::string name;
  std::string query;
  std::string user;
  std::string post;  // a POST when not empty
  bool writes;       // whether the page writes to the database
  // A write that fails is said in the page itself, which then ends as usual
  // (the configuration save: "Nothing was stored").
  bool saysFailedWrite = false;
};

const char kNothingStored[] =
    "<div class=\"form-group alert alert-danger\" role=\"alert\">The parameters have not been saved. Nothing was "
    "stored: ";

const char kEventForm[] = "crontab_enabled=on&minute=5&hour=*&day_of_month=*&month=*&day_of_week=*&on_startup_order=2";

const ConsoleRequest kRequests[] = {
    {"home", "", kDemoAdmin, "", false},
    {"home without a user", "", "", "", false},
    {"table selection", "page=TABLE_INSPECTOR", kDemoAdmin, "", false},
    {"table contents", "page=TABLE_INSPECTOR&table=TRANSACTIONS&AJAX=1", kDemoAdmin, "", false},
    {"event editor", "page=SCHEDULED_EVENTS&event=SyncEmployees&AJAX=1", kDemoAdmin, "", false},
    {"event save", "page=SCHEDULED_EVENTS&event=SyncEmployees&AJAX=1", kDemoAdmin, kEventForm, true},
    {"event hand-over", "page=SCHEDULED_EVENTS&event=SyncEmployees&postEvent=1&AJAX=1", kDemoAdmin, kEventForm, true},
    {"master data emptied", "page=TABLE_MAINTENANCE&option=master_data", kDemoAdmin, "", true},
    {"transactions emptied", "page=TABLE_MAINTENANCE&option=transactions", kDemoAdmin, "", true},
    {"configuration section", "page=CONFIGURATION&section=Terminal", kDemoAdmin, "", false},
    {"configuration saved", "page=CONFIGURATION&section=Terminal", kDemoAdmin, "IntegerValue1=45&BooleanValue3=on",
     true, true},
    {"system tasks", "page=SYSTEM_TASKS", kDemoViewer, "", false},
    {"application restart", "page=SYSTEM_TASKS&option=restart_app", kDemoViewer, "", true},
    {"terminal restart", "page=SYSTEM_TASKS&option=restart_sys", kDemoOperator, "", true},
};

// The descriptors of this process that stand open on a file.
int OpenDescriptorsOn(const std::string& path) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
    std::error_code ignored;
    if (fs::read_symlink(entry.path(), ignored) == fs::path(path)) ++count;
  }
  return count;
}

// The terminal's DB folder on a small file system of its own (a tmpfs), which
// a test can fill or make read-only. Needs the right to mount.
class OwnFileSystem {
 public:
  explicit OwnFileSystem(const std::string& folder) : folder_(folder) {
    std::string aside = folder + ".aside";
    fs::rename(folder, aside);
    fs::create_directory(folder);
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, kOptions) == 0;
    for (const auto& entry : fs::directory_iterator(aside)) fs::copy(entry.path(), folder / entry.path().filename());
    fs::remove_all(aside);
  }
  ~OwnFileSystem() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }

  bool mounted() const { return mounted_; }

  void SetReadOnly(bool readOnly) const {
    EXPECT_EQ(mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | (readOnly ? MS_RDONLY : 0), kOptions), 0);
  }

  // Takes every free byte with a filler file.
  void Fill() const {
    std::FILE* filler = std::fopen((folder_ / "filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    std::setvbuf(filler, nullptr, _IONBF, 0);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    std::fputc('f', filler);  // the last partial block
    std::fclose(filler);
  }
  void Unfill() const { fs::remove(folder_ / "filler"); }

  static bool Available() {
    std::string probe = MakeTempFolder("panelo-mount-probe");
    bool available = mount("tmpfs", probe.c_str(), "tmpfs", 0, kOptions) == 0;
    if (available) umount2(probe.c_str(), MNT_DETACH);
    RemoveFolder(probe);
    return available;
  }

 private:
  static constexpr char kOptions[] = "size=2m";
  fs::path folder_;
  bool mounted_ = false;
};

// A terminal with the demo data and the extension loaded from it.
struct Scene {
  Scene() {
    DemoTerminalShape shape;
    shape.extraTables = 2;
    shape.transactionRows = 20;
    BuildDemoTerminal(terminal.folder(), shape);
  }
  std::string DatabasePath() const { return terminal.DatabasePath(); }

  Terminal terminal{false};
  Extension extension{terminal};
  std::unique_ptr<OwnFileSystem> fileSystem;  // released first: unmounts
};


// Another connection of the terminal application that holds a lock.
class LockHolder {
 public:
  LockHolder(const std::string& path, const char* begin) {
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    EXPECT_EQ(sqlite3_exec(db_, begin, nullptr, nullptr, nullptr), SQLITE_OK) << begin;
  }
  ~LockHolder() {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }

 private:
  sqlite3* db_ = nullptr;
};

// A fault: made before the request, undone after it. Alerts are those of a
// reading and of a writing request; empty when the page succeeds.
struct Fault {
  std::string name;
  std::function<std::shared_ptr<void>(Scene&)> make;  // the returned object undoes it when released
  std::string readingAlert;
  std::string writingAlert;
};

// Puts a file back as it was when the fault was made.
std::shared_ptr<void> KeepFile(const std::string& path) {
  auto bytes = std::make_shared<std::string>(ReadWholeFile(path));
  return std::shared_ptr<void>(nullptr, [path, bytes](void*) { WriteWholeFile(path, *bytes); });
}

std::vector<Fault> FileFaults() {
  return {
      {"exclusive lock held",
       [](Scene& scene) { return std::make_shared<LockHolder>(scene.DatabasePath(), "BEGIN EXCLUSIVE"); },
       ErrorAlert("database is locked"), ErrorAlert("database is locked")},
      {"write lock held",
       [](Scene& scene) { return std::make_shared<LockHolder>(scene.DatabasePath(), "BEGIN IMMEDIATE"); }, "",
       kGenericAlert},
      {"database missing",
       [](Scene& scene) {
         std::string path = scene.DatabasePath();
         auto keep = KeepFile(path);
         fs::remove(path);
         return std::shared_ptr<void>(nullptr, [path, keep](void*) {
           EXPECT_FALSE(fs::exists(path)) << "a missing database was created";
         });
       },
       kGenericAlert, kGenericAlert},
      {"not a database",
       [](Scene& scene) {
         auto keep = KeepFile(scene.DatabasePath());
         WriteWholeFile(scene.DatabasePath(), std::string(8192, 'x'));
         return keep;
       },
       ErrorAlert("file is not a database"), ErrorAlert("file is not a database")},
      {"set-up line failing",
       [](Scene& scene) {
         std::string setup = scene.terminal.folder() + "/Library/connection.sql";
         auto keep = KeepFile(setup);
         WriteWholeFile(setup, "PRAGMA foreign_keys=ON\nSELECT * FROM no_such_table\n");
         return keep;
       },
       kGenericAlert, kGenericAlert},
  };
}

std::vector<Fault> FileSystemFaults() {
  auto ownFileSystem = [](Scene& scene) -> OwnFileSystem& {
    scene.fileSystem = std::make_unique<OwnFileSystem>(scene.terminal.folder() + "/DB");
    EXPECT_TRUE(scene.fileSystem->mounted());
    return *scene.fileSystem;
  };
  return {
      {"read-only file system",
       [ownFileSystem](Scene& scene) {
         OwnFileSystem& own = ownFileSystem(scene);
         own.SetReadOnly(true);
         return std::shared_ptr<void>(nullptr, [&own](void*) { own.SetReadOnly(false); });
       },
       "", kGenericAlert},
      {"disk full",
       [ownFileSystem](Scene& scene) {
         OwnFileSystem& own = ownFileSystem(scene);
         own.Fill();
         return std::shared_ptr<void>(nullptr, [&own](void*) { own.Unfill(); });
       },
       "", kGenericAlert},
  };
}

// Serves one request and checks what every answer must be, whatever failed.
std::string ServeWhole(Scene& scene, const ConsoleRequest& console) {
  TestRequest request;
  request.Query(console.query);
  if (!console.user.empty()) request.User(console.user);
  if (!console.post.empty()) request.Post(console.post);
  EXPECT_EQ(scene.extension.Serve(request), static_cast<DWORD>(HSE_STATUS_SUCCESS));
  EXPECT_EQ(request.headerCalls, 1);
  EXPECT_EQ(request.status, "200 OK");
  const std::string footer = ExpectedFooter();
  EXPECT_EQ(request.body.substr(request.body.size() - std::min(request.body.size(), footer.size())), footer);
  return request.body;
}

// The alert, when one is due, is the last thing before the footer.
void ExpectAlert(const std::string& body, const std::string& alert) {
  if (alert.empty()) {
    EXPECT_EQ(body.find("<script> alert("), std::string::npos) << body;
    return;
  }
  const std::string end = alert + ExpectedFooter();
  EXPECT_TRUE(body.size() >= end.size() && body.compare(body.size() - end.size(), end.size(), end) == 0) << body;
}

void RunFault(const Fault& fault, const ConsoleRequest& console) {
  SCOPED_TRACE(fault.name + " / " + console.name);
  Scene scene;
  std::string stored = DumpDatabase(scene.DatabasePath());
  {
    std::shared_ptr<void> undo = fault.make(scene);
    std::string body = ServeWhole(scene, console);
    // Where reading goes on, the fault meets the write.
    if (console.saysFailedWrite && fault.readingAlert.empty()) {
      ExpectAlert(body, "");
      EXPECT_NE(body.find(kNothingStored), std::string::npos) << body;
    } else {
      ExpectAlert(body, console.writes ? fault.writingAlert : fault.readingAlert);
    }
  }
  // With the fault gone (and the other connection closed, which holds back
  // the closing of the file while it keeps its lock), nothing of the
  // extension still has the database open.
  EXPECT_EQ(OpenDescriptorsOn(scene.DatabasePath()), 0) << "a connection was left open";
  EXPECT_EQ(DumpDatabase(scene.DatabasePath()), stored);
}

}  // namespace

TEST(Faults, EveryRequestEndsInItsAlertAndKeepsWhatIsStored) {
  for (const Fault& fault : FileFaults()) {
    for (const ConsoleRequest& console : kRequests) RunFault(fault, console);
  }
}

TEST(Faults, ReadOnlyAndFullFileSystems) {
  if (!OwnFileSystem::Available()) GTEST_SKIP() << "needs the right to mount a tmpfs";
  for (const Fault& fault : FileSystemFaults()) {
    for (const ConsoleRequest& console : kRequests) RunFault(fault, console);
  }
}

// The requests above as they go without a fault: whole pages without an
// alert, and the writing ones do write.
TEST(Faults, WithoutAFaultEveryRequestSucceeds) {
  for (const ConsoleRequest& console : kRequests) {
    SCOPED_TRACE(console.name);
    Scene scene;
    std::string stored = DumpDatabase(scene.DatabasePath());
    ExpectAlert(ServeWhole(scene, console), "");
    EXPECT_EQ(DumpDatabase(scene.DatabasePath()) != stored, console.writes);
  }
}
