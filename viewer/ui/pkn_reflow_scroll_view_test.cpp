// The reflow view on the recording back end, over a document of flowing
// text: choosing reflow shows it in place of the pages (active, on the
// current page), one screen high until the page's height is known and
// then as tall as the page; the painted tiles as image-backed views at the
// current font size covering the column (centred on a wider screen); pending offsets of 1.0 and 0.3;
// which redraw requests ask for a layout; a font change leaving no view of
// the old size; a quiet second layout; an inactive view keeping only its
// bounds' tiles; leaving reflow for continuous.
#include "viewer/ui/pkn_reflow_scroll_view.h"

#include <gtest/gtest.h>

#include "viewer/core/kn_reflow_view_manager.h"
#include "viewer/core/testing/reflow_text_pdf.h"
#include "viewer/ui/pkn_reflow_page_view_controller.h"
#include "viewer/ui/pkn_render_views.h"
#include "viewer/ui/testing/doc_screen.h"

namespace folivo {
namespace {

struct ReflowScene : testing::DocScreen {
  explicit ReflowScene(int pages = 2, int lines = 40) {
    open(write("text.pdf", testing::ReflowTextPdf(pages, lines)));
    manager().setViewMode(PDFViewMode::Reflow);
    settle();
  }
  PKNReflowScrollView* reflow() {
    auto* pages = dynamic_cast<PKNReflowPageViewController*>(controller->documentViewModeController());
    return pages ? dynamic_cast<PKNReflowScrollView*>(pages->activeScrollView()) : nullptr;
  }
  KNReflowViewManager& reflowManager() { return *manager().getReflowViewManager(); }
  // Until the screen's band of tiles has views (at most rounds passes).
  bool untilShown(int rounds = 60) {
    for (int i = 0; i < rounds; ++i) {
      settle();
      reflow()->SetNeedsLayout();
      screen.window()->LayoutIfNeeded();
      if (covered()) return true;
    }
    return false;
  }
  // Whether the views of the current font size cover the visible band of
  // the reflowed text: the column, centred.
  bool covered() {
    const platform::ui::Rect b = reflow()->bounds();
    const std::optional<KNReflowInfo> info =
        reflowManager().cachedReflowInfo(reflowManager().keyForPage(reflow()->pageID()));
    if (!info) return false;
    const double visible = std::min(b.MaxY(), info->height / nq::getScreenScale()) - b.MinY();
    const double s = nq::getScreenScale();
    const double size = reflowManager().getFontSize();
    const double offset = reflowManager().stripOffset(reflow()->pageID(), size) / s;
    const platform::ui::Rect column{b.MinX() + offset, b.MinY(), b.width() - 2 * offset, b.height()};
    double area = 0;
    for (PKNImageBackedRenderView* v : reflow()->renderViews())
      if (v->tileKey().mZoomLevel == size && v->paintedState() == kPaintedFully)
        area += v->frame().Intersection(column).height() * v->frame().Intersection(column).width();
    return visible > 0 && offset >= 0 && area >= visible * column.width() - 2;
  }
};

TEST(ReflowScrollView, ChoosingReflowShowsTheCurrentPageReflowedAndTheTilesCoverTheScreen) {
  ReflowScene s;
  ASSERT_NE(s.reflow(), nullptr);
  PKNReflowScrollView& view = *s.reflow();
  EXPECT_TRUE(view.isActive());
  EXPECT_EQ(view.pageID(), s.manager().getCurrentPageID());
  EXPECT_EQ(s.reflowManager().getCurrentPage(), view.pageID());
  EXPECT_EQ(s.controller->activeScrollView(), &view);
  ASSERT_TRUE(s.untilShown());
  // As tall as the reflowed page once its height is known.
  const KNReflowInfo info = s.reflowManager().getReflowInfo(s.reflowManager().keyForPage(view.pageID()));
  ASSERT_GT(info.height, 0);
  EXPECT_EQ(view.content_size().height, std::max<double>(std::trunc(info.height), s.manager().getScreenSize().height));
  EXPECT_EQ(view.content_size().width, s.manager().getScreenSize().width);
  for (PKNImageBackedRenderView* v : view.renderViews()) {
    EXPECT_EQ(v->tileKey().mTileType, kReflowTile);
    EXPECT_EQ(v->tileKey().mPageID, view.pageID());
    EXPECT_FALSE(v->contents().empty());
    EXPECT_TRUE(v->frame().Intersects(view.priorityRect()));
  }
  // A second layout with nothing changed makes no view and keeps the images.
  std::vector<std::pair<PKNImageBackedRenderView*, const void*>> before;
  for (PKNImageBackedRenderView* v : view.renderViews()) before.push_back({v, v->contents().shared_pixels().get()});
  view.SetNeedsLayout();
  s.screen.window()->LayoutIfNeeded();
  std::vector<std::pair<PKNImageBackedRenderView*, const void*>> after;
  for (PKNImageBackedRenderView* v : view.renderViews()) after.push_back({v, v->contents().shared_pixels().get()});
  EXPECT_EQ(after, before);
}

TEST(ReflowScrollView, AnUnknownHeightIsOneScreenAndTheKnownOneGrowsTheContent) {
  ReflowScene s(1, 200);
  PKNReflowScrollView& view = *s.reflow();
  // A width never laid out: nothing is known of it yet.
  const KNReflowInfoKey key = s.reflowManager().keyForPage(view.pageID());
  ASSERT_TRUE(s.reflowManager().cachedReflowInfo(key).has_value());
  EXPECT_GT(view.scrollableSize().height, s.manager().getScreenSize().height);
  s.reflowManager().setFontSize(1.5);
  // The size asked for is being laid out: one screen high for now.
  const KNReflowInfoKey small = s.reflowManager().keyForPage(view.pageID());
  if (!s.reflowManager().cachedReflowInfo(small)) {
    EXPECT_EQ(view.scrollableSize().height, s.manager().getScreenSize().height);
  }
  s.settle();
  ASSERT_TRUE(s.reflowManager().cachedReflowInfo(small).has_value());
  EXPECT_EQ(view.scrollableSize().height,
            std::max<double>(std::trunc(s.reflowManager().cachedReflowInfo(small)->height), s.manager().getScreenSize().height));
}

TEST(ReflowScrollView, PendingOffsetsOfOneAndAThird) {
  ReflowScene s(1, 400);
  PKNReflowScrollView& view = *s.reflow();
  ASSERT_TRUE(s.untilShown());
  const double content = view.content_size().height, bounds = view.bounds().height();
  ASSERT_GT(content, 3 * bounds);
  view.setPendingScrollOffset(1.0);
  view.setPendingScrollOffset(0.3);  // ignored: one waits
  EXPECT_TRUE(view.isPendingScrollForward());
  view.SetNeedsLayout();
  s.screen.window()->LayoutIfNeeded();
  EXPECT_FALSE(view.isPendingScrollForward());
  EXPECT_EQ(view.content_offset().y, content - bounds);
  view.setPendingScrollOffset(0.3);
  view.SetNeedsLayout();
  s.screen.window()->LayoutIfNeeded();
  EXPECT_DOUBLE_EQ(view.content_offset().y, 0.3 * content);
  // The manager keeps where the reader is, in pixels.
  EXPECT_EQ(s.reflowManager().getReflowPosition(), static_cast<std::int32_t>(0.3 * content));
}

TEST(ReflowScrollView, OnlyRedrawsOfTheLayoutWithinThePriorityRectAskForALayout) {
  ReflowScene s(1, 400);
  PKNReflowScrollView& view = *s.reflow();
  ASSERT_TRUE(s.untilShown());
  s.screen.window()->LayoutIfNeeded();
  KNTileKey key;
  key.mPageID = view.pageID();
  key.mTileType = kReflowTile;
  key.mTileSize = {100, 100};
  struct Row {
    const char* name;
    double zoom;
    int y;
    bool layout;
  };
  const double size = s.reflowManager().getFontSize();
  const int far = static_cast<int>(view.priorityRect().MaxY()) + 10;
  for (const Row& row : {Row{"at the font size, on screen", size, 0, true}, Row{"another font size", 1.5, 0, false},
                         Row{"beyond the priority rectangle", size, far, false}}) {
    SCOPED_TRACE(row.name);
    s.screen.window()->LayoutIfNeeded();
    ASSERT_FALSE(view.needs_layout());
    key.mZoomLevel = row.zoom;
    key.mPos = {0, row.y};
    view.requestCanvasRedraw(key);
    EXPECT_EQ(view.needs_layout(), row.layout);
  }
}

TEST(ReflowScrollView, AFontChangeLeavesNoViewOfTheOldSize) {
  ReflowScene s;
  PKNReflowScrollView& view = *s.reflow();
  ASSERT_TRUE(s.untilShown());
  const double old_size = s.reflowManager().getFontSize();
  s.reflowManager().cycleFontSize();
  s.settle();
  ASSERT_NE(s.reflowManager().getFontSize(), old_size);
  ASSERT_TRUE(s.untilShown());
  for (PKNImageBackedRenderView* v : view.renderViews()) EXPECT_NE(v->tileKey().mZoomLevel, old_size);
}

TEST(ReflowScrollView, AnInactiveViewKeepsOnlyItsBoundsTiles) {
  ReflowScene s(1, 400);
  PKNReflowScrollView& view = *s.reflow();
  ASSERT_TRUE(s.untilShown());
  const platform::ui::Rect active = view.priorityRect();
  EXPECT_GT(active.height(), view.bounds().height());
  view.deactivate();
  s.screen.window()->LayoutIfNeeded();
  EXPECT_EQ(view.priorityRect(), view.bounds().Intersection({{0, 0}, view.content_size()}));
  for (PKNImageBackedRenderView* v : view.renderViews()) EXPECT_TRUE(v->frame().Intersects(view.bounds()));
}

TEST(ReflowScrollView, ScreenSizesWithinAPointAreTheScreens) {
  const platform::ui::Size screen{1024, 768};
  EXPECT_EQ(PKNReflowScrollView::adjustToScreenSizeLevelIfClose({1023.2, 768.9}, screen), screen);
  EXPECT_EQ(PKNReflowScrollView::adjustToScreenSizeLevelIfClose({1022.9, 2000}, screen), platform::ui::Size(1022.9, 2000));
}

TEST(ReflowScrollView, LeavingReflowShowsTheOtherModesViewAndDropsTheReflowTiles) {
  ReflowScene s;
  ASSERT_TRUE(s.untilShown());
  EXPECT_GT(s.reflowManager().getTileCache().tileCount(), 0u);
  s.manager().setViewMode(PDFViewMode::Continuous);
  s.settle();
  EXPECT_EQ(s.reflow(), nullptr);
  EXPECT_NE(dynamic_cast<PKNPanAndZoomScrollView*>(s.controller->documentViewModeController()), nullptr);
  EXPECT_EQ(s.reflowManager().getTileCache().tileCount(), 0u);
}

}  // namespace
}  // namespace folivo
