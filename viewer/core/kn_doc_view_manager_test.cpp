// The view manager's handlers: gesture dispatch (order, ties, the active
// handler, answers, switches, the rendering rule, engine-thread handlers),
// broadcasts, the active-handler log, gesture groups and their notices,
// destruction, and the area test of canvas rectangles.
#include "viewer/core/kn_doc_view_manager.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/base/library.h"
#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/application.h"
#include "pods/building-blocks/breadcrumb_log.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_thread_manager.h"

namespace folivo {
namespace {

using platform::dispatch::MainLoop;

struct HandlerScript {
  const char* name;
  std::int32_t priority = 0;
  GestureResponse response = GestureResponse::NotHandled;
  bool wants = false;
  bool enabled = true;
  bool onMainLoop = true;
  bool ignoreWhileRendering = true;
  bool inReflow = false;
};

// Writes what it is asked into a shared log: "NAME:P" for an offer with
// the previously flag P, "NAME?P" for a question, "@e" when not asked on
// the test's own thread.
class ScriptedHandler : public KNDocViewHandler {
 public:
  ScriptedHandler(HandlerScript script, std::vector<std::string>& log)
      : script_(script), log_(log) {
    setEnabled(script.enabled);
  }
  ~ScriptedHandler() override { log_.push_back(std::string(script_.name) + " deleted"); }

  std::int32_t GesturePriority() override { return script_.priority; }
  bool IsGestureHandlingEnabledForViewMode(PDFViewMode mode) override {
    return script_.inReflow || KNDocViewHandler::IsGestureHandlingEnabledForViewMode(mode);
  }
  bool ignoreGesturesDuringOnScreenRendering() override { return script_.ignoreWhileRendering; }
  bool ExecuteTapInUIThread() override { return script_.onMainLoop; }
  bool ExecuteDragInUIThread() override { return script_.onMainLoop; }
  bool WantsTapGesture(bool previously, GestureID, const nqdoc::PageID&, KNPoint) override {
    note("?", previously, "");
    return script_.wants;
  }
  GestureResponse HandleTapGesture(bool previously, GestureID, const nqdoc::PageID&,
                                   KNPoint) override {
    note(":", previously, "");
    return script_.response;
  }
  bool WantsDoubleTapGesture(GestureID, const nqdoc::PageID&, KNPoint) override {
    return kind("double tap?");
  }
  bool WantsDragGesture(GestureID, const nqdoc::PageID&, KNPoint) override { return kind("drag?"); }
  bool WantsLongPressGesture(GestureID, const nqdoc::PageID&, KNPoint) override {
    return kind("long press?");
  }
  GestureResponse HandleDoubleTapGesture(bool, GestureID, const nqdoc::PageID&, KNPoint) override {
    kind("double tap");
    return script_.response;
  }
  GestureResponse HandleDragGesture(bool, GestureID id, GesturePhase phase, const nqdoc::PageID&,
                                    KNPoint point) override {
    kind("drag " + std::to_string(static_cast<int>(phase)) + " #" + std::to_string(id) + " (" +
         std::to_string(point.x) + "," + std::to_string(point.y) + ")");
    return script_.response;
  }
  GestureResponse HandleLongPressGesture(bool, GestureID, GesturePhase phase, const nqdoc::PageID&,
                                         KNPoint) override {
    kind("long press " + std::to_string(static_cast<int>(phase)));
    return script_.response;
  }
  void willBeDestroyed() override { log_.push_back(std::string(script_.name) + " told"); }
  void docDidOpen() override { log_.push_back(std::string(script_.name) + " opened"); }
  void appResume() override { log_.push_back(std::string(script_.name) + " resumed"); }
  void DidGoToPage(const nqdoc::PageID&, bool animate) override {
    log_.push_back(std::string(script_.name) + (animate ? " page, animated" : " page"));
  }
  void UpdateUndoRedoState(bool can_undo, bool can_redo, const std::vector<std::string>& undo,
                           const std::vector<std::string>& redo) override {
    std::string line =
        std::string(script_.name) + " undo " + (can_undo ? "1" : "0") + (can_redo ? "1" : "0");
    for (const std::string& title : undo) line += " u:" + title;
    for (const std::string& title : redo) line += " r:" + title;
    log_.push_back(line);
  }
  void deactivate() override { log_.push_back(std::string(script_.name) + " deactivated"); }

