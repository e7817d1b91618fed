// The facade: what posting does to queued and running work of a document
// (pre-caching cancelled, its interrupt flag, restarts), delivery to the
// main loop (later passes, closed documents, work of no document, delays),
// the application's life-cycle notices, waits on a paused thread, and
// pre-emption of real engine work: a page being painted.
#include "viewer/core/kn_thread_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "docapi/host/host.h"
#include "engine/foundation/base/library.h"
#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread.h"
#include "viewer/core/testing/viewer_testing.h"

namespace folivo {
namespace {

using platform::dispatch::MainLoop;
using platform::ManualClock;

// Stands in for a document's view manager. It does no tile work: it records each restart of
// pre-caching that the facade asks for, and lets a table row choose whether rendering counts as
// enabled.
class FakeViewManager : public KNDocViewManager {
 public:
  // Keeps the delay and starts no timer, so the length of the list is the number of restarts asked
  // for and each entry shows its delay.
  void scheduleFetchTiles(int delay_ms) override {
    std::lock_guard lock(mutex);
    restarts.push_back(delay_ms);
  }
  // False is the state in which a cancel of thumbnails is passed over while a cancel of tiles
  // still works.
  bool isRenderingEnabled() const override { return rendering_enabled; }

  std::mutex mutex;
  std::vector<int> restarts;
  bool rendering_enabled = true;
};

using Recorder = folivo::testing::RunnableLog;
using Recorded = folivo::testing::LoggedRunnable;

// Runs the real facade and engine thread against a main loop that moves only when a test tells it
// to. The manager is made in SetUp and destroyed in TearDown, so it lives strictly inside the
// lifetime of the library, the loop and the log, which are members.
class ThreadManager : public ::testing::Test {
 protected:
  void SetUp() override {
    KNThreadManager::initThreadManager();
    KNThreadManager::startBackgroundThread();
  }
  void TearDown() override { KNThreadManager::destroyThreadManager(); }

  // Everything posted so far has been handled.
  void settle() {
    // The queue is served in order, so when this empty function has run, all that was posted
    // before it has been handled. It belongs to no document, which keeps it from adding a cancel
    // or a restart that the tables would see.
    KNThreadManager::postFunctionToBackgroundThreadAndWait(nullptr, [] {});
  }

