// The engine thread: one boost::thread that runs the viewer's runnables
// first in, first out, each inside the engine's context lock. Work is
// cancelled per document and type by counters, not by searching the queue:
// a cancel counts itself and queues a cancel runnable behind the work it
// cancels, so that work finds its counter raised when its turn comes; the
// cancel runnable lowers it again when it runs. The runnable that is
// running when a cancel of its own document and type arrives may be
// stopped by Boost's interruption, which the engine delivers at its next
// interruption point (a hand-over of the work baton, a blocking wait).
//
// Only the thread manager's facade calls this class.
#pragma once

#include <array>
#include <atomic>
#include <boost/thread/thread.hpp>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include "engine/foundation/base/engine_heap.h"
#include "viewer/core/kn_runnable.h"

namespace folivo {

class KNThread {
 public:
  KNThread();
  // Stops the thread when it still runs.
  ~KNThread();
  KNThread(const KNThread&) = delete;
  KNThread& operator=(const KNThread&) = delete;

  void start();
  // Interrupts the running runnable, runs what is queued (unless paused),
  // ends the loop and joins the thread.
  void stop();

  // Queues the runnable; with wait, blocks until it was handled (run,
  // skipped, cancelled or thrown). Never with wait on the engine thread or
  // under the engine context lock.
  void post(KNRunnableSmartPtr runnable, bool wait);
  // Counts the cancellation, may interrupt the running runnable, then queues
  // the cancel runnable.
  void cancel(KNRunnableSmartPtr cancel_runnable);

  // The counter of a document and type (a fatal assertion for a type
  // outside 0 to 20), made on first use.
  std::atomic<int>& getCancelStatus(DocID id, RunnableType type);
  bool isCancelled(DocID id, RunnableType type);
  void releaseCancel(DocID id, RunnableType type);

  void pause();
  void resume();
  // Until nothing is queued (the runnable taken last may still run).
  void waitForAll();
  // On the engine thread: waits for a wake (one wake answers one wait, and
  // an earlier wake is not lost). Elsewhere returns at once.
  void waitForWake();
  void wake();

  // The type of the document runnable being run, -1 when none; engine
  // thread only.
  int getCurrentBackgroundRunnableType() const { return current_type_; }
  void setCurrentBackgroundRunnableType(int type) { current_type_ = type; }

  bool isEngineThread() const;
  // Runnables queued and not yet taken.
  std::size_t queuedCount();

 private:
  using Counters = std::array<std::atomic<int>, kRunnableTypeCount>;
  using Queue = std::deque<std::function<void()>, mvk::allocator<std::function<void()>>>;
  using CounterTable =
      std::map<DocID, Counters, std::less<DocID>, mvk::allocator<std::pair<const DocID, Counters>>>;

  void run();
  void handle(const KNRunnableSmartPtr& runnable);
  void runForDocument(const KNRunnableSmartPtr& runnable, RunnableType type);

  int current_type_ = -1;

  std::mutex queue_mutex_;
  Queue queue_;
  bool paused_ = false;
  bool stop_ = false;
  bool wake_ = false;
  KNRunnableSmartPtr current_;
  std::condition_variable work_;
  std::condition_variable woken_;
  std::condition_variable done_;

  // Set by the run loop for its whole life: interruption is off on the
  // engine thread but while a document runnable runs.
  boost::this_thread::disable_interruption* interruption_off_ = nullptr;
  boost::thread thread_;
  boost::thread::id thread_id_;

  std::mutex counter_mutex_;
  CounterTable counters_;
};

}  // namespace folivo
