/*
 * Builds a selection view over a 612 by 792 page and drives it through grabber, drag and
 * content-frame calls, checking the frames and the notifications that come out. A scene holds the
 * view, its content and the observers, which append posted names to a shared list in order of
 * arrival. The gesture tests keep the order the view expects: begin, a number of moves, then end.
 * One test runs a move and then a resize on the same view, so its later numbers depend on where
 * the earlier drag left the frame.
 */
#include "viewer/comments/pv_generic_selection_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dispatch/notification_center.h"

namespace folivo {
namespace {

using platform::ui::Point;
using platform::ui::Rect;

// The observer callbacks capture this, so a scene must stay where it was built: a copied or moved
// one would leave them writing to the old notes. Notes is declared first and is therefore
// destroyed last, after the observers and the view.
struct SelectionViewScene {
  std::vector<std::string> notes;
  std::vector<platform::dispatch::Observation> observers;
  std::shared_ptr<platform::ui::View> content = std::make_shared<platform::ui::View>();
  std::shared_ptr<PVGenericSelectionView> view;
  explicit SelectionViewScene(bool moveable) {
    // The offset of 28 is taken off above and below the content: a frame 96 high leaves 96 - 2 *
    // 28 = 40 for it, at y 28.
    view = std::make_shared<PVGenericSelectionView>(Rect{100, 72, 200, 96}, content, Point{0, 28},
                                                    Rect{0, 0, 612, 792}, moveable);
    for (const char* name : {PVGenericSelectionViewConstants::notificationGSVResized(),
                             PVGenericSelectionViewConstants::notificationGSVMoveResizeEnded(),
                             PVGenericSelectionViewConstants::notificationTapOnGSV()})
      observers.push_back(platform::dispatch::NotificationCenter::Default().AddObserver(
          name, view.get(), nullptr,
          [this](const platform::dispatch::Notification& n) { notes.push_back(n.name); }));
  }
};

TEST(PVGenericSelectionView, SixNamedGrabbersAroundTheContent) {
  SelectionViewScene scene(false);
  EXPECT_EQ(scene.content->frame(), (Rect{0, 28, 200, 40}));
  ASSERT_EQ(scene.view->grabbers().size(), 6u);
  for (const auto& grabber : scene.view->grabbers()) {
    EXPECT_TRUE(grabber->is_accessibility_element());
    EXPECT_FALSE(grabber->accessibility_label().empty());
    EXPECT_TRUE(grabber->accessibility_traits() & platform::ui::View::kAccessibilityTraitButton);
  }
  // A 12 by 12 grabber centred on the right edge at half height: 200 - 6 = 194 and 96 / 2 - 6 =
  // 42.
  EXPECT_EQ(scene.view->grabbers()[5]->frame(), (Rect{194, 42, 12, 12}));
  scene.view->setResizeGrabbersVisibility(false);
  EXPECT_TRUE(scene.view->grabbers()[0]->hidden());
  EXPECT_FALSE(scene.view->moveResizeBeganWithGrabber(PVGenericSelectionView::Grabber::TopLeft, {100, 72}));
  // Not moveable: the frame itself does not move.
  EXPECT_FALSE(scene.view->moveResizeBeganWithGrabber(PVGenericSelectionView::Grabber::None, {150, 100}));
  // Grabbers centred on the edge reach 12 / 2 = 6 past it, which is the horizontal offset expected
  // here.
  EXPECT_EQ(scene.view->visibleContentOffset().x, 6);
}

TEST(PVGenericSelectionView, MovesAndResizesWithNotificationsAndStayOnThePage) {
  SelectionViewScene scene(true);
  ASSERT_TRUE(scene.view->moveResizeBeganWithGrabber(PVGenericSelectionView::Grabber::None, {150, 100}));
  // The finger goes from (150, 100) to (160, 90), so the origin goes from (100, 72) to (110, 62).
  scene.view->moveResize({160, 90});
  EXPECT_EQ(scene.view->frame(), (Rect{110, 62, 200, 96}));
  // Dragged past the page's left: the content stops at its edge.
  scene.view->moveResize({-500, 100});
  // Unconstrained, x would be 100 - 650 = -550. The y of the same drag is back at 72, which the
  // last check of this test relies on.
  EXPECT_EQ(scene.view->frame().origin.x, 0);
  scene.view->moveResizeEnded();
  EXPECT_TRUE(scene.view->hasMoved());
  EXPECT_FALSE(scene.view->hasResized());

  ASSERT_TRUE(scene.view->moveResizeBeganWithGrabber(PVGenericSelectionView::Grabber::MiddleRight, {200, 100}));
  scene.view->moveResize({250, 100});
  scene.view->moveResize({-1000, 100});
  // Never below the smallest content.
  EXPECT_EQ(scene.view->frame().size.width, PVGenericSelectionView::kMinimumContentSize);
  scene.view->moveResizeEnded();
  // The second end has no gesture to close and adds no notification: the list below has one end
  // for the move and one for the resize.
  scene.view->moveResizeEnded();
  scene.view->tapped();
  // Moving posts nothing until it ends, while both resize steps post, the clamped one included.
  EXPECT_EQ(scene.notes,
            (std::vector<std::string>{PVGenericSelectionViewConstants::notificationGSVMoveResizeEnded(),
                                      PVGenericSelectionViewConstants::notificationGSVResized(),
                                      PVGenericSelectionViewConstants::notificationGSVResized(),
                                      PVGenericSelectionViewConstants::notificationGSVMoveResizeEnded(),
                                      PVGenericSelectionViewConstants::notificationTapOnGSV()}));
  EXPECT_TRUE(scene.view->hasResized());
  nq::IntegralRect screen;
  EXPECT_TRUE(scene.view->hasMoved(screen, [](const Rect& r) {
    return nq::IntegralRect{static_cast<std::int32_t>(r.origin.x * 2), static_cast<std::int32_t>(r.origin.y * 2),
                            static_cast<std::int32_t>((r.origin.x + r.size.width) * 2),
                            static_cast<std::int32_t>((r.origin.y + r.size.height) * 2)};
  }));
  // The converter doubles page coordinates, so 200 shows that it was given the content's
  // rectangle, whose top is 28 below the frame's 72, and not the frame.
  EXPECT_EQ(screen.yMin, (72 + 28) * 2);
}

TEST(PVGenericSelectionView, ContentFramesPlaceTheFrame) {
  SelectionViewScene scene(false);
  // This content rectangle gives the frame the view already has, (100, 72, 200, 96), so nothing
  // changes and the answer is false.
  EXPECT_FALSE(scene.view->updateContentViewFrame({100, 100, 200, 40}, {0, 28}, true));
  EXPECT_TRUE(scene.view->updateContentViewFrame({100, 100, 200, 80}, {0, 28}, true));
  // The height is the content's 80 plus 28 above and below, 136; y is 100 - 28 = 72.
  EXPECT_EQ(scene.view->frame(), (Rect{100, 72, 200, 136}));
  // Constrained to the page; free when not.
  EXPECT_TRUE(scene.view->updateContentViewFrame({500, 100, 200, 40}, {0, 28}, true));
  // The right edge would be at 700, so x is pulled back to 612 - 200 = 412.
  EXPECT_EQ(scene.view->frame().origin.x, 412);
  EXPECT_TRUE(scene.view->updateContentViewFrame({500, 100, 200, 40}, {0, 28}, false));
  EXPECT_EQ(scene.view->frame().origin.x, 500);
  EXPECT_FALSE(scene.view->updateContentViewFrame({std::nan(""), 0, 1, 1}, {0, 28}, true));
}

}  // namespace
}  // namespace folivo
