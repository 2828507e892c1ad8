#include "published_resources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {

namespace {

struct Published {
  const char* name;       // below /QVWebResources/scripts/
  const char* file;       // below the resources folder
  const char* contentType;
};

constexpr char kJs[] = "application/javascript";

// The page scripts under the names the page registry links (the
// configuration page's is "Configuration,js"), the console's style sheet,
// Bootstrap and jQuery from the npm packages that package.json pins, and
// Bootstrap's icon font, which its style sheet finds at ../fonts/.
constexpr Published kPublished[] = {
    {"HomePage.js", "web/QVWebResources/scripts/HomePage.js", kJs},
    {"Configuration,js", "web/QVWebResources/scripts/Configuration,js", kJs},
    {"TableInspector.js", "web/QVWebResources/scripts/TableInspector.js", kJs},
    {"TableMaintenance.js", "web/QVWebResources/scripts/TableMaintenance.js", kJs},
    {"ScheduledEvents.js", "web/QVWebResources/scripts/ScheduledEvents.js", kJs},
    {"SystemTasks.js", "web/QVWebResources/scripts/SystemTasks.js", kJs},
    {"K7Configuration.js", "web/QVWebResources/scripts/K7Configuration.js", kJs},
    {"Panelo.css", "web/QVWebResources/scripts/Panelo.css", "text/css"},
    {"bootstrap/bootstrap.min.css", "node_modules/bootstrap/dist/css/bootstrap.min.css", "text/css"},
    {"bootstrap/bootstrap.min.js", "node_modules/bootstrap/dist/js/bootstrap.min.js", kJs},
    {"jquery-1.11.3.min.js", "node_modules/jquery/dist/jquery.min.js", kJs},
    {"fonts/glyphicons-halflings-regular.eot", "node_modules/bootstrap/dist/fonts/glyphicons-halflings-regular.eot",
     "application/vnd.ms-fontobject"},
    {"fonts/glyphicons-halflings-regular.svg", "node_modules/bootstrap/dist/fonts/glyphicons-halflings-regular.svg",
     "image/svg+xml"},
    {"fonts/glyphicons-halflings-regular.ttf", "node_modules/bootstrap/dist/fonts/glyphicons-halflings-regular.ttf",
     "font/ttf"},
    {"fonts/glyphicons-halflings-regular.woff", "node_modules/bootstrap/dist/fonts/glyphicons-halflings-regular.woff",
     "font/woff"},
    {"fonts/glyphicons-halflings-regular.woff2",
     "node_modules/bootstrap/dist/fonts/glyphicons-halflings-regular.woff2", "font/woff2"},
};

// Opens path below the folder dir one component at a time, refusing a
// symbolic link at every step; -1 on any failure.
int OpenWithoutLinks(int dir, std::string_view path) {
  int current = dup(dir);
  while (current >= 0) {
    size_t slash = path.find('/');
    std::string component(path.substr(0, slash));
    const bool last = slash == std::string_view::npos;
    int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? O_NONBLOCK : O_DIRECTORY);
    int next = openat(current, component.c_str(), flags);
    close(current);
    if (last) return next;
    current = next;
    path.remove_prefix(slash + 1);
  }
  return -1;
}

}  // namespace

PublishedResources::PublishedResources(const std::string& folder)
    : root_(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

PublishedResources::~PublishedResources() {
  if (root_ >= 0) close(root_);
}

OpenedResource PublishedResources::Open(std::string_view name) const {
  OpenedResource opened;
  if (root_ < 0) return opened;
  for (const Published& entry : kPublished) {
    if (name != entry.name) continue;
    int fd = OpenWithoutLinks(root_, entry.file);
    struct stat info {};
    // O_NONBLOCK kept a planted FIFO from stalling the open; a regular file
    // reads the same either way, and the response wants a blocking one.
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(fd, F_SETFL, 0) != 0) {
      if (fd >= 0) close(fd);
      return opened;
    }
    opened.fd = fd;
    opened.size = info.st_size;
    opened.contentType = entry.contentType;
    return opened;
  }
  return opened;
}

}  // namespace host
