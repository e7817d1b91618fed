/*
 * Runs the frame manager against a fake viewer made of lambdas, so that attached and detached
 * frames can be counted without a real document. Tests fill a BBoxScene, pass its Services() to a
 * manager and compare the manager's answers per page with the scene's list of attached views. The
 * lambdas look at the scene when called, so changing its fields between updates stands for mode
 * switches, arriving boxes and deleted pages. The lambdas hold the scene's address: it must
 * outlive the manager and must not be copied or moved once Services() has been handed out.
 */
#include "viewer/textedit/pv_pdf_edit_bbox_display_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace folivo {
namespace {

// Pages of a fake document: identities, their boxes, which are visible.
struct BBoxScene {
  // Only the address of this int counts: it fills the page map part of the PageIDs and is not
  // dereferenced here. Pages of one scene thus differ by their id alone.
  int mapStandIn = 0;
  nqdoc::PageID Page(std::int32_t id) {
    return {reinterpret_cast<morvane::pdf::document::PageMap*>(&mapStandIn), id};
  }
  PDFViewMode mode = PDFViewMode::Continuous;
  bool active = true;
  std::vector<nqdoc::PageID> visible;
  std::pair<std::int32_t, std::int32_t> band{0, 1000};
  std::map<std::int32_t, std::vector<morvane::Rectangle>> known;
  std::vector<std::int32_t> fetches;
  std::vector<std::shared_ptr<platform::ui::View>> attached;
  // Counts the calls of viewMode. The scrolling test reads it as the number of updates, which
  // holds while the manager asks for the mode exactly once per update.
  int updates = 0;

