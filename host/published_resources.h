// The files published under /QVWebResources/scripts/: exactly the names the
// console's pages link, each from its one place below the resources folder.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace host {

constexpr char kScriptsPath[] = "/QVWebResources/scripts/";

// An open published file; the descriptor is the caller's to close (or to
// hand to the response that sends it).
struct OpenedResource {
  int fd = -1;
  off_t size = 0;
  const char* contentType = nullptr;
};

class PublishedResources {
 public:
  // folder holds web/QVWebResources/scripts/ and node_modules/.
  explicit PublishedResources(const std::string& folder);
  ~PublishedResources();
  PublishedResources(const PublishedResources&) = delete;
  PublishedResources& operator=(const PublishedResources&) = delete;

  // Opens the file published as name (the path below kScriptsPath). Fails
  // (fd -1) for a name that is not published, and for a file that is no
  // regular file or is reached through a symbolic link anywhere below the
  // resources folder: a link planted there leads nowhere.
  OpenedResource Open(std::string_view name) const;

 private:
  int root_ = -1;  // the resources folder, opened once
};

}  // namespace host
