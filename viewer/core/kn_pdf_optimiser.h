// Local PDF files rewritten in the background into their compact form and
// put in place of the source: requests queued per path and run one at a
// time, the list of paths kept in the viewer's preferences so that it
// survives a restart, and a file's pending run cancelled when it is opened.
//
// A source is replaced only while it is still the file that was copied
// (same device, inode, size and modification time), by a rename on its own
// file system, and never through a link; encrypted and signed files are
// never rewritten; a path that failed three times leaves the list.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/dispatch_queue.h"

namespace folivo {

class KNDocLoaderManager;

class KNPDFOptimiser {
 public:
  // Tries before a path is given up.
  static constexpr int kMaxFailures = 3;

  // Made once a process, on the main thread; it lives for the whole run.
  static KNPDFOptimiser& shared();

  // Main thread, all of them.
  void optimiseFileAtPath(const std::string& path);
  void populateOperationQueueFromPrefs();
  void saveFileList();
  void fileWasOpenedWithDocLoaderManager(KNDocLoaderManager* manager);
  void fileAtPathWasMovedOrRenamedTo(const std::string& old_path, const std::string& new_path);
  void fileWasDeletedAtPath(const std::string& path);

  // The paths queued (sorted).
  std::vector<std::string> queuedPaths() const;
  // No run queued or running.
  bool isIdle() const { return pending_ == 0; }
  // The folder of the working copies; empty: the application's
  // (KNApp::getOptimisedPDFsDirectory), read when a run starts.
  void setTemporaryFolderForTesting(std::string folder) { folder_for_testing_ = std::move(folder); }
  // Tests: forgets the queue and the failure counts (the runs must be over).
  void resetForTesting();

  // The optimised copy and the working copy of a source in a folder.
  static std::string optimisedCopyPath(const std::string& folder, const std::string& source);
  static std::string workingCopyPath(const std::string& folder, const std::string& source);

 private:
  struct Operation {
    std::string path;
    std::atomic<bool> cancelled{false};
  };
  enum class Outcome { kReplaced, kCancelled, kFailed, kLeftAlone };

  KNPDFOptimiser() = default;
  void cancel(const std::string& path);
  // Background: the copy, the rewrite and, on the main thread, the
  // replacement.
  void run(const std::shared_ptr<Operation>& operation);
  // Main thread: the list after a run.
  void finish(const std::shared_ptr<Operation>& operation, Outcome outcome);

  // Main thread only.
  std::map<std::string, std::shared_ptr<Operation>> queued_;
  std::map<std::string, int> failures_;
  std::string folder_for_testing_;

  std::atomic<int> pending_{0};
  platform::dispatch::DispatchQueue queue_{"org.folivo.pdf-optimiser"};
};

}  // namespace folivo
