// Threads with the system's own slim locks and condition variables (Windows Vista on).
#define _WIN32_WINNT 0x0600
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ordered_work.h"
#include "platform/threads.h"

namespace l2bi {
namespace {

struct Shared {
  const std::function<void(std::size_t, unsigned)>* work;
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE workerWake = CONDITION_VARIABLE_INIT;
  CONDITION_VARIABLE emitterWake = CONDITION_VARIABLE_INIT;  // also: more threads should start
  OrderedWork* state;
  ThreadGrowth* growth;
  std::size_t running = 0;
  std::size_t wanted = 0;  // threads to start, the started ones included
};

struct WorkerStart {
  Shared* shared;
  unsigned id;
};

// The calling thread's time on a processor so far, in seconds (the system counts it in clock
// ticks); none where it cannot be asked.
std::optional<double> ThreadProcessorSeconds() {
  FILETIME created{}, ended{}, kernel{}, user{};
  if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user)) return std::nullopt;
  const auto hundredNs = [](const FILETIME& t) {
    return static_cast<double>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  };
  return (hundredNs(kernel) + hundredNs(user)) * 1e-7;
}

DWORD WINAPI Worker(void* parameter) {
  const WorkerStart start = *static_cast<WorkerStart*>(parameter);
  Shared& shared = *start.shared;
  AcquireSRWLockExclusive(&shared.lock);
  for (;;) {
    bool finished = false;
    const std::optional<std::size_t> i = shared.state->Take(&finished);
    if (finished) break;
    if (!i) {
      SleepConditionVariableSRW(&shared.workerWake, &shared.lock, INFINITE, 0);
      continue;
    }
    ReleaseSRWLockExclusive(&shared.lock);
    const auto began = std::chrono::steady_clock::now();
    const std::optional<double> processorBefore = ThreadProcessorSeconds();
    (*shared.work)(*i, start.id);
    const std::optional<double> processor =
        ProcessorSecondsBetween(processorBefore, ThreadProcessorSeconds());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
    AcquireSRWLockExclusive(&shared.lock);
    shared.state->Done(*i);
    shared.wanted += shared.growth->Finished(took.count(), processor, shared.wanted);
    WakeConditionVariable(&shared.emitterWake);
  }
  --shared.running;
  WakeConditionVariable(&shared.emitterWake);
  ReleaseSRWLockExclusive(&shared.lock);
  return 0;
}

// Starts threads, with the lock held on entry and exit, until as many run as are wanted or
// nothing is left to take. Each is counted as running before it starts, so that none can end
// before it was counted; one that cannot start ends the growth: the threads there are still
// do all the work.
void StartWanted(Shared& shared, std::vector<WorkerStart>& starts, std::vector<HANDLE>& handles) {
  while (handles.size() < shared.wanted && shared.state->AnyLeft()) {
    const std::size_t t = handles.size();
    starts[t] = WorkerStart{&shared, static_cast<unsigned>(t)};
    ++shared.running;
    ReleaseSRWLockExclusive(&shared.lock);
    const HANDLE thread = CreateThread(nullptr, 0, Worker, &starts[t], 0, nullptr);
    AcquireSRWLockExclusive(&shared.lock);
    if (thread == nullptr) {
      --shared.running;
      shared.wanted = handles.size();
      return;
    }
    handles.push_back(thread);
  }
}

}  // namespace

unsigned ProcessorCount() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

bool RunOrdered(std::size_t count, unsigned jobs, std::size_t window,
                const std::function<void(std::size_t, unsigned)>& work,
                const std::function<bool(std::size_t)>& emit) {
  const std::size_t threads = std::min<std::size_t>(jobs, count);
  if (threads <= 1) return RunSequentially(count, work, emit);

  OrderedWork state(count, std::max<std::size_t>(window, 1));
  ThreadGrowth growth(ProcessorCount(), threads);
  Shared shared;
  shared.work = &work;
  shared.state = &state;
  shared.growth = &growth;
  shared.wanted = growth.Initial();
  std::vector<WorkerStart> starts(threads);  // never resized: each thread keeps a pointer
  std::vector<HANDLE> handles;
  handles.reserve(threads);
  AcquireSRWLockExclusive(&shared.lock);
  StartWanted(shared, starts, handles);
  if (handles.empty()) {
    ReleaseSRWLockExclusive(&shared.lock);
    return RunSequentially(count, work, emit);
  }

  bool completed = true;
  while (!state.AllEmitted()) {
    StartWanted(shared, starts, handles);
    if (!state.ReadyToEmit()) {
      if (state.Idle(shared.running)) break;
      SleepConditionVariableSRW(&shared.emitterWake, &shared.lock, INFINITE, 0);
      continue;
    }
    const std::size_t i = state.NextToEmit();
    ReleaseSRWLockExclusive(&shared.lock);
    const bool go = emit(i);
    AcquireSRWLockExclusive(&shared.lock);
    state.Emitted();
    if (!go) {
      completed = false;
      state.Stop();
    }
    WakeAllConditionVariable(&shared.workerWake);
    if (!go) break;
  }
  ReleaseSRWLockExclusive(&shared.lock);
  // WaitForMultipleObjects takes at most 64 handles at a time.
  for (std::size_t first = 0; first < handles.size(); first += MAXIMUM_WAIT_OBJECTS) {
    const std::size_t batch = std::min<std::size_t>(handles.size() - first, MAXIMUM_WAIT_OBJECTS);
    WaitForMultipleObjects(static_cast<DWORD>(batch), handles.data() + first, TRUE, INFINITE);
  }
  for (const HANDLE thread : handles) CloseHandle(thread);
  return completed;
}

}  // namespace l2bi
