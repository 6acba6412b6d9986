// What RunOrdered does the same on every system: the run on one thread, and the
// bookkeeping of a run on several (which index runs next, which results are ready, when to
// stop), whose every call is made under the caller's lock.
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

}  // namespace l2bi
