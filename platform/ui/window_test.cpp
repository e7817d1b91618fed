// The window's keyboard area: the first responder's input view and bar
// docked at the bottom, window-wide, swapped or undocked as the first
// responder changes, each change announced with the docked frame.
#include "platform/ui/window.h"

#include <gtest/gtest.h>

#include "platform/dispatch/notification_center.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace platform::ui {
namespace {

class Responder final : public View {
 public:
  using View::View;
  bool CanBecomeFirstResponder() const override { return true; }
};

struct DockScene {
  testing::ManualMainLoop m;
  RecordingBackEnd screen{{400, 300}};
  std::vector<Rect> notices;
  dispatch::Observation observation = dispatch::NotificationCenter::Default().AddObserver(
      kKeyboardWillChangeFrameNotification, nullptr, nullptr, [this](const dispatch::Notification& n) {
        if (const auto* r = n.Info<Rect>(kKeyboardFrameEndKey)) notices.push_back(*r);
      });
  std::shared_ptr<Responder> add(const Rect& frame) {
    auto view = std::make_shared<Responder>(frame);
    screen.window()->AddSubview(view);
    return view;
  }
};

TEST(WindowKeyboardArea, TheFirstRespondersInputViewAndBarAreDockedAtTheBottom) {
  DockScene s;
  const auto field = s.add({10, 10, 100, 30});
  auto picker = std::make_shared<View>(Rect(0, 0, 50, 162));
  auto bar = std::make_shared<View>(Rect(0, 0, 50, 32));
  field->set_input_view(picker);
  field->set_input_accessory_view(bar);
  EXPECT_TRUE(s.notices.empty());  // not first responder yet
  ASSERT_TRUE(field->BecomeFirstResponder());
  Window& w = *s.screen.window();
  EXPECT_EQ(w.docked_input_view(), picker.get());
  EXPECT_EQ(w.docked_input_accessory_view(), bar.get());
  EXPECT_EQ(picker->frame(), Rect(0, 138, 400, 162));
  EXPECT_EQ(bar->frame(), Rect(0, 106, 400, 32));
  EXPECT_EQ(w.subviews().back(), bar);
  ASSERT_EQ(s.notices.size(), 1u);
  EXPECT_EQ(s.notices.back(), Rect(0, 106, 400, 194));
  // The input view taken away while first responder: only the bar stays.
  field->set_input_view(nullptr);
  EXPECT_EQ(picker->superview(), nullptr);
  EXPECT_EQ(bar->frame(), Rect(0, 268, 400, 32));
  EXPECT_EQ(s.notices.back(), Rect(0, 268, 400, 32));
  // A resize keeps the bar at the bottom, window-wide.
  w.Resize({500, 400});
  EXPECT_EQ(bar->frame(), Rect(0, 368, 500, 32));
  field->ResignFirstResponder();
  EXPECT_EQ(bar->superview(), nullptr);
  EXPECT_EQ(w.docked_input_accessory_view(), nullptr);
  EXPECT_EQ(s.notices.back(), Rect(0, 400, 500, 0));  // below the window
}

TEST(WindowKeyboardArea, AnotherResponderDocksItsOwnAndARemovedOneUndocks) {
  DockScene s;
  const auto first = s.add({10, 10, 100, 30});
  const auto second = s.add({10, 50, 100, 30});
  auto shared_bar = std::make_shared<View>(Rect(0, 0, 50, 44));
  first->set_input_accessory_view(shared_bar);
  second->set_input_accessory_view(shared_bar);
  auto picker = std::make_shared<View>(Rect(0, 0, 50, 100));
  second->set_input_view(picker);
  ASSERT_TRUE(first->BecomeFirstResponder());
  ASSERT_TRUE(second->BecomeFirstResponder());
  EXPECT_EQ(shared_bar->superview(), s.screen.window().get());
  EXPECT_EQ(picker->frame(), Rect(0, 200, 400, 100));
  EXPECT_EQ(shared_bar->frame(), Rect(0, 156, 400, 44));
  second->RemoveFromSuperview();
  s.m.loop.AdvanceBy(0.01);
  EXPECT_EQ(picker->superview(), nullptr);
  EXPECT_EQ(shared_bar->superview(), nullptr);
  EXPECT_EQ(s.notices.back().height(), 0);
}

}  // namespace
}  // namespace platform::ui
