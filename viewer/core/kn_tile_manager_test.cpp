// The tile manager over documents opened as the viewer opens them: what a
// drawing pass places on a recording canvas and answers (0 nothing, 1
// incomplete, 2 complete) as tiles and overlay tiles are painted on the
// engine thread, night mode and the GPU flag, requests for tiles that left
// the screen, the maintenance operations; and the pre-emption test during a
// real paint.
#include "viewer/core/kn_tile_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/core/kn_renderer_client.h"
#include "viewer/core/kn_tile_ios.h"
#include "viewer/core/testing/tile_fixture.h"

namespace folivo {
namespace {

using folivo::testing::RecordingCanvas;

// A red square on a 400 x 300 page; with a comment, a blue square
// appearance at (60, 10) to (70, 20).
const char kRedSquare[] = "1 0 0 rg 20 20 50 50 re f";
std::string pageWithComment(bool comment) {
  const std::string entries = std::string("/MediaBox [0 0 400 300]") + (comment ? " /Annots [5 0 R]" : "");
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R " + entries + " /Contents 4 0 R >>",
                                      "<< /Length " + std::to_string(std::strlen(kRedSquare)) +
                                          " >>\nstream\n" + kRedSquare + "\nendstream"};
  if (comment) {
    objects.push_back("<< /Type /Annot /Subtype /Square /Rect [60 10 70 20] /AP << /N 6 0 R >> >>");
    objects.push_back(
        "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 24 >>\nstream\n"
        "0 0 1 rg 0 0 10 10 re f\nendstream");
  }
  return folivo::testing::WritePdf(objects);
}

// The tile's pixel (x, y) as 0xRRGGBB.
std::uint32_t rgbAt(const std::shared_ptr<KNTile>& tile, int x, int y) {
  const std::shared_ptr<KNCGImageContainer> image = KNTileIOS::getImageContainer(tile);
  const std::uint8_t* p = image->CGImage()->rgba().data() + 4 * (static_cast<std::size_t>(y) * tile->width() + x);
  return (std::uint32_t{p[0]} << 16) | (p[1] << 8) | p[2];
}

class TileManager : public folivo::testing::TileFixture {};

TEST_F(TileManager, APageSmallerThanATileIsOneKeyDrawnOnceItIsPainted) {
  open(write("plain.pdf", pageWithComment(false)), 1);
  RecordingCanvas canvas;
  const nq::IntegralRect visible = nav().getVisibleRect();
  const nq::IntegralRect bounds = nav().getPageBounds(page(0), PDFViewMode::Continuous, 1);
  // Nothing painted yet: grey, the page white, no tile, a request; a tile
  // met the area, so the answer is incomplete, not nothing.
  EXPECT_EQ(tiles->drawTiles(canvas, visible, visible, page(0), PDFViewMode::Continuous, true, 1), kDrawIncomplete);
  EXPECT_EQ(canvas.calls, (std::vector<std::string>{"fill C0C0C0 " + RecordingCanvas::rect(visible), "begin",
                                                     "fill FFFFFF " + RecordingCanvas::rect(bounds), "end"}));
  // The requested paint runs on the engine thread meanwhile and may already
  // have finished: incomplete or complete, never nothing.
  EXPECT_NE(tiles->areTilesComplete(visible, page(0), PDFViewMode::Continuous, true, 1), kDrawNothing);
  EXPECT_EQ(drawUntilComplete(canvas), kDrawComplete);
  ASSERT_EQ(canvas.tiles.size(), 1u);
  const std::vector<KNTileKey> keys = tiles->getPageCache().getKeys();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].mPos, (nq::IntegralPoint{0, 0}));
  EXPECT_EQ(keys[0].mTileSize, (nq::IntegralSize{400, 300}));
  EXPECT_EQ(canvas.calls[3], "tile 5 0 0 400 300 -> " + RecordingCanvas::rect(bounds));
  EXPECT_EQ(tiles->getPageCache().getTile(keys[0], false)->getOverlayRequirement(), kOverlayNone);
  EXPECT_TRUE(tiles->getOverlayCache().getKeys().empty());
  // The red square at (20, 20) to (70, 70) from the bottom left.
  EXPECT_EQ(rgbAt(canvas.tiles[0], 40, 250), 0xFF0000u);
  EXPECT_EQ(rgbAt(canvas.tiles[0], 100, 100), 0xFFFFFFu);
  EXPECT_TRUE(tiles->areVisibleTilesComplete(true));
  // A layout rectangle that touches no page draws nothing.
  const nq::IntegralRect below{0, bounds.yMax + 50, 100, bounds.yMax + 60};
  canvas.calls.clear();
  EXPECT_EQ(tiles->areTilesComplete(below, page(0), PDFViewMode::Continuous, true, 1), kDrawNothing);
}

