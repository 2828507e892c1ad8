// Slows the guessing of passwords: an address whose logins failed a handful
// of times in a short while is refused (429) for a while, whatever it sends.
// Other addresses are not affected.
#pragma once

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace host {

struct ThrottleRule {
  int failures = 5;                        // this many failed logins ...
  std::chrono::seconds window{60};         // ... within this time ...
  std::chrono::seconds block{60};          // ... refuse the address for this long
};

class LoginThrottle {
 public:
  explicit LoginThrottle(ThrottleRule rule) : rule_(rule) {}

  // The whole seconds that address must still wait, 0 when it may try.
  int WaitFor(const std::string& address);
  // Records a failed login from address; the failure that completes the
  // rule's count starts the address's block.
  void RecordFailure(const std::string& address);

 private:
  struct Record {
    std::deque<std::chrono::steady_clock::time_point> failures;  // within the window, oldest first
    std::chrono::steady_clock::time_point blockedUntil{};
  };
  void ForgetIdle(std::chrono::steady_clock::time_point now);

  ThrottleRule rule_;
  std::mutex mutex_;
  std::unordered_map<std::string, Record> records_;
};

}  // namespace host
