// Threads with the system's own slim locks and condition variables (Windows Vista on).
#define _WIN32_WINNT 0x0600
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/ordered_work.h"
#include "platform/threads.h"

namespace l2bi {
namespace {

struct Shared {
  const std::function<void(std::size_t, unsigned)>* work;
  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE workerWake = CONDITION_VARIABLE_INIT;
  CONDITION_VARIABLE emitterWake = CONDITION_VARIABLE_INIT;
  OrderedWork* state;
  std::size_t running = 0;
};

struct WorkerStart {
  Shared* shared;
  unsigned id;
};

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
    (*shared.work)(*i, start.id);
    AcquireSRWLockExclusive(&shared.lock);
    shared.state->Done(*i);
    WakeConditionVariable(&shared.emitterWake);
  }
  --shared.running;
  WakeConditionVariable(&shared.emitterWake);
  ReleaseSRWLockExclusive(&shared.lock);
  return 0;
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
  Shared shared;
  shared.work = &work;
  shared.state = &state;
  std::vector<WorkerStart> starts(threads);
  std::vector<HANDLE> handles;
  AcquireSRWLockExclusive(&shared.lock);
  for (std::size_t t = 0; t < threads; ++t) {
    starts[t] = WorkerStart{&shared, static_cast<unsigned>(t)};
    const HANDLE thread = CreateThread(nullptr, 0, Worker, &starts[t], 0, nullptr);
    if (thread == nullptr) break;  // fewer threads than asked for still do all the work
    handles.push_back(thread);
    ++shared.running;
  }
  ReleaseSRWLockExclusive(&shared.lock);
  if (handles.empty()) return RunSequentially(count, work, emit);

  bool completed = true;
  AcquireSRWLockExclusive(&shared.lock);
  while (!state.AllEmitted()) {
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
