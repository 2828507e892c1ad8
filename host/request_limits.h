// The bounds a request must keep before the host looks at what it asks:
// how its headers are formed, how many there are, and how long the client may
// take to send it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace host {

// The most request headers the host keeps. A request with more is refused
// (431) rather than cut, so no header is silently lost.
constexpr size_t kMaxRequestHeaders = 64;

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The status that refuses a request for the form of its headers, 0 when they
// are sound: more than kMaxRequestHeaders (431); a NUL or another control
// byte in a name or value; more than one Host or Content-Length; a
// Transfer-Encoding other than exactly "chunked", or one beside a
// Content-Length (a body that two readers could frame differently); no Host
// at all (all 400). libmicrohttpd takes the first Content-Length, reads a
// body of another transfer coding until the connection ends, and keeps any
// number of headers; these checks are the host's own.
int MalformedRequestStatus(const HeaderList& headers);

// Whether a request-target holds a blank, a control byte or a byte past
// ASCII, none of which a request line may carry.
bool IsMalformedTarget(const std::string& target);

// A header's name and value where libmicrohttpd keeps them: in place, in its
// read buffer, the colon and line ends overwritten with NUL bytes.
struct HeaderSpan {
  const char* name;
  size_t nameSize;
  const char* value;
  size_t valueSize;
};

// Whether the header block [begin, end) of libmicrohttpd's read buffer holds
// bytes that no header shows: the text after a NUL byte in a line (which
// libmicrohttpd reads as the end of the value, dropping the rest unseen), or
// the continuation of a folded line (which it moves elsewhere). Between the
// spans of the headers only NUL bytes and blanks may stand. A header kept
// outside the block cannot be checked and counts as hiding bytes.
// libmicrohttpd 0.9.75 offers no check of its own for either.
bool HeaderBlockHidesBytes(const char* begin, const char* end, const std::vector<HeaderSpan>& spans);

// A deadline for every request: the client must send its request line,
// headers and body within limit of opening the connection (the TLS handshake
// included) or of the end of its previous response, or the connection is
// ended. libmicrohttpd 0.9.75 times connections out on inactivity only, which
// a client sending a byte every few seconds never reaches, so a watchdog
// thread of the host shuts such connections down. Thread-safe.
class RequestDeadlines {
 public:
  explicit RequestDeadlines(std::chrono::milliseconds limit);
  ~RequestDeadlines();  // stops the watchdog
  RequestDeadlines(const RequestDeadlines&) = delete;
  RequestDeadlines& operator=(const RequestDeadlines&) = delete;

  // A connection opened on socket fd: its first request's deadline starts.
  void Opened(const void* connection, int fd);
  // Its request is in whole: no deadline while the host answers it.
  void Arrived(const void* connection);
  // Its response is done: the next request's deadline starts.
  void Answered(const void* connection);
  // The time a client has to send a request.
  std::chrono::milliseconds limit() const { return limit_; }
  // It is closing; called before its socket is closed, so the watchdog never
  // touches a socket number that another connection may get next.
  void Closed(const void* connection);

 private:
  struct Watched {
    int fd;
    bool waiting;  // for a request, with the deadline below
    std::chrono::steady_clock::time_point deadline;
  };
  void Watch();

  const std::chrono::milliseconds limit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::unordered_map<const void*, Watched> connections_;
  std::thread watchdog_;
};

}  // namespace host
