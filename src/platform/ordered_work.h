// What RunOrdered does the same on every system: the run on one thread, the bookkeeping of a
// run on several (which item is made next, which runs next, which results are ready, when to
// stop), when to start more threads, and the loops of the calling thread and of the workers
// over a system's lock, conditions and threads.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "platform/threads.h"

namespace l2bi {

// RunOrdered on the calling thread alone: produce(i), then work(i, 0) when it asks for it,
// then emit(i), for each i in turn.
inline bool RunSequentially(const std::function<Produced(std::size_t)>& produce,
                            const std::function<void(std::size_t, unsigned)>& work,
                            const std::function<bool(std::size_t)>& emit) {
  for (std::size_t i = 0;; ++i) {
    const Produced made = produce(i);
    if (made == Produced::kEnd) return true;
    if (made == Produced::kWork) work(i, 0);
    if (!emit(i)) return false;
  }
}

// The state of a run on several threads. Items are numbered in the order they are made;
// at most `window` of them are made and not yet emitted at once, so that a caller can keep
// item i in slot i % window. Every call is made under the run's lock.
class OrderedWork {
 public:
  explicit OrderedWork(std::size_t window) : done_(window, 0) {}

  // Making items, on the calling thread.
  bool MayProduce() const {
    return !ended_ && !stopped_ && produced_ < emitted_ + done_.size();
  }
  std::size_t NextToProduce() const { return produced_; }
  void Produce(Produced made) {
    if (made == Produced::kEnd) {
      ended_ = true;
      return;
    }
    done_[produced_ % done_.size()] = made == Produced::kReady ? 1 : 0;
    if (made == Produced::kWork) {
      ++untaken_;
    } else if (next_ == produced_) {
      ++next_;  // no item before it waits for work, so no worker need pass it
    }
    ++produced_;
  }

  // The next item a worker (or the calling thread) may work on now, skipping items that need
  // no work; none when it must wait (`finished` false) or when no work is left or will come
  // (`finished` true).
  std::optional<std::size_t> Take(bool* finished) {
    *finished = stopped_ || (ended_ && untaken_ == 0);
    if (*finished || untaken_ == 0) return std::nullopt;
    const std::size_t taken = next_;
    --untaken_;
    do {
      ++next_;
    } while (next_ < produced_ && done_[next_ % done_.size()] != 0);
    return taken;
  }
  void Done(std::size_t i) { done_[i % done_.size()] = 1; }

  // True when the result the emitter waits for is ready.
  bool ReadyToEmit() const { return emitted_ < produced_ && done_[emitted_ % done_.size()] != 0; }
  std::size_t NextToEmit() const { return emitted_; }
  void Emitted() { ++emitted_; }
  bool AllEmitted() const { return ended_ && emitted_ >= produced_; }

  void Stop() { stopped_ = true; }

  // Items made and waiting for someone to work on them.
  std::size_t Untaken() const { return stopped_ ? 0 : untaken_; }

  // Whether another thread should start, with `started` threads started and `idle` of them
  // waiting for work. The first waits for a second item: a run of a single item is worked
  // on by the calling thread, which would otherwise pay for a thread to start and wait
  // for it.
  bool WantsThread(std::size_t started, std::size_t idle) const {
    return started == 0 ? Untaken() >= 2 : Untaken() > idle;
  }

 private:
  std::vector<char> done_;  // by slot: 1 once the item's work returned, or it needed none
  std::size_t produced_ = 0;
  // The first item waiting for work, or produced_ when none waits. It never falls behind
  // emitted_ (an item is emitted only once every item before it is done), so the slots it
  // looks at always hold the items it means.
  std::size_t next_ = 0;
  std::size_t untaken_ = 0;  // items from next_ on waiting for work
  std::size_t emitted_ = 0;
  bool ended_ = false;
  bool stopped_ = false;
};

// The seconds a call spent on a processor, from its thread's processor clock read before
// and after it; none when either reading failed.
inline std::optional<double> ProcessorSecondsBetween(std::optional<double> before,
                                                     std::optional<double> after) {
  if (!before || !after) return std::nullopt;
  return *after - *before;
}

// How many threads a run on up to `most` of them uses. It starts one per processor (or
// `most`, when fewer). More start only while the calls spend most of their time waiting
// rather than computing, as they do on a cold disk or a network share, where further threads
// keep more reads under way; a call that computes throughout gains nothing from another
// thread, and on some machines a thread costs as much to start as a client takes to scan.
// A round ends once every thread has finished about one call since the last decision and
// the round's calls took a quarter of a second between them: some systems count a thread's
// processor time in ticks of 15 ms or more, and a round that short would read as noise. When
// the round's calls spent less than half of their time on a processor, the threads double,
// up to `most`.
class ThreadGrowth {
 public:
  ThreadGrowth(std::size_t processors, std::size_t most)
      : most_(most), initial_(processors < most ? processors : most) {}

  std::size_t Initial() const { return initial_; }

