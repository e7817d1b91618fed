#include "app/docscreen/kn_async_block_serializer.h"

#include <utility>

namespace app {

void KNAsyncBlockSerializer::queueBlock(Block block) {
  if (!block) return;
  queue_.push_back(std::move(block));
  bumpQueue();
}

void KNAsyncBlockSerializer::blockFinished() {
  if (!running_) return;
  running_ = false;
  bumpQueue();
}

void KNAsyncBlockSerializer::flushQueue() { queue_.clear(); }

void KNAsyncBlockSerializer::bumpQueue() {
  // A unit finishing inside its call comes back here through blockFinished:
  // the loop below then starts the next one once that call has returned.
  if (bumping_) return;
  bumping_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{bumping_};
  while (!running_ && !queue_.empty()) {
    Block current = std::move(queue_.front());
    queue_.pop_front();
    running_ = true;
    current(*this);
  }
}

}  // namespace app