  static std::thread::id testThread;

 private:
  void note(const char* mark, bool previously, const std::string& extra) {
    log_.push_back(std::string(script_.name) + mark + (previously ? "1" : "0") + extra +
                   (std::this_thread::get_id() == testThread ? "" : "@e"));
  }
  bool kind(const std::string& what) {
    log_.push_back(std::string(script_.name) + " " + what);
    return script_.wants;
  }

  HandlerScript script_;
  std::vector<std::string>& log_;
};

std::thread::id ScriptedHandler::testThread;

// A manager of no document whose visible tiles are finished or not.
class DispatchManager : public KNDocViewManager {
 public:
  DispatchManager() : KNDocViewManager(nullptr, nullptr, {1000, 800}) {}
  bool tilesFinished = true;
  void setMode(PDFViewMode mode) { getNavigationState()->setViewModeValue(mode); }

 protected:
  bool areOnScreenTilesFinished() override { return tilesFinished; }
};

class ViewHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptedHandler::testThread = std::this_thread::get_id();
    KNThreadManager::initThreadManager();
    KNThreadManager::startBackgroundThread();
    breadcrumbs = std::make_unique<pods::BBBreadcrumbLog>(folder.path().string());
    breadcrumbs->setEnabled(true);
    manager = std::make_unique<DispatchManager>();
    manager->setBreadcrumbLog(breadcrumbs.get());
  }
  void TearDown() override {
    manager.reset();
    KNThreadManager::destroyThreadManager();
  }
  ScriptedHandler* add(const HandlerScript& script) {
    auto* handler = new ScriptedHandler(script, log);
    manager->addHandler(handler);
    return handler;
  }
  std::vector<std::string> logLines() {
    breadcrumbs->drain();
    std::ifstream in(breadcrumbs->currentLogPath());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      const auto at = line.find("SetActiveHandler: ");
      if (at != std::string::npos) lines.push_back(line.substr(at));
    }
    return lines;
  }

  mvk::library_scope library;
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  MainLoop loop{platform::dispatch::MakeManualDriver(clock)};
  MainLoop::ScopedMain main{loop};
  folivo::testing::TemporaryDirectory folder;
  std::unique_ptr<pods::BBBreadcrumbLog> breadcrumbs;
  std::unique_ptr<DispatchManager> manager;
  std::vector<std::string> log;
};

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += (out.empty() ? "" : " ") + line;
  return out;
}

