// ProgressView: a bar filled in proportion to how much of a task is done,
// from 0 (empty) to 1 (full). A progress that is not a number between 0
// and 1 (a total of 0 makes one) shows an empty bar. Screen readers read
// it as a progress bar with its percentage. The GTK back end shows a stock
// GtkProgressBar.
#pragma once

#include <string>

#include "platform/ui/view.h"

namespace platform::ui {

class ProgressView : public View {
 public:
  static constexpr double kHeight = 4;
  explicit ProgressView(const Rect& frame = {});
  std::string DebugName() const override { return "ProgressView"; }

  double progress() const { return progress_; }
  void set_progress(double progress);
  // What is filled and what is not; the tint colour and a light grey by
  // default.
  std::optional<Color> progress_tint_color;
  Color track_tint_color = Color::Gray(0.85);
  // "40 %": what a screen reader says the bar shows.
  std::string ValueText() const;

  Size SizeThatFits(Size size) const override { return {size.width, kHeight}; }
  void Draw(DrawContext& context, const Rect& rect) override;

 private:
  double progress_ = 0;
};

}  // namespace platform::ui
