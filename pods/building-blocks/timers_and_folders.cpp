/*
 * Implements stopwatches kept by name, a temporary folder per process and a cached bundle lookup.
 * Timers store raw ticks and convert them on reading. The folder manager clears up after ended
 * processes when constructed, then empties its own folder.
 */
#include "pods/building-blocks/timers_and_folders.h"

#include <signal.h>

#include <cerrno>
#include <cmath>
#include <filesystem>

#include "platform/files/files.h"

namespace pods {

BBTimer::BBTimer(std::shared_ptr<platform::MonotonicClock> clock) : clock_(std::move(clock)) {}

std::uint64_t BBTimer::Ticks() const {
  const double seconds = clock_->Now();
  // Rounds to the nearest nanosecond: 10.25 s gives 10,250,000,000. Zero, negative, infinite and
  // NaN readings give 0, as they have no usable tick count.
  return seconds > 0 && std::isfinite(seconds) ? static_cast<std::uint64_t>(std::llround(seconds * 1e9)) : 0;
}

void BBTimer::start() { start_time_ = Ticks(); }
void BBTimer::stop() { stop_time_ = Ticks(); }

std::uint64_t BBTimer::nanoseconds() const {
  const TimeBase base = timeBase();
  if (base.denom == 0) return 0;
  return (stop_time_ - start_time_) * base.numer / base.denom;
}

BBTimerManager& BBTimerManager::shared() {
  // Never deleted, so it stays usable while other statics are destroyed at exit.
  static BBTimerManager* const manager = new BBTimerManager();
  return *manager;
}

std::shared_ptr<BBTimer> BBTimerManager::timerWithName(const std::string& name) {
  // Held across lookup and creation, so two threads asking for one name get the same timer. It
  // guards the map, not the timer's own fields.
  std::lock_guard<std::mutex> lock(mutex_);
  std::shared_ptr<BBTimer>& timer = timers_[name];
  if (!timer) timer = std::make_shared<BBTimer>();
  return timer;
}

void BBTimerManager::removeTimerWithName(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Callers that hold the timer keep it; an unknown name is ignored.
  timers_.erase(name);
}

BBTempFileManager& BBTempFileManager::shared() {
  static BBTempFileManager* const manager = new BBTempFileManager(platform::files::TemporaryFolder());
  return *manager;
}

BBTempFileManager::BBTempFileManager(const std::string& parent, pid_t owner)
    : url_(parent.empty() ? std::string() : parent + "/" + folderName + "/" + std::to_string(owner)) {
  if (url_.empty()) return;
  // What processes that have ended left goes; a folder of a running one
  // (or of a name that is not a process id) stays.
  std::error_code error;
  const std::filesystem::path folders = std::filesystem::path(url_).parent_path();
  // A missing folder sets error and ends the loop at once.
  for (std::filesystem::directory_iterator it(folders, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // Nine digits at most keeps the number within a 32-bit pid_t.
    if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t process = static_cast<pid_t>(std::stol(name));
    // Signal 0 only tests for existence. A refusal (EPERM) means the process is there, so only
    // ESRCH counts as ended. Id 0 would address the caller's own process group.
    if (process > 0 && kill(process, 0) != 0 && errno == ESRCH) {
      // Separate from error, so one failed removal does not stop the sweep.
      std::error_code ignored;
      std::filesystem::remove_all(it->path(), ignored);
    }
  }
  // The sweep spares this owner's folder if it is running, so leftovers under a reused id go here.
  purge();
}

void BBTempFileManager::purge() {
  if (url_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(url_, ignored);
  platform::files::PrivateFolder(url_);
}

const std::optional<platform::files::ResourceBundle>& BBResources::bundle() {
  // Absence is cached too: a bundle added later is not noticed by this process.
  static const std::optional<platform::files::ResourceBundle> bundle =
      platform::files::ResourceBundle::Named("ZFKBuildingBlocks_Resources");
  return bundle;
}

}  // namespace pods
