/*
 * Counts failed logins per address in a sliding window and turns a full count into a timed block.
 * RecordFailure writes the records and WaitFor reads them, both under mutex_; steady_clock keeps
 * changes of the wall clock from stretching or ending a block.
 */
#include "login_throttle.h"

namespace host {

namespace {
// Past this many addresses with records, those with nothing recent go, so
// that failures from many addresses cannot grow the table without end.
constexpr size_t kMaxRecords = 10000;
}  // namespace

int LoginThrottle::WaitFor(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = records_.find(address);
  if (found == records_.end()) return 0;
  auto left = found->second.blockedUntil - std::chrono::steady_clock::now();
  if (left <= std::chrono::steady_clock::duration::zero()) return 0;
  // Rounded up, so 200 ms left reports 1 and not the 0 that means free to try.
  return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count());
}

void LoginThrottle::RecordFailure(const std::string& address) {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lock(mutex_);
  // Swept before the lookup below, since erasing afterwards could invalidate the reference to this
  // address's record.
  if (records_.size() >= kMaxRecords) ForgetIdle(now);
  Record& record = records_[address];
  while (!record.failures.empty() && now - record.failures.front() > rule_.window) record.failures.pop_front();
  record.failures.push_back(now);
  if (static_cast<int>(record.failures.size()) < rule_.failures) return;
  record.blockedUntil = now + rule_.block;
  // The count starts from nothing again, so a further block needs a full set of new failures.
  record.failures.clear();
}

// The caller must hold mutex_, which is not recursive and is not taken here.
void LoginThrottle::ForgetIdle(std::chrono::steady_clock::time_point now) {
  for (auto it = records_.begin(); it != records_.end();) {
    const Record& record = it->second;
    bool recent = record.blockedUntil > now || (!record.failures.empty() && now - record.failures.back() <= rule_.window);
    it = recent ? std::next(it) : records_.erase(it);
  }
}

}  // namespace host
