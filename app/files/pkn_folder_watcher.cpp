#include "app/files/pkn_folder_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "app/files/kn_search_index_rebuilder.h"
#include "platform/dispatch/main_loop.h"
#include "pods/building-blocks/breadcrumb_log.h"

namespace app {

namespace {

// Entries made, deleted and renamed, and files written and closed: a
// file's row follows its writes too (a copy that appeared empty shows its
// size once written). The events read until the main loop takes a notice
// go with it, so that a burst of writes is heard once.
constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE;

// Reads what is there; whether any event of the folder's came.
bool DrainEvents(int fd) {
  alignas(struct inotify_event) char buffer[16384];
  bool changed = false;
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return changed;  // EAGAIN: all read
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if (event->mask & (kEvents | IN_Q_OVERFLOW)) changed = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
}

}  // namespace

struct PKNFolderWatcher::State {
  std::weak_ptr<PKNFolderWatcherDelegate> delegate;
  // Cleared on the main loop by stopWatcher: a change read before it is dropped.
  std::atomic<bool> live{true};
  // A notice is on its way: the events read meanwhile go with it, so that
  // a burst of writes reaches the delegate once, not once a write.
  std::atomic<bool> pending{false};
  int inotify = -1;
  int stop = -1;
};

PKNFolderWatcher::PKNFolderWatcher(std::weak_ptr<PKNFolderWatcherDelegate> delegate, std::string folder_path)
    : delegate_(std::move(delegate)), folder_path_(std::move(folder_path)) {
  struct stat info {};
  if (::stat(folder_path_.c_str(), &info) != 0)
    log("FOLDER_WATCHER: folderPath does not exist");
  else if (!S_ISDIR(info.st_mode))
    log("FOLDER_WATCHER: folderPath is not a directory");
  startWatcher();
}

PKNFolderWatcher::~PKNFolderWatcher() { stopWatcher(); }

void PKNFolderWatcher::log(std::string line) {
  pods::BBBreadcrumbLog::shared().logAsync(true, true, line);
  log_lines_.push_back(std::move(line));
}

bool PKNFolderWatcher::startWatcher() {
  if (state_) return true;
  const int inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify < 0) {
    log("FOLDER_WATCHER: Bad kq:" + std::to_string(inotify));
    return false;
  }
  const int watch = ::inotify_add_watch(inotify, folder_path_.c_str(), kEvents | IN_ONLYDIR);
  if (watch < 0) {
    log("FOLDER_WATCHER: Bad dirFD:" + std::to_string(watch));
    ::close(inotify);
    return false;
  }
  const int stop = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (stop < 0) {
    log("FOLDER_WATCHER: Bad kevent retVal:" + std::to_string(stop));
    ::close(inotify);
    return false;
  }
  auto state = std::make_shared<State>();
  state->delegate = delegate_;
  state->inotify = inotify;
  state->stop = stop;
  state_ = state;
  reader_ = std::thread([state] {
    pollfd fds[2] = {{state->inotify, POLLIN, 0}, {state->stop, POLLIN, 0}};
    while (true) {
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) {
        if (fds[0].revents) return;  // the descriptor failed
        continue;
      }
      if (!DrainEvents(state->inotify) || state->pending.exchange(true)) continue;
      platform::dispatch::MainLoop::Main().Post(
          [state] {
            state->pending = false;
            if (!state->live) return;
            if (auto delegate = state->delegate.lock()) delegate->folderContentChanged();
            // Also when the delegate has gone: the index follows Documents.
            KNSearchIndexRebuilder::shared().resetAndBuildSpotlightIndex();
          },
          "folder content changed");
    }
  });
  return true;
}

void PKNFolderWatcher::stopWatcher() {
  if (!state_) return;
  state_->live = false;
  const std::uint64_t one = 1;
  if (::write(state_->stop, &one, sizeof one) < 0) {
    // The reader also ends when its descriptors go; nothing else to do.
  }
  if (reader_.joinable()) reader_.join();
  ::close(state_->inotify);
  ::close(state_->stop);
  state_.reset();
}

}  // namespace app