  mvk::library_scope library;
  // Time passes only through the loop's AdvanceBy, so delays are exact and no test sleeps.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  MainLoop loop{platform::dispatch::MakeManualDriver(clock)};
  MainLoop::ScopedMain main{loop};
  Recorder log;
};

// A step posts work of document a or b (or of none), cancels, changes a
// state, or records the pre-cache interrupt flag of a in queue order.
struct Step {
  // Each kind reads only some of the fields: kCancel and the two state changes ignore the label,
  // kProbeFlag ignores the type, and kPostWithoutDocument ignores the document.
  enum Kind { kPost, kPostWithoutDocument, kCancel, kInactive, kHideRendering, kProbeFlag } kind;
  char document;
  RunnableType type;
  const char* label;
};

TEST_F(ThreadManager, PostingCancelsQueuedPreCachingAndSchedulesItsRestart) {
  using T = RunnableType;
  // Take the row with two cancels. The queue holds p, a cancel with "tile", the probe "between", a
  // second cancel with "tile 2", and the probe "end". Both cancels are counted while the thread is
  // paused, so the count is 2 and p is cancelled. The first cancel lowers it to 1, so "between"
  // still sees the flag; the second lowers it to 0 and "end" reads 0.
  const struct {
    const char* name;
    std::vector<Step> steps;
    // In the order the engine thread handled them. Cancel runnables write nothing here; they show
    // only through what they did to other work.
    std::vector<std::string> outcomes;
    // One entry for each post that asked for a restart; explicit cancels add none. The thumbnail
    // row therefore has two entries, from its two posts, although it also cancels twice.
    std::vector<int> restarts;  // of document a's view manager
  } rows[] = {
      {"three posts run in order",
       {{Step::kPost, 'a', T::Default, "1"}, {Step::kPost, 'a', T::Default, "2"}, {Step::kPost, 'a', T::Default, "3"}},
       {"1 ran", "2 ran", "3 ran"},
       {500, 500, 500}},
      {"new pre-caching replaces queued pre-caching, without the flag or a restart",
       {{Step::kPost, 'a', T::PreCacheTiles, "p1"}, {Step::kPost, 'a', T::PreCacheTiles, "p2"},
        {Step::kProbeFlag, 'a', T::Default, "flag"}},
       {"p1 cancelled", "p2 ran", "flag 0"},
       {}},
      {"find text cancels pre-caching with the flag and schedules one restart",
       {{Step::kPost, 'a', T::PreCacheTiles, "p"}, {Step::kProbeFlag, 'a', T::Default, "before"},
        {Step::kPost, 'a', T::FindText, "find"}, {Step::kProbeFlag, 'a', T::Default, "after"}},
       {"p cancelled", "before 1", "find ran", "after 0"},
       {500}},
      {"the flag stays set until the last of two cancels has run",
       {{Step::kPost, 'a', T::PreCacheTiles, "p"}, {Step::kPost, 'a', T::RenderTiles, "tile"},
        {Step::kProbeFlag, 'a', T::Default, "between"}, {Step::kPost, 'a', T::RenderTiles, "tile 2"},
        {Step::kProbeFlag, 'a', T::Default, "end"}},
       {"p cancelled", "tile ran", "between 1", "tile 2 ran", "end 0"},
       {500, 500}},
      {"opening's and closing's types cancel pre-caching but schedule no restart",
       {{Step::kPost, 'a', T::PreCacheTiles, "p"}, {Step::kPost, 'a', T::DeleteDocument, "delete"},
        {Step::kPost, 'a', T::SetDocumentState, "state"}},
       {"p cancelled", "delete ran", "state ran"},
       {}},
      {"an inactive document gets no restart",
       {{Step::kInactive, 'a', T::Default, ""}, {Step::kPost, 'a', T::PreCacheTiles, "p"},
        {Step::kPost, 'a', T::FindText, "find"}},
       {"p cancelled", "find ran"},
       {}},
      {"work of no document cancels and schedules nothing",
       {{Step::kPost, 'a', T::PreCacheTiles, "p"}, {Step::kPostWithoutDocument, ' ', T::FindText, "orphan"}},
       {"p ran", "orphan ran"},
       {}},
      {"another document's work leaves a's pre-caching alone",
       {{Step::kPost, 'a', T::PreCacheTiles, "p"}, {Step::kPost, 'b', T::FindText, "b find"}},
       {"p ran", "b find ran"},
       {}},
      {"thumbnails are not cancelled while the page organiser covers the document",
       {{Step::kHideRendering, 'a', T::Default, ""}, {Step::kPost, 'a', T::PaintThumbnail, "thumbnail"},
        {Step::kCancel, 'a', T::PaintThumbnail, ""}, {Step::kPost, 'a', T::RenderTiles, "tile"},
        {Step::kCancel, 'a', T::RenderTiles, ""}},
       {"thumbnail ran", "tile cancelled"},
       {500, 500}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Recorder outcomes;
    // Declared before the documents, so it outlives document a, which holds a pointer to it.
    FakeViewManager view_manager;
    KNDocument a, b;
    // Document b gets no view manager, so its posts have nowhere to ask for a restart.
    a.setViewManager(&view_manager);
    // The whole queue must stand before any of it runs. On a running thread p could finish before
    // the step that is to cancel it was posted.
    KNThreadManager::pauseBackgroundThread();
    for (const Step& step : row.steps) {
      KNDocument* document = step.document == 'a' ? &a : &b;
      switch (step.kind) {
        case Step::kPost:
          KNThreadManager::postToBackgroundThread(
              std::make_shared<Recorded>(document, step.type, step.label, outcomes));
          break;
        case Step::kPostWithoutDocument:
          KNThreadManager::postToBackgroundThread(
              std::make_shared<Recorded>(nullptr, step.type, step.label, outcomes));
          break;
        case Step::kCancel:
          KNThreadManager::cancelMessages(document, step.type, true);
          break;
        case Step::kInactive:
          // Takes effect at once, not in queue order, so a row puts it ahead of the posts it is to
          // influence. The same holds for hiding rendering.
          document->setState(DocumentState::Inactive);
          break;
        case Step::kHideRendering:
          view_manager.rendering_enabled = false;
          break;
        case Step::kProbeFlag: {
          // The step's label is copied into the function, which runs later on the engine thread.
          const std::string label = step.label;
          // Posted for no document although it reads one: posted for document a, the probe would
          // itself cancel pre-caching and ask for a restart, and so change what it measures.
          KNThreadManager::postToBackgroundThread(std::make_shared<KNFunctionRunnable>(
              nullptr, [&outcomes, document, label] {
                outcomes.add(label + (document->interruptPreCaching.load() ? " 1" : " 0"));
              },
              RunnableType::Default, false));
          break;
        }
      }
    }
    KNThreadManager::resumeBackgroundThread();
    // Must come before the checks and before the row's locals go, since queued functions hold
    // references to them.
    settle();
    EXPECT_EQ(outcomes.entries(), row.outcomes);
    EXPECT_EQ(view_manager.restarts, row.restarts);
    // However many cancels a row queued, each has run by now, so none may leave the flag behind.
    EXPECT_FALSE(a.interruptPreCaching.load());
  }
}

// A waiting post to a paused thread has to let the thread run, or it would wait for ever, and must
// put the pause back afterwards. It also drops the document's queued rendering, so that the caller
// doesn't wait for tiles.
TEST_F(ThreadManager, AWaitingPostCancelsRenderingAndLeavesAPausedThreadPaused) {
  KNDocument a;
  KNThreadManager::pauseBackgroundThread();
  for (RunnableType type : {RunnableType::RenderTiles, RunnableType::PaintThumbnail,
                            RunnableType::PreCacheTiles, RunnableType::FindText})
    KNThreadManager::postToBackgroundThread(
        std::make_shared<Recorded>(&a, type, std::to_string(static_cast<int>(type)), log));
  // Types 7, 8 and 10 are rendering and get cancelled; find text, type 3, isn't, so it runs ahead
  // of the waiting work.
  KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<Recorded>(&a, RunnableType::Default, "wait", log));
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"7 cancelled", "8 cancelled", "10 cancelled", "3 ran",
                                                     "wait ran"}));
  EXPECT_TRUE(KNThreadManager::isBackgroundThreadPaused());
  // Stays queued, as the thread is paused again. Its outcome is checked only after settle() below,
  // because the wait for all runnables may return while the last one taken is still running.
  KNThreadManager::postToBackgroundThread(std::make_shared<Recorded>(&a, RunnableType::Default, "later", log));
  KNThreadManager::waitForAllRunnables();  // resumes for its own duration
  EXPECT_TRUE(KNThreadManager::isBackgroundThreadPaused());
  // Pausing twice and resuming once leaves the thread running.
  KNThreadManager::pauseBackgroundThread();
  KNThreadManager::resumeBackgroundThread();
  EXPECT_FALSE(KNThreadManager::isBackgroundThreadPaused());
  settle();
  EXPECT_EQ(log.entries().back(), "later ran");
}

