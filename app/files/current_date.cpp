/*
 * Answers the time from a replaceable source guarded by a mutex, or from the system clock while
 * none is set.
 */
#include "app/files/current_date.h"

#include <chrono>
#include <mutex>

namespace app {
namespace {

std::mutex& DateSourceMutex() {
  static auto* mutex = new std::mutex;  // for the whole run
  return *mutex;
}

std::function<platform::settings::Date()>& DateSource() {
  static auto* source = new std::function<platform::settings::Date()>;
  return *source;
}

}  // namespace

platform::settings::Date KNCurrentDate() {
  std::function<platform::settings::Date()> source;
  {
    std::lock_guard lock(DateSourceMutex());
    source = DateSource();
  }
  // Called on a copy outside the lock, so a source that itself installs another does not deadlock.
  if (source) return source();
  return {std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count()};
}

std::function<platform::settings::Date()> KNSetCurrentDateSource(std::function<platform::settings::Date()> source) {
  std::lock_guard lock(DateSourceMutex());
  // After the swap the parameter holds the previous source.
  std::swap(DateSource(), source);
  return source;
}

}  // namespace app
