// Threads with the system's own slim locks and condition variables (Windows Vista on).
#define _WIN32_WINNT 0x0600
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/ordered_work.h"
#include "platform/threads.h"

namespace l2bi {
namespace {

// What OrderedRun needs of the system, from its own threads.
class WindowsSystem {
 public:
  WindowsSystem() = default;
  WindowsSystem(const WindowsSystem&) = delete;
  WindowsSystem& operator=(const WindowsSystem&) = delete;
  ~WindowsSystem() {
    for (const HANDLE thread : handles_) CloseHandle(thread);
  }

  void Attach(OrderedRun<WindowsSystem>* run) { run_ = run; }

  void Lock() { AcquireSRWLockExclusive(&lock_); }
  void Unlock() { ReleaseSRWLockExclusive(&lock_); }
  void WaitAsWorker() { SleepConditionVariableSRW(&workerWake_, &lock_, INFINITE, 0); }
  void WaitAsCaller() { SleepConditionVariableSRW(&callerWake_, &lock_, INFINITE, 0); }
  void WakeWorker() { WakeConditionVariable(&workerWake_); }
  void WakeAllWorkers() { WakeAllConditionVariable(&workerWake_); }
  void WakeCaller() { WakeConditionVariable(&callerWake_); }

  bool Start(unsigned id) {
    starts_.push_back({this, id});  // a deque: each thread keeps a pointer to its own
    const HANDLE thread = CreateThread(nullptr, 0, Worker, &starts_.back(), 0, nullptr);
    if (thread == nullptr) {
      starts_.pop_back();
      return false;
    }
    handles_.push_back(thread);
    return true;
  }
  void JoinAll() {
    // WaitForMultipleObjects takes at most 64 handles at a time.
    for (std::size_t first = 0; first < handles_.size(); first += MAXIMUM_WAIT_OBJECTS) {
      const std::size_t batch =
          std::min<std::size_t>(handles_.size() - first, MAXIMUM_WAIT_OBJECTS);
      WaitForMultipleObjects(static_cast<DWORD>(batch), handles_.data() + first, TRUE, INFINITE);
    }
  }

  // The calling thread's time on a processor so far, in seconds (the system counts it in
  // clock ticks); none where it cannot be asked.
  std::optional<double> ProcessorSeconds() {
    FILETIME created{}, ended{}, kernel{}, user{};
    if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) {
      return std::nullopt;
    }
    const auto hundredNs = [](const FILETIME& t) {
      return static_cast<double>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                 t.dwLowDateTime);
    };
    return (hundredNs(kernel) + hundredNs(user)) * 1e-7;
  }

 private:
  struct WorkerStart {
    WindowsSystem* system;
    unsigned id;
  };

  static DWORD WINAPI Worker(void* parameter) {
    const WorkerStart start = *static_cast<WorkerStart*>(parameter);
    start.system->run_->RunWorker(start.id);
    return 0;
  }

  OrderedRun<WindowsSystem>* run_ = nullptr;
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE workerWake_ = CONDITION_VARIABLE_INIT;  // work came, or the run ends
  CONDITION_VARIABLE callerWake_ = CONDITION_VARIABLE_INIT;  // a result is ready, or a
                                                             // worker ended
  std::deque<WorkerStart> starts_;  // touched by the calling thread alone, as is handles_
  std::vector<HANDLE> handles_;
};

}  // namespace

unsigned ProcessorCount() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

bool RunOrdered(unsigned jobs, std::size_t window,
                const std::function<Produced(std::size_t)>& produce,
                const std::function<void(std::size_t, unsigned)>& work,
                const std::function<bool(std::size_t)>& emit) {
  if (jobs <= 1) return RunSequentially(produce, work, emit);
  WindowsSystem system;
  OrderedRun<WindowsSystem> run(system, jobs, std::max<std::size_t>(window, 1), produce, work,
                                emit);
  system.Attach(&run);
  return run.RunCaller();
}

}  // namespace l2bi
