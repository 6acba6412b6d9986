// Work spread over threads with results taken in order: what the scanner needs of threads
// (mingw's win32 thread model has no std::thread, so each system has its own).
#pragma once

#include <cstddef>
#include <functional>

namespace l2bi {

// The number of processors this process may run on; at least 1.
unsigned ProcessorCount();

// What producing an item gave: no item (the run has all of them), an item that needs
// `work`, or one that is ready to emit as it is.
enum class Produced { kEnd, kWork, kReady };

// Makes items with `produce(i)` for i = 0, 1, 2, … on the calling thread until it returns
// kEnd, calls `work(i, worker)` for every item that needs it on up to `jobs` threads, each
// started once for the run (as work waits for them, one per processor at first, more up to
// `jobs` only while the calls wait rather than compute, as ThreadGrowth decides), and calls
// `emit(i)` for every item in order, one call at a time, on the calling thread, after its
// work has returned. `worker` (below `jobs`) names the thread that runs the call, so that it
// can keep buffers of its own from one call to the next. Items are made while earlier ones
// are worked on, but never `window` or more ahead of the next to emit: item i is made only
// after item i - window was emitted, so the caller can keep it in slot i % window. When emit
// returns false, nothing further is made or started, RunOrdered returns as soon as the calls
// under way have returned, and it returns false. With one job, everything runs on the
// calling thread in turn: produce(i), work(i, 0), emit(i); so does a run of a single item,
// or one where no thread can be started.
bool RunOrdered(unsigned jobs, std::size_t window,
                const std::function<Produced(std::size_t)>& produce,
                const std::function<void(std::size_t, unsigned)>& work,
                const std::function<bool(std::size_t)>& emit);

}  // namespace l2bi