// While the view zooms from 3 to 4, the zoom-3 tiles stand in: a screen
// at zoom 4 maps to zoom 3 (a page wider and taller than the screen has no
// gutters), and the tiles under it are drawn unscaled at the destination,
// grey first, each part once, nothing requested.
TEST_F(TileManager, TheTilesOfTheZoomBeingLeftAreDrawnUnderTheMappedRectangle) {
  open(write("plain.pdf", pageWithComment(false)), 4);
  view->setZoomAndScrollOffset({0, 0}, 3);
  ASSERT_DOUBLE_EQ(nav().getZoom(), 3);
  RecordingCanvas canvas;
  // Every zoom-3 tile of the page, 1200 x 900, painted.
  const nq::IntegralRect page3{0, 0, 1200, 900};
  std::int32_t painted = kDrawNothing;
  for (int round = 0; round < 40 && painted != kDrawComplete; ++round, settle())
    painted = tiles->drawTiles(canvas, page3, page3, page(0), PDFViewMode::Continuous, true, 3);
  ASSERT_EQ(painted, kDrawComplete);
  nav().setZoomValue(4);
  nav().notifyZoomChanged();
  ASSERT_DOUBLE_EQ(nav().getZoom(), 4);
  const nq::IntegralRect source{800, 600, 1824, 1368};
  const nq::IntegralRect destination{0, 0, 1024, 768};
  canvas.calls.clear();
  EXPECT_EQ(view->drawTilesAtZoom(canvas, page(0), source, destination, 3), kDrawComplete);
  ASSERT_FALSE(canvas.calls.empty());
  EXPECT_EQ(canvas.calls[0], "fill C0C0C0 0 0 1024 768");
  // (600, 450) on at zoom 3: the page's lower right part, 600 x 450, at
  // the destination's corner, tile by tile.
  std::int64_t area = 0;
  nq::IntegralRect covered{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
  for (const std::string& call : canvas.calls) {
    int state, s0, s1, s2, s3, d0, d1, d2, d3;
    if (std::sscanf(call.c_str(), "tile %d %d %d %d %d -> %d %d %d %d", &state, &s0, &s1, &s2, &s3, &d0,
                    &d1, &d2, &d3) != 9)
      continue;
    EXPECT_EQ(state, kTileComplete) << call;
    EXPECT_EQ(s2 - s0, d2 - d0) << call;
    EXPECT_EQ(s3 - s1, d3 - d1) << call;
    area += std::int64_t{d2 - d0} * (d3 - d1);
    covered = {std::min(covered.xMin, d0), std::min(covered.yMin, d1), std::max(covered.xMax, d2),
               std::max(covered.yMax, d3)};
  }
  EXPECT_EQ(RecordingCanvas::rect(covered), "0 0 600 450");
  EXPECT_EQ(area, 600 * 450);
  settle();
  for (const KNTileKey& key : tiles->getPageCache().getKeys()) EXPECT_DOUBLE_EQ(key.mZoomLevel, 3);
}

// Corpus pages with and without comments or fields: the first pass draws
// grey and asks (1), the page tiles learn whether an overlay is needed (2)
// or not (3), the pass is complete (2) with the overlay tiles they need, a
// tile whose requirement is not known (1) asks again when drawn; a
// rectangle off the pages draws nothing (0).
TEST_F(TileManager, DrawingResultsAndOverlayRequirementsOverCorpusPages) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  const struct {
    const char* file;
    std::int32_t requirement;
  } cases[] = {
      {"pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf", kOverlayNone},
      {"pypdf/024-annotations/annotated_pdf.pdf", kOverlayNeeded},
      {"pdfjs/test/pdfs/annotation-highlight.pdf", kOverlayNeeded},
      {"pdfjs/test/pdfs/annotation-button-widget.pdf", kOverlayNeeded},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    open((corpus / c.file).string(), 1);
    RecordingCanvas canvas;
    const nq::IntegralRect visible = nav().getVisibleRect();
    EXPECT_EQ(tiles->drawTiles(canvas, visible, visible, page(0), PDFViewMode::Continuous, true, 1),
              kDrawIncomplete);
    ASSERT_FALSE(canvas.calls.empty());
    EXPECT_EQ(canvas.calls[0], "fill C0C0C0 " + RecordingCanvas::rect(visible));
    settle();
    const std::vector<KNTileKey> keys = tiles->getPageCache().getKeys();
    ASSERT_FALSE(keys.empty());
    for (const KNTileKey& key : keys)
      EXPECT_EQ(tiles->getPageCache().getTile(key, false)->getOverlayRequirement(), c.requirement);
    EXPECT_EQ(drawUntilComplete(canvas), kDrawComplete);
    EXPECT_EQ(tiles->getOverlayCache().tileCount() > 0, c.requirement == kOverlayNeeded);
    // Not known: drawing asks, and the answer comes back.
    const std::shared_ptr<KNTile> first = tiles->getPageCache().getTile(keys[0], false);
    first->setOverlayRequirement(kOverlayUnknown);
    tiles->drawTiles(canvas, visible, visible, page(0), PDFViewMode::Continuous, true, 1);
    settle();
    EXPECT_EQ(first->getOverlayRequirement(), c.requirement);
    EXPECT_EQ(drawUntilComplete(canvas), kDrawComplete);
    const nq::IntegralRect below{0, nav().getLayoutSize().height + 50, 100,
                                 nav().getLayoutSize().height + 60};
    EXPECT_EQ(tiles->areTilesComplete(below, page(0), PDFViewMode::Continuous, true, 1), kDrawNothing);
    settle();
    tiles = nullptr;
    view.reset();
    loader.reset();
    settle();
  }
}

