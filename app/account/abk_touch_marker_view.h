// One ring of the touch visualizer: 30 points square, placed by its
// centre, drawn as a white ring with a grey edge on a clear background.
#pragma once

#include <string>

#include "platform/ui/view.h"

namespace app {

class ABKTouchMarkerView : public platform::ui::View {
 public:
  static constexpr double kSize = 30;
  ABKTouchMarkerView();
  std::string DebugName() const override { return "ABKTouchMarkerView"; }
  void Draw(platform::ui::DrawContext& context, const platform::ui::Rect& rect) override;
};

}  // namespace app