TEST_F(ViewHandlers, TapsAreAskedAndOfferedByTheDispatchRules) {
  using R = GestureResponse;
  struct Row {
    const char* label;
    std::vector<HandlerScript> handlers;  // added in this order
    int active = -1;                      // index into handlers
    bool tilesFinished = true;
    PDFViewMode mode = PDFViewMode::Continuous;
    const char* asked;  // the want question's log
    bool wanted;
    const char* offered;  // the offer's log
  };
  const std::vector<Row> rows = {
      {"no handlers", {}, -1, true, PDFViewMode::Continuous, "", false, ""},
      {"priority order, ties in the order added",
       {{"H1", 0}, {"H2", 0}, {"H3", -100}},
       -1,
       true,
       PDFViewMode::Continuous,
       "H3?0 H1?0 H2?0",
       false,
       "H3:0 H1:0 H2:0"},
      {"every eligible handler is asked; previously is the OR so far",
       {{"A", -1, R::NotHandled, true}, {"B", 0}, {"C", 1, R::NotHandled, true}},
       -1,
       true,
       PDFViewMode::Continuous,
       "A?0 B?1 C?1",
       true,
       "A:0 B:0 C:0"},
      {"answer 1 goes on with previously set",
       {{"A", -1, R::Handled}, {"B", 0}, {"C", 1}},
       -1,
       true,
       PDFViewMode::Continuous,
       "A?0 B?0 C?0",
       false,
       "A:0 B:1 C:1"},
      {"answer 2 ends the offer",
       {{"A", -1, R::HandledAndStop}, {"B", 0}},
       -1,
       true,
       PDFViewMode::Continuous,
       "A?0 B?0",
       false,
       "A:0"},
      {"the active handler is offered first, then again in its place",
       {{"A", -1}, {"B", 0, R::Handled}, {"C", 1}},
       1,
       true,
       PDFViewMode::Continuous,
       "A?0 B?0 C?0",
       false,
       "B:0 A:1 B:1 C:1"},
      {"an active handler answering 2 stops even when switched off",
       {{"A", -1}, {"B", 0, R::HandledAndStop, false, false}},
       1,
       true,
       PDFViewMode::Continuous,
       "A?0",
       false,
       "B:0"},
      {"a switched-off active handler is not offered again",
       {{"A", -1}, {"B", 0, R::Handled, false, false}},
       1,
       true,
       PDFViewMode::Continuous,
       "A?0",
       false,
       "B:0 A:1"},
      {"switched-off handlers are passed by",
       {{"A", -1, R::NotHandled, true, false}, {"B", 0}},
       -1,
       true,
       PDFViewMode::Continuous,
       "B?0",
       false,
       "B:0"},
      {"reflow passes by handlers keeping the default",
       {{"A", -1}, {"B", 0, R::NotHandled, false, true, true, true, true}},
       -1,
       true,
       PDFViewMode::Reflow,
       "B?0",
       false,
       "B:0"},
      {"while tiles render, handlers asking to be passed by get nothing",
       {{"A", -1}, {"B", 0, R::NotHandled, false, true, true, false}},
       -1,
       false,
       PDFViewMode::Continuous,
       "B?0",
       false,
       "B:0"},
      {"an active handler lifts the rendering rule",
       {{"A", -1}, {"B", 0}},
       0,
       false,
       PDFViewMode::Continuous,
       "A?0 B?0",
       false,
       "A:0 A:0 B:0"},
      {"engine-thread handlers answer through post and wait",
       {{"A", -1, R::Handled, true, true, false}, {"B", 0, R::NotHandled, false, true, false}},
       -1,
       true,
       PDFViewMode::Continuous,
       "A?0@e B?1@e",
       true,
       "A:0@e B:1@e"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    manager = std::make_unique<DispatchManager>();
    manager->setBreadcrumbLog(breadcrumbs.get());
    std::vector<ScriptedHandler*> made;
    for (const HandlerScript& script : row.handlers) made.push_back(add(script));
    if (row.active >= 0) manager->setActiveHandler(made[row.active]);
    manager->tilesFinished = row.tilesFinished;
    manager->setMode(row.mode);
    log.clear();
    EXPECT_EQ(manager->wantsTapGesture(7, {10, 20}), row.wanted);
    EXPECT_EQ(joined(log), row.asked);
    log.clear();
    manager->handleTapGesture(7, {10, 20});
    EXPECT_EQ(joined(log), row.offered);
  }
}

TEST_F(ViewHandlers, EachGestureKindReachesItsOwnOperationWithItsPhase) {
  add({"A", 0, GestureResponse::Handled, true});
  EXPECT_TRUE(manager->wantsDoubleTapGesture(1, {0, 0}));
  EXPECT_TRUE(manager->wantsDragGesture(2, {0, 0}));
  EXPECT_TRUE(manager->wantsLongPressGesture(3, {0, 0}));
  manager->handleDoubleTapGesture(1, {0, 0});
  for (GesturePhase phase : {GesturePhase::Began, GesturePhase::Changed, GesturePhase::Ended})
    manager->handleDragGesture(phase, 2, {5, 6});
  manager->handleLongPressGesture(GesturePhase::Cancelled, 3, {0, 0});
  EXPECT_EQ(joined(log),
            "A double tap? A drag? A long press? A double tap A drag 1 #2 (5,6) A drag 2 #2 (5,6) "
            "A drag 3 #2 (5,6) A long press 4");
}

TEST_F(ViewHandlers, BroadcastsReachSwitchedOffHandlersInListOrder) {
  add({"B", 5, GestureResponse::NotHandled, false, false});
  add({"A", -5});
  manager->notifyPageChanged({}, true);
  manager->appResume();
  manager->updateUndoRedoStateForEdit("Typing");
  manager->updateUndoRedoState(false, true, {}, {"Ink", "Note"});
  EXPECT_EQ(
      joined(log),
      "A page, animated B page, animated A resumed B resumed A undo 10 u:Typing B undo 10 u:Typing "
      "A undo 01 r:Ink r:Note B undo 01 r:Ink r:Note");
  EXPECT_EQ(manager->getHandlerWithPriority(5)->getOwner(), manager.get());
  EXPECT_EQ(manager->getHandlerWithPriority(7), nullptr);
}

TEST_F(ViewHandlers, ActiveHandlerChangesAreLoggedAndTheOldOneDeactivated) {
  ScriptedHandler* a = add({"A"});
  ScriptedHandler* b = add({"B"});
  const std::string name = "folivo::(anonymous namespace)::ScriptedHandler";
  manager->setActiveHandler(a);
  manager->setActiveHandler(a);  // already active: no line
  EXPECT_EQ(logLines(), std::vector<std::string>{"SetActiveHandler: null -> " + name});
  manager->setActiveHandler(b);
  EXPECT_EQ(joined(log), "A deactivated");
  EXPECT_EQ(manager->getActiveHandler(), b);
  const std::vector<std::string> lines = logLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "SetActiveHandler: " + name + " -> " + name);
  EXPECT_EQ(lines[2], "SetActiveHandler: " + name + " -> null");
  // Destroying the active handler clears it without deactivating it.
  log.clear();
  delete b;
  EXPECT_EQ(joined(log), "B deleted");
  EXPECT_FALSE(manager->hasActiveHandler());
  EXPECT_EQ(manager->getHandlers().size(), 1u);
  EXPECT_TRUE(manager->canDeactivateActiveHandler());
}

