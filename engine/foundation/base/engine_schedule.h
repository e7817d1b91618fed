// The process-wide state of the cooperative engine schedule, kept in the
// engine context: the one engine mutex, the baton condition, the ring of
// engine threads with the holder of the turn, and the one work budget that
// every engine thread charges (context_lock.h has the rules).
#pragma once

#include <atomic>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <cstdint>

namespace morvane {

class ThreadLocalStore;

// Work units a thread may spend before it hands the baton on.
inline constexpr std::int32_t kTimeSliceUnits = 1'000'000;

namespace detail {

struct EngineSchedule {
  // Serialises all engine work, and guards everything below but entering.
  boost::mutex mutex;
  // Waited on by ring threads for their turn, with the engine mutex.
  boost::condition_variable baton;
  // The ring record whose thread has the turn; null when the ring is empty.
  ThreadLocalStore* holder = nullptr;
  // The work budget, one for the whole process.
  std::int32_t budget = kTimeSliceUnits;
  // Counts every join of the ring (so a waiting thread can tell that
  // another thread came in).
  std::uint64_t joins = 0;
  // Threads blocked on the engine mutex on their way into the ring. A
  // thread alone in the ring lets them in when it hands over.
  std::atomic<int> entering{0};
};

}  // namespace detail
}  // namespace morvane