// The loop isn't run between a notice and its check: the observers set up by the manager's
// constructor act within Post itself.
TEST_F(ThreadManager, TheApplicationsBackgroundAndForegroundNoticesPauseAndResume) {
  auto& center = platform::dispatch::NotificationCenter::Default();
  center.Post(platform::ui::kDidEnterBackgroundNotification);
  EXPECT_TRUE(KNThreadManager::isBackgroundThreadPaused());
  center.Post(platform::ui::kWillEnterForegroundNotification);
  EXPECT_FALSE(KNThreadManager::isBackgroundThreadPaused());
}

TEST_F(ThreadManager, TheMainLoopRunsWorkOnALaterPassUnlessItsDocumentClosed) {
  auto open = std::make_unique<KNDocument>();
  auto closing = std::make_unique<KNDocument>();
  KNThreadManager::postToUIThread(std::make_shared<Recorded>(open.get(), RunnableType::Default, "open", log));
  KNThreadManager::postToUIThread(std::make_shared<Recorded>(closing.get(), RunnableType::Default, "closed", log));
  KNThreadManager::postToUIThread(std::make_shared<Recorded>(nullptr, RunnableType::Default, "no document", log));
  EXPECT_TRUE(log.entries().empty());  // never during the post
  // Closed after the post and before delivery. Whether a document is alive is asked when the
  // runnable is delivered, so work that was valid when posted is still dropped.
  closing.reset();
  loop.RunUntilIdle();
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"open ran", "no document ran"}));
  // Work of no document runs on the main loop before any document exists
  // and after every one closed.
  open.reset();
  KNThreadManager::postFunctionToUIThread(nullptr, [this] { log.add("orphan ran"); });
  loop.RunUntilIdle();
  EXPECT_EQ(log.entries().back(), "orphan ran");
  // Both answers come from the same question to the main loop, so they agree on whichever thread
  // they are asked.
  EXPECT_EQ(KNThreadManager::isUIThread(), KNThreadManager::isJSThread());
}

TEST_F(ThreadManager, DelayedWorkRunsAfterItsDelayWhenItsDocumentIsStillOpen) {
  auto a = std::make_unique<KNDocument>();
  KNDocument b;
  KNThreadManager::postFunctionToUIThreadDelayed(a.get(), [this] { log.add("a"); }, 500);
  KNThreadManager::postFunctionToUIThreadDelayed(&b, [this] { log.add("b"); }, 500);
  // Posted on the engine thread: the delay is counted on the main loop.
  KNThreadManager::postFunctionToBackgroundThreadAndWait(nullptr, [&] {
    KNThreadManager::postFunctionToUIThreadDelayed(&b, [this] { log.add("from the engine thread"); }, 200);
  });
  // At 0.2 s only the engine thread's work is due; a and b are due at 0.5 s.
  loop.AdvanceBy(0.2);
  EXPECT_EQ(log.entries(), std::vector<std::string>{"from the engine thread"});
  // Brings the clock to 0.499 s, 1 ms before a and b are due.
  loop.AdvanceBy(0.299);
  a.reset();  // closed before its delay passed
  // Reaches 0.5 s, when both timers fire. The function of a is dropped at delivery because its
  // document has gone, so only "b" is added.
  loop.AdvanceBy(0.001);
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"from the engine thread", "b"}));
}