TEST_F(ViewHandlers, TheManagerTellsEveryHandlerThenDeletesThemLastFirst) {
  add({"A", 1});
  add({"B", 2});
  add({"C", 3});
  manager.reset();
  EXPECT_EQ(joined(log), "A told B told C told C deleted B deleted A deleted");
}

TEST_F(ViewHandlers, GestureGroupsAnnounceTheirFirstDisableAndTheirLastEnable) {
  std::vector<std::string> notices;
  platform::dispatch::Observation observation =
      platform::dispatch::NotificationCenter::Default().AddObserver(
          "", nullptr, nullptr, [&](const platform::dispatch::Notification& note) {
            if (note.name.rfind("notification", 0) == 0) notices.push_back(note.name.substr(12));
          });
  struct Step {
    bool disable;
    std::int32_t mask;
    const char* notices;
  };
  const Step steps[] = {
      {true, 45, "DisableGestures_0 DisableGestures_2 DisableGestures_3 DisableGestures_5"},
      {true, 45, ""},
      {false, 45, ""},
      {false, 45, "EnableGestures_0 EnableGestures_2 EnableGestures_3 EnableGestures_5"},
      {true, 1, "DisableGestures_0"},
      {true, 63,
       "DisableGestures_1 DisableGestures_2 DisableGestures_3 DisableGestures_4 DisableGestures_5"},
      {false, 1, ""},
      {false, 63,
       "EnableGestures_0 EnableGestures_1 EnableGestures_2 EnableGestures_3 EnableGestures_4 "
       "EnableGestures_5"},
  };
  for (const Step& step : steps) {
    notices.clear();
    step.disable ? manager->disableGestures(step.mask) : manager->enableGestures(step.mask);
    EXPECT_EQ(joined(notices), step.notices)
        << (step.disable ? "disable " : "enable ") << step.mask;
  }
  for (int group = 0; group < KNDocViewManager::kGestureGroupCount; ++group)
    EXPECT_TRUE(manager->isGestureGroupEnabled(group));
}

