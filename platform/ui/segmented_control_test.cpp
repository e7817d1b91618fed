// The segmented control: taps select a segment and send value changed; a
// momentary control keeps no selection; disabled segments take no taps.
#include "platform/ui/segmented_control.h"

#include <gtest/gtest.h>

#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace platform::ui {
namespace {

// Shows a control 160 wide with two segments, so each is 80 wide: a tap at x 40 hits "Previous"
// and one at x 120 hits "Next". The action stores the index it reads while it runs, which lets a
// test tell that value from the one left afterwards.
struct SegmentScene {
  testing::ManualMainLoop m;
  RecordingBackEnd screen{{320, 480}};
  std::shared_ptr<SegmentedControl> control = std::make_shared<SegmentedControl>(
      std::vector<std::string>{"Previous", "Next"});
  std::vector<int> seen;
  SegmentScene() {
    control->set_frame({0, 0, 160, 30});
    control->AddAction(ControlEvent::kValueChanged,
                       [this](Control& c) { seen.push_back(static_cast<SegmentedControl&>(c).selected_segment_index()); });
    screen.window()->AddSubview(control);
    // The buttons get their frames in layout, so it has to run before the first tap.
    screen.window()->LayoutIfNeeded();
  }
};

TEST(SegmentedControl, ATapSelectsItsSegmentAndSendsValueChanged) {
  SegmentScene s;
  EXPECT_EQ(s.control->selected_segment_index(), SegmentedControl::kNoSegment);
  s.screen.Tap({120, 15});
  s.screen.Tap({40, 15});
  // One entry per tap, in the order of the taps.
  EXPECT_EQ(s.seen, (std::vector<int>{1, 0}));
  EXPECT_EQ(s.control->selected_segment_index(), 0);
  EXPECT_TRUE(s.control->segment(0)->selected());
  EXPECT_EQ(s.control->title_for_segment(1), "Next");
  EXPECT_EQ(s.control->segment(1)->accessibility_label(), "Next");
}

TEST(SegmentedControl, AMomentaryControlKeepsNoSelectionAndDisabledSegmentsTakeNoTaps) {
  SegmentScene s;
  s.control->set_momentary(true);
  s.control->SetEnabledForSegment(false, 0);
  s.control->SetEnabledForSegment(false, 7);  // outside: nothing
  EXPECT_FALSE(s.control->IsEnabledForSegment(0));
  EXPECT_TRUE(s.control->IsEnabledForSegment(1));
  EXPECT_FALSE(s.control->IsEnabledForSegment(7));
  // This segment is disabled, so the tap must add nothing to seen; the next one adds the only
  // entry.
  s.screen.Tap({40, 15});
  s.screen.Tap({120, 15});
  EXPECT_EQ(s.seen, (std::vector<int>{1}));
  // The action saw 1, yet nothing is selected now: a momentary control clears its selection after
  // the actions.
  EXPECT_EQ(s.control->selected_segment_index(), SegmentedControl::kNoSegment);
  EXPECT_FALSE(s.control->segment(1)->selected());
  // Set in code: selected, nothing sent; outside the segments: none.
  s.control->set_selected_segment_index(1);
  // The control is still momentary, but only a tap clears the selection, so one set in code stays.
  EXPECT_EQ(s.control->selected_segment_index(), 1);
  s.control->set_selected_segment_index(5);
  EXPECT_EQ(s.control->selected_segment_index(), SegmentedControl::kNoSegment);
  EXPECT_EQ(s.seen.size(), 1u);
}

}  // namespace
}  // namespace platform::ui