TEST_F(TileManager, ATileWithACommentIsCompleteOnlyWithItsOverlayTile) {
  open(write("comment.pdf", pageWithComment(true)), 3);  // 1200 x 900: four tiles
  view->setScrollOffset({100, 100});                       // all four on screen
  RecordingCanvas canvas;
  const nq::IntegralRect visible = nav().getVisibleRect();
  tiles->drawTiles(canvas, visible, visible, page(0), PDFViewMode::Continuous, true, 3);
  settle();
  // The page tiles are painted; their overlay tiles come with them.
  EXPECT_EQ(tiles->getPageCache().tileCount(), 4u);
  EXPECT_EQ(drawUntilComplete(canvas), kDrawComplete);
  EXPECT_EQ(tiles->getOverlayCache().tileCount(), 4u);
  EXPECT_EQ(tiles->areTilesComplete(visible, page(0), PDFViewMode::Continuous, false, 3), kDrawComplete);
  // The tile holding the comment, (0, 0) to (1024, 768): the overlay tile
  // is what is drawn, blue at the comment over the page tile's pixels.
  KNTileKey first = tiles->getPageCache().getKeys()[0];
  ASSERT_EQ(first.mPos, (nq::IntegralPoint{0, 0}));
  const std::shared_ptr<KNTile> overlay = tiles->getOverlayCache().getTile(first, false);
  const std::shared_ptr<KNTile> plain = tiles->getPageCache().getTile(first, false);
  EXPECT_EQ(plain->getOverlayRequirement(), kOverlayNeeded);
  ASSERT_NE(overlay, nullptr);
  // (65, 15) of the page is (195, 855) at zoom 3: in the tile below.
  ASSERT_EQ(tiles->getPageCache().getKeys().size(), 4u);
  const std::shared_ptr<KNTile> below =
      tiles->getOverlayCache().getTile(tiles->getPageCache().getKeys()[1], false);
  ASSERT_NE(below, nullptr);
  EXPECT_EQ(rgbAt(below, 195, 855 - 768), 0x0000FFu);
  EXPECT_EQ(rgbAt(below, 120, 60), 0xFF0000u);  // the page's square under it
  bool drew_overlay = false;
  for (const auto& tile : canvas.tiles) drew_overlay = drew_overlay || tile == below;
  EXPECT_TRUE(drew_overlay);
  // A comment changed there: the overlay tiles on screen go stale (drawn,
  // incomplete) and are painted again.
  tiles->invalidateOverlayTiles({60, 10, 70, 20}, page(0));
  settle();
  EXPECT_EQ(below->getTileState(), kTileStale);
  EXPECT_EQ(tiles->areTilesComplete(visible, page(0), PDFViewMode::Continuous, true, 3), kDrawIncomplete);
  EXPECT_EQ(drawUntilComplete(canvas), kDrawComplete);
}

class RedrawRecorder final : public KNDocViewHandler {
 public:
  void RequestCanvasRedraw(KNTileKey key) override { keys.push_back(key); }
  std::vector<KNTileKey> keys;
};

// Painted again where the page changed, the tiles on screen are asked to
// be drawn again, whether or not the page had overlay tiles.
TEST_F(TileManager, UpdatedTilesAreDrawnAgainWithOrWithoutAnOverlay) {
  for (const bool comment : {false, true}) {
    SCOPED_TRACE(comment ? "with a comment" : "without");
    open(write(comment ? "updated-comment.pdf" : "updated.pdf", pageWithComment(comment)), 3);
    view->setScrollOffset({100, 100});
    RecordingCanvas canvas;
    const nq::IntegralRect visible = nav().getVisibleRect();
    tiles->drawTiles(canvas, visible, visible, page(0), PDFViewMode::Continuous, true, 3);
    settle();
    ASSERT_EQ(drawUntilComplete(canvas), kDrawComplete);
    EXPECT_EQ(tiles->getOverlayCache().tileCount() != 0, comment);
    auto* recorder = new RedrawRecorder;
    view->addHandler(recorder);
    bool done = false;
    KNThreadManager::postFunctionToBackgroundThreadAndWait(
        document(), [&] { done = tiles->updateTiles(KNDocRect(20, 20, 70, 70, page(0)), 3); });
    settle();
    EXPECT_TRUE(done);
    EXPECT_FALSE(recorder->keys.empty()) << "the views were not asked to draw the new pixels";
    // A tile told it needed no overlay asks again: the change may be the
    // page's first comment.
    const std::shared_ptr<KNTile> first = tiles->getPageCache().getTile(tiles->getPageCache().getKeys()[0], false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getOverlayRequirement(), comment ? kOverlayNeeded : kOverlayUnknown);
    tiles = nullptr;
    view.reset();
    loader.reset();
    settle();
  }
}

// The view manager makes its tile and thumbnail managers with itself, the
// views draw through it, and its managers go with it even while the engine
// thread still has their work queued or running.
TEST_F(TileManager, TheViewManagerOwnsItsManagersAndDrawsThroughThem) {
  open(write("comment.pdf", pageWithComment(true)), 3);  // 1200 x 900: four tiles
  ASSERT_NE(tiles, nullptr);
  ASSERT_NE(view->getThumbnailManager(), nullptr);
  view->setScrollOffset({100, 100});
  const nq::IntegralRect visible = nav().getVisibleRect();
  RecordingCanvas canvas;
  std::int32_t drawn = kDrawNothing;
  for (int round = 0; round < 20 && drawn != kDrawComplete; ++round) {
    canvas.tiles.clear();
    // Continuous: every visible page, whatever page is named.
    drawn = view->drawTiles(canvas, page(0), visible, visible, 3);
    settle();
  }
  EXPECT_EQ(drawn, kDrawComplete);
  EXPECT_EQ(canvas.tiles.size(), 4u);
  EXPECT_EQ(tiles->getOverlayCache().tileCount(), 4u);
  EXPECT_EQ(view->getTileRectState(visible, page(0), true), kDrawComplete);
  // A comment changed: the view has its overlay tiles painted again.
  view->invalidateOverlayTiles({{60, 10, 70, 20}, page(0)});
  settle();
  EXPECT_EQ(view->getTileRectState(visible, page(0), true), kDrawIncomplete);
  EXPECT_EQ(drawUntilComplete(canvas), kDrawComplete);
  // An empty rectangle changes nothing.
  view->invalidateOverlayTiles({{60, 10, 60, 20}, page(0)});
  settle();
  EXPECT_EQ(view->getTileRectState(visible, page(0), true), kDrawComplete);

  // Tiles asked for and the view gone before the engine thread paints them
  // (the sanitizer build sees a manager used after it went).
  tiles->clearCache(true);
  for (int i = 0; i < 3; ++i) view->drawTiles(canvas, page(0), visible, visible, 3);
  view->getThumbnailManager()->getThumbnail(page(0), true);
  tiles = nullptr;
  view.reset();
  settle();

  // A view of no document has none.
  KNDocViewManager bare(nullptr, nullptr, {400, 300});
  EXPECT_EQ(bare.getTileManager(), nullptr);
  EXPECT_EQ(bare.getThumbnailManager(), nullptr);
  EXPECT_EQ(bare.drawTiles(canvas, nqdoc::PageID{}, visible, visible, 3), kDrawNothing);
  EXPECT_EQ(bare.getTileRectState(visible, nqdoc::PageID{}, true), kDrawNothing);
}

