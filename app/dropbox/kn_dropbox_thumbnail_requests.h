// The thumbnail requests of the Dropbox list rows, kept few: at most
// kMaxWaiting wait, the newest first (the rows on screen now were asked
// last), and the oldest waiting one gives way to a new one. Only one runs
// on the worker queue at a time, so listings and downloads there never
// queue behind a screenful of thumbnails.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/dispatch/executor.h"

namespace app {

class KNDropboxThumbnailRequests : public std::enable_shared_from_this<KNDropboxThumbnailRequests> {
 public:
  static constexpr std::size_t kMaxWaiting = 16;

  struct Request {
    std::function<void()> run;      // on the worker queue
    std::function<void()> dropped;  // on the main queue, when it gave way unrun
  };

  explicit KNDropboxThumbnailRequests(platform::dispatch::Executor& worker) : worker_(worker) {}

  // Main queue.
  void add(Request request);
  std::size_t waiting() const;

 private:
  void RunNext();

  platform::dispatch::Executor& worker_;
  mutable std::mutex mutex_;
  std::deque<Request> waiting_;
  bool running_ = false;
};

}  // namespace app
