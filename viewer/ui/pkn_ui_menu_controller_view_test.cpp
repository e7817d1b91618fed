// The menu controller view: twenty numbered slots, 0 to 19, each reaching
// execute with its number; no slot 20, and none of the standard edit
// actions, so the edit menu over it offers only slot items.
#include "viewer/ui/pkn_ui_menu_controller_view.h"

#include <gtest/gtest.h>

#include "platform/ui/menu_controller.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace folivo {
namespace {

// Drives a view subclass that records the numbers handed to execute, first by calling actions on
// it directly, then through the shared menu controller with the view as first responder. Both
// tests judge by that record, so an action the view refuses must leave it unchanged. The second
// test puts its items into shared menu state and empties them at its end.
class CountingView final : public PKNDocumentViewControllerView {
 public:
  using PKNDocumentViewControllerView::PKNDocumentViewControllerView;
  void execute(std::uint32_t index) override { executed.push_back(index); }
  std::vector<std::uint32_t> executed;
};

TEST(MenuControllerView, EachSlotReachesExecuteWithItsNumber) {
  CountingView view;
  for (std::uint32_t n = 0; n < PKNUIMenuControllerView::kSlotCount; ++n) {
    ASSERT_TRUE(view.CanPerformAction(PKNUIMenuControllerView::slotAction(n))) << n;
    view.PerformAction(PKNUIMenuControllerView::slotAction(n));
  }
  EXPECT_EQ(view.executed.size(), 20u);
  EXPECT_EQ(view.executed.back(), 19u);
  EXPECT_EQ(PKNUIMenuControllerView::slotAction(19), "selectorPKNUIMenuControllerView19:");
  // These names come close to a slot's: one past the last, a leading zero, a minus sign, a missing
  // colon. PerformAction is called even after the refusal, and the count checked after the loop
  // must still be 20.
  for (const char* other : {"selectorPKNUIMenuControllerView20:", "selectorPKNUIMenuControllerView01:",
                            "selectorPKNUIMenuControllerView-1:", "selectorPKNUIMenuControllerView3", "copy:",
                            "paste:", "cut:", "select:", "selectAll:", "delete:", ""}) {
    EXPECT_FALSE(view.CanPerformAction(other)) << other;
    view.PerformAction(other);
  }
  EXPECT_EQ(view.executed.size(), 20u);
}

TEST(MenuControllerView, AsFirstResponderTheMenuOffersOnlyItsSlots) {
  platform::ui::testing::ManualMainLoop m;
  platform::ui::RecordingBackEnd screen{{400, 300}};
  auto view = std::make_shared<CountingView>(platform::ui::Rect(0, 0, 400, 300));
  screen.window()->AddSubview(view);
  ASSERT_TRUE(view->BecomeFirstResponder());
  platform::ui::MenuController& menu = platform::ui::MenuController::Shared();
  menu.set_menu_items({{"Copy", "copy:"}, {"Note", PKNUIMenuControllerView::slotAction(19)}, {"Paste", "paste:"}});
  menu.SetTargetRect({100, 150, 50, 20}, view);
  menu.SetMenuVisible(true);
  // Copy and Paste drop out because the view cannot perform them, so Note, second of the three
  // items set, is offered at index 0. ChooseItem counts offered items, so 0 runs slot 19.
  ASSERT_EQ(menu.offered_items().size(), 1u);
  EXPECT_EQ(menu.offered_items()[0].title, "Note");
  EXPECT_TRUE(menu.ChooseItem(0));
  EXPECT_EQ(view->executed, std::vector<std::uint32_t>{19});
  menu.set_menu_items({});
}

}  // namespace
}  // namespace folivo
