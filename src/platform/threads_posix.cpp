#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/ordered_work.h"
#include "platform/threads.h"

namespace l2bi {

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
  std::condition_variable emitterWake;  // a result is ready, or a worker ended
  OrderedWork state(count, std::max<std::size_t>(window, 1));
  std::size_t running = 0;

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
      work(*i, id);
      held.lock();
      state.Done(*i);
      emitterWake.notify_one();
    }
    --running;
    emitterWake.notify_one();
  };

  std::vector<std::thread> pool;
  pool.reserve(threads);
  {
    std::lock_guard<std::mutex> held(lock);
    for (std::size_t t = 0; t < threads; ++t) {
      try {
        pool.emplace_back(worker, static_cast<unsigned>(t));
        ++running;
      } catch (const std::system_error&) {
        break;  // fewer threads than asked for still do all the work
      }
    }
  }
  if (pool.empty()) return RunSequentially(count, work, emit);

  bool completed = true;
  {
    std::unique_lock<std::mutex> held(lock);
    while (!state.AllEmitted()) {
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
