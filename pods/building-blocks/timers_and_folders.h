// Named stopwatch timers, a private temporary folder emptied at each start,
// and the pod's resource bundle.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/files/files.h"
#include "platform/repeating_timer.h"

namespace pods {

// Times on the platform's monotonic clock, in ticks of one nanosecond.
class BBTimer {
 public:
  // Converts ticks to nanoseconds.
  struct TimeBase {
    std::uint64_t numer = 1;
    std::uint64_t denom = 1;
  };
  static TimeBase timeBase() { return {}; }

  explicit BBTimer(std::shared_ptr<platform::MonotonicClock> clock = platform::SteadyClock());
  void start();
  void stop();
  // (stop - start) in unsigned 64-bit arithmetic: before stop it wraps and
  // means nothing.
  std::uint64_t nanoseconds() const;
  double milliseconds() const { return static_cast<double>(nanoseconds()) / 1e6; }
  std::uint64_t startTime() const { return start_time_; }
  std::uint64_t stopTime() const { return stop_time_; }
  void setStartTime(std::uint64_t t) { start_time_ = t; }
  void setStopTime(std::uint64_t t) { stop_time_ = t; }

 private:
  std::uint64_t Ticks() const;
  std::shared_ptr<platform::MonotonicClock> clock_;
  std::uint64_t start_time_ = 0;
  std::uint64_t stop_time_ = 0;
};

class BBTimerManager {
 public:
  static BBTimerManager& shared();
  // The timer of that name, made unstarted when there is none.
  std::shared_ptr<BBTimer> timerWithName(const std::string& name);
  void removeTimerWithName(const std::string& name);

 private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<BBTimer>> timers_;
};

class BBTempFileManager {
 public:
  static constexpr const char* folderName = "BBTempFileManager";
  // The app's: in the private temporary folder, emptied on first use.
  static BBTempFileManager& shared();
  // The owner's folder in folderName in parent, emptied now, and with it
  // the folders of owners that have ended. The user's temporary folder is
  // every process's of the user (the app, a second window, the command
  // line): emptying all of it would take a running process's scans away.
  // An empty parent (no usable temporary folder) gives an empty url and a
  // purge that does nothing.
  explicit BBTempFileManager(const std::string& parent, pid_t owner = getpid());

  const std::string& url() const { return url_; }
  // Removes the owner's folder with everything in it and makes it again.
  void purge();

 private:
  std::string url_;
};

struct BBResources {
  // The "ZFKBuildingBlocks_Resources" bundle, looked up once (nothing when absent).
  static const std::optional<platform::files::ResourceBundle>& bundle();
};

}  // namespace pods
