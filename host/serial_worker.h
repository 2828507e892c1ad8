// Jobs run one at a time, in the order they came: by a thread of its own,
// or, when nothing is queued or running, at once on the caller's thread. The
// host calls the extension through it: the extension lets one request at a
// time through HttpExtensionProc anyway, and a queue of its own serves the
// requests in their order of arrival while the threads of the connections go
// on with the network; an idle console pays no hand-over between threads.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace host {

class SerialWorker {
 public:
  SerialWorker();
  // Stop() first, when it was not called.
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Runs job now, on the calling thread, when no job is queued or running;
  // false, and job is not run, otherwise or once Stop has begun.
  bool TryRunHere(const std::function<void()>& job);

  // Queues job behind the others; false, and job is not run, once Stop has
  // begun.
  bool Post(std::function<void()> job);

  // Runs every job posted so far, refuses further ones, and ends the thread.
  void Stop();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool running_ = false;  // a job runs, here or on a caller's thread
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the rest is built
};

}  // namespace host
