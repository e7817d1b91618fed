// The engine thread on its own: order, cancel counters, documents closed or
// absent, pre-emption of the running runnable (only its own document's and
// type's cancel stops it), waits that return whatever became of the work,
// the wake pair, pausing.
#include "viewer/core/kn_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/library.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/testing/viewer_testing.h"

namespace folivo {
namespace {

using folivo::testing::LoggedRunnable;
using Log = folivo::testing::RunnableLog;

// Spins through interruption points until released, then passes one more:
// a pre-emption requested before the release is always delivered.
class SpinningRunnable : public KNRunnable {
 public:
  SpinningRunnable(KNDocument* document, RunnableType type, bool preemptible)
      : KNRunnable(document), type_(type), preemptible_(preemptible) {}
  void operator()() override {
    // A promise can be set once, so an instance can be run only once.
    started.set_value();
    try {
      while (!release.load()) morvane::HandOver();
      morvane::HandOver();
      outcome = "finished";
    } catch (const boost::thread_interrupted&) {
      outcome = "interrupted";
      // Recorded first, then passed on, so the engine thread meets the interruption as it would
      // from real work.
      throw;
    }
  }
  RunnableType getRunnableType() const override { return type_; }
  bool isPreemptible() const override { return preemptible_; }

  // Lets a test wait until the runnable is truly running before it cancels.
  std::promise<void> started;
  std::atomic<bool> release{false};
  std::string outcome;  // read after the thread has handled the runnable

 private:
  RunnableType type_;
  bool preemptible_;
};

// Gives a fixed answer to whether rendering in progress may be stopped, so that a table row can
// choose it.
class PreemptingDocument : public KNDocument {
 public:
  explicit PreemptingDocument(bool preempt) : preempt_(preempt) {}
  bool shouldPreemptCurrentRendering() override { return preempt_; }

 private:
  bool preempt_;
};

// Drives a KNThread directly, without the facade, so posts bring no cancels or restarts of their
// own.
class EngineThread : public ::testing::Test {
 protected:
  void SetUp() override { thread.start(); }
  // The log is declared after the thread and is destroyed before it, so the thread has to be
  // stopped here, while runnables can still write to the log.
  void TearDown() override { thread.stop(); }

  void cancel(KNDocument& document, RunnableType type) {
    // The runnable gets the thread as well, because it lowers that thread's cancel counter when
    // its turn comes.
    thread.cancel(std::make_shared<KNCancelRunnable>(&document, type, &thread));
  }
  void post(KNDocument* document, RunnableType type, const std::string& label) {
    thread.post(std::make_shared<LoggedRunnable>(document, type, label, log), false);
  }
  // Resumes first, so a test that paused the thread to build its queue can call this directly. On
  // return no runnable is still writing to the log.
  std::vector<std::string> drained() {
    thread.resume();
    thread.waitForAll();
    // The last runnable taken may still run: a waiting post after it ends
    // when it has.
    thread.post(std::make_shared<KNFunctionRunnable>(nullptr, [] {}, RunnableType::Default, false), true);
    return log.entries();
  }