// Each call queues one cancel runnable and raises the count, which stands at 2 while the thread is
// paused. Both have to run before the type stops counting as cancelled and the flag goes down.
TEST_F(ThreadManager, ACancelRunnableOfLastPreCachingClearsTheFlagOnlyWhenNoneIsPending) {
  KNDocument a;
  KNThreadManager::pauseBackgroundThread();
  KNThreadManager::cancelMessages(&a, RunnableType::PreCacheTiles, true);
  KNThreadManager::cancelMessages(&a, RunnableType::PreCacheTiles, true);
  // Already set although the engine thread is paused: the cancelling call raises the flag itself,
  // since pre-caching in progress has to see it before the queue gets any further.
  EXPECT_TRUE(a.interruptPreCaching.load());
  EXPECT_TRUE(KNThreadManager::shouldCancelMessage(a.getDocID(), RunnableType::PreCacheTiles));
  KNThreadManager::resumeBackgroundThread();
  settle();
  EXPECT_FALSE(a.interruptPreCaching.load());
  EXPECT_FALSE(KNThreadManager::shouldCancelMessage(a.getDocID(), RunnableType::PreCacheTiles));
}

// A corpus page painted again and again on the engine thread: a cancel of
// its type and document stops the paint in progress at its next
// interruption point when the work was posted preemptible; otherwise every
// paint finishes.
TEST_F(ThreadManager, ACancelPreemptsAPageBeingPaintedOnlyWhenPostedPreemptible) {
  const std::optional<std::filesystem::path> corpus = folivo::testing::CorpusDir();
  if (!corpus) GTEST_SKIP() << "shared corpus not present";
  const std::string path = (*corpus / "pdfjs/test/pdfs/tracemonkey_annotation_on_page_8.pdf").string();
  for (const bool preemptible : {true, false}) {
    SCOPED_TRACE(preemptible ? "preemptible" : "not preemptible");
    // Declared first and so destroyed last, after the document and the renderer that were given
    // it.
    nqhost::HostClient client;
    nqhost::DocumentPointer document = nqhost::openDocument(client, path);
    ASSERT_TRUE(document);
    nqhost::RendererPointer renderer(document->createRenderer(&client));
    ASSERT_TRUE(renderer);
    double width = 0, height = 0;
    nqdoc::PageInfo info;
    ASSERT_TRUE(nqhost::pageFrame(*renderer, 0, 150, width, height, info));
    auto surface = nqhost::MemorySurface::make(static_cast<std::uint32_t>(width),
                                               static_cast<std::uint32_t>(height));
    // Scales the 72 points of an inch to 150 pixels: a width of 612 points becomes 1275 pixels.
    renderer->setMatrix(nqdoc::Matrix{150.0 / 72, 0, 0, 150.0 / 72, 0, 0});
    const nqdoc::PageID page = document->getPageIDForIndex(0);
    KNDocument viewer_document;
    constexpr int kPaints = 4;
    // Captured by reference, like the rest of the pass's locals, so the pass must not end before
    // settle() has returned.
    std::promise<void> first_painted;
    std::atomic<int> finished{0};
    KNThreadManager::postFunctionToBackgroundThread(
        &viewer_document,
        [&] {
          for (int i = 0; i < kPaints; ++i) {
            // A paint that is stopped raises the client's count. Comparing it before and after
            // tells a stopped paint from a finished one, and a stopped one ends the loop
            // uncounted.
            const int cancelled_before = client.paintsCancelled();
            renderer->paintWithMatrix(surface.get(), nqdoc::makeDevicePoint(0, 0),
                                      nqdoc::makeDevicePoint(static_cast<std::int32_t>(width),
                                                             static_cast<std::int32_t>(height)),
                                      page, info, nqdoc::Matrix{}, nqdoc::kPaintPageContent);
            if (client.paintsCancelled() != cancelled_before) return;
            // Set for the first paint only, as setting a promise twice throws.
            if (++finished == 1) first_painted.set_value();
          }
        },
        RunnableType::SetCurrentPage, preemptible);
    // Lets the cancel meet work that is already running. Sent earlier it could find the work still
    // queued, which would then be dropped without painting at all.
    first_painted.get_future().wait();
    KNThreadManager::cancelMessages(&viewer_document, RunnableType::SetCurrentPage, false);
    settle();
    // Preemptible, the cancel ends the loop after the one finished paint; otherwise all 4 finish
    // despite the cancel.
    EXPECT_EQ(finished.load(), preemptible ? 1 : kPaints);
  }
}

}  // namespace
}  // namespace folivo
