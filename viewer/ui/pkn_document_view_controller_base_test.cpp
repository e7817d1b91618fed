// The document screen's controller and its bridge to the view manager: the
// memory warning (its arithmetic, and the engine queue drained before the
// limits fall), view-mode switches, content insets, the keyboard, closing
// once; the bridge's defaults and forwarding; render views' keys in use,
// painted states and their handlers outliving the view manager.
#include "viewer/ui/pkn_document_view_controller_base.h"

#include <gtest/gtest.h>

#include "platform/dispatch/notification_center.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_thumbnail_manager.h"
#include "viewer/core/kn_tile_ios.h"
#include "viewer/ui/testing/doc_screen.h"

namespace folivo {
namespace {

using platform::ui::Rect;

// What a memory warning did, in order.
struct MemoryRecord {
  std::vector<std::string> calls;
  std::uint64_t in_use = 0;
  KNEngineMemoryHooks hooks() {
    return {[this] { return in_use; },
            [this](std::uint64_t t, std::uint64_t a, std::uint64_t h, std::uint64_t l) {
              calls.push_back("limits " + std::to_string(t) + " " + std::to_string(a) + " " + std::to_string(h) + " " +
                              (l == ~std::uint64_t{0} ? std::string("none") : std::to_string(l)));
            },
            [this](std::uint64_t target) { calls.push_back("reclaim " + std::to_string(target)); },
            [this] { calls.push_back("restore"); }, [this] { calls.push_back("drain"); }};
  }
};

TEST(DocumentViewController, AMemoryWarningDrainsTheQueueThenLowersTheLimitsByTheUsageAndRestoresThem) {
  testing::DocScreen s;
  s.open(s.write("pages.pdf", testing::PagesPdf(2, 600, 800)));
  MemoryRecord record;
  PKNDocumentViewControllerBase::setEngineMemoryHooksForTesting(record.hooks());
  struct Row {
    std::uint64_t in_use;
    std::vector<std::string> calls;
  };
  for (const Row& row : std::vector<Row>{
           {400000000, {"drain", "limits 52428800 7864320 209715200 none", "reclaim 52428800", "restore", "reclaim 0"}},
           {10000000, {"drain", "limits 3200000 480000 8000000 none", "reclaim 3200000", "restore", "reclaim 0"}}}) {
    record.calls.clear();
    record.in_use = row.in_use;
    platform::ui::Application::Shared().ReceiveMemoryWarning();
    EXPECT_EQ(record.calls, row.calls) << row.in_use;
  }
  // The trim preference (megabytes) is what the last reclaim goes to.
  KNPrefs::shared().set_trimCache(2.0);
  record.calls.clear();
  s.controller->didReceiveMemoryWarning();
  EXPECT_EQ(record.calls.back(), "reclaim 2097152");
  KNPrefs::shared().set_trimCache(0.0);
  // After closing, nothing.
  s.close();
  record.calls.clear();
  platform::ui::Application::Shared().ReceiveMemoryWarning();
  EXPECT_TRUE(record.calls.empty());
  PKNDocumentViewControllerBase::setEngineMemoryHooksForTesting(std::nullopt);
}

TEST(DocumentViewController, TheShownModeKeepsItsViewAndClosingHappensOnce) {
  testing::DocScreen s;
  s.open(s.write("pages.pdf", testing::PagesPdf(2, 600, 800)));
  PKNDocumentViewModeControllerProtocol* view = s.controller->documentViewModeController();
  ASSERT_NE(view, nullptr);
  s.controller->viewModeChanged(PDFViewMode::Continuous);
  EXPECT_EQ(s.controller->documentViewModeController(), view);
  EXPECT_EQ(s.controller->activeScrollView(), &s.scroll());
  EXPECT_EQ(s.controller->view()->background_color(), platform::ui::Color::Gray(192.0 / 255));
  KNDocument* document = s.manager().getDocument();
  (void)document;
  s.controller->closeDocument();
  EXPECT_TRUE(s.controller->closed());
  EXPECT_FALSE(s.controller->hasDocViewManager());
  EXPECT_FALSE(s.controller->hasDocLoaderManager());
  EXPECT_EQ(s.controller->documentViewModeController(), nullptr);
  // Again, and the application going to the background: nothing.
  s.controller->closeDocument();
  platform::ui::Application::Shared().SetState(platform::ui::Application::State::kBackground);
  platform::ui::Application::Shared().SetState(platform::ui::Application::State::kActive);
  s.settle();
}

// A container that keeps bars' room free.
class Container final : public platform::ui::ViewController, public BBContentInset {
 public:
  platform::ui::EdgeInsets insets;
  platform::ui::EdgeInsets contentInset() const override { return insets; }
};

TEST(DocumentViewController, InsetsComeFromTheContainerAndTheKeyboardAndAreNeverNegative) {
  testing::DocScreen s;
  s.open(s.write("pages.pdf", testing::PagesPdf(2, 600, 800)));
  PKNDocumentViewControllerBase& c = *s.controller;
  // No container that keeps room: none.
  EXPECT_EQ(c.contentInsetForParent(nullptr), platform::ui::EdgeInsets{});
  Container container;
  container.insets = {44, 0, 30, 0};
  c.updateContentInsetForParent(&container);
  EXPECT_EQ(c.contentInset(), (platform::ui::EdgeInsets{44, 0, 30, 0}));
  EXPECT_EQ(s.scroll().content_inset(), (platform::ui::EdgeInsets{44, 0, 30, 0}));
  // A scroll view wholly inside the free area gets none (never negative).
  s.scroll().set_frame(Rect(0, 100, 1024, 500));
  c.updateContentInsetForParent(&container);
  EXPECT_EQ(s.scroll().content_inset(), platform::ui::EdgeInsets{});
  s.scroll().set_frame(Rect(0, 0, 1024, 768));
  // A keyboard of 1024 x 352 adds its height at the bottom; hiding it
  // takes it away (animated).
  c.keyboardWillShow(Rect(0, 416, 1024, 352));
  EXPECT_EQ(c.keyboardHeight(), 352);
  EXPECT_EQ(c.contentInset().bottom, 352);
  EXPECT_EQ(s.scroll().content_inset().bottom, 352);
  c.keyboardWillBeHidden(0.25);
  EXPECT_EQ(c.contentInset().bottom, 0);
}

// A delegate that answers nothing but the destruction notice.
class Quiet final : public KNDocViewHandlerProtocol {
 public:
  void handlerWillBeDestroyed() override { ++told; }
  void updateUndoRedoState(bool undo, bool redo, const std::vector<std::string>& u,
                           const std::vector<std::string>& r) override {
    undo_titles = u;
    redo_titles = r;
    (void)undo;
    (void)redo;
  }
  int told = 0;
  std::vector<std::string> undo_titles, redo_titles;
};

TEST(DocViewHandlerBridge, QueriesADelegateDoesNotAnswerGetTheDefaultsAndItIsToldOfTheEnd) {
  auto quiet = std::make_shared<Quiet>();
  auto* handler = new PKNDocViewHandler(quiet);
  const nqdoc::PageID page;
  EXPECT_FALSE(handler->WantsTapGesture(false, 1, page, {}));
  EXPECT_FALSE(handler->WantsDoubleTapGesture(1, page, {}));
  EXPECT_FALSE(handler->WantsDragGesture(1, page, {}));
  EXPECT_FALSE(handler->WantsLongPressGesture(1, page, {}));
  EXPECT_EQ(handler->HandleTapGesture(false, 1, page, {}), GestureResponse::NotHandled);
  EXPECT_EQ(handler->HandleDoubleTapGesture(false, 1, page, {}), GestureResponse::NotHandled);
  EXPECT_EQ(handler->HandleDragGesture(false, 1, GesturePhase::Began, page, {}), GestureResponse::NotHandled);
  EXPECT_EQ(handler->HandleLongPressGesture(false, 1, GesturePhase::Began, page, {}), GestureResponse::NotHandled);
  EXPECT_TRUE(handler->ExecuteTapInUIThread());
  EXPECT_TRUE(handler->ExecuteDoubleTapInUIThread());
  EXPECT_TRUE(handler->ExecuteDragInUIThread());
  EXPECT_TRUE(handler->ExecuteLongPressInUIThread());
  EXPECT_TRUE(handler->canDeactivate());
  EXPECT_TRUE(handler->ignoreGesturesDuringOnScreenRendering());
  EXPECT_EQ(handler->GesturePriority(), 0);
  for (const PDFViewMode mode : {PDFViewMode::Continuous, PDFViewMode::SinglePage, PDFViewMode::Reflow,
                                 PDFViewMode::TwoPages, PDFViewMode::TwoPagesWithCover})
    EXPECT_EQ(handler->IsGestureHandlingEnabledForViewMode(mode), mode != PDFViewMode::Reflow);
  // An undo title and no redo title: one element and none.
  handler->UpdateUndoRedoState(true, false, {"Typing"}, {});
  EXPECT_EQ(quiet->undo_titles, std::vector<std::string>{"Typing"});
  EXPECT_TRUE(quiet->redo_titles.empty());
  delete handler;
  EXPECT_EQ(quiet->told, 1);
  // A delegate gone first: the handler forwards nothing and stays sound.
  auto gone = std::make_shared<Quiet>();
  auto* orphan = new PKNDocViewHandler(gone);
  gone.reset();
  orphan->docDidOpen();
  EXPECT_FALSE(orphan->WantsTapGesture(false, 1, page, {}));
  delete orphan;
}

TEST(RenderViews, KeysInUseStatesAndHandlersThatOutliveTheirViewManager) {
  testing::DocScreen s;
  s.open(s.write("pages.pdf", testing::PagesPdf(2, 600, 800)));
  const auto controller = std::static_pointer_cast<PKNDocControllerProtocol>(s.controller);
  KNTileKey made;
  made.mPos = {5, 7};
  made.mZoomLevel = 1.25;
  made.mPageID = s.manager().getPageID(1);
  made.mTileSize = {64, 32};
  KNTileKey later = made;
  later.mPos = {500, 700};
  {
    auto view = PKNBaseRenderView::Make<PKNImageBackedRenderView>(Rect(0, 0, 10, 10), controller, made);
    EXPECT_EQ(view->paintedState(), kPaintedNothing);
    EXPECT_FALSE(view->user_interaction_enabled());
    EXPECT_NE(view->docViewHandler(), nullptr);
    EXPECT_TRUE(KNTileIOS::isTileKeyInUse(made));
    view->setTileKey(later);
    EXPECT_TRUE(KNTileIOS::isTileKeyInUse(made)) << "the key of the making stays listed";
    EXPECT_FALSE(KNTileIOS::isTileKeyInUse(later));
    KNTileIOS::addTileKeyInUse(later);
  }
  // Going, it removes the key it then held.
  EXPECT_FALSE(KNTileIOS::isTileKeyInUse(later));
  KNTileIOS::removeTileKeyInUse(made);
  // The scaling view answers painted whatever it is told.
  auto scaling = PKNSinglePageScalingRenderView::Make(Rect(0, 0, 100, 100), controller, made, Rect(0, 0, 50, 50));
  scaling->setPaintedState(kPaintedNothing);
  EXPECT_EQ(scaling->paintedState(), kPaintedFully);
  EXPECT_EQ(scaling->transientZoomView()->tileKey().mTileSize.width, 50);
  // The view manager goes first: the view's handler is told, and the
  // view's end destroys nothing.
  auto survivor = PKNBaseRenderView::Make<PKNImageBackedRenderView>(Rect(0, 0, 10, 10), controller, made);
  ASSERT_NE(survivor->docViewHandler(), nullptr);
  s.close();
  EXPECT_EQ(survivor->docViewHandler(), nullptr);
  survivor.reset();
  KNTileIOS::removeTileKeyInUse(made);
}

TEST(RenderViews, AThumbnailViewIsWhiteUntilItsThumbnailIsPaintedAndHearsOnlyOverlappingRedraws) {
  // No pre-caching: its job paints thumbnails of the pages around the one
  // shown, this one among them, before the view asks.
  struct NoPreCaching {
    NoPreCaching() { KNPrefs::shared().set_tile_pre_caching(false); }
    ~NoPreCaching() { KNPrefs::shared().set_tile_pre_caching(true); }
  } no_pre_caching;
  testing::DocScreen s;
  s.open(s.write("pages.pdf", testing::PagesPdf(2, 600, 800)));
  const auto controller = std::static_pointer_cast<PKNDocControllerProtocol>(s.controller);
  KNTileKey key;
  key.mZoomLevel = 0.2;
  key.mPageID = s.manager().getPageID(0);
  key.mTileSize = {120, 160};
  key.mTileType = kThumbnailTile;
  // Held: the thumbnail the view asks for cannot be painted yet. What the
  // screen asked for at open may have painted it already: it goes first
  // (waiting for the engine thread also cancels paints still queued).
  s.settle();
  s.controller->thumbnailManager()->removeThumbnailForPage(key.mPageID);
  KNThreadManager::pauseBackgroundThread();
  auto view = PKNBaseRenderView::Make<PKNThumbnailRenderView>(Rect(0, 0, 120, 160), controller, key);
  // A window of its own: the snapshot draws the thumbnail alone.
  platform::ui::RecordingBackEnd small({120, 160});
  small.window()->AddSubview(view);
  for (const bool night : {false, true}) {
    KNPrefs::shared().set_nightMode(night);
    const platform::Image shot = small.Snapshot();
    EXPECT_EQ(platform::ui::testing::PixelAt(shot, 60, 80), (platform::ui::testing::Rgb{255, 255, 255})) << night;
  }
  KNPrefs::shared().set_nightMode(false);
  // Painted, the thumbnail shows upright: the page's grey frame at the
  // middle, its coloured square near the bottom left.
  KNThreadManager::resumeBackgroundThread();
  for (int i = 0; i < 40 && !s.controller->thumbnailManager()->isThumbnailComplete(key.mPageID); ++i) s.settle();
  const platform::Image painted = small.Snapshot();
  const platform::ui::testing::Rgb middle = platform::ui::testing::PixelAt(painted, 60, 80);
  EXPECT_NEAR(middle.r, 128, 3);
  EXPECT_NEAR(middle.g, 128, 3);
  const platform::ui::testing::Rgb square = platform::ui::testing::PixelAt(painted, 10, 150);
  EXPECT_NE(square, middle) << "the square is at the bottom: the thumbnail is upright";
  // Redraw requests: only an overlapping key of the same page, zoom and kind.
  struct Row {
    const char* what;
    KNTileKey key;
    bool redraws;
  };
  KNTileKey other_page = key, other_zoom = key, other_kind = key, apart = key, inside = key;
  other_page.mPageID = s.manager().getPageID(1);
  other_zoom.mZoomLevel = 0.3;
  other_kind.mTileType = kPageTile;
  apart.mPos = {500, 500};
  inside.mPos = {10, 10};
  inside.mTileSize = {5, 5};
  for (const Row& row : std::vector<Row>{{"other page", other_page, false},
                                         {"other zoom", other_zoom, false},
                                         {"other kind", other_kind, false},
                                         {"apart", apart, false},
                                         {"inside", inside, true}}) {
    small.Snapshot();
    const int before = small.display_requests();
    view->requestCanvasRedraw(row.key);
    EXPECT_EQ(small.display_requests() > before, row.redraws) << row.what;
  }
  view->RemoveFromSuperview();
}

}  // namespace
}  // namespace folivo