  mvk::library_scope library;
  KNThread thread;
  Log log;
};

// The cancel raises the counter for a's pre-caching to 1 at once, so a1 and a2 are cancelled when
// taken. The thumbnail differs in type and b1 in document, so they run. Then the cancel runnable
// lowers the counter to 0, and a3, queued behind it, runs.
TEST_F(EngineThread, RunsInPostingOrderAndCancelsOnlyWhatWasQueuedBeforeTheCancel) {
  KNDocument a, b;
  thread.pause();
  post(&a, RunnableType::PreCacheTiles, "a1");
  post(&a, RunnableType::PreCacheTiles, "a2");
  post(&a, RunnableType::PaintThumbnail, "a-thumbnail");
  post(&b, RunnableType::PreCacheTiles, "b1");
  cancel(a, RunnableType::PreCacheTiles);
  post(&a, RunnableType::PreCacheTiles, "a3");
  // True before anything has been taken from the queue: the counter rises when the cancel is
  // posted, not when it runs.
  EXPECT_TRUE(thread.isCancelled(a.getDocID(), RunnableType::PreCacheTiles));
  EXPECT_FALSE(thread.isCancelled(b.getDocID(), RunnableType::PreCacheTiles));
  EXPECT_EQ(drained(), (std::vector<std::string>{"a1 cancelled", "a2 cancelled", "a-thumbnail ran",
                                                 "b1 ran", "a3 ran"}));
  EXPECT_FALSE(thread.isCancelled(a.getDocID(), RunnableType::PreCacheTiles));
}

TEST_F(EngineThread, WorkOfAClosedDocumentIsDroppedButItsDeletionRuns) {
  auto closed = std::make_unique<KNDocument>();
  KNDocument* gone = closed.get();
  thread.pause();
  post(gone, RunnableType::RenderTiles, "tile");
  post(gone, RunnableType::DeleteDocument, "delete");
  cancel(*gone, RunnableType::RenderTiles);  // queued while it was open
  // Closes the document but keeps the object, so the queued runnables outlive only the open state.
  gone->setState(DocumentState::Closed);
  post(nullptr, RunnableType::Default, "no document");
  // The tile leaves no entry, not even a cancelled one: work of a closed document is dropped
  // without being told. Deletion is the exception, as it has to run after the closing.
  EXPECT_EQ(drained(), (std::vector<std::string>{"delete ran", "no document ran"}));
}

TEST_F(EngineThread, WorkOfNoDocumentHasADocIdNoDocumentHas) {
  LoggedRunnable orphan(nullptr, RunnableType::Default, "x", log);
  EXPECT_EQ(orphan.getDocID(), kNoDocument);
  KNDocument first;
  EXPECT_NE(first.getDocID(), kNoDocument);
  // The state table has no entry for this id, so the check for living documents must let it
  // through by a rule of its own, as the last line of the test confirms.
  EXPECT_FALSE(DocumentStateTable::stateOf(kNoDocument).has_value());
  // Closing a document leaves work of no document alone.
  {
    KNDocument closed;
    closed.setState(DocumentState::Closed);
    post(nullptr, RunnableType::Default, "orphan");
  }
  EXPECT_EQ(drained(), std::vector<std::string>{"orphan ran"});
  EXPECT_TRUE(isRunnableAliveOnMainThread(kNoDocument));
}

// For rendering types the document's answer decides and the posted flag is ignored: a thumbnail
// posted as not preemptible is interrupted when the document says yes, and one posted as
// preemptible finishes when it says no. For other types the flag decides and the document isn't
// heeded.
TEST_F(EngineThread, ACancelStopsTheRunningRunnableOnlyForItsOwnDocumentAndType) {
  const struct {
    const char* name;
    RunnableType running;
    bool preemptible;
    bool document_preempts;
    bool same_document;
    RunnableType cancelled;
    const char* outcome;
  } rows[] = {
      {"preemptible, own type and document", RunnableType::SetCurrentPage, true, false, true,
       RunnableType::SetCurrentPage, "interrupted"},
      {"not preemptible", RunnableType::SetCurrentPage, false, true, true, RunnableType::SetCurrentPage,
       "finished"},
      {"another type", RunnableType::SetCurrentPage, true, true, true, RunnableType::DidOpen, "finished"},
      {"another document's cancel", RunnableType::SetCurrentPage, true, true, false,
       RunnableType::SetCurrentPage, "finished"},
      {"rendering: the document decides yes", RunnableType::PaintThumbnail, false, true, true,
       RunnableType::PaintThumbnail, "interrupted"},
      {"rendering: the document decides no", RunnableType::PaintThumbnail, true, false, true,
       RunnableType::PaintThumbnail, "finished"},
      {"rendering of another document", RunnableType::PreCacheTiles, true, true, false,
       RunnableType::PreCacheTiles, "finished"},
      {"a pre-caching cancel during a thumbnail", RunnableType::PaintThumbnail, true, true, true,
       RunnableType::PreCacheTiles, "finished"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Both documents give the same answer, so in the rows that cancel for b only the document's
    // identity can make the difference.
    PreemptingDocument a(row.document_preempts), b(row.document_preempts);
    auto spinning = std::make_shared<SpinningRunnable>(&a, row.running, row.preemptible);
    std::future<void> started = spinning->started.get_future();
    thread.post(spinning, false);
    // Without this the cancel could find the runnable still queued and drop it, and nothing would
    // have been pre-empted.
    started.wait();
    cancel(row.same_document ? a : b, row.cancelled);
    // Released only after the cancel, so an interruption that was requested is met at the latest
    // at the final interruption point.
    spinning->release = true;
    // Waits until the spinning runnable has been handled; only then may its plain outcome string
    // be read.
    thread.post(std::make_shared<KNFunctionRunnable>(nullptr, [] {}, RunnableType::Default, false), true);
    EXPECT_EQ(spinning->outcome, row.outcome);
  }
}

// The second request may come when the first has already stopped the work. It must not stay
// pending and hit the next runnable, which has the same document and type.
TEST_F(EngineThread, AnInterruptionLeftOverFromEarlierWorkIsDiscarded) {
  KNDocument a;
  auto first = std::make_shared<SpinningRunnable>(&a, RunnableType::SetCurrentPage, true);
  std::future<void> started = first->started.get_future();
  thread.post(first, false);
  started.wait();
  cancel(a, RunnableType::SetCurrentPage);
  cancel(a, RunnableType::SetCurrentPage);  // a second request, after the first already stopped it
  first->release = true;
  auto second = std::make_shared<SpinningRunnable>(&a, RunnableType::SetCurrentPage, true);
  // Released in advance, so it goes straight to its last interruption point, where a leftover
  // request would show.
  second->release = true;
  // Queued behind both cancel runnables, so the counter is back at 0 when it is taken and it runs.
  thread.post(second, true);
  EXPECT_EQ(first->outcome, "interrupted");
  EXPECT_EQ(second->outcome, "finished");
}

// Covers work that throws, with and without a document, work of a closed document, and work queued
// behind a cancel. If any of these failed to release the waiting caller, the test would hang.
TEST_F(EngineThread, AWaitingPostReturnsWhateverBecameOfTheRunnable) {
  KNDocument open;
  auto closed = std::make_unique<KNDocument>();
  closed->setState(DocumentState::Closed);
  struct Throwing : KNRunnable {
    using KNRunnable::KNRunnable;
    void operator()() override { throw std::runtime_error("engine work failed"); }
  };
  thread.post(std::make_shared<Throwing>(&open), true);
  thread.post(std::make_shared<Throwing>(nullptr), true);
  thread.post(std::make_shared<LoggedRunnable>(closed.get(), RunnableType::Default, "skipped", log), true);
  thread.pause();
  post(&open, RunnableType::RenderTiles, "tile");
  cancel(open, RunnableType::RenderTiles);
  thread.resume();
  // Same document and type as the cancelled tile, but behind the cancel, so it runs.
  thread.post(std::make_shared<LoggedRunnable>(&open, RunnableType::RenderTiles, "after", log), true);
  // There is no entry for "skipped": its document was closed before the post.
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"tile cancelled", "after ran"}));
  // The thread survived every one of them.
  post(nullptr, RunnableType::Default, "still running");
  EXPECT_EQ(drained().back(), "still running ran");
}

