// What RunOrdered does the same on every system: the run on one thread, the bookkeeping of
// a run on several (which index runs next, which results are ready, when to stop), and when
// to start more threads; every call to the last two is made under the caller's lock.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace l2bi {

// RunOrdered on the calling thread alone: work(i, 0), then emit(i), for each i in turn.
inline bool RunSequentially(std::size_t count,
                            const std::function<void(std::size_t, unsigned)>& work,
                            const std::function<bool(std::size_t)>& emit) {
  for (std::size_t i = 0; i < count; ++i) {
    work(i, 0);
    if (!emit(i)) return false;
  }
  return true;
}

class OrderedWork {
 public:
  OrderedWork(std::size_t count, std::size_t window) : done_(count, 0), window_(window) {}

  // The next index a worker may take now; none when it must wait (`finished` false) or
  // when nothing is left to take (`finished` true).
  std::optional<std::size_t> Take(bool* finished) {
    *finished = stopped_ || next_ >= done_.size();
    if (*finished || next_ >= emitted_ + window_) return std::nullopt;
    return next_++;
  }
  void Done(std::size_t i) { done_[i] = 1; }
  // True while some index has not been taken yet.
  bool AnyLeft() const { return !stopped_ && next_ < done_.size(); }

  // True when the result the emitter waits for is ready.
  bool ReadyToEmit() const { return emitted_ < done_.size() && done_[emitted_] != 0; }
  std::size_t NextToEmit() const { return emitted_; }
  void Emitted() { ++emitted_; }
  bool AllEmitted() const { return emitted_ >= done_.size(); }

  void Stop() { stopped_ = true; }
  // True once no worker is running and none will start.
  bool Idle(std::size_t running) const { return running == 0 && (stopped_ || next_ >= done_.size()); }

 private:
  std::vector<char> done_;
  std::size_t window_;
  std::size_t next_ = 0;
  std::size_t emitted_ = 0;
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

}  // namespace l2bi
