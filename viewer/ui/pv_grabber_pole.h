// The thin line of a selection grabber handle: drawn along the edge of the
// first or last selected character, vertical for upright text, horizontal
// for text turned a quarter.
#pragma once

#include "platform/ui/view.h"

namespace folivo {

class PVGrabberPole final : public platform::ui::View {
 public:
  explicit PVGrabberPole(const platform::ui::Rect& frame = {});
  std::string DebugName() const override { return "PVGrabberPole"; }

  bool isVertical = true;

  // A line a point wide with round ends through the middle of rect, along
  // its height (vertical) or its width.
  void Draw(platform::ui::DrawContext& context, const platform::ui::Rect& rect) override;
};

}  // namespace folivo
