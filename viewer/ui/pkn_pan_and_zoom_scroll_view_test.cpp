// The pan-and-zoom scroll view on the recording back end over generated
// documents: render views a tile (reused, stale ones removed once fresh
// ones are painted, edge tiles showing their valid part), placeholders,
// the offset and size rules, zoom snapping, pinches and double taps,
// scrolling notices and counters, spring back, keeping rectangles in view.
#include "viewer/ui/pkn_pan_and_zoom_scroll_view.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/dispatch/notification_center.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/kn_thumbnail_manager.h"
#include "viewer/core/kn_tile_ios.h"
#include "viewer/core/kn_utils.h"
#include "viewer/ui/pkn_page_gesture_view.h"
#include "viewer/ui/testing/doc_screen.h"

namespace folivo {
namespace {

using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Size;
using Constants = PKNPanAndZoomScrollViewConstants;

// Counts the scroll view's notices by name.
struct NoticeLog {
  // The observers capture `this`, so a log has to stay where it was built. A copied or moved log
  // would leave them appending to the old object's list.
  explicit NoticeLog(std::vector<std::string> names) {
    for (const std::string& name : names)
      observations.push_back(platform::dispatch::NotificationCenter::Default().AddObserver(
          name, nullptr, nullptr, [this](const platform::dispatch::Notification& n) { seen.push_back(n.name); }));
  }
  // Matches whole names. A name that was not passed to the constructor gives 0 however often it is
  // posted, so list a notice there before expecting a count of it.
  int count(const std::string& name) const { return static_cast<int>(std::count(seen.begin(), seen.end(), name)); }
  std::vector<std::string> seen;
  // Declared after `seen` and so destroyed before it: the observation handles go while the list
  // their callbacks append to still exists.
  std::vector<platform::dispatch::Observation> observations;
};

// Draws the visible rectangle a second time, straight from the tile manager into a recording
// canvas, and uses that record as the yardstick for the views the scroll view made by itself.
TEST(PanAndZoomScrollView, EveryVisibleTileHasOneImageBackedViewShowingItsImageAndPlaceholdersLieBehind) {
  testing::DocScreen s;
  s.open(s.write("pages.pdf", testing::PagesPdf(6, 600, 800)));
  ASSERT_TRUE(s.untilComplete());
  PKNPanAndZoomScrollView& scroll = s.scroll();
  EXPECT_TRUE(scroll.active());
  // What the tile manager draws for the visible rectangle: one view each.
  testing::RecordingCanvas canvas;
  // The origin of the bounds is the scrolled position, so the rectangle runs from there to MaxX
  // and MaxY. The casts drop fractions.
  const Rect b = scroll.bounds();
  const nq::IntegralRect visible{static_cast<std::int32_t>(b.x()), static_cast<std::int32_t>(b.y()),
                                 static_cast<std::int32_t>(b.MaxX()), static_cast<std::int32_t>(b.MaxY())};
  // A draw that is not complete would leave tiles out of the recording, and the comparison of
  // counts below would mean nothing, hence the assertion.
  ASSERT_EQ(s.tiles().drawTiles(canvas, visible, visible, nqdoc::PageID{}, PDFViewMode::Continuous, true,
                                s.manager().getZoom()),
            kDrawComplete);
  const std::vector<PKNImageBackedRenderView*> views = s.backed(kPageTile);
  ASSERT_FALSE(canvas.tiles.empty());
  ASSERT_EQ(views.size(), canvas.tiles.size());
  // Images are told apart by the address of their pixels, so a view with an equal copy of a tile's
  // image does not match. Being a set, it also shrinks when two views show the same image, which
  // the equal counts alone would not reveal.
  std::set<const platform::Image*> shown;
  for (PKNImageBackedRenderView* v : views) {
    EXPECT_EQ(v->paintedState(), kPaintedFully);
    EXPECT_TRUE(v->transform().IsIdentity());
    EXPECT_TRUE(KNTileIOS::isTileKeyInUse(v->tileKey()));
    shown.insert(v->contents().shared_pixels().get());
  }
  for (const auto& tile : canvas.tiles)
    EXPECT_TRUE(shown.count(KNTileIOS::getImageContainer(tile)->CGImage().get())) << "a tile without its view";
  // A layout pass more makes no new view: the same ones are reused.
  std::vector<PKNImageBackedRenderView*> before = views;
  scroll.SetNeedsLayout();
  s.screen.window()->LayoutIfNeeded();
  // Compares pointers and their order, so a pass that rebuilt the same number of views would fail
  // here.
  EXPECT_EQ(s.backed(kPageTile), before);
  // The visible pages' placeholders: their thumbnails once painted (state
  // 2 and the thumbnail's image; until then state 1 and no image), the
  // page's frame, behind every tile view.
  KNThumbnailManager& thumbnails = *s.controller->thumbnailManager();
  // Gives true when there are no placeholders at all, which is why the list is also asserted not
  // to be empty before the placeholders are checked.
  const auto thumbnailsPainted = [&] {
    for (PKNImageBackedRenderView* h : s.backed(kThumbnailTile))
      if (!thumbnails.isThumbnailComplete(h->tileKey().mPageID)) return false;
    return true;
  };
  // Each round asks for the thumbnails that may still be unpainted and lets the work settle. The
  // limit of 40 rounds turns a thumbnail that never completes into a failed assertion instead of
  // an endless loop.
  for (int i = 0; i < 40 && !thumbnailsPainted(); ++i) {
    for (PKNImageBackedRenderView* h : s.backed(kThumbnailTile)) thumbnails.getThumbnail(h->tileKey().mPageID, true);
    s.settle();
  }
  // The placeholders take over the painted thumbnails in a layout pass, so one is run before they
  // are read. The pointers in `views` date from before it and are still used below, which relies
  // on the pass reusing the tile views.
  scroll.SetNeedsLayout();
  s.screen.window()->LayoutIfNeeded();
  const std::vector<PKNImageBackedRenderView*> holders = s.backed(kThumbnailTile);
  ASSERT_FALSE(holders.empty());
  ASSERT_TRUE(thumbnailsPainted());
  // Position among the subviews, where a later one lies in front. A view that is not found gives
  // 0. For a tile view that makes the order check fail, since no index is less than 0.
  const auto index = [&](platform::ui::View* v) {
    for (std::size_t i = 0; i < scroll.subviews().size(); ++i)
      if (scroll.subviews()[i].get() == v) return i;
    return std::size_t{0};
  };
  for (PKNImageBackedRenderView* h : holders) {
    const std::shared_ptr<KNTile> thumbnail = thumbnails.getThumbnail(h->tileKey().mPageID, false);
    EXPECT_EQ(h->tileKey(), thumbnails.getThumbnailTileKey(h->tileKey().mPageID));
    EXPECT_EQ(h->paintedState(), kPaintedFully);
    EXPECT_EQ(h->contents().shared_pixels(), KNTileIOS::getImageContainer(thumbnail)->CGImage());
    EXPECT_EQ(h->frame(), utils::pixelRectToPointRect(s.manager().getPageBoundsAtZoom(h->tileKey().mPageID,
                                                                                       s.manager().getZoom())));
    for (PKNImageBackedRenderView* v : views) EXPECT_LT(index(h), index(v));
  }
}

// The order of steps is the point: the editor is attached first and the tiles are completed
// afterwards, so tile views simply appended to the subviews would end up covering it.
TEST(PanAndZoomScrollView, AViewAttachedOverThePagesStaysAboveTheTilesThatComeLater) {
  testing::DocScreen s;
  s.open(s.write("pages.pdf", testing::PagesPdf(3, 600, 800)));
  // Attached before any tile is on screen, as an editor opened at once is.
  const auto editor = std::make_shared<platform::ui::View>(Rect(40, 40, 200, 60));
  s.manager().attachPlatformView(editor, nqdoc::PageID{});
  ASSERT_TRUE(s.untilComplete());
  PKNPanAndZoomScrollView& scroll = s.scroll();
  testing::RecordingCanvas canvas;
  const Rect b = scroll.bounds();
  const nq::IntegralRect visible{static_cast<std::int32_t>(b.x()), static_cast<std::int32_t>(b.y()),
                                 static_cast<std::int32_t>(b.MaxX()), static_cast<std::int32_t>(b.MaxY())};
  ASSERT_EQ(s.tiles().drawTiles(canvas, visible, visible, nqdoc::PageID{}, PDFViewMode::Continuous, true,
                                s.manager().getZoom()),
            kDrawComplete);
  // Without tile views the editor would be last among the subviews whatever the insertion rule, so
  // their presence is asserted first.
  ASSERT_FALSE(s.backed(kPageTile).empty());
  scroll.SetNeedsLayout();
  s.screen.window()->LayoutIfNeeded();
  ASSERT_EQ(editor->superview(), &scroll);
  // The last subview is the frontmost one, so nothing, tile or placeholder, may follow the editor.
  EXPECT_EQ(scroll.subviews().back(), editor);
  s.manager().detachPlatformView(editor);
  EXPECT_EQ(editor->superview(), nullptr);
}

TEST(PanAndZoomScrollView, ScrolledAwayViewsGoAndAnEdgeTileShowsOnlyItsValidPart) {
  testing::DocScreen s;
  s.open(s.write("pages.pdf", testing::PagesPdf(6, 600, 800)));
  ASSERT_TRUE(s.untilComplete());
  PKNPanAndZoomScrollView& scroll = s.scroll();
  // Kept for comparing addresses after the scroll. The views behind these pointers may be gone by
  // then, so they must not be dereferenced.
  const std::vector<PKNImageBackedRenderView*> first = s.backed(kPageTile);
  // Content height less view height is the lowest position, far enough down six pages that no tile
  // of the first screen is still visible.
  scroll.SetContentOffset({0, scroll.content_size().height - scroll.bounds().height()});
  ASSERT_TRUE(s.untilComplete());
  for (PKNImageBackedRenderView* v : s.backed(kPageTile)) {
    EXPECT_TRUE(v->frame().Intersects(scroll.bounds()));
    EXPECT_EQ(std::count(first.begin(), first.end(), v), 0) << "a view of the first screen stayed";
  }
  // A key wider and taller than the frame it is shown in (a tile clipped at
  // the page's right and bottom edges): only that part of the image shows.
  KNTileKey key;
  key.mPos = {0, 0};
  key.mZoomLevel = s.manager().getZoom();
  key.mPageID = s.manager().getPageID(0);
  // The tile is 400 x 200 but is shown below in a frame of 300 x 150, as happens when a page ends
  // inside a tile.
  key.mTileSize = {400, 200};
  key.mTileType = kPageTile;
  platform::Image pixels(400, 200, std::vector<std::uint8_t>(400 * 200 * 4, 255));
  const auto view = std::static_pointer_cast<PKNImageBackedRenderView>(scroll.guaranteeRenderView(
      Rect(scroll.bounds().x(), scroll.bounds().y(), 300, 150), key, kTileComplete, key.mZoomLevel,
      platform::ui::Image(std::move(pixels))));
  // The part shown is a fraction of the image: 300 / 400 and 150 / 200 both give 0.75.
  EXPECT_EQ(view->contentsRect(), Rect(0, 0, 0.75, 0.75));
  // Clipping is needed because the image is drawn at its full 400 x 200. Without it 100 points on
  // the right and 50 at the bottom would spill out of the frame.
  EXPECT_TRUE(view->clips_to_bounds());
  // The image keeps its pixels a point: 400 x 200 drawn from the top left.
  EXPECT_EQ(view->ContentsRect(), Rect(0, 0, 400, 200));
}

// Does not wait for tiles: the rules depend on the content size and the view's bounds, not on
// anything painted.
TEST(PanAndZoomScrollView, OffsetsAndSizesAreNormalisedAsTheTableSays) {
  testing::DocScreen s;
  s.open(s.write("pages.pdf", testing::PagesPdf(3, 600, 800)));
  PKNPanAndZoomScrollView& scroll = s.scroll();
  const Size content = scroll.content_size();
  // The largest vertical offset, at which the bottom of the content meets the bottom of the view.
  const double max_y = content.height - scroll.bounds().height();
  struct Row {
    Point in, out;
  };
  // An offset inside the range is kept, negative ones become 0, and ones past the end become the
  // largest allowed. The `std::max` covers content no wider than 1024, where the largest
  // horizontal offset is 0 and not a negative number.
  for (const Row& r : std::vector<Row>{{{0, 10}, {0, 10}},
                                       {{-5, -7}, {0, 0}},
                                       {{0, max_y + 50}, {0, max_y}},
                                       {{5000, 20}, {std::max(0.0, content.width - 1024), 20}}})
    EXPECT_EQ(scroll.normalizedContentOffset(r.in), r.out) << r.in.x << "," << r.in.y;
  // Within a point of the screen's size on an axis: the screen's.
  EXPECT_EQ(scroll.adjustToScreenSizeLevelIfClose({1023.2, 500}), (Size{1024, 500}));
  // The axes are judged separately and the limit is inclusive: 769 is exactly 1 from 768 and
  // snaps, while 1022.9 is 1.1 from 1024 and stays. In the call before, 1023.2 is 0.8 away and
  // snaps.
  EXPECT_EQ(scroll.adjustToScreenSizeLevelIfClose({1022.9, 769}), (Size{1022.9, 768}));
  // Content smaller than the view: every offset is (0, 0); none: unchanged.
  scroll.set_content_size({100, 100});
  EXPECT_EQ(scroll.normalizedContentOffset({40, 60}), (Point{0, 0}));
  scroll.set_content_size({0, 0});
  // An empty size is a case of its own. Clamped like the 100 x 100 content it would give (0, 0),
  // and an offset set before the content size is known would be lost.
  EXPECT_EQ(scroll.normalizedContentOffset({40, 60}), (Point{40, 60}));
}

TEST(PanAndZoomScrollView, AnUnchangedZoomUpdateKeepsTheViewsAndAnEchoedOneIsIgnored) {
  testing::DocScreen s;
  s.open(s.write("pages.pdf", testing::PagesPdf(4, 600, 800)));
  ASSERT_TRUE(s.untilComplete());
  PKNPanAndZoomScrollView& scroll = s.scroll();
  const std::size_t count = scroll.renderViews().size();
  // With no views at the start, the equal count after the first update would prove nothing.
  ASSERT_GT(count, 0u);
  const nq::IntegralSize galley = s.manager().getContentSize();
  // Same zoom and same size as now, so there is nothing to rebuild and the views survive.
  scroll.updateZoom(s.manager().getZoom(), galley, {0, 0}, false);
  EXPECT_EQ(scroll.renderViews().size(), count);
  // Another size removes them all (the next pass makes them anew).
  scroll.updateZoom(s.manager().getZoom(), {galley.width, galley.height + 100}, {0, 30}, false);
  EXPECT_TRUE(scroll.renderViews().empty());
  // The position passed with a real change becomes the new offset, here 30 down.
  EXPECT_EQ(scroll.content_offset().y, 30);
}

TEST(PanAndZoomScrollView, PinchesSnapWithinATenThousandthOfAStandardZoom) {
  testing::DocScreen s;
  s.open(s.write("pages.pdf", testing::PagesPdf(4, 600, 800)));
  ASSERT_TRUE(s.untilComplete());
  PKNPanAndZoomScrollView& scroll = s.scroll();
  const double max = s.manager().getMaximumScale(), fit = s.manager().getMinimumScale();
  EXPECT_EQ(scroll.adjustToStandardZoomLevelIfClose(max - 0.00005), max);
  EXPECT_EQ(scroll.adjustToStandardZoomLevelIfClose(max - 0.001), max - 0.001);
  // The snap works from above as well as from below, and a distance of 0.0001 still counts as
  // close. The 0.001 tried before is ten times that and is left alone.
  EXPECT_EQ(scroll.adjustToStandardZoomLevelIfClose(fit + 0.0001), fit);
  // A pinch ending 0.00005 below the maximum commits exactly the maximum.
  for (const double off : {0.00005, 0.001}) {
    // The layout pass lets the view take up the zoom committed by the round before, so that the
    // ratio read next belongs to the present state.
    s.scroll().SetNeedsLayout();
    s.screen.window()->LayoutIfNeeded();
    // Factor between the document's zoom and the scroll view's own zoom scale. A wanted document
    // zoom z is set as z * ratio, here (max - off) * ratio.
    const double ratio = s.scroll().zoomRatio();
    // The delegate calls are made by hand instead of through touches, because a simulated pinch
    // could not hit a zoom to within 0.00005. Begin has to precede the scale change, and the end
    // call commits the zoom.
    s.scroll().WillBeginZooming(s.scroll(), nullptr);
    s.scroll().ResetZoomScale((max - off) * ratio);
    s.scroll().DidEndZooming(s.scroll(), nullptr, s.scroll().zoom_scale());
    // An offset of 0.00005 must give the maximum exactly, hence the strict equality. For 0.001 the
    // zoom must stay where the pinch left it, apart from rounding.
    if (off < 0.0001)
      EXPECT_EQ(s.manager().getZoom(), max);
    else
      EXPECT_NEAR(s.manager().getZoom(), max - off, 1e-9);
    EXPECT_FALSE(s.scroll().actuallyZooming());
  }
}

TEST(PanAndZoomScrollView, APinchLeavesStaleViewsUntilTheFreshTilesArePainted) {
  testing::DocScreen s;
  s.open(s.write("pages.pdf", testing::PagesPdf(4, 600, 800)));
  ASSERT_TRUE(s.untilComplete());
  PKNPanAndZoomScrollView& scroll = s.scroll();
  const double before = s.manager().getZoom();
  NoticeLog log({Constants::notificationZoomBegin(), Constants::notificationZoomEnd(), Constants::notificationPanBegin(),
                 Constants::notificationPanEnd()});
  const int zooms = KNPrefs::shared().get_twoFingerZoomCount();
  // The engine is held: the fresh tiles cannot be painted yet.
  KNThreadManager::pauseBackgroundThread();
  // Spreading from 100 to 150 zooms in, so the zoom afterwards must exceed the one before.
  s.screen.Pinch({500, 300}, 100, 150, 0.2);
  EXPECT_FALSE(scroll.actuallyZooming());
  EXPECT_GT(s.manager().getZoom(), before);
  EXPECT_EQ(log.count(Constants::notificationZoomBegin()), 1);
  EXPECT_EQ(log.count(Constants::notificationZoomEnd()), 1);
  EXPECT_EQ(KNPrefs::shared().get_twoFingerZoomCount(), zooms + 1);
  // Runs what the pinch queued on the main loop. Waiting for completion is no option here, as the
  // engine is held.
  s.m.loop.RunUntilIdle();
  s.screen.window()->LayoutIfNeeded();
  const std::vector<platform::ui::View*> stale = scroll.zoomedRenderViews();
  ASSERT_FALSE(stale.empty());
  // The fresh tiles are not painted: the stale views stay meanwhile.
  scroll.SetNeedsLayout();
  s.screen.window()->LayoutIfNeeded();
  EXPECT_EQ(scroll.zoomedRenderViews().size(), stale.size());
  KNThreadManager::resumeBackgroundThread();
  ASSERT_TRUE(s.untilComplete());
  // Painting alone is not what the check relies on: a layout pass follows, in which the view can
  // see that the fresh tiles are ready and drop the stale ones.
  scroll.SetNeedsLayout();
  s.screen.window()->LayoutIfNeeded();
  EXPECT_TRUE(scroll.zoomedRenderViews().empty());
  for (PKNImageBackedRenderView* v : s.backed(kPageTile)) EXPECT_EQ(v->paintedState(), kPaintedFully);
}

TEST(PanAndZoomScrollView, ADoubleTapAtFitZoomsInAndAnyOtherZoomsBackToFit) {
  testing::DocScreen s;
  s.open(s.write("pages.pdf", testing::PagesPdf(4, 600, 800)));
  ASSERT_TRUE(s.untilComplete());
  const double fit = s.manager().getMinimumScale();
  // The outcome of a double tap depends on the current zoom, so starting anywhere but at fit would
  // swap the two halves of the test.
  ASSERT_EQ(s.manager().getZoom(), fit);
  s.screen.Tap({400, 300}, 2);
  // The zoom is animated. The wait lets it run out, and settling then finishes the work it queued,
  // before the zoom is read.
  s.screen.Wait(1);
  s.settle();
  EXPECT_NEAR(s.manager().getZoom(), s.manager().getDoubleTapZoom(), 1e-6);
  s.screen.Tap({400, 300}, 2);
  s.screen.Wait(1);
  s.settle();
  EXPECT_NEAR(s.manager().getZoom(), fit, 1e-9);
  EXPECT_FALSE(s.scroll().actuallyZoomingToRect());
}

TEST(PanAndZoomScrollView, ADoubleTapOnAParagraphZoomsToFitItsWidth) {
  testing::DocScreen s;
  // The text starts at (60, 700) with a leading of 16, so the three baselines lie at 700, 684 and
  // 668. The point (200, 686) used below is just above the second.
  const std::string text =
      "BT /F1 14 Tf 16 TL 60 700 Td (The first line of a paragraph across most of the page) Tj T* "
      "(and its second line, which is a little longer than the first one) Tj T* (and a third.) Tj ET";
  // The objects are numbered from 1 in the order of the list, which the references inside them
  // depend on: the contents are object 4 and the font is object 5.
  s.open(s.write("paragraph.pdf",
                 testing::WritePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Contents 4 0 R "
                                    "/Resources << /Font << /F1 5 0 R >> >> >>",
                                    "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text +
                                        "\nendstream",
                                    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"})));
  ASSERT_TRUE(s.untilComplete());
  KNDocViewManager& m = s.manager();
  const nqdoc::PageID page = m.getPageID(0);
  const double fit = m.getMinimumScale();
  ASSERT_EQ(m.getZoom(), fit);
  // The renderer's paragraph under a point of the second line, asked on
  // the engine thread as the double tap asks it.
  nq::DocRect box{};
  bool found = false;
  // The lambda writes to `box` and `found` by reference, so they may be read only after the
  // settling below has let it run.
  KNThreadManager::postFunctionToBackgroundThread(
      nullptr, [&] { found = m.hitTestForParagraph(page, 200, 686, box); }, RunnableType::Default, false);
  s.settle();
  ASSERT_TRUE(found);
  EXPECT_NEAR(box.xMin, 60, 0.5);
  // Page coordinates grow upwards: the box must reach below the third baseline at 668 and more
  // than 9 above the first at 700, so it holds all three lines.
  EXPECT_LT(box.yMin, 700 - 2 * 16);
  EXPECT_GT(box.yMax, 700 + 9);
  EXPECT_GT(box.xMax, 400);
  // What the zoom to it must be: the screen's width over the box widened
  // by 3 % each side, in whole canvas pixels (within a pixel's rounding).
  const double dx = (box.xMax - box.xMin) * 0.03, dy = (box.yMax - box.yMin) * 0.03;
  const nq::IntegralRect widened =
      m.convertPageRectToCanvas(nq::DocRect{box.xMin - dx, box.yMin - dy, box.xMax + dx, box.yMax + dy}, page);
  // The widened box is measured in canvas pixels at the fit zoom, so the screen's width over its
  // width is the factor still missing. A box 512 wide on a screen 1024 wide would give twice the
  // fit zoom. This holds only while the document is at fit, as asserted above.
  const double expected = static_cast<double>(m.getNavigationState()->getScreenSize().width) /
                          static_cast<double>(std::abs(widened.xMax - widened.xMin)) * fit;
  // Converts a page point, as a rectangle of no size, at the moment of the call. Each tap
  // therefore lands on the same spot of the page whatever the zoom and scroll position are by
  // then.
  const auto onScreen = [&](double x, double y) {
    const nq::IntegralRect canvas = m.convertPageRectToCanvas(nq::DocRect{x, y, x, y}, page);
    const Rect r = utils::pixelRectToPointRect(m.convertCanvasRectToScreen(canvas));
    return Point{r.x(), r.y()};
  };

  // A double tap beside the paragraph keeps the default zoom.
  s.screen.Tap(onScreen(300, 600), 2);
  s.screen.Wait(1);
  s.settle();
  // Saved now because the double-tap zoom is not fixed: the tap on the paragraph changes it.
  const double plain = m.getDoubleTapZoom();
  EXPECT_NEAR(m.getZoom(), plain, 1e-6);
  // The default and the paragraph's zoom must differ clearly, or the last checks could pass with
  // the paragraph ignored.
  EXPECT_GT(std::fabs(plain - expected), 0.05);
  ASSERT_LT(expected, m.getNavigationState()->getMaximumScale(page)) << "a paragraph too narrow to fit";
  // Back to fit, since a double tap at any other zoom would zoom out instead of to the paragraph.
  s.screen.Tap(onScreen(300, 600), 2);
  s.screen.Wait(1);
  s.settle();
  ASSERT_NEAR(m.getZoom(), fit, 1e-9);

  // On the paragraph: zoomed to its width.
  s.screen.Tap(onScreen(200, 686), 2);
  s.screen.Wait(1);
  s.settle();
  EXPECT_NEAR(m.getDoubleTapZoom(), expected, expected * 0.01);
  EXPECT_NEAR(m.getZoom(), m.getDoubleTapZoom(), 1e-6);
}

TEST(PanAndZoomScrollView, APinchOverAHundredShortPagesPutsAtMostTwentyThumbnailsBehindThem) {
  testing::DocScreen s;
  // Pages only 20 high put far more than twenty within reach of one screen, so it is the limit
  // that decides the number.
  s.open(s.write("short.pdf", testing::PagesPdf(100, 600, 20)));
  PKNPanAndZoomScrollView& scroll = s.scroll();
  // Starting the zoom is what puts the thumbnails in place, so no scale change is needed to see
  // them.
  scroll.WillBeginZooming(scroll, nullptr);
  const std::vector<platform::ui::View*> thumbnails = scroll.thumbnailRenderViews();
  EXPECT_GE(thumbnails.size(), 19u);
  EXPECT_LE(thumbnails.size(), 20u);
  std::set<std::int32_t> pages;
  for (platform::ui::View* v : thumbnails)
    pages.insert(s.manager().getPageIndex(dynamic_cast<PKNThumbnailRenderView*>(v)->pageID()));
  // The set is sorted, so its first element is the lowest page index.
  EXPECT_EQ(*pages.begin(), 0) << "on the first page the range starts at page 0";
  // Ending at an unchanged scale must still clear the thumbnails away.
  scroll.DidEndZooming(scroll, nullptr, scroll.zoom_scale());
  EXPECT_TRUE(scroll.thumbnailRenderViews().empty());
}

TEST(PanAndZoomScrollView, ScrollingPastTheLastPageSpringsBackAndTheNoticesAndCountersFollow) {
  testing::DocScreen s;
  s.open(s.write("pages.pdf", testing::PagesPdf(3, 600, 800)));
  PKNPanAndZoomScrollView& scroll = s.scroll();
  NoticeLog log({Constants::notificationAnimatedScrollBegin(), Constants::notificationAnimatedScrollEnd(),
                 Constants::notificationPanBegin(), Constants::notificationPanEnd(),
                 Constants::notificationScrollViewDidEndDragging()});
  scroll.setContentOffsetAnimated(scroll.content_offset(), true);
  EXPECT_EQ(log.count(Constants::notificationAnimatedScrollBegin()), 0) << "the same offset posts nothing";
  const nqdoc::PageID last = s.manager().getPageID(2);
  // The bottom of the last page plus one gutter. The manager works in pixels and the scroll view
  // in points, hence the division by the screen's scale.
  const double end = (s.manager().getPageTop(last) + s.manager().getPageDisplayHeight(last) +
                      s.manager().getVerticalGutter()) /
                     nq::getScreenScale();
  // Aims 200 points past the end, which starts two animated scrolls: the requested one and the one
  // springing back. That is why two begin and two end notices are expected.
  scroll.setContentOffsetAnimated({0, end - scroll.bounds().height() + 200}, true);
  s.screen.Wait(2);
  EXPECT_EQ(log.count(Constants::notificationAnimatedScrollBegin()), 2);
  EXPECT_EQ(log.count(Constants::notificationAnimatedScrollEnd()), 2);
  EXPECT_NEAR(scroll.content_offset().y + scroll.bounds().height(), end, 1e-9);
  // One finger, then two: each drag counts for its kind.
  const int one = KNPrefs::shared().get_oneFingerScrollCount(), two = KNPrefs::shared().get_twoFingerScrollCount();
  s.screen.Drag({500, 500}, {500, 300}, 0.2);
  EXPECT_EQ(KNPrefs::shared().get_oneFingerScrollCount(), one + 1);
  // Two touches moved in step, ten times 15 points from 500 to 350. Their distance stays 60
  // throughout, so the gesture is a scroll and not a pinch.
  s.screen.TouchDown(1, {400, 500});
  s.screen.TouchDown(2, {460, 500});
  for (int i = 1; i <= 10; ++i) {
    s.screen.TouchMove(1, {400, 500 - 15.0 * i});
    s.screen.TouchMove(2, {460, 500 - 15.0 * i});
  }
  s.screen.TouchUp(1, {400, 350});
  s.screen.TouchUp(2, {460, 350});
  EXPECT_EQ(KNPrefs::shared().get_twoFingerScrollCount(), two + 1);
  // Two drags, two notices: the second finger does not announce a pan of its own.
  EXPECT_EQ(log.count(Constants::notificationPanBegin()), 2);
  EXPECT_EQ(log.count(Constants::notificationScrollViewDidEndDragging()), 2);
}

// Stands in for a text field much taller than the screen. Its caret is given in the field's own
// coordinates, 900 down and 20 high.
class CaretView final : public platform::ui::View, public KNTextBasedView {
 public:
  explicit CaretView(const Rect& frame) : View(frame) {}
  Rect caretRect() const override { return Rect(10, 900, 2, 20); }
};

TEST(PanAndZoomScrollView, RectanglesAreBroughtIntoViewTheLeastAndATallFieldShowsItsCaretPadded) {
  testing::DocScreen s;
  s.open(s.write("pages.pdf", testing::PagesPdf(6, 600, 800)));
  PKNPanAndZoomScrollView& scroll = s.scroll();
  NoticeLog log({Constants::notificationAnimatedScrollBegin()});
  // Already in view: nothing moves, nothing is announced.
  scroll.scrollViewToVisible(scroll, Rect(100, 100, 50, 50));
  s.screen.Wait(1);
  EXPECT_EQ(scroll.content_offset(), (Point{0, 0}));
  EXPECT_EQ(log.count(Constants::notificationAnimatedScrollBegin()), 0);
  // Below: the bottom edges meet.
  scroll.scrollViewToVisible(scroll, Rect(100, 1000, 50, 60));
  s.screen.Wait(1);
  // The rectangle ends at 1000 + 60 = 1060, and the view moves just far enough for that edge to
  // show. In a view 768 high the offset would be 292.
  EXPECT_EQ(scroll.content_offset().y, 1060 - scroll.bounds().height());
  // A field taller than the view, asked for whole: its caret, padded by 20.
  auto field = std::make_shared<CaretView>(Rect(0, 100, 200, 2000));
  scroll.AddSubview(field);
  // Returns to the top, so the result does not depend on where the previous scroll ended.
  scroll.SetContentOffset({0, 0});
  scroll.scrollViewToVisible(*field, field->bounds());
  s.screen.Wait(1);
  // The field's top at 100, the caret's top at 900 within it, its height of 20 and the padding of
  // 20 add up to a lower edge of 1040.
  EXPECT_EQ(scroll.content_offset().y, 100 + 900 + 20 + 20 - scroll.bounds().height());
  field->RemoveFromSuperview();
}

TEST(PanAndZoomScrollView, AnInactiveViewShowsItsPageAtItsFitZoom) {
  testing::DocScreen s;
  s.open(s.write("pages.pdf", testing::PagesPdf(3, 600, 800)));
  const auto controller = std::static_pointer_cast<PKNDocControllerProtocol>(s.controller);
  auto page_view = PKNPanAndZoomScrollView::Make(Rect(0, 0, 1024, 768), controller, s.manager().getPageID(1), {});
  EXPECT_TRUE(page_view->active()) << "continuous views start active";
  // Has to come before the first layout, as the content size checked below is the one an inactive
  // view gives itself.
  page_view->deactivate();
  s.controller->pagesView()->AddSubview(page_view);
  page_view->LayoutIfNeeded();
  const nqdoc::PageID page = s.manager().getPageID(1);
  // The expected size comes from the page's own minimum scale, not from the zoom of the document
  // around it. It is then converted to points and snapped to the screen's size like the view's.
  const nq::IntegralSize size = s.manager().getNavigationState()->getContentSizeAtZoom(
      page, s.manager().getNavigationState()->computeMinimumScale(page));
  EXPECT_EQ(page_view->content_size(), page_view->adjustToScreenSizeLevelIfClose({size.width / nq::getScreenScale(),
                                                                                  size.height / nq::getScreenScale()}));
  // The local pointer keeps the view alive after it leaves the hierarchy, so its handler can still
  // be asked for.
  page_view->RemoveFromSuperview();
  EXPECT_EQ(page_view->docViewHandler(), nullptr) << "leaving the superview drops the handler";
}

}  // namespace
}  // namespace folivo
