// Work spread over threads with results taken in order: what the scanner needs of threads
// (mingw's win32 thread model has no std::thread, so each system has its own).
#pragma once

#include <cstddef>
#include <functional>

namespace l2bi {

// The number of processors this process may run on; at least 1.
unsigned ProcessorCount();

// Calls `work(i, worker)` for every i from 0 to count - 1 on up to `jobs` threads, each
// started once for the whole run: one per processor at first, more (up to `jobs`) only
// while the calls wait rather than compute, as ThreadGrowth decides. `worker` (below
// `jobs`) names the thread that runs the call, so that it can keep buffers of its own from
// one call to the next. After work(i) has returned, `emit(i)` is called for i = 0, 1, 2, …
// in that order, one call at a time, on the calling thread. No work starts on an i that is
// `window` or more ahead of the next i to emit, so that at most `window` results wait at
// once. When emit returns false, no further work starts, RunOrdered returns as soon as the
// calls under way have returned, and it returns false. With one job, or when no thread can
// be started, everything runs on the calling thread: work(i, 0), then emit(i).
bool RunOrdered(std::size_t count, unsigned jobs, std::size_t window,
                const std::function<void(std::size_t, unsigned)>& work,
                const std::function<bool(std::size_t)>& emit);

}  // namespace l2bi