  // The lambdas must stand in the order of the members of PDFEditBBoxServices, as the aggregate is
  // filled by position. Some members share a signature, so swapping attach and detach would still
  // compile.
  PDFEditBBoxServices Services() {
    return {
        [this] {
          ++updates;
          return mode;
        },
        [this] { return active; },
        [this] { return visible; },
        [this] { return band; },
        [this](const nqdoc::PageID& p) { return known.count(p.m_id) > 0; },
        [this](const nqdoc::PageID& p) { return known[p.m_id]; },
        [this](const nqdoc::PageID& p) { fetches.push_back(p.m_id); },
        // Canvas points: page space offset by 1000 per page id, zoom 1.
        [](const nqdoc::PageID& p, const nq::RealRect& r) {
          // The box {20, 20, 50, 10} of page 1 comes out at y 1020 with its size unchanged, so
          // equal boxes on two pages stay apart on the canvas.
          return platform::ui::Rect{r.xMin, r.yMin + 1000.0 * p.m_id, r.xMax - r.xMin, r.yMax - r.yMin};
        },
        [this](const std::shared_ptr<platform::ui::View>& v) { attached.push_back(v); },
        [this](const std::shared_ptr<platform::ui::View>& v) {
          attached.erase(std::remove(attached.begin(), attached.end(), v), attached.end());
        },
    };
  }
};

TEST(PDFEditBBoxDisplay, FramesOfVisiblePagesOnlyInContinuousAndSinglePage) {
  BBoxScene scene;
  scene.visible = {scene.Page(0), scene.Page(1)};
  scene.known[0] = {{10, 10, 100, 20}, {10, 40, 0.5, 20}, {10, 70, 100, 0}};
  scene.known[1] = {{20, 20, 50, 10}};
  PVPDFEditBBoxDisplayManager manager(scene.Services());
  manager.updateBBoxesDisplayIfNeeded();
  // A box under one point wide has no frame; a flat wide one has.
  EXPECT_EQ(manager.bboxesForPage(scene.Page(0)).size(), 2u);
  // Two frames from page 0 and one from page 1.
  EXPECT_EQ(scene.attached.size(), 3u);
  // The box {10, 10, 100, 20} is integral already; growing it by 6 on every side moves the origin
  // to 4, 4 and adds 12 to each size, giving 112 by 32.
  const platform::ui::Rect frame = manager.bboxesForPage(scene.Page(0))[0];
  EXPECT_EQ(frame, (platform::ui::Rect{4, 4, 112, 32}));
  auto* view = static_cast<PVPDFEditBoundingBoxView*>(scene.attached[0].get());
  EXPECT_EQ(view->border_width(), 1.0);
  EXPECT_EQ(view->border_color(), PVPDFEditBoundingBoxView::borderColor());
  EXPECT_FALSE(view->user_interaction_enabled());

  // Two pages and other modes: the frames go at the first update.
  for (const PDFViewMode other : {PDFViewMode::TwoPages, PDFViewMode::Reflow}) {
    scene.mode = other;
    manager.updateBBoxesDisplayIfNeeded();
    EXPECT_TRUE(scene.attached.empty());
    // Returning to a supported mode shows that all three frames come back, and gives the next
    // round of the loop something to remove.
    scene.mode = PDFViewMode::SinglePage;
    manager.updateBBoxesDisplayIfNeeded();
    EXPECT_EQ(scene.attached.size(), 3u);
  }
}

TEST(PDFEditBBoxDisplay, UnknownBoxesAreRequestedAndANeverSeenPageIsNotShown) {
  BBoxScene scene;
  scene.visible = {scene.Page(4)};
  PVPDFEditBBoxDisplayManager manager(scene.Services());
  EXPECT_FALSE(manager.boundingBoxesDisplayedForPage(scene.Page(9)));
  manager.updateBBoxesDisplayIfNeeded();
  // An update that meets a page without known boxes asks for them once, and the page does not
  // count as displayed yet.
  EXPECT_EQ(scene.fetches, std::vector<std::int32_t>{4});
  EXPECT_FALSE(manager.boundingBoxesDisplayedForPage(scene.Page(4)));
  scene.known[4] = {{0, 0, 10, 10}};
  // On arrival: all frames rebuilt.
  manager.hideAllBoundingBoxes();
  manager.updateBBoxesDisplayIfNeeded();
  EXPECT_TRUE(manager.boundingBoxesDisplayedForPage(scene.Page(4)));
  EXPECT_EQ(scene.attached.size(), 1u);
  // Off: nothing is shown.
  scene.active = false;
  // The hide alone empties the canvas; the update after it must not bring the frame back, although
  // the boxes of page 4 are known by now.
  manager.hideAllBoundingBoxes();
  manager.updateBBoxesDisplayIfNeeded();
  EXPECT_TRUE(scene.attached.empty());
}

TEST(PDFEditBBoxDisplay, ScrollingInsideTheCoveredBandCostsNothing) {
  BBoxScene scene;
  scene.visible = {scene.Page(0)};
  scene.band = {100, 900};
  PVPDFEditBBoxDisplayManager manager(scene.Services());
  // After invalidation any notification updates.
  manager.notifyPageScrollChanged(400, 500);
  EXPECT_EQ(scene.updates, 1);
  // The covered band is the 100 to 900 of visibleBand, not the 400 to 500 of the notification
  // before. Edges equal to it count as inside, while one pixel beyond either, 99 or 901, causes an
  // update.
  manager.notifyPageScrollChanged(100, 900);
  EXPECT_EQ(scene.updates, 1);
  manager.notifyPageScrollChanged(99, 500);
  EXPECT_EQ(scene.updates, 2);
  manager.notifyPageScrollChanged(400, 901);
  EXPECT_EQ(scene.updates, 3);
  manager.invalidateCachedInfo();
  manager.notifyPageScrollChanged(400, 500);
  EXPECT_EQ(scene.updates, 4);
}

TEST(PDFEditBBoxDisplay, FramesFollowPagesByIdentityWhenPagesMove) {
  BBoxScene scene;
  scene.visible = {scene.Page(7), scene.Page(3)};
  scene.known[7] = {{0, 0, 10, 10}};
  scene.known[3] = {{0, 0, 20, 20}, {0, 40, 20, 20}};
  PVPDFEditBBoxDisplayManager manager(scene.Services());
  manager.updateBBoxesDisplayIfNeeded();
  // Page 7 deleted and page 3 moved to the front: 3 keeps its two frames.
  scene.visible = {scene.Page(3)};
  manager.updateBBoxesDisplayIfNeeded();
  EXPECT_FALSE(manager.boundingBoxesDisplayedForPage(scene.Page(7)));
  EXPECT_TRUE(manager.bboxesForPage(scene.Page(7)).empty());
  EXPECT_EQ(manager.bboxesForPage(scene.Page(3)).size(), 2u);
  // The frame of page 7 is detached as well as forgotten: of three views two remain.
  EXPECT_EQ(scene.attached.size(), 2u);
}

TEST(PDFEditBBoxDisplay, TheEditedBoxIsHiddenByAMatchWithinHalfAPoint) {
  BBoxScene scene;
  scene.visible = {scene.Page(0)};
  scene.known[0] = {{10, 10, 100, 20}, {10, 50, 100, 20}};
  PVPDFEditBBoxDisplayManager manager(scene.Services());
  manager.updateBBoxesDisplayIfNeeded();
  struct Case {
    platform::ui::Rect box;
    std::size_t left;
  };
  // The cases share one manager, so a frame hidden by one would be missing in the next; the only
  // match therefore comes last. Its x, y, width and height are off from the second box by 0.4,
  // 0.3, 0.3 and 0.2.
  const Case cases[] = {
      {{10.6, 50, 100, 20}, 2},       // more than half a point off: nothing
      {{40, 40, 10, 10}, 2},          // no frame there
      {{10.4, 49.7, 100.3, 20.2}, 1}, // the second box
  };
  for (const Case& c : cases) {
    manager.hideBoundingBox(c.box, scene.Page(0));
    EXPECT_EQ(manager.bboxesForPage(scene.Page(0)).size(), c.left) << c.box.origin.x;
  }
  // The frame left belongs to the first box: its top at 10 less the offset of 6.
  EXPECT_EQ(manager.bboxesForPage(scene.Page(0))[0].origin.y, 4);
  // Hiding one frame does not make the page count as not displayed.
  EXPECT_TRUE(manager.boundingBoxesDisplayedForPage(scene.Page(0)));
  // This box fits the frame still shown on page 0, but the search is limited to the page passed
  // in, and page 5 has no frames.
  manager.hideBoundingBox({10, 10, 100, 20}, scene.Page(5));
  EXPECT_EQ(scene.attached.size(), 1u);
}

}  // namespace
}  // namespace folivo
