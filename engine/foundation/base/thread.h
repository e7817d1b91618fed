// An engine thread of its own for work that takes turns with the thread
// that made it (a find-next search pausing after each match). The thread
// starts at once but waits at its start gate until Start; it runs Run as
// an engine thread when its maker is one (holding a context lock, so the
// two alternate through hand-offs), else as a plain thread. Destroying it
// ends it: a paused or running thread is interrupted at its next
// interruption point, one that has not begun is let through its gate with
// the stop flag set and never runs; either way the destructor returns
// after the thread has ended.
#pragma once

#include <atomic>
#include <boost/thread/thread.hpp>
#include <cstddef>
#include <utility>

#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/thread_handoff.h"
#include "engine/foundation/base/thread_local_store.h"

namespace morvane {

namespace detail {

class ThreadBase {
 public:
  explicit ThreadBase(MorvaneContext& context) : context_(context), startGate_(true) {}
  virtual ~ThreadBase() = default;
  ThreadBase(const ThreadBase&) = delete;
  ThreadBase& operator=(const ThreadBase&) = delete;

 protected:
  virtual void Run() = 0;

  MorvaneContext& context_;
  // Stays open once signalled.
  ThreadHandoff startGate_;
};

}  // namespace detail

class Thread : public detail::ThreadBase {
 public:
  // stackSize is accepted for the callers' sake; the thread gets the
  // platform's default attributes.
  Thread(MorvaneContext& context, std::size_t stackSize);
  // The most derived class ends the thread (Stop) before its own members
  // go; this only makes sure.
  ~Thread() override;

  // Opens the start gate: Run begins.
  void Start() { startGate_.Signal(); }
  bool finished() const { return finished_.load(); }

 protected:
  // Ends the thread and joins it (idempotent).
  void Stop();

 private:
  void Body();

  std::atomic<ThreadLocalStore*> record_{nullptr};
  std::atomic<bool> finished_{false};
  std::atomic<bool> stopRequested_{false};
  bool engineThread_;
  bool stopped_ = false;
  boost::thread thread_;
};

// A thread running a copy of the functor.
template <class Functor>
class ThreadImpl final : public Thread {
 public:
  ThreadImpl(MorvaneContext& context, std::size_t stackSize, Functor functor)
      : Thread(context, stackSize), functor_(std::move(functor)) {}
  ~ThreadImpl() override { Stop(); }

 private:
  void Run() override { functor_(); }

  Functor functor_;
};

}  // namespace morvane
