// A watch on one file for changes other programs make to it, through GIO's
// file monitor (loaded with the rest of GIO, see gio_library.h): a file
// written in place, replaced by a copy, or renamed over (as editors and
// qpdf write). A burst of events is one change, told once the events have
// stopped for a moment (a file being written, once its writer is done); a
// change is told only when the file's identity
// (device and inode, size, modification time) is not the one last taken
// for the watcher's own, so that its own saves, taken with Accept(), are
// never told. Events and the report come on the thread-default main context
// the watch was made on (the main loop's, in the app).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::files {

class FileWatch {
 public:
  // What tells one state of a file from another; present false when there
  // is no file at the path.
  struct Identity {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const Identity&) const = default;
  };
  static Identity IdentityOf(const std::string& path);

  // Watches path, its identity now taken as the watcher's; changed runs
  // for each change told. settle: the seconds without events that end a
  // burst. Without GIO nothing is ever told.
  FileWatch(std::string path, std::function<void()> changed, double settle = 0.25);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // The file as it is now is the watcher's own (it has just saved it).
  void Accept();
  // Whether events came that have not been weighed yet (or the file is
  // being written).
  bool Pending() const;
  // Whether GIO watches the file.
  bool Watching() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform::files
