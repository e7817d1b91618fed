// What the page's tiles show of a text field on the recording back end:
// nothing of its text under its editor (the editor draws it), and the
// value typed once the editor has gone, however editing ended (a tap on
// another field, Tab, Escape, Return).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "viewer/core/kn_tile_ios.h"
#include "viewer/core/kn_tile_manager.h"
#include "viewer/core/testing/tile_fixture.h"
#include "viewer/forms/testing/editor_fixture.h"

namespace folivo::testing {
namespace {

class FieldRedraw : public EditorFixture {
 protected:
  // Draws what is on screen until its tiles (with their overlays) are
  // complete.
  std::int32_t drawUntilComplete() {
    std::int32_t result = kDrawNothing;
    for (int i = 0; i < 20; ++i) {
      const nq::IntegralRect visible = nav().getVisibleRect();
      canvas.calls.clear();
      canvas.tiles.clear();
      result = view->getTileManager()->drawTiles(canvas, visible, visible, page(0), PDFViewMode::Continuous,
                                                 true, nav().getZoom());
      if (result == kDrawComplete) return result;
      settle();
    }
    return result;
  }
  // The dark pixels (text) the last drawing placed in a rectangle of the
  // page (page units).
  int darkPixels(double x0, double y0, double x1, double y1) {
    const nq::IntegralRect bounds = nav().getPageBounds(page(0), PDFViewMode::Continuous, nav().getZoom());
    const nq::RealPoint from = nav().convertPagePointToCanvas({x0, y1}, page(0), PDFViewMode::Invalid, -1);
    const nq::RealPoint to = nav().convertPagePointToCanvas({x1, y0}, page(0), PDFViewMode::Invalid, -1);
    int dark = 0;
    for (const std::shared_ptr<KNTile>& tile : canvas.tiles) {
      const std::shared_ptr<KNCGImageContainer> image = KNTileIOS::getImageContainer(tile);
      if (!image || !image->CGImage()) continue;
      const KNTileKey key = tile->key();
      for (int y = static_cast<int>(from.y) - bounds.yMin; y < static_cast<int>(to.y) - bounds.yMin; ++y)
        for (int x = static_cast<int>(from.x) - bounds.xMin; x < static_cast<int>(to.x) - bounds.xMin; ++x) {
          const int tx = x - key.mPos.x, ty = y - key.mPos.y;
          if (tx < 0 || ty < 0 || tx >= static_cast<int>(tile->width()) || ty >= static_cast<int>(tile->height()))
            continue;
          const std::uint8_t* p =
              image->CGImage()->rgba().data() + 4 * (static_cast<std::size_t>(ty) * tile->width() + tx);
          if (p[0] < 100 && p[1] < 100 && p[2] < 100) ++dark;
        }
    }
    return dark;
  }
  int darkInF() { return darkPixels(21, 201, 219, 219); }
  int darkInG() { return darkPixels(21, 101, 219, 119); }
  RecordingCanvas canvas;
};

TEST_F(FieldRedraw, TheValueTypedIsDrawnOnceEditingEndsHoweverItEnds) {
  const struct {
    const char* how;
    std::function<void()> end;
  } cases[] = {
      {"a tap on the other field", [this] { tap(canvasPoint(0, 120, 110)); }},
      {"Tab", [this] { key("Tab"); }},
      {"Escape", [this] { key("Escape"); }},
      {"Return", [this] { key("Return"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    openForm(TwoTextFields(""));
    ASSERT_EQ(drawUntilComplete(), kDrawComplete);
    EXPECT_EQ(darkInF(), 0);
    tap(canvasPoint(0, 120, 210));
    type("WWWW");
    // The editor shows the text; the page under it none.
    ASSERT_EQ(drawUntilComplete(), kDrawComplete);
    EXPECT_EQ(darkInF(), 0);
    c.end();
    settle();
    ASSERT_EQ(drawUntilComplete(), kDrawComplete);
    EXPECT_EQ(value("f"), "WWWW");
    EXPECT_GT(darkInF(), 40) << "the value is not drawn";
    EXPECT_EQ(darkInG(), 0);
    // The other field's editor, when one opened, goes too.
    handler->deactivateWidget();
    close();
  }
}

// A value the file holds, edited: the old text does not show through
// under the editor, and the new one is what is drawn after.
TEST_F(FieldRedraw, AnEditedValueReplacesTheOneDrawnBefore) {
  openForm(TwoTextFields("", "/V (WWWWWWWW)"));
  handler->regenerateAppearances();
  settle();
  view->getTileManager()->invalidateOverlayTiles({0, 0, 300, 300}, page(0));
  settle();
  ASSERT_EQ(drawUntilComplete(), kDrawComplete);
  const int eight = darkInG();
  EXPECT_GT(eight, 80);
  tap(canvasPoint(0, 120, 110));
  ASSERT_EQ(drawUntilComplete(), kDrawComplete);
  EXPECT_EQ(darkInG(), 0);
  key("Backspace");
  key("Backspace");
  key("Backspace");
  key("Backspace");
  key("Escape");
  settle();
  ASSERT_EQ(drawUntilComplete(), kDrawComplete);
  EXPECT_EQ(value("g"), "WWWW");
  const int four = darkInG();
  EXPECT_GT(four, 40);
  EXPECT_LT(four, eight * 3 / 4);
}

}  // namespace
}  // namespace folivo::testing
