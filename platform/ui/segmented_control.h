// SegmentedControl: a row of titled segments of equal width, each a button
// of its own (so a screen reader and the keyboard's focus reach every
// segment by its title). A tap on an enabled segment selects it and sends
// kValueChanged; a momentary control forgets the selection once the
// actions ran, so no segment stays selected.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/control.h"

namespace platform::ui {

class SegmentedControl : public Control {
 public:
  static constexpr int kNoSegment = -1;
  static constexpr double kSegmentWidth = 80;
  static constexpr double kHeight = 30;

  explicit SegmentedControl(std::vector<std::string> titles);
  std::string DebugName() const override { return "SegmentedControl"; }
  // Its segments take the focus one by one: a press at its own centre
  // would pick whichever segment lies there.
  bool TakesKeyboardFocus() const override { return false; }

  std::size_t number_of_segments() const { return segments_.size(); }
  std::string title_for_segment(std::size_t index) const;
  bool momentary() const { return momentary_; }
  void set_momentary(bool momentary) { momentary_ = momentary; }
  // Sends nothing: only a user's tap does. An index outside the segments
  // selects none.
  int selected_segment_index() const { return selected_; }
  void set_selected_segment_index(int index);
  // A disabled segment takes no taps; an index outside does nothing.
  bool IsEnabledForSegment(std::size_t index) const;
  void SetEnabledForSegment(bool enabled, std::size_t index);
  // The segment's button (for the back end and tests); null outside.
  Button* segment(std::size_t index) const;

  Size SizeThatFits(Size size) const override;
  void LayoutSubviews() override;
  void Draw(DrawContext& context, const Rect& rect) override;

 private:
  void Tapped(std::size_t index);

  std::vector<std::shared_ptr<Button>> segments_;
  bool momentary_ = false;
  int selected_ = kNoSegment;
};

}  // namespace platform::ui