// A narrower window fits the reflow view a smaller text size (1024 points
// fit 3.0, 300 fit 2.5, 250 fit 2.0) and the page its width; the page
// modes draw the page at the view's zoom whatever the text size: the red square (20, 20) to
// (70, 70) is where the zoom puts it, its far corner included.
TEST_F(TileManager, ANarrowerScreenDrawsThePageAtItsFittedZoom) {
  open(write("plain.pdf", pageWithComment(false)), 1);
  RecordingCanvas canvas;
  for (const std::int32_t width : {1024, 300, 250, 1024}) {
    view->setScreenSize({width, 768});
    settle();
    const double zoom = nav().getZoom();
    ASSERT_GT(zoom, 0) << width;
    ASSERT_EQ(drawUntilComplete(canvas), kDrawComplete) << width;
    ASSERT_FALSE(canvas.tiles.empty()) << width;
    const auto at = [&](double x, double y) {
      return rgbAt(canvas.tiles[0], static_cast<int>(x * zoom), static_cast<int>((300 - y) * zoom));
    };
    EXPECT_EQ(at(22, 22), 0xFF0000u) << width;
    EXPECT_EQ(at(67, 67), 0xFF0000u) << width;
    EXPECT_EQ(at(75, 75), 0xFFFFFFu) << width;
  }
}

TEST_F(TileManager, ACommentOnALaterPageHasItsOverlayTileAndAPageWithoutNone) {
  // Page 1 plain, page 2 with the comment, both 400 x 300, at zoom 1.
  const std::string content = "<< /Length " + std::to_string(std::strlen(kRedSquare)) +
                              " >>\nstream\n" + kRedSquare + "\nendstream";
  open(write("two.pdf", folivo::testing::WritePdf(
                            {"<< /Type /Catalog /Pages 2 0 R >>",
                             "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents 4 0 R >>",
                             content,
                             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Annots [6 0 R] "
                             "/Contents 4 0 R >>",
                             "<< /Type /Annot /Subtype /Square /Rect [60 10 70 20] /AP << /N 7 0 R >> >>",
                             "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 24 >>\nstream\n"
                             "0 0 1 rg 0 0 10 10 re f\nendstream"})),
       1);
  RecordingCanvas canvas;
  ASSERT_EQ(drawUntilComplete(canvas), kDrawComplete);  // both pages on screen
  const KNTileKey first = KNTileManager::keyForCell(page(0), 1, tiles->getTileSize(), {400, 300}, 0, 0);
  const KNTileKey second = KNTileManager::keyForCell(page(1), 1, tiles->getTileSize(), {400, 300}, 0, 0);
  EXPECT_EQ(tiles->getPageCache().getTile(first, false)->getOverlayRequirement(), kOverlayNone);
  EXPECT_FALSE(tiles->getOverlayCache().hasTile(first));
  const std::shared_ptr<KNTile> overlay = tiles->getOverlayCache().getTile(second, false);
  ASSERT_NE(overlay, nullptr);
  EXPECT_EQ(overlay->getTileState(), kTileComplete);
  EXPECT_EQ(rgbAt(overlay, 65, 285), 0x0000FFu);  // the comment
}

