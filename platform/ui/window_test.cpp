// The window's keyboard area: the first responder's input view and bar
// docked at the bottom, window-wide, swapped or undocked as the first
// responder changes, each change announced with the docked frame; and
// the touch observer, which sees each touch before the window handles it.
#include "platform/ui/window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Records what reaches it, and what the observer had seen by then.
class TouchPad final : public View {
 public:
  explicit TouchPad(const std::vector<std::string>* seen) : seen_(seen) {}
  void TouchesBegan(const TouchEvent&) override { reached.push_back(seen_->size()); }
  std::vector<std::size_t> reached;

 private:
  const std::vector<std::string>* seen_;
};

TEST(WindowTouchObserver, SeesEachTouchBeforeTheWindowHandlesIt) {
  testing::ManualMainLoop m;
  RecordingBackEnd screen{{400, 300}};
  std::vector<std::string> seen;
  auto root = std::make_shared<ViewController>();
  auto pad = std::make_shared<TouchPad>(&seen);
  root->set_view(pad);
  screen.window()->set_root_view_controller(root);
  screen.window()->LayoutIfNeeded();
  Window::SetTouchObserver([&](Window& window, const TouchEvent& event) {
    EXPECT_EQ(&window, screen.window().get());
    std::string line;
    for (const Touch& touch : event.touches)
      line += std::to_string(touch.id) + ":" + std::to_string(static_cast<int>(touch.phase)) + "@" +
              std::to_string(static_cast<int>(touch.location.x)) + " ";
    ASSERT_EQ(event.changed.size(), 1u);
    seen.push_back(line + "changed " + std::to_string(event.changed[0]));
  });
  screen.window()->HandleTouch(1, TouchPhase::kBegan, {10, 10}, 0);
  screen.window()->HandleTouch(2, TouchPhase::kBegan, {50, 10}, 0);
  screen.window()->HandleTouch(1, TouchPhase::kMoved, {20, 10}, 0.1);
  screen.window()->HandleTouch(1, TouchPhase::kEnded, {20, 10}, 0.2);
  screen.window()->HandleTouch(2, TouchPhase::kCancelled, {50, 10}, 0.2);
  Window::SetTouchObserver(nullptr);
  screen.window()->HandleTouch(3, TouchPhase::kBegan, {10, 10}, 1);
  screen.window()->HandleTouch(3, TouchPhase::kEnded, {10, 10}, 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"1:0@10 changed 1", "1:0@10 2:0@50 changed 2", "2:0@50 1:1@20 changed 1",
                                            "2:0@50 1:3@20 changed 1", "2:4@50 changed 2"}));
  // Each touch reached the view after the observer had seen it, and without it.
  EXPECT_EQ(pad->reached, (std::vector<std::size_t>{1, 2, 5}));
  screen.window()->set_root_view_controller(nullptr);
}

}  // namespace
}  // namespace platform::ui

namespace platform::ui {
namespace {

TEST(WindowTitle, WhatTheWindowShowsComesBeforeTheAppsName) {
  struct TitleBackEnd : BackEnd {
    std::vector<std::string> heard;
    void SetNeedsDisplay(Window&) override {}
    bool OpenUrl(const std::string&) override { return false; }
    void DidChangeTitle(Window& window) override { heard.push_back(window.title()); }
  } back_end;
  Window window({800, 600});
  window.set_back_end(&back_end);
  window.set_title("Folivo");
  // A window titled by its own file shows no subject.
  window.set_subject("Глава-π.pdf");
  EXPECT_EQ(window.title(), "Folivo");
  window.set_shows_subject(true);
  EXPECT_EQ(window.title(), "Глава-π.pdf \u2014 Folivo");
  window.set_subject("Глава-π.pdf");  // no change, nothing told
  window.set_subject("");
  EXPECT_EQ(window.title(), "Folivo");
  EXPECT_EQ(back_end.heard, (std::vector<std::string>{"Folivo", "Глава-π.pdf \u2014 Folivo", "Folivo"}));
  window.set_back_end(nullptr);
}

}  // namespace
}  // namespace platform::ui