TEST_F(ViewHandlers, AnEnableWithoutADisableIsIgnored) {
  std::vector<std::string> notices;
  platform::dispatch::Observation observation =
      platform::dispatch::NotificationCenter::Default().AddObserver(
          "", nullptr, nullptr, [&](const platform::dispatch::Notification& note) {
            if (note.name.rfind("notification", 0) == 0) notices.push_back(note.name.substr(12));
          });
  // Left as counted, the stray enable would take the count to -1, and the
  // next disable and its enable would leave the tap group off for good.
  EXPECT_DEBUG_DEATH(manager->enableGestures(KNDocViewManager::kGestureTap),
                     "matching disableGestures");
  EXPECT_EQ(manager->getGestureGroupCount(4), 0);
  EXPECT_TRUE(notices.empty());
  manager->disableGestures(KNDocViewManager::kGestureTap);
  EXPECT_FALSE(manager->isGestureGroupEnabled(4));
  manager->enableGestures(KNDocViewManager::kGestureTap);
  EXPECT_TRUE(manager->isGestureGroupEnabled(4));
  EXPECT_EQ(joined(notices), "DisableGestures_4 EnableGestures_4");
}

TEST(ViewManagerGeometry, RectangleAreasAreComparedInSixtyFourBits) {
  struct Row {
    nq::IntegralRect rect;
    nq::IntegralSize screen;
    bool larger;
  };
  const Row rows[] = {
      {{0, 0, 1000, 800}, {1000, 800}, false},
      {{0, 0, 1001, 800}, {1000, 800}, true},
      // 50,000 squared passes 2^31: a 32-bit product turns negative.
      {{0, 0, 50000, 50000}, {1000, 800}, true},
      {{-70000, -70000, 70000, 70000}, {2048, 1536}, true},
      {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MAX, INT_MAX}, true},
      {{0, 0, 40000, 40000}, {60000, 60000}, false},
      {{5, 5, 5, 100000}, {1, 1}, false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(KNDocViewManager::isCanvasRectLargerThan(row.rect, row.screen), row.larger)
        << row.rect.xMax - static_cast<std::int64_t>(row.rect.xMin) << " wide";
}

TEST(ViewManagerPositions, PositionsAreNormalisedBeforeTheyAreHandedOn) {
  struct Row {
    KNNavigationPosition in;
    KNNavigationPosition out;
  };
  const Row rows[] = {
      {{{}, 10, 20, 1.5, 12, 2}, {{}, 10, 20, 1.5, 12, 2}},
      {{{}, -1, 20, -2, -3, 7}, {{}, 0, 0, 0, 0, 4}},
      {{{}, 10, -20, std::nan(""), 1, 0}, {{}, 0, 0, 0, 1, 4}},
  };
  for (const Row& row : rows) {
    const KNNavigationPosition out = normalisedPosition(row.in);
    EXPECT_EQ(out.scrollX, row.out.scrollX);
    EXPECT_EQ(out.scrollY, row.out.scrollY);
    EXPECT_EQ(out.zoom, row.out.zoom);
    EXPECT_EQ(out.reflowFontSize, row.out.reflowFontSize);
    EXPECT_EQ(out.viewMode, row.out.viewMode);
  }
}

}  // namespace
}  // namespace folivo
