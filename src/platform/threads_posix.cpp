#include <sched.h>
#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/ordered_work.h"
#include "platform/threads.h"

namespace l2bi {
namespace {

// What OrderedRun needs of the system, from the C++ library's threads.
class PosixSystem {
 public:
  explicit PosixSystem(std::size_t jobs) { pool_.reserve(jobs); }

  void Attach(OrderedRun<PosixSystem>* run) { run_ = run; }

  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }
  void WaitAsWorker() { Wait(workerWake_); }
  void WaitAsCaller() { Wait(callerWake_); }
  void WakeWorker() { workerWake_.notify_one(); }
  void WakeAllWorkers() { workerWake_.notify_all(); }
  void WakeCaller() { callerWake_.notify_one(); }

  bool Start(unsigned id) {
    try {
      pool_.emplace_back([this, id] { run_->RunWorker(id); });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }
  void JoinAll() {
    for (std::thread& thread : pool_) thread.join();
  }

  // The calling thread's time on a processor so far, in seconds; none where it cannot be
  // asked.
  std::optional<double> ProcessorSeconds() {
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return std::nullopt;
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  }

 private:
  // Waits on `condition` with the lock held by Lock(), and holds it again on return.
  void Wait(std::condition_variable& condition) {
    std::unique_lock<std::mutex> held(lock_, std::adopt_lock);
    condition.wait(held);
    held.release();
  }

  OrderedRun<PosixSystem>* run_ = nullptr;
  std::mutex lock_;
  std::condition_variable workerWake_;  // work came, or the run ends
  std::condition_variable callerWake_;  // a result is ready, or a worker ended
  std::vector<std::thread> pool_;       // touched by the calling thread alone
};

}  // namespace

unsigned ProcessorCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
}

bool RunOrdered(unsigned jobs, std::size_t window,
                const std::function<Produced(std::size_t)>& produce,
                const std::function<void(std::size_t, unsigned)>& work,
                const std::function<bool(std::size_t)>& emit) {
  if (jobs <= 1) return RunSequentially(produce, work, emit);
  PosixSystem system(jobs);
  OrderedRun<PosixSystem> run(system, jobs, std::max<std::size_t>(window, 1), produce, work, emit);
  system.Attach(&run);
  return run.RunCaller();
}

}  // namespace l2bi