  // Notes one finished call, with the seconds it took and the seconds its thread spent on a
  // processor meanwhile (none where the system could not tell: the call then counts as
  // computing throughout), while `started` threads run. Returns how many threads to start
  // now.
  std::size_t Finished(double seconds, std::optional<double> processorSeconds,
                       std::size_t started) {
    seconds_ += seconds;
    processorSeconds_ += processorSeconds ? *processorSeconds : seconds;
    if (++calls_ < started || seconds_ < kRoundSeconds) return 0;
    const bool waiting = processorSeconds_ * 2 < seconds_;
    calls_ = 0;
    seconds_ = 0;
    processorSeconds_ = 0;
    if (!waiting || started >= most_) return 0;
    return started < most_ - started ? started : most_ - started;
  }

 private:
  static constexpr double kRoundSeconds = 0.25;

  std::size_t most_;
  std::size_t initial_;
  std::size_t calls_ = 0;  // since the last decision
  double seconds_ = 0;
  double processorSeconds_ = 0;
};

// RunOrdered on several threads over what a system gives. `System` has:
//   void Lock(); void Unlock();
//   void WaitAsWorker(); void WaitAsCaller();  // the lock held; may return without a wake
//   void WakeWorker(); void WakeAllWorkers(); void WakeCaller();
//   bool Start(unsigned id);  // a thread that calls RunWorker(id); false when none starts
//   void JoinAll();           // waits for every thread started
//   std::optional<double> ProcessorSeconds();  // the calling thread's, so far
template <class System>
class OrderedRun {
 public:
  OrderedRun(System& system, unsigned jobs, std::size_t window,
             const std::function<Produced(std::size_t)>& produce,
             const std::function<void(std::size_t, unsigned)>& work,
             const std::function<bool(std::size_t)>& emit)
      : system_(system),
        produce_(produce),
        work_(work),
        emit_(emit),
        state_(window),
        growth_(ProcessorCount(), jobs),
        wanted_(growth_.Initial()) {}

  // The calling thread's part: it makes the items, starts threads as work waits for them,
  // emits the results in order, and works itself while no thread runs. Returns as RunOrdered
  // does, once every thread has ended.
  bool RunCaller() {
    bool completed = true;
    system_.Lock();
    for (;;) {
      StartWanted();
      if (state_.ReadyToEmit()) {
        const std::size_t i = state_.NextToEmit();
        system_.Unlock();
        const bool go = emit_(i);
        system_.Lock();
        state_.Emitted();
        if (!go) {
          completed = false;
          state_.Stop();
          system_.WakeAllWorkers();
          break;
        }
        continue;
      }
      if (started_ == 0 && (wanted_ == 0 || !state_.MayProduce()) && state_.Untaken() > 0) {
        // No thread runs (one item alone, or none could start): the work is done here.
        bool finished = false;
        const std::size_t i = *state_.Take(&finished);
        system_.Unlock();
        work_(i, 0);
        system_.Lock();
        state_.Done(i);
        continue;
      }
      if (state_.MayProduce()) {
        const std::size_t i = state_.NextToProduce();
        system_.Unlock();
        const Produced made = produce_(i);
        system_.Lock();
        state_.Produce(made);
        if (made == Produced::kWork) system_.WakeWorker();
        if (made == Produced::kEnd) system_.WakeAllWorkers();
        continue;
      }
      // With no thread running, nothing is left to wait for.
      if (state_.AllEmitted() || started_ == 0) break;
      system_.WaitAsCaller();
    }
    system_.Unlock();
    system_.JoinAll();
    return completed;
  }

  // A worker thread's whole life.
  void RunWorker(unsigned id) {
    system_.Lock();
    for (;;) {
      bool finished = false;
      const std::optional<std::size_t> i = state_.Take(&finished);
      if (finished) break;
      if (!i) {
        ++idle_;
        system_.WaitAsWorker();
        --idle_;
        continue;
      }
      system_.Unlock();
      const auto began = std::chrono::steady_clock::now();
      const std::optional<double> before = system_.ProcessorSeconds();
      work_(*i, id);
      const std::optional<double> processor =
          ProcessorSecondsBetween(before, system_.ProcessorSeconds());
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
      system_.Lock();
      state_.Done(*i);
      wanted_ += growth_.Finished(took.count(), processor, wanted_);
      system_.WakeCaller();
    }
    system_.WakeCaller();
    system_.Unlock();
  }

 private:
  // Starts threads, the lock held, while more are wanted and work waits for them. Only the
  // calling thread starts threads. One that cannot start ends the growth: the threads there
  // are (or the calling thread, when there are none) do all the work.
  void StartWanted() {
    while (started_ < wanted_ && state_.WantsThread(started_, idle_)) {
      const unsigned id = static_cast<unsigned>(started_);
      system_.Unlock();
      const bool started = system_.Start(id);
      system_.Lock();
      if (!started) {
        wanted_ = started_;
        return;
      }
      ++started_;
    }
  }

  System& system_;
  const std::function<Produced(std::size_t)>& produce_;
  const std::function<void(std::size_t, unsigned)>& work_;
  const std::function<bool(std::size_t)>& emit_;
  OrderedWork state_;
  ThreadGrowth growth_;
  std::size_t wanted_;       // threads to start, the started ones included
  std::size_t started_ = 0;  // written by the calling thread alone, under the lock
  std::size_t idle_ = 0;     // workers waiting for work
};

}  // namespace l2bi
