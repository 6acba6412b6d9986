#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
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

// The calling thread's time on a processor so far, in seconds; none where it cannot be asked.
std::optional<double> ThreadProcessorSeconds() {
  timespec now{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return std::nullopt;
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

unsigned ProcessorCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&set));
  }
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1;
}

bool RunOrdered(std::size_t count, unsigned jobs, std::size_t window,
                const std::function<void(std::size_t, unsigned)>& work,
                const std::function<bool(std::size_t)>& emit) {
  const std::size_t threads = std::min<std::size_t>(jobs, count);
  if (threads <= 1) return RunSequentially(count, work, emit);

  std::mutex lock;
  std::condition_variable workerWake;   // a place in the window opened, or the run stopped
  std::condition_variable emitterWake;  // a result is ready, a worker ended, or more should start
  OrderedWork state(count, std::max<std::size_t>(window, 1));
  ThreadGrowth growth(ProcessorCount(), threads);
  std::size_t running = 0;
  std::size_t wanted = growth.Initial();  // threads to start, the started ones included

  const auto worker = [&](unsigned id) {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
      bool finished = false;
      const std::optional<std::size_t> i = state.Take(&finished);
      if (finished) break;
      if (!i) {
        workerWake.wait(held);
        continue;
      }
      held.unlock();
      const auto began = std::chrono::steady_clock::now();
      const std::optional<double> processorBefore = ThreadProcessorSeconds();
      work(*i, id);
      const std::optional<double> processor =
          ProcessorSecondsBetween(processorBefore, ThreadProcessorSeconds());
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
      held.lock();
      state.Done(*i);
      wanted += growth.Finished(took.count(), processor, wanted);
      emitterWake.notify_one();
    }
    --running;
    emitterWake.notify_one();
  };

  // Only this thread starts threads, and only this one touches the pool. Each is counted as
  // running before it starts, so that none can end before it was counted; one that cannot
  // start ends the growth: the threads there are still do all the work.
  std::vector<std::thread> pool;
  pool.reserve(threads);
  const auto startWanted = [&](std::unique_lock<std::mutex>& held) {
    while (pool.size() < wanted && state.AnyLeft()) {
      ++running;
      held.unlock();
      bool started = true;
      try {
        pool.emplace_back(worker, static_cast<unsigned>(pool.size()));
      } catch (const std::system_error&) {
        started = false;
      }
      held.lock();
      if (!started) {
        --running;
        wanted = pool.size();
        break;
      }
    }
  };

  bool completed = true;
  {
    std::unique_lock<std::mutex> held(lock);
    startWanted(held);
    if (pool.empty()) {
      held.unlock();
      return RunSequentially(count, work, emit);
    }
    while (!state.AllEmitted()) {
      startWanted(held);
      if (!state.ReadyToEmit()) {
        if (state.Idle(running)) break;
        emitterWake.wait(held);
        continue;
      }
      const std::size_t i = state.NextToEmit();
      held.unlock();
      const bool go = emit(i);
      held.lock();
      state.Emitted();
      if (!go) {
        completed = false;
        state.Stop();
      }
      workerWake.notify_all();
      if (!go) break;
    }
  }
  for (std::thread& thread : pool) thread.join();
  return completed;
}

}  // namespace l2bi
