// The first-page thumbnails of PDF files the viewer has not shown yet, for
// the file lists' rows: the first page drawn small on a thread of its own,
// one file at a time, into the thumbnail cache the viewer writes
// (FileOpenUtils), and the rows told as when the viewer writes one.
//
// Files come from the user's folders and are read as hostile: a page is
// drawn no larger than kMaxSide pixels a side and given up after
// kCpuSeconds of the thread's processor time; at most kMaxWaiting files
// wait, the one asked last drawn first (the rows on screen now), the
// oldest dropped. A file that does not open or draw keeps its type icon
// and is not tried again while its size and time stay the same; one that
// asks for a password is marked as protected, as the viewer marks it.
// The end of the process stops a drawing under way.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

namespace app {

class FileThumbnailMaker {
 public:
  static constexpr int kMaxSide = 128;
  static constexpr std::size_t kMaxWaiting = 64;
  static constexpr double kCpuSeconds = 5;

  // What drawing a file gave: the PNG, or why there is none.
  struct Drawn {
    std::optional<std::string> png;
    bool password = false;
  };
  // The file's first page as PNG bytes at most max_side pixels a side,
  // drawn on the calling thread; stop says when to give up.
  static Drawn drawFirstPage(const std::string& path, int max_side, const std::function<bool()>& stop);

  static FileThumbnailMaker& shared();

  // Main loop: the file's thumbnail is made unless it has one, waits
  // already, or failed as it is now.
  void request(const std::string& path);
  // Tests: whether nothing waits or is being drawn.
  bool idle();

 private:
  FileThumbnailMaker() = default;
  void work();
  void stop();
  // The file's size and modification time, as a failure remembers it.
  static std::string stampOf(const std::string& path);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> waiting_;
  std::string drawing_;
  std::map<std::string, std::string> failed_;  // path: its stamp then
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace app