TEST_F(EngineThread, AWakeBeforeTheWaitIsNotLostAndOtherThreadsNeverWait) {
  thread.waitForWake();  // not the engine thread: returns at once
  // Nobody is waiting yet, so the wake has to be remembered. If it were lost, the waiting post
  // that follows would never return.
  thread.wake();
  KNDocument a;
  thread.post(std::make_shared<KNFunctionRunnable>(&a, [this] { thread.waitForWake(); }, RunnableType::Default,
                                                   false),
              true);
  // One wake answers one wait: the next wait blocks until its own wake.
  std::atomic<bool> woken{false};
  thread.post(std::make_shared<KNFunctionRunnable>(
                  &a,
                  [&] {
                    thread.waitForWake();
                    woken = true;
                  },
                  RunnableType::Default, false),
              false);
  // May come before or after the runnable reaches its wait; both orders let it through.
  thread.wake();
  thread.post(std::make_shared<KNFunctionRunnable>(nullptr, [] {}, RunnableType::Default, false), true);
  EXPECT_TRUE(woken.load());
}

TEST_F(EngineThread, APausedThreadQueuesWorkAndRunsItAfterResume) {
  KNDocument a;
  thread.pause();
  post(&a, RunnableType::Default, "queued");
  post(nullptr, RunnableType::Default, "queued too");
  // Both are counted, since a paused thread takes nothing from the queue.
  EXPECT_EQ(thread.queuedCount(), 2u);
  EXPECT_TRUE(log.entries().empty());
  EXPECT_EQ(drained(), (std::vector<std::string>{"queued ran", "queued too ran"}));
}

TEST_F(EngineThread, StopRunsWhatIsQueuedFirst) {
  KNDocument a;
  for (int i = 0; i < 3; ++i) post(&a, RunnableType::Default, std::to_string(i));
  // TearDown stops the thread a second time, so stopping a stopped thread has to be harmless.
  thread.stop();
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"0 ran", "1 ran", "2 ran"}));
}

TEST_F(EngineThread, TheCurrentTypeIsSetWhileADocumentRunnableRuns) {
  KNDocument a;
  // Neither value is a result the thread gives here, so -2 left over would mean that the function
  // never ran.
  int seen = -2, seen_without_document = -2;
  thread.post(std::make_shared<KNFunctionRunnable>(
                  &a, [&] { seen = thread.getCurrentBackgroundRunnableType(); }, RunnableType::FindText, false),
              true);
  thread.post(std::make_shared<KNFunctionRunnable>(
                  nullptr, [&] { seen_without_document = thread.getCurrentBackgroundRunnableType(); },
                  RunnableType::FindText, false),
              true);
  EXPECT_EQ(seen, 3);
  // Work of no document leaves the current type at -1, even though it was posted as find text.
  EXPECT_EQ(seen_without_document, -1);
}

// The same bad type is handled in two ways: asking whether it is cancelled gives false and
// releasing it does nothing, but asking for its counter ends the program. The thread is never
// started, as the counters can be used without it.
TEST(EngineThreadDeathTest, ACounterOfATypeOutsideTheTableStopsTheProgram) {
  KNThread thread;
  EXPECT_FALSE(thread.isCancelled(0, static_cast<RunnableType>(21)));
  EXPECT_FALSE(thread.isCancelled(0, static_cast<RunnableType>(-1)));
  thread.releaseCancel(0, static_cast<RunnableType>(21));  // ignored
  // The call runs in a child process, so the test program itself goes on; the text must appear in
  // the child's error output.
  EXPECT_DEATH(thread.getCancelStatus(0, static_cast<RunnableType>(21)), "going to be dead soon!!");
}

}  // namespace
}  // namespace folivo
