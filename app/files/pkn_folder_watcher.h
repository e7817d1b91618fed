// Tells a delegate when the entries of one folder change (an entry made,
// deleted or renamed directly inside it; not what happens in its
// sub-folders or inside its files), and has the documents search index
// rebuilt. inotify on the folder, read by a thread of the watcher's own:
// all events of one read make one folderContentChanged, on the main loop.
// Stopping closes every descriptor the watcher opened.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace app {

class PKNFolderWatcherDelegate {
 public:
  virtual ~PKNFolderWatcherDelegate() = default;
  virtual void folderContentChanged() = 0;
};

class PKNFolderWatcher {
 public:
  // Starts at once; a missing or non-folder path is logged and then fails to start.
  PKNFolderWatcher(std::weak_ptr<PKNFolderWatcherDelegate> delegate, std::string folder_path);
  ~PKNFolderWatcher();
  PKNFolderWatcher(const PKNFolderWatcher&) = delete;
  PKNFolderWatcher& operator=(const PKNFolderWatcher&) = delete;

  const std::string& folderPath() const { return folder_path_; }
  // Nothing when running already; false (logged) when it cannot start.
  bool startWatcher();
  void stopWatcher();
  bool running() const { return static_cast<bool>(state_); }
  // The lines this watcher wrote to the breadcrumb log, in order.
  const std::vector<std::string>& logLines() const { return log_lines_; }

 private:
  struct State;
  void log(std::string line);

  std::weak_ptr<PKNFolderWatcherDelegate> delegate_;
  std::string folder_path_;
  std::shared_ptr<State> state_;
  std::thread reader_;
  std::vector<std::string> log_lines_;
};

}  // namespace app