TEST_F(TileManager, AnOverlayTileHasThePixelsOfThePageDrawnInOnePass) {
  // A grey square, half of it under a yellow Multiply highlight whose
  // appearance is a transparency group, the rest of the highlight over the
  // paper: the overlay pass over the copied page tile must blend against
  // the page as the one-pass drawing does (it washed the grey out).
  const char kGrey[] = "0.5 g 20 20 50.5 50 re f";
  const char kHighlight[] = "/M gs 1 1 0 rg 0 0 60 20 re f";
  open(write("highlight.pdf",
             folivo::testing::WritePdf(
                 {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Annots [5 0 R] /Contents 4 0 R "
                  "/Group << /S /Transparency /CS /DeviceRGB >> >>",
                  "<< /Length " + std::to_string(std::strlen(kGrey)) + " >>\nstream\n" + kGrey + "\nendstream",
                  "<< /Type /Annot /Subtype /Highlight /Rect [40 30 100 50] /AP << /N 6 0 R >> >>",
                  "<< /Type /XObject /Subtype /Form /BBox [0 0 60 20] /Matrix [1 0 0 1 40 30] "
                  "/Group << /S /Transparency >> /Resources << /ExtGState << /M << /BM /Multiply >> >> >> "
                  "/Length " + std::to_string(std::strlen(kHighlight)) + " >>\nstream\n" + kHighlight +
                      "\nendstream"})),
       1);
  RecordingCanvas canvas;
  ASSERT_EQ(drawUntilComplete(canvas), kDrawComplete);
  const KNTileKey key = KNTileManager::keyForCell(page(0), 1, tiles->getTileSize(), {400, 300}, 0, 0);
  const std::shared_ptr<KNTile> plain = tiles->getPageCache().getTile(key, false);
  const std::shared_ptr<KNTile> overlay = tiles->getOverlayCache().getTile(key, false);
  ASSERT_NE(overlay, nullptr);
  ASSERT_EQ(overlay->getTileState(), kTileComplete);
  // Multiply by yellow keeps red and green and takes blue away: over the
  // square (50, 40) the grey's red and green, over the paper (90, 40) yellow.
  const std::uint32_t grey = rgbAt(plain, 50, 260);
  EXPECT_EQ(rgbAt(overlay, 50, 260), grey & 0xFFFF00u);
  EXPECT_EQ(rgbAt(overlay, 90, 260), 0xFFFF00u);
  // The page and its overlay drawn in one pass, as a whole page is drawn.
  KNBitmap whole(key.mTileSize, kLayoutOpaqueBGRX, key);
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] {
    document()->paintRect(&whole, {0, 0, key.mTileSize.width, key.mTileSize.height}, key.mPageID,
                          key.mPos, key.mZoomLevel, nqdoc::kPaintPageContent | nqdoc::kPaintOverlay,
                          nullptr);
  });
  int differing = 0;
  for (int y = 0; y < key.mTileSize.height; ++y)
    for (int x = 0; x < key.mTileSize.width; ++x) {
      const std::uint8_t* p = whole.data() + whole.stride() * static_cast<std::size_t>(y) + 4 * x;
      differing += rgbAt(overlay, x, y) != ((std::uint32_t{p[2]} << 16) | (p[1] << 8) | p[0]);
    }
  EXPECT_EQ(differing, 0);
}

// Tiles at the viewer's 160 dpi, where a tile's origin moves the page by a
// fraction of a point.
class TileInvariance : public folivo::testing::TileFixture {
 protected:
  KNApp* makeApp() override { return new folivo::testing::TestApp(160); }
};

TEST_F(TileInvariance, ATilePaintedAloneHasThePixelsOfTheWholePage) {
  // A 40 x 30 image blown up, a 24 x 24 image turned by 30°, a 64 x 64
  // one drawn small, a triangle whose sides pass through sample corners
  // (3 pixels a point) and a hairline frame. The images'
  // filter reads samples beyond a tile's edge, their positions come out of
  // another translation, and edges are placed from the tile's clip: each
  // must give exactly the pixels the whole page has there.
  std::string big, turned, small;
  for (int i = 0; i < 40 * 30; ++i) big += {char(40 + 17 * i), char(250 - 19 * i), char(i % 3 * 120)};
  for (int i = 0; i < 24 * 24; ++i) turned += {char(i * 10), char(255 - i * 7), char(i % 2 * 200)};
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) small += char((x * 4 + y * 3) % 256 ^ (x & 8 ? 0x55 : 0));
  const std::string content =
      "q 150 0 0 90 30.3 100.7 cm /Big Do Q q 60 35 -35 60 250.2 40.1 cm /Turned Do Q "
      "q 20 0 0 20 330.6 220.4 cm /Small Do Q 0.4 g 200 150 m 290 180 l 230 260 l f "
      "0 w 0.3 G 20 20 m 380 20 l 380 280 l 20 280 l h S";
  const auto image = [](int width, int height, const char* space, const std::string& bytes) {
    return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
           std::to_string(height) + " /ColorSpace /" + space + " /BitsPerComponent 8 /Length " +
           std::to_string(bytes.size()) + " >>\nstream\n" + bytes + "\nendstream";
  };
  open(write("images.pdf",
             folivo::testing::WritePdf(
                 {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents 4 0 R "
                  "/Resources << /XObject << /Big 5 0 R /Turned 6 0 R /Small 7 0 R >> >> >>",
                  "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "\nendstream",
                  image(40, 30, "DeviceRGB", big), image(24, 24, "DeviceRGB", turned),
                  image(64, 64, "DeviceGray", small)})),
       1);
  const double zoom = 1.35;
  // 400 x 300 points at 160 dpi and the zoom: 3 pixels a point.
  const nq::IntegralSize pageSize{1200, 900};
  const auto paint = [&](KNBitmap& bitmap, nq::IntegralPoint origin) {
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] {
      document()->paintRect(&bitmap, {0, 0, bitmap.width(), bitmap.height()}, page(0), origin,
                            zoom, nqdoc::kPaintPageContent, nullptr);
    });
  };
  KNBitmap whole(pageSize, kLayoutOpaqueBGRX, KNTileKey{});
  paint(whole, {0, 0});
  // Drawn: the blown-up image's middle, the turned image's and the small
  // one's are not paper.
  for (const nq::IntegralPoint p : {nq::IntegralPoint{316, 463}, {788, 637}, {1020, 209}})
    EXPECT_NE(std::memcmp(whole.data() + whole.stride() * static_cast<std::size_t>(p.y) + 4 * p.x,
                          "\xFF\xFF\xFF", 3),
              0)
        << p.x << ", " << p.y;
  // Through the blown-up image, the turned one, the small one (the tile
  // cut at the page's right edge), the triangle, the frame's corner, and
  // the frame's side beside the blown-up image's.
  const nq::IntegralPoint origins[] = {{300, 400}, {700, 600}, {1030, 200}, {650, 250}, {1001, 3}, {50, 300}};
  // Each also a few pixels on: other sampling phases at the tile's edges.
  const nq::IntegralPoint steps[] = {{0, 0}, {3, 1}, {6, 5}, {10, 7}};
  for (const nq::IntegralPoint corner : origins)
    for (const nq::IntegralPoint step : steps) {
      const nq::IntegralPoint origin{corner.x + step.x, corner.y + step.y};
      const nq::IntegralSize size{std::min(257, pageSize.width - origin.x), 193};
      KNBitmap tile(size, kLayoutOpaqueBGRX, KNTileKey{});
      paint(tile, origin);
      int differing = 0;
      for (int y = 0; y < size.height; ++y)
        differing += std::memcmp(tile.data() + tile.stride() * static_cast<std::size_t>(y),
                                 whole.data() + whole.stride() * static_cast<std::size_t>(origin.y + y) +
                                     4 * static_cast<std::size_t>(origin.x),
                                 tile.stride()) != 0;
      EXPECT_EQ(differing, 0) << "rows differ in the tile at " << origin.x << ", " << origin.y;
    }
}

