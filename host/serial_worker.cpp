/*
 * Lets one job run at a time by passing the running_ flag, under the mutex, between the worker
 * thread and callers of TryRunHere. The mutex is released while a job runs, so Post can queue more
 * meanwhile.
 */
#include "serial_worker.h"

#include <utility>

namespace host {

SerialWorker::SerialWorker() : thread_([this] { Run(); }) {}

SerialWorker::~SerialWorker() { Stop(); }

bool SerialWorker::TryRunHere(const std::function<void()>& job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || running_ || !jobs_.empty()) return false;
    running_ = true;
  }
  job();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
  }
  ready_.notify_one();  // what was queued meanwhile may run
  return true;
}

bool SerialWorker::Post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return false;
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
  return true;
}

void SerialWorker::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void SerialWorker::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // Stopping ends the loop only once the queue is empty: with two jobs queued when Stop is
    // called, both still run before the thread returns.
    ready_.wait(lock, [this] { return (!running_ && !jobs_.empty()) || (stopping_ && jobs_.empty()); });
    if (jobs_.empty()) return;  // stopping, and nothing left to run
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    running_ = true;
    lock.unlock();
    job();
    lock.lock();
    running_ = false;
  }
}

}  // namespace host
