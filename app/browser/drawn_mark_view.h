// A small mark the file browser draws as a shape of its own: the source
// button's chevron and the check mark of the chosen source. The interface
// faces are Latin only, and a symbol outside them would draw as "?".
#pragma once

#include "platform/ui/view.h"

namespace app {

class DrawnMarkView : public platform::ui::View {
 public:
  enum class Mark { kChevronDown, kCheck };

  explicit DrawnMarkView(Mark mark, platform::ui::Color color = platform::ui::Color::Black());

  Mark mark() const { return mark_; }
  const platform::ui::Color& color() const { return color_; }
  void set_color(const platform::ui::Color& color);
  // The mark's outline in the view's bounds, a square centred in them
  // (tests).
  platform::ui::Path MarkPath() const;

  void Draw(platform::ui::DrawContext& context, const platform::ui::Rect& rect) override;

 private:
  Mark mark_;
  platform::ui::Color color_;
};

}  // namespace app
