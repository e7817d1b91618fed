/*
 * Callers on other threads put work in under queue_mutex_; post() wraps each runnable in a
 * callable, and run() takes the callables out one by one and calls them with that lock released.
 * handle() then picks the path: run plainly for work of no document, skip for a closed document,
 * report cancelled when the counter is raised, or go on to runForDocument(), where interruption is
 * possible. queue_mutex_ guards the queue, the flags and current_, while counter_mutex_ guards
 * just the look-up of counters, which are atomic themselves.
 */
#include "viewer/core/kn_thread.h"

#include <utility>

#include "engine/foundation/base/context_lock.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/viewer_assert.h"

namespace folivo {

KNThread::KNThread() = default;

KNThread::~KNThread() { stop(); }

void KNThread::start() {
  // run() needs this lock before it can take work, so no runnable asks isEngineThread() before
  // thread_id_ is set.
  std::lock_guard lock(queue_mutex_);
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = boost::thread([this] { run(); });
  thread_id_ = thread_.get_id();
}

void KNThread::stop() {
  {
    std::lock_guard lock(queue_mutex_);
    if (!thread_.joinable()) return;
    thread_.interrupt();
    stop_ = true;
  }
  // Notified and joined with the lock released, since run() must take it again to see stop_ and
  // end.
  work_.notify_all();
  thread_.join();
}

bool KNThread::isEngineThread() const { return boost::this_thread::get_id() == thread_id_; }

std::size_t KNThread::queuedCount() {
  std::lock_guard lock(queue_mutex_);
  return queue_.size();
}

void KNThread::post(KNRunnableSmartPtr runnable, bool wait) {
  bool done = false;
  std::unique_lock lock(queue_mutex_);
  // The pointer to the local flag stays good because a waiting caller does not return before the
  // flag is set. handle() lets no exception out, so the flag is set even for work that was skipped
  // or threw.
  queue_.push_back([this, runnable = std::move(runnable), done = wait ? &done : nullptr] {
    handle(runnable);
    {
      std::lock_guard done_lock(queue_mutex_);
      if (done) *done = true;
    }
    done_.notify_all();
  });
  work_.notify_one();
  if (wait) done_.wait(lock, [&] { return done; });
}

void KNThread::run() {
  boost::this_thread::disable_interruption off;
  interruption_off_ = &off;
  std::unique_lock lock(queue_mutex_);
  // After a stop the loop still empties the queue: with three callables waiting, all three run.
  // When paused it ends at once and they stay queued.
  while (!stop_ || (!paused_ && !queue_.empty())) {
    work_.wait(lock, [&] { return stop_ || (!paused_ && !queue_.empty()); });
    while (!paused_ && !queue_.empty()) {
      std::function<void()> callable = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      callable();
      // The queue's reference to the runnable goes here, outside the lock:
      // a runnable's destructor may post or cancel.
      callable = nullptr;
      lock.lock();
    }
  }
  interruption_off_ = nullptr;
}

void KNThread::handle(const KNRunnableSmartPtr& runnable) {
  try {
    const RunnableType type = runnable->getRunnableType();
    if (!runnable->getDocument()) {
      // Work of no document: no bookkeeping, no cancellation, no pre-emption.
      morvane::ContextLock engine;
      (*runnable)();
      return;
    }
    // Looked up by id when the turn comes, as the document may have closed since the post. Skipped
    // work gets no canceledBeforeExecution() call; deletion runs in any state.
    const std::optional<DocumentState> state = DocumentStateTable::stateOf(runnable->getDocID());
    if (type != RunnableType::DeleteDocument && (!state || *state == DocumentState::Closed)) return;
    // Back to -1 whether the runnable returns or throws.
    struct CurrentType {
      int& slot;
      ~CurrentType() { slot = -1; }
    };
    current_type_ = static_cast<int>(type);
    CurrentType current{current_type_};
    // A cancel raises the counter from 0 to 1, work queued before it finds 1 here, the cancel
    // runnable brings it back to 0, and work queued later runs. canceledBeforeExecution() is
    // called without the engine context lock.
    if (isCancelled(runnable->getDocID(), type))
      runnable->canceledBeforeExecution();
    else
      runForDocument(runnable, type);
  } catch (...) {
    // Nothing that leaves a runnable ends the engine thread.
  }
}

void KNThread::runForDocument(const KNRunnableSmartPtr& runnable, RunnableType type) {
  boost::this_thread::restore_interruption on(*interruption_off_);
  // A request meant for an earlier runnable must not stop this one.
  try {
    boost::this_thread::interruption_point();
  } catch (const boost::thread_interrupted&) {
  }
  morvane::ContextLock engine;
  KNDocument* document = runnable->getDocument();
  if (document->hasRendererClient()) document->transactions().PublishCurrentVersion();
  // Set and cleared under queue_mutex_, so cancel(), which compares and interrupts under the same
  // lock, can aim only at the runnable that is current.
  struct Current {
    KNThread& thread;
    Current(KNThread& thread, const KNRunnableSmartPtr& runnable) : thread(thread) {
      std::lock_guard lock(thread.queue_mutex_);
      thread.current_ = runnable;
    }
    ~Current() {
      std::lock_guard lock(thread.queue_mutex_);
      thread.current_.reset();
    }
  } current(*this, runnable);
  try {
    (*runnable)();
  } catch (const boost::thread_interrupted&) {
    // Pre-empted: the work ends quietly.
  }
}

void KNThread::cancel(KNRunnableSmartPtr cancel_runnable) {
  RunnableType type;
  if (!cancel_runnable->getTypeToCancel(type) || !isValidRunnableType(static_cast<int>(type))) return;
  const DocID id = cancel_runnable->getDocID();
  // Raised before the cancel runnable is queued, so the count cannot be lowered before it was
  // raised.
  getCancelStatus(id, type).fetch_add(1);
  {
    std::lock_guard lock(queue_mutex_);
    // Only the document's own work is stopped: a cancel for one document
    // must never cut short another's.
    if (current_ && current_->getRunnableType() == type && current_->getDocID() == id) {
      KNDocument* document = cancel_runnable->getDocument();
      const bool stop = isRenderingGroup(type) ? document && document->shouldPreemptCurrentRendering()
                                               : current_->isPreemptible();
      if (stop) thread_.interrupt();
    }
  }
  post(std::move(cancel_runnable), false);
}

// The reference outlives the lock because map entries do not move and this class erases none.
std::atomic<int>& KNThread::getCancelStatus(DocID id, RunnableType type) {
  KN_ASSERT(isValidRunnableType(static_cast<int>(type)));
  std::lock_guard lock(counter_mutex_);
  auto found = counters_.find(id);
  if (found == counters_.end())
    found = counters_.emplace(std::piecewise_construct, std::forward_as_tuple(id), std::forward_as_tuple())
                .first;
  return found->second[static_cast<int>(type)];
}

bool KNThread::isCancelled(DocID id, RunnableType type) {
  if (!isValidRunnableType(static_cast<int>(type))) return false;
  return getCancelStatus(id, type).load() > 0;
}

void KNThread::releaseCancel(DocID id, RunnableType type) {
  if (!isValidRunnableType(static_cast<int>(type))) return;
  // Lowered by one, not reset: with two cancels pending, work between their runnables still counts
  // as cancelled.
  getCancelStatus(id, type).fetch_sub(1);
}

void KNThread::pause() {
  std::lock_guard lock(queue_mutex_);
  paused_ = true;
}

void KNThread::resume() {
  {
    std::lock_guard lock(queue_mutex_);
    paused_ = false;
  }
  work_.notify_all();
}

void KNThread::waitForAll() {
  std::unique_lock lock(queue_mutex_);
  // A paused queue that is not empty would keep the caller here until someone resumes it.
  done_.wait(lock, [&] { return queue_.empty(); });
}

void KNThread::waitForWake() {
  if (!isEngineThread()) return;
  std::unique_lock lock(queue_mutex_);
  woken_.wait(lock, [&] { return wake_; });
  wake_ = false;
}

void KNThread::wake() {
  {
    std::lock_guard lock(queue_mutex_);
    wake_ = true;
  }
  woken_.notify_all();
}

}  // namespace folivo
