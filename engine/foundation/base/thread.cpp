#include "engine/foundation/base/thread.h"

#include <optional>

#include "engine/foundation/base/baton_release_scope.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/transient_heap_scope.h"

namespace morvane {

Thread::Thread(MorvaneContext& context, std::size_t)
    : ThreadBase(context),
      engineThread_(detail::CurrentRingRecord() != nullptr),
      thread_([this] { Body(); }) {}

Thread::~Thread() { Stop(); }

void Thread::Body() {
  std::optional<ContextLock> lock;
  std::optional<mvk::transient_heap_scope> heap;
  if (engineThread_)
    lock.emplace(context_);
  else
    heap.emplace();
  record_ = detail::CurrentRingRecord();
  try {
    startGate_.Wait();
    // A thread stopped before it began never runs.
    if (!stopRequested_) Run();
  } catch (...) {
    // The work reports its own failures; an interruption ends it here.
  }
  // Still under the engine: the maker, holding it, never sees the record
  // go while it may interrupt through it.
  record_ = nullptr;
  finished_ = true;
}

void Thread::Stop() {
  if (stopped_) return;
  stopped_ = true;
  const boost::this_thread::disable_interruption quiet;
  stopRequested_ = true;
  if (!finished_) {
    if (ThreadLocalStore* record = record_.load()) RequestInterruption(*record);
    thread_.interrupt();
  }
  // A thread still at its gate goes through and sees the stop flag.
  startGate_.Signal();
  const detail::BatonReleaseScope release;
  if (thread_.joinable()) thread_.join();
}

}  // namespace morvane
