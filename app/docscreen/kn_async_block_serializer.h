// Runs units of asynchronous work one after another in the order they were
// queued. A unit starts some work and calls blockFinished when that work is
// done, possibly on a later turn of the main loop; only then does the next
// one start. The page grid queues its toolbar rotations here so quick taps
// turn the pages one at a time.
//
// A unit that finishes inside its own call does not start the next from
// within that call: the next starts from the loop that started it, so a
// long chain of quick units never deepens the stack.
#pragma once

#include <deque>
#include <functional>

namespace app {

class KNAsyncBlockSerializer {
 public:
  using Block = std::function<void(KNAsyncBlockSerializer&)>;

  // Appends the unit and starts it when nothing runs.
  void queueBlock(Block block);
  // The running unit is done (nothing when none runs).
  void blockFinished();
  // Drops every unit not yet started; the running one still has to finish.
  void flushQueue();
  bool busy() const { return running_; }
  std::size_t waiting() const { return queue_.size(); }

 private:
  void bumpQueue();
  std::deque<Block> queue_;
  bool running_ = false;
  // Set while bumpQueue's loop is on the stack.
  bool bumping_ = false;
};

}  // namespace app
