#include "request_limits.h"

#include <strings.h>
#include <sys/socket.h>

#include <cstring>

namespace host {

namespace {

bool HasControlByte(const std::string& text) {
  for (char c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return true;
  }
  return false;
}

// A token character of RFC 9110, the only ones a header name may hold.
bool IsTokenByte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool IsNamed(const std::string& header, const char* name) { return strcasecmp(header.c_str(), name) == 0; }

}  // namespace

int MalformedRequestStatus(const HeaderList& headers) {
  if (headers.size() > kMaxRequestHeaders) return 431;
  int hosts = 0;
  int lengths = 0;
  int codings = 0;
  bool chunked = false;
  for (const auto& [name, value] : headers) {
    for (char c : name) {
      if (!IsTokenByte(c)) return 400;
    }
    if (name.empty() || HasControlByte(value)) return 400;
    if (IsNamed(name, "Host")) ++hosts;
    if (IsNamed(name, "Content-Length")) ++lengths;
    if (IsNamed(name, "Transfer-Encoding")) {
      ++codings;
      chunked = strcasecmp(value.c_str(), "chunked") == 0;
    }
  }
  if (hosts != 1 || lengths > 1 || codings > 1) return 400;
  if (codings == 1 && (!chunked || lengths > 0)) return 400;
  return 0;
}

bool IsMalformedTarget(const std::string& target) {
  for (char c : target) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F) return true;
  }
  return target.empty();
}

bool HeaderBlockHidesBytes(const char* begin, const char* end, const std::vector<HeaderSpan>& spans) {
  if (spans.empty()) return false;
  // Spans in the order they stand in the block; a header line gives its name
  // before its value, and the lines come in order.
  std::vector<std::pair<const char*, const char*>> shown;
  for (const HeaderSpan& span : spans) {
    if (span.name < begin || span.name + span.nameSize > end || span.value < begin ||
        span.value + span.valueSize > end) {
      return true;
    }
    shown.emplace_back(span.name, span.name + span.nameSize);
    shown.emplace_back(span.value, span.value + span.valueSize);
  }
  const char* at = shown.front().first;
  for (const auto& [from, to] : shown) {
    if (from < at) return true;  // out of order: not the buffer as read
    for (; at < from; ++at) {
      if (*at != '\0' && *at != ' ' && *at != '\t') return true;
    }
    at = to;
  }
  for (; at < end; ++at) {
    if (*at != '\0' && *at != ' ' && *at != '\t') return true;
  }
  return false;
}

RequestDeadlines::RequestDeadlines(std::chrono::milliseconds limit)
    : limit_(limit), watchdog_([this] { Watch(); }) {}

RequestDeadlines::~RequestDeadlines() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  watchdog_.join();
}

void RequestDeadlines::Opened(const void* connection, int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  connections_[connection] = Watched{fd, true, std::chrono::steady_clock::now() + limit_};
}

void RequestDeadlines::Arrived(const void* connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = connections_.find(connection);
  if (found != connections_.end()) found->second.waiting = false;
}

void RequestDeadlines::Answered(const void* connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = connections_.find(connection);
  if (found == connections_.end()) return;
  found->second.waiting = true;
  found->second.deadline = std::chrono::steady_clock::now() + limit_;
}

void RequestDeadlines::Closed(const void* connection) {
  std::lock_guard<std::mutex> lock(mutex_);
  connections_.erase(connection);
}

// Ends overdue connections by shutting their sockets down: libmicrohttpd
// then reads the end of the stream and closes the connection itself, in its
// own thread. The socket stays open until Closed, so the number is still this
// connection's while the lock is held.
void RequestDeadlines::Watch() {
  const auto tick = std::min<std::chrono::milliseconds>(std::chrono::milliseconds(200), limit_ / 4 + std::chrono::milliseconds(1));
  std::unique_lock<std::mutex> lock(mutex_);
  while (!wake_.wait_for(lock, tick, [this] { return stopping_; })) {
    const auto now = std::chrono::steady_clock::now();
    for (auto& [connection, watched] : connections_) {
      if (!watched.waiting || now < watched.deadline) continue;
      shutdown(watched.fd, SHUT_RDWR);
      watched.waiting = false;  // once is enough
    }
  }
}

}  // namespace host
