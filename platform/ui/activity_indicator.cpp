/*
 * Draws a spinner whose phase comes from the main loop's clock rather than a stored frame count,
 * and a hud that lays a spinner, bar or text in a centred box. The hud's layout and drawing both
 * take their geometry from BoxFrame, so what is painted and where the subviews sit agree. Changes
 * to the text ask for layout, changes to the progress for display.
 */
#include "platform/ui/activity_indicator.h"

#include <algorithm>
#include <cmath>

#include "platform/dispatch/main_loop.h"

namespace platform::ui {

ActivityIndicator::ActivityIndicator(Point center)
    : View(Rect(center.x - kSize / 2, center.y - kSize / 2, kSize, kSize)) {
  // Hidden until StartAnimating, which is why a hud in another mode can own an indicator and show
  // none.
  set_hidden(true);
  set_user_interaction_enabled(false);
}

void ActivityIndicator::StartAnimating() {
  // A repeated start keeps started_, so the spokes don't jump back to the top.
  if (animating_) return;
  animating_ = true;
  started_ = dispatch::MainLoop::Main().Now();
  set_hidden(false);
}

void ActivityIndicator::StopAnimating() {
  animating_ = false;
  if (hides_when_stopped) set_hidden(true);
  // With hides_when_stopped off the view stays visible and has to be redrawn with its lead back at
  // spoke 0.
  SetNeedsDisplay();
}

void ActivityIndicator::Draw(DrawContext& context, const Rect& rect) {
  // One turn a second in twelve steps; the leading spoke darkest.
  const int lead = animating_ ? static_cast<int>(std::floor((dispatch::MainLoop::Main().Now() - started_) * 12)) % 12 : 0;
  const Point c = bounds().Center();
  const double r = std::min(bounds().width(), bounds().height()) / 2;
  StrokeStyle style;
  style.width = r / 4.5;
  style.cap = LineCap::kRound;
  for (int i = 0; i < 12; ++i) {
    const double angle = i * M_PI / 6 - M_PI / 2;
    // Steps since the lead passed this spoke; adding 12 keeps the remainder from going negative.
    // Half a second in, lead is 6: spoke 6 has age 0 and full alpha, spoke 5 age 1 and 12/13 of
    // it, spoke 7 age 11 and 2/13.
    const int age = (lead - i + 12) % 12;
    Path spoke;
    spoke.MoveTo({c.x + std::cos(angle) * r * 0.5, c.y + std::sin(angle) * r * 0.5});
    spoke.LineTo({c.x + std::cos(angle) * r * 0.9, c.y + std::sin(angle) * r * 0.9});
    context.StrokePath(spoke, color.WithAlpha(color.alpha * (1 - age / 13.0)), style);
  }
}

std::shared_ptr<ProgressHud> ProgressHud::Show(View& view, std::string text, Mode mode) {
  // The constructor is private, so std::make_shared could not call it.
  auto hud = std::shared_ptr<ProgressHud>(new ProgressHud(view.bounds(), mode));
  hud->set_text(std::move(text));
  view.AddSubview(hud);
  return hud;
}

ProgressHud::ProgressHud(const Rect& frame, Mode mode)
    : View(frame), mode_(mode), label_(std::make_shared<Label>()), indicator_(std::make_shared<ActivityIndicator>()) {
  label_->set_text_color(Color::White());
  label_->set_alignment(TextAlignment::kCenter);
  label_->set_font(Font::Bold(16));
  indicator_->color = Color::White();
  AddSubview(label_);
  AddSubview(indicator_);
  if (mode == Mode::kIndeterminate) indicator_->StartAnimating();
}

void ProgressHud::set_text(std::string text) {
  label_->set_text(std::move(text));
  SetNeedsLayout();
}

void ProgressHud::set_progress(double progress) {
  // The finite test comes first because std::clamp would let a NaN through; an infinite value
  // counts as 0 too, not as 1.
  progress_ = std::clamp(std::isfinite(progress) ? progress : 0.0, 0.0, 1.0);
  SetNeedsDisplay();
}

void ProgressHud::Hide(double delay) {
  // Needs a hud owned by a shared_ptr, as Show makes it. This reference also keeps the hud alive
  // while it leaves its superview.
  auto self = std::static_pointer_cast<ProgressHud>(shared_from_this());
  if (delay <= 0) {
    RemoveFromSuperview();
    return;
  }
  dispatch::MainLoop::Main().PostAfterFor(delay, self, [](ProgressHud& hud) { hud.RemoveFromSuperview(); }, "hud hide");
}

// The text plus 40, at most the view's width less 40, at least 120. In a view 320 wide, text of
// 100 gives 140 and text of 400 gives 280; the minimum wins over the view's limit.
Rect ProgressHud::BoxFrame() const {
  const double text_width = label_->font().Width(label_->text());
  const double w = std::max(120.0, std::min(bounds().width() - 40, text_width + 40));
  const double h = mode_ == Mode::kText ? 60 : 110;
  return {bounds().MidX() - w / 2, bounds().MidY() - h / 2, w, h};
}

void ProgressHud::LayoutSubviews() {
  const Rect box = BoxFrame();
  indicator_->set_center({box.MidX(), box.MinY() + 35});
  label_->set_frame(Rect(box.MinX() + 10, box.MaxY() - 40, box.width() - 20, 30));
  // The text box is 60 high, so a 30 high label 15 from its top is centred; it replaces the frame
  // set above.
  if (mode_ == Mode::kText) label_->set_frame(Rect(box.MinX() + 10, box.MinY() + 15, box.width() - 20, 30));
}

void ProgressHud::Draw(DrawContext& context, const Rect& rect) {
  const Rect box = BoxFrame();
  context.FillPath(Path::RoundedRectangle(box, 10), Color::Gray(0, 0.8));
  if (mode_ == Mode::kDeterminate) {
    const Rect bar(box.MinX() + 20, box.MinY() + 30, box.width() - 40, 8);
    context.FillPath(Path::RoundedRectangle(bar, 4), Color::Gray(1, 0.3));
    context.FillPath(Path::RoundedRectangle(Rect(bar.x(), bar.y(), bar.width() * progress_, bar.height()), 4), Color::White());
  }
}

}  // namespace platform::ui
