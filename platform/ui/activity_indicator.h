// ActivityIndicator: twelve spokes turning while it animates (hidden when
// stopped, unless told otherwise). ProgressHud: a rounded box over a view
// with an indicator or a progress bar and a line of text, shown and hidden
// (optionally after a delay) on the main loop.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace platform::ui {

class ActivityIndicator : public View {
 public:
  static constexpr double kSize = 20;
  explicit ActivityIndicator(Point center = {});
  std::string DebugName() const override { return "ActivityIndicator"; }
  void StartAnimating();
  void StopAnimating();
  bool is_animating() const { return animating_; }
  bool hides_when_stopped = true;
  Color color = Color::Gray(0.45);
  void Draw(DrawContext& context, const Rect& rect) override;

 private:
  bool animating_ = false;
  double started_ = 0;
};

class ProgressHud : public View {
 public:
  enum class Mode { kIndeterminate, kDeterminate, kText };
  // Adds a hud over view's bounds, shown at once.
  static std::shared_ptr<ProgressHud> Show(View& view, std::string text, Mode mode = Mode::kIndeterminate);
  std::string DebugName() const override { return "ProgressHud"; }
  void set_text(std::string text);
  const std::string& text() const { return label_->text(); }
  Mode mode() const { return mode_; }
  // 0 to 1 (determinate mode).
  double progress() const { return progress_; }
  void set_progress(double progress);
  // Removes the hud after delay seconds (0: at once); the hud is held
  // weakly meanwhile.
  void Hide(double delay = 0);
  void LayoutSubviews() override;
  void Draw(DrawContext& context, const Rect& rect) override;
  // The box in the hud's space.
  Rect BoxFrame() const;

 private:
  explicit ProgressHud(const Rect& frame, Mode mode);
  Mode mode_;
  double progress_ = 0;
  std::shared_ptr<Label> label_;
  std::shared_ptr<ActivityIndicator> indicator_;
};

}  // namespace platform::ui