class NightApp : public folivo::testing::TestApp {
 public:
  NightApp() : TestApp(72, true) {}
  bool isNightMode() override { return true; }
};

class NightTileManager : public folivo::testing::TileFixture {
 protected:
  KNApp* makeApp() override { return new NightApp; }
};

TEST_F(NightTileManager, PagesAreFilledBlackWithoutGreyAndTheirTilesAreInvertedGrey) {
  open(write("plain.pdf", pageWithComment(false)), 1);
  RecordingCanvas canvas;
  const nq::IntegralRect visible = nav().getVisibleRect();
  tiles->drawTiles(canvas, visible, visible, page(0), PDFViewMode::Continuous, true, 1);
  ASSERT_GE(canvas.calls.size(), 2u);
  EXPECT_EQ(canvas.calls[0], "begin");  // the GPU flag: no grey first
  EXPECT_EQ(canvas.calls[1].substr(0, 11), "fill 000000");
  EXPECT_EQ(drawUntilComplete(canvas), kDrawComplete);
  // Red (255, 0, 0) becomes 255 - 85; white becomes black.
  EXPECT_EQ(rgbAt(canvas.tiles.back(), 40, 250), 0xAAAAAAu);
  EXPECT_EQ(rgbAt(canvas.tiles.back(), 100, 100), 0x000000u);
}

TEST_F(NightTileManager, AnOverlayTileIsTheGreyOfTheDayOverlay) {
  // A yellow Multiply highlight half over a red square: by day red stays
  // red under it (grey 255 - 85 at night), paper turns yellow (255 - 170).
  // Blended over the night page's grey instead, red would come out 199.
  const char kRed[] = "1 0 0 rg 20 20 50 50 re f";
  const char kHighlight[] = "/M gs 1 1 0 rg 0 0 60 20 re f";
  open(write("highlight.pdf",
             folivo::testing::WritePdf(
                 {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Annots [5 0 R] /Contents 4 0 R >>",
                  "<< /Length " + std::to_string(std::strlen(kRed)) + " >>\nstream\n" + kRed + "\nendstream",
                  "<< /Type /Annot /Subtype /Highlight /Rect [40 30 100 50] /AP << /N 6 0 R >> >>",
                  "<< /Type /XObject /Subtype /Form /BBox [0 0 60 20] /Matrix [1 0 0 1 40 30] "
                  "/Group << /S /Transparency >> /Resources << /ExtGState << /M << /BM /Multiply >> >> >> "
                  "/Length " + std::to_string(std::strlen(kHighlight)) + " >>\nstream\n" + kHighlight +
                      "\nendstream"})),
       1);
  RecordingCanvas canvas;
  ASSERT_EQ(drawUntilComplete(canvas), kDrawComplete);
  const KNTileKey key = KNTileManager::keyForCell(page(0), 1, tiles->getTileSize(), {400, 300}, 0, 0);
  const std::shared_ptr<KNTile> overlay = tiles->getOverlayCache().getTile(key, false);
  ASSERT_NE(overlay, nullptr);
  ASSERT_EQ(overlay->getTileState(), kTileComplete);
  EXPECT_EQ(rgbAt(overlay, 50, 260), 0xAAAAAAu);  // page (50, 40): red under yellow
  EXPECT_EQ(rgbAt(overlay, 90, 260), 0x555555u);  // page (90, 40): yellow over paper
  EXPECT_EQ(rgbAt(tiles->getPageCache().getTile(key, false), 90, 260), 0x000000u);
}

