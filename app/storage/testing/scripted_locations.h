// For the picked files' tests: file locations that a test scripts (their
// bytes, dates, presence and failures, their watch reports), and a queue
// that runs its tasks only when the test says, so that a transfer can be
// cancelled before, during or after its access.
#pragma once

#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

#include "app/storage/kn_file_locations.h"
#include "platform/dispatch/executor.h"

namespace app::testing {

// Async only stores the task and drops its name; nothing runs until RunAll or RunOne takes it.
// There is no lock, so queueing and running have to happen on one thread or be ordered by the
// test.
class ManualQueue final : public platform::dispatch::Executor {
 public:
  void Async(std::function<void()> task, std::string name) override { tasks_.push_back(std::move(task)); }
  // Runs the tasks queued, and those they queue, in order; how many ran.
  int RunAll() {
    int ran = 0;
    while (!tasks_.empty()) {
      // The task leaves the deque before it runs, because it may queue another and so change the
      // deque. The loop then reaches the new one too: if A queues B, RunAll answers 2.
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      RunTask(task, "manual queue task");
      ++ran;
    }
    return ran;
  }
  // Runs just the oldest task and leaves whatever that task queues waiting; false when there was
  // nothing to run.
  bool RunOne() {
    if (tasks_.empty()) return false;
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    RunTask(task, "manual queue task");
    return true;
  }
  std::size_t pending() const { return tasks_.size(); }

 private:
  std::deque<std::function<void()>> tasks_;
};

// Keeps its locations in memory by URI, while the local side of a transfer is a real file. A test
// edits the map directly. Neither such an edit nor a replace reports anything to a watch: the test
// calls Report for that.
class ScriptedLocations final : public KNFileLocations {
 public:
  struct Location {
    std::string bytes;
    double modified = 1000;
    Presence presence = Presence::kPresent;
    std::optional<platform::Error> readError;   // the location refuses to be read
    std::optional<platform::Error> writeError;  // writing its new content fails
    std::map<std::string, std::string> attributes;
    bool refusesAttributes = false;  // a share's
  };
  std::map<std::string, Location> locations;
  // Runs inside a transfer, between reaching the location and finishing.
  std::function<void()> duringTransfer;
  // Counts only the replacements that went through; a refused or failed one leaves it as it was.
  int replaces = 0;

  std::optional<KNLocationMetadata> metadata(const std::string& uri, std::optional<platform::Error>* error) override {
    auto found = locations.find(uri);
    // An entry can exist and still fail here: any presence but kPresent gives the same error as no
    // entry at all, while presence() answers the entry's own value.
    if (found == locations.end() || found->second.presence != Presence::kPresent) {
      if (error) *error = platform::Error("GIOErrorEnum", 1);
      return std::nullopt;
    }
    return KNLocationMetadata{platform::settings::Date{found->second.modified}, found->second.bytes.size(), std::nullopt};
  }
  Presence presence(const std::string& uri) override {
    auto found = locations.find(uri);
    return found == locations.end() ? Presence::kGone : found->second.presence;
  }
  KNTransferResult copyIn(const std::string& uri, const std::string& local_path) override {
    auto found = locations.find(uri);
    if (found == locations.end() || found->second.presence != Presence::kPresent)
      return KNTransferResult::location(platform::Error("GIOErrorEnum", 1));
    if (found->second.readError) return KNTransferResult::location(*found->second.readError);
    // Runs after the refusal checks and before the local file is opened, so a test can act in
    // mid-transfer. The iterator is used again afterwards, so the hook must not erase this entry.
    if (duringTransfer) duringTransfer();
    std::ofstream out(local_path, std::ios::binary | std::ios::trunc);
    out << found->second.bytes;
    // The flush brings out a failed open or write, which is reported as a local failure and not as
    // the location's.
    if (!out.flush()) return KNTransferResult::local(platform::Error("NSPOSIXErrorDomain", 2));
    return KNTransferResult::success();
  }
  KNTransferResult replace(const std::string& uri, const std::string& local_path) override {
    // Opened before the location is looked up, so an unreadable local file is reported as local
    // even when the location is missing too.
    std::ifstream in(local_path, std::ios::binary);
    if (!in) return KNTransferResult::local(platform::Error("NSPOSIXErrorDomain", 2));
    auto found = locations.find(uri);
    if (found == locations.end() || found->second.presence != Presence::kPresent)
      return KNTransferResult::location(platform::Error("GIOErrorEnum", 1));
    if (duringTransfer) duringTransfer();
    // Checked before the bytes are taken over, so a failed write leaves content, date and count
    // untouched.
    if (found->second.writeError) return KNTransferResult::write(*found->second.writeError);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    found->second.bytes = bytes.str();
    // Moves the date on with each write, so that even writing the same bytes changes the metadata:
    // 1000 becomes 1001.
    found->second.modified += 1;
    ++replaces;
    return KNTransferResult::success();
  }
  std::map<std::string, std::string> userAttributes(const std::string& uri) override {
    auto found = locations.find(uri);
    return found == locations.end() ? std::map<std::string, std::string>{} : found->second.attributes;
  }
  bool setUserAttribute(const std::string& uri, const std::string& name, const std::string& value) override {
    auto found = locations.find(uri);
    if (found == locations.end() || found->second.refusesAttributes) return false;
    found->second.attributes[name] = value;
    return true;
  }

  // Ties a registration to a lifetime: destroying the watch removes the callback held for its URI.
  // It keeps a reference to its owner, which must outlive it.
  class Watch final : public KNLocationWatch {
   public:
    Watch(ScriptedLocations& owner, std::string uri) : owner_(owner), uri_(std::move(uri)) {}
    ~Watch() override { owner_.watches_.erase(uri_); }

   private:
    ScriptedLocations& owner_;
    std::string uri_;
  };
  std::unique_ptr<KNLocationWatch> watch(const std::string& uri, std::function<void(const KNLocationEvent&)> report) override {
    watches_[uri] = std::move(report);
    return std::make_unique<Watch>(*this, uri);
  }
  // Reports an event to the watch of uri; false when none watches it.
  bool Report(const std::string& uri, const KNLocationEvent& event) {
    auto found = watches_.find(uri);
    if (found == watches_.end()) return false;
    // Called through a copy, because the callback may drop its watch while it runs, and that
    // erases the one in the map.
    auto report = found->second;
    report(event);
    return true;
  }
  bool watched(const std::string& uri) const { return watches_.count(uri) != 0; }

 private:
  std::map<std::string, std::function<void(const KNLocationEvent&)>> watches_;
};

}  // namespace app::testing