TEST_F(TileManager, TilesThatLeftTheScreenAreNotPaintedAndGoFirst) {
  // No pre-caching: a job started once the screen is complete could paint
  // a neighbour's tile after the release below.
  struct NoPreCaching {
    NoPreCaching() { KNPrefs::shared().set_tile_pre_caching(false); }
    ~NoPreCaching() { KNPrefs::shared().set_tile_pre_caching(true); }
  } no_pre_caching;
  // Three pages; at zoom 3 the first page's tiles fill the screen.
  open(write("three.pdf", folivo::testing::WritePdf({"<< /Type /Catalog /Pages 2 0 R >>",
                                           "<< /Type /Pages /Kids [3 0 R 5 0 R 6 0 R] /Count 3 >>",
                                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents 4 0 R >>",
                                           "<< /Length 0 >>\nstream\n\nendstream",
                                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents 4 0 R >>",
                                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Contents 4 0 R >>"})),
       3);
  const KNTileKey far = KNTileManager::keyForCell(page(2), 3, tiles->getTileSize(), {1200, 900}, 0, 0);
  EXPECT_FALSE(tiles->isTileVisible(far));
  EXPECT_FALSE(tiles->isTileStillWanted(far));
  tiles->requestTile(far);
  settle();
  EXPECT_FALSE(tiles->getPageCache().hasTile(far));
  RecordingCanvas canvas;
  EXPECT_EQ(drawUntilComplete(canvas), kDrawComplete);
  const std::size_t shown = tiles->getPageCache().tileCount();
  EXPECT_GE(shown, 1u);
  // Scrolled to the last page: releasing what is off screen empties both
  // caches of the first page's tiles.
  view->setScrollOffset({0, nav().getPageBounds(page(2), PDFViewMode::Continuous, 3).yMin});
  tiles->releaseOffscreenTiles(true);
  EXPECT_EQ(tiles->getPageCache().tileCount(), 0u);
  // Thumbnails are never wanted by the page view.
  KNTileKey thumbnail = far;
  thumbnail.mTileType = kThumbnailTile;
  EXPECT_FALSE(tiles->isTileStillWanted(thumbnail));
}

TEST_F(TileManager, MaintenanceDiscardsClearsAndKeepsTilesOfAnUnchangedScreen) {
  open(write("plain.pdf", pageWithComment(false)), 1);
  RecordingCanvas canvas;
  ASSERT_EQ(drawUntilComplete(canvas), kDrawComplete);
  const std::shared_ptr<KNTile> tile = canvas.tiles[0];
  tiles->setScreenSize({1024, 768});
  EXPECT_EQ(tile->getTileState(), kTileComplete);
  tiles->discardTiles();
  EXPECT_EQ(tile->getTileState(), kTileDiscarded);
  tiles->clearCache(true);
  EXPECT_EQ(tiles->getPageCache().tileCount(), 0u);
  EXPECT_EQ(drawUntilComplete(canvas), kDrawComplete);  // painted anew
}

TEST(DrawResults, MergeAsTheViewsCountThem) {
  EXPECT_EQ(mergeDrawResults(kDrawNothing, kDrawComplete), kDrawComplete);
  EXPECT_EQ(mergeDrawResults(kDrawIncomplete, kDrawComplete), kDrawIncomplete);
  EXPECT_EQ(mergeDrawResults(kDrawComplete, kDrawComplete), kDrawComplete);
  EXPECT_EQ(mergeDrawResults(kDrawComplete, kDrawNothing), kDrawIncomplete);
  EXPECT_EQ(mergeDrawResults(kDrawNothing, kDrawNothing), kDrawIncomplete);
}

// ---- Pre-emption during a real paint

// A surface whose background fill, made inside the document's paint once
// the paint is recorded, runs a probe.
class ProbeSurface final : public KNSurface {
 public:
  ProbeSurface(const KNTileKey& key, std::function<void()> probe)
      : KNSurface(key.mTileSize, kLayoutOpaqueBGRX, key),
        pixels_(4 * static_cast<std::size_t>(key.mTileSize.width) * key.mTileSize.height),
        probe_(std::move(probe)) {}
  std::uint8_t* checkOut(std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
                         std::size_t* stride) override {
    *stride = 4 * static_cast<std::size_t>(width());
    return pixels_.data() + *stride * y + 4 * x;
  }
  void fill(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
    if (probe_) std::exchange(probe_, nullptr)();
  }

 private:
  std::vector<std::uint8_t> pixels_;
  std::function<void()> probe_;
};

TEST_F(TileManager, PreemptionAnswersDuringAPaint) {
  open(write("plain.pdf", pageWithComment(false)), 1);
  KNDocument* doc = document();
  const KNTileKey visible = KNTileManager::keyForCell(page(0), 1, tiles->getTileSize(), {400, 300}, 0, 0);
  KNTileKey gone = visible;
  gone.mZoomLevel = 2;  // no region is at zoom 2
  KNTileKey thumbnail = visible;
  thumbnail.mTileType = kThumbnailTile;
  struct Row {
    const char* what;
    KNTileKey key;
    RunnableType type;
    bool busy;
    int cancel;  // -1 none, 0 without interruption, 1 with
    bool expected;
  } rows[] = {
      {"visible tile", visible, RunnableType::RenderTiles, false, -1, false},
      {"visible tile, document busy", visible, RunnableType::RenderTiles, true, -1, true},
      {"visible tile, its work cancelled", visible, RunnableType::RenderTiles, false, 0, false},
      {"tile gone, nothing cancelled", gone, RunnableType::RenderTiles, false, -1, false},
      {"tile gone, its work cancelled", gone, RunnableType::RenderTiles, false, 0, true},
      {"pre-cached tile gone, cancel without interruption", gone, RunnableType::PreCacheTiles, false, 0, false},
      {"pre-cached tile gone, cancel with interruption", gone, RunnableType::PreCacheTiles, false, 1, true},
      {"thumbnail, nothing cancelled", thumbnail, RunnableType::PaintThumbnail, false, -1, false},
      {"thumbnail, its work cancelled", thumbnail, RunnableType::PaintThumbnail, false, 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::atomic<int> answer{-1};
    std::atomic<bool> done{false};
    KNTileKey recorded;
    KNThreadManager::postFunctionToBackgroundThread(
        doc,
        [&] {
          ProbeSurface surface(row.key, [&] {
            recorded = doc->getCurrentPaint();
            doc->interruptPreCaching = false;
            if (row.cancel >= 0) KNThreadManager::cancelMessages(doc, row.type, row.cancel == 1);
            doc->busy = row.busy;
            answer = doc->shouldPreemptCurrentRendering() ? 1 : 0;
            doc->busy = false;
          });
          doc->paintRect(&surface, {0, 0, row.key.mTileSize.width, row.key.mTileSize.height},
                         row.key.mPageID, row.key.mPos, row.key.mZoomLevel, nqdoc::kPaintPageContent, nullptr);
          done = true;
        },
        row.type, false);
    while (!done.load()) {
      loop.RunUntilIdle();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    settle();
    EXPECT_EQ(answer.load(), row.expected ? 1 : 0);
    EXPECT_TRUE(recorded == row.key);
  }
  // Outside a paint only busy counts, and the record is cleared.
  KNThreadManager::postFunctionToBackgroundThreadAndWait(doc, [&] {
    EXPECT_EQ(doc->getCurrentPaint().mTileSize, (nq::IntegralSize{0, 0}));
    EXPECT_FALSE(doc->shouldPreemptCurrentRendering());
    doc->busy = true;
    EXPECT_TRUE(doc->shouldPreemptCurrentRendering());
    doc->busy = false;
    // An empty rectangle paints nothing and records nothing.
    ProbeSurface surface(visible, [] { ADD_FAILURE() << "painted"; });
    EXPECT_FALSE(doc->paintRect(&surface, {0, 0, 0, 300}, page(0), {0, 0}, 1, 1, nullptr));
  });
}

}  // namespace
}  // namespace folivo

namespace folivo {
namespace {

// A cache tile that, when the renderer checks its pixels out in the middle
// of the paint, reports progress twice as a slow paint would.
class ProgressTile final : public KNTile {
 public:
  ProgressTile(std::shared_ptr<KNTile> inner, std::function<void(KNTile*)> probe)
      : KNTile({inner->width(), inner->height()}, inner->getPixelLayout(), inner->key()),
        inner_(std::move(inner)),
        probe_(std::move(probe)) {}
  std::uint8_t* checkOut(std::int32_t x, std::int32_t y, std::int32_t x1, std::int32_t y1,
                         std::size_t* stride) override {
    std::uint8_t* pixels = inner_->checkOut(x, y, x1, y1, stride);
    if (probe_) std::exchange(probe_, nullptr)(this);
    return pixels;
  }
  void checkIn(std::uint8_t* p) override { inner_->checkIn(p); }
  void fill(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t rgb) override {
    inner_->fill(a, b, c, d, rgb);
  }
  void prepareForCopy() override { inner_->prepareForCopy(); }
  void copyPixels(const std::shared_ptr<KNTile>& source) override { inner_->copyPixels(source); }
  void copyPixels(const std::uint8_t* bytes, std::size_t length, std::int32_t row, bool grey) override {
    inner_->copyPixels(bytes, length, row, grey);
  }
  void copyOverlappingPixelsFromTile(const std::shared_ptr<KNTile>& source, const nq::IntegralRect& d,
                                     const nq::IntegralRect& s, bool grey) override {
    inner_->copyOverlappingPixelsFromTile(source, d, s, grey);
  }
  std::int32_t getTileState() override { return inner_->getTileState(); }
  void lock() override { inner_->lock(); }
  void unlock() override { inner_->unlock(); }
  std::int32_t getOverlayRequirement() override { return inner_->getOverlayRequirement(); }
  void setOverlayRequirement(std::int32_t r) override { inner_->setOverlayRequirement(r); }
  std::int32_t getProgress() override { return inner_->getProgress(); }
  void setProgress(std::int32_t p) override { inner_->setProgress(p); }
  void flipTileColorsInGrayScale() override { inner_->flipTileColorsInGrayScale(); }
  void setTileState(std::int32_t s) override { inner_->setTileState(s); }

 private:
  std::shared_ptr<KNTile> inner_;
  std::function<void(KNTile*)> probe_;
};

class ProgressCache final : public KNTileCacheIOS {
 public:
  explicit ProgressCache(std::function<void(KNTile*)> probe) : probe_(std::move(probe)) {}

 protected:
  std::shared_ptr<KNTile> makeTile(const KNTileKey& key) override {
    return std::make_shared<ProgressTile>(KNTileIOS::createCacheTile(key), probe_);
  }

 private:
  std::function<void(KNTile*)> probe_;
};

TEST_F(TileManager, ASlowPaintShowsItsOwnPartialTileWithGrowingProgress) {
  open(write("plain.pdf", pageWithComment(false)), 1);
  struct Seen {
    std::int32_t state, progress;
    bool cached_is_painted;
    std::int32_t drawn;
  };
  std::vector<Seen> seen;
  KNDocument* doc = document();
  view->setTileManager(std::make_unique<KNTileManager>(
      view.get(), tiles->getTileSize(),
      std::make_unique<ProgressCache>([&](KNTile* painted) {
        for (std::int32_t progress : {10, 25}) {
          // What the renderer reports about every 500 ms of a long paint.
          doc->getRendererClient()->partialPaintReady(painted, progress);
          const std::shared_ptr<KNTile> cached = tiles->getPageCache().getTile(painted->key(), false);
          seen.push_back({painted->getTileState(), painted->getProgress(), cached.get() == painted,
                          tiles->areTilesComplete(nav().getVisibleRect(), page(0), PDFViewMode::Continuous,
                                                  false, 1)});
        }
      }),
      std::make_unique<KNTileCacheIOS>()));
  tiles = view->getTileManager();
  RecordingCanvas canvas;
  ASSERT_EQ(drawUntilComplete(canvas), kDrawComplete);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].state, kTilePartial);
  EXPECT_EQ(seen[0].progress, 10);
  EXPECT_EQ(seen[1].progress, 25);
  for (const Seen& s : seen) {
    EXPECT_TRUE(s.cached_is_painted);  // the key's own tile, nothing else
    EXPECT_EQ(s.drawn, kDrawIncomplete);
  }
  EXPECT_EQ(canvas.tiles.at(0)->getTileState(), kTileComplete);
}

}  // namespace
}  // namespace folivo
