/*
 * Builds the views of a cancellable progress display, shows them over a parent and keeps them in
 * step with a progress object. The factories set the text and call showIn, which connects the tap
 * and lays out the box. setProgress applies the object's state once through follow, then starts a
 * chain of one-shot main loop tasks, each of which applies the state again and posts the next.
 * close, the destructor or another setProgress call cancels the pending task through poll_, and
 * visible_ keeps a closed display from following anything.
 */
#include "services/workflows/pkn_progress_hud.h"

#include <algorithm>
#include <utility>

#include "app/strings/kn_string.h"
#include "platform/ui/application.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/window.h"

namespace folivo {

namespace ui = platform::ui;

// The dimmed backdrop keeps the box centred when the window changes size.
class PKNProgressHUD::Backdrop final : public ui::View {
 public:
  std::string DebugName() const override { return "PKNProgressHUD"; }
  void LayoutSubviews() override {
    // The display owns the backdrop, so a strong pointer back would be a cycle that frees neither.
    // Once the display is being destroyed, lock() gives null and the layout is skipped.
    if (auto hud = hud_.lock()) hud->layout();
  }
  // The window may keep the view a moment longer than the display lives.
  std::weak_ptr<PKNProgressHUD> hud_;
};

namespace {
constexpr double kBoxHeight = 120;
constexpr double kSidePadding = 20;
}  // namespace

// Only views are built here. The tap and the link from the backdrop need a shared_ptr that already
// owns the display, so they wait for showIn.
PKNProgressHUD::PKNProgressHUD()
    : backdrop_(std::make_shared<Backdrop>()),
      box_(std::make_shared<ui::View>()),
      label_(std::make_shared<ui::Label>()),
      detail_label_(std::make_shared<ui::Label>()),
      indicator_(std::make_shared<ui::ActivityIndicator>()),
      bar_(std::make_shared<ui::ProgressView>()) {
  backdrop_->set_background_color(ui::Color::Gray(0, 0.4));
  box_->set_background_color(ui::Color::Gray(0.1, 0.9));
  box_->set_corner_radius(10);
  label_->set_font(ui::Font::Bold(16));
  label_->set_text_color(ui::Color::White());
  label_->set_alignment(ui::TextAlignment::kCenter);
  detail_label_->set_font(ui::Font::System(13));
  detail_label_->set_text_color(ui::Color::Gray(0.85));
  detail_label_->set_alignment(ui::TextAlignment::kCenter);
  detail_label_->set_text(app::KNString::IDS_TAP_TO_CANCEL_STR());
  indicator_->color = ui::Color::White();
  bar_->progress_tint_color = ui::Color::White();
  bar_->track_tint_color = ui::Color::Gray(1, 0.3);
  bar_->set_hidden(true);
  box_->AddSubview(indicator_);
  box_->AddSubview(bar_);
  box_->AddSubview(label_);
  box_->AddSubview(detail_label_);
  backdrop_->AddSubview(box_);
  // The box is what a screen reader offers: the operation, and clicking cancels it.
  box_->set_is_accessibility_element(true);
  box_->set_accessibility_traits(ui::View::kAccessibilityTraitButton);
  box_->set_accessibility_identifier("PKNProgressHUD");
}

PKNProgressHUD::~PKNProgressHUD() {
  if (poll_) platform::dispatch::MainLoop::Main().Cancel(poll_);
  // After close() visible_ is false, so the backdrop is removed here only when the display is
  // dropped while still showing.
  if (visible_) backdrop_->RemoveFromSuperview();
}

std::shared_ptr<PKNProgressHUD> PKNProgressHUD::initWithText(std::string text) {
  std::shared_ptr<PKNProgressHUD> hud(new PKNProgressHUD);
  hud->label_->set_text(std::move(text));
  ui::Window* window = ui::Application::Shared().key_window();
  ui::View* parent = nullptr;
  if (window && window->root_view_controller()) parent = window->root_view_controller()->view();
  if (!parent) parent = window;
  if (parent) hud->showIn(*parent);
  return hud;
}

std::shared_ptr<PKNProgressHUD> PKNProgressHUD::initWithTextInView(std::string text, ui::View& parent) {
  std::shared_ptr<PKNProgressHUD> hud(new PKNProgressHUD);
  hud->label_->set_text(std::move(text));
  hud->showIn(parent);
  return hud;
}

// Runs once per display, from a factory: a second call would add a second recognizer to the box.
void PKNProgressHUD::showIn(ui::View& parent) {
  backdrop_->hud_ = weak_from_this();
  backdrop_->set_frame(parent.bounds());
  backdrop_->PinEdges();
  auto tap = std::make_shared<ui::TapGestureRecognizer>();
  tap->AddTarget<PKNProgressHUD>(shared_from_this(), [](PKNProgressHUD& hud, ui::GestureRecognizer&) { hud.tapped(); });
  box_->AddGestureRecognizer(tap);
  box_->set_accessibility_label(label_->text() + ", " + detail_label_->text());
  indicator_->StartAnimating();
  parent.AddSubview(backdrop_);
  visible_ = true;
  layout();
}

void PKNProgressHUD::layout() {
  const ui::Rect bounds = backdrop_->bounds();
  const double text_width = std::max(label_->font().Width(label_->text()), detail_label_->font().Width(detail_label_->text()));
  // The text plus its padding sets the width, with minimumWidth as the floor and the parent's
  // width less 40 as the cap. In a parent 1024 wide, a text of 100 gives 228, one of 300 gives 340
  // and one of 1200 is cut to 984. The floor wins over the cap: in a parent 200 wide the box stays
  // 228 and overhangs each side by 14.
  const double width = std::min(std::max(minimumWidth, text_width + 2 * kSidePadding), std::max(minimumWidth, bounds.width() - 40));
  box_->set_frame({bounds.MidX() - width / 2, bounds.MidY() - kBoxHeight / 2, width, kBoxHeight});
  indicator_->set_center({width / 2, 34});
  bar_->set_frame({kSidePadding, 30, width - 2 * kSidePadding, ui::ProgressView::kHeight});
  label_->set_frame({10, 62, width - 20, 24});
  detail_label_->set_frame({10, 88, width - 20, 20});
}

void PKNProgressHUD::setProgress(std::shared_ptr<app::KNProgress> progress) {
  progress_ = std::move(progress);
  // Without this cancel, each call would leave one more chain of looks running. With a null object
  // the method returns before follow(), so the bar or the indicator stays as last drawn.
  if (poll_) platform::dispatch::MainLoop::Main().Cancel(poll_);
  poll_ = 0;
  if (!visible_ || !progress_) return;
  follow();
  schedulePoll();
}

void PKNProgressHUD::schedulePoll() {
  poll_ = platform::dispatch::MainLoop::Main().PostAfterFor(pollInterval, shared_from_this(), [](PKNProgressHUD& hud) {
    // This task is spent, so its id is forgotten before anything could try to cancel it.
    hud.poll_ = 0;
    if (!hud.visible_ || !hud.progress_) return;
    hud.follow();
    hud.schedulePoll();
  }, "progress display");
}

// Needs a non-null progress_, which both callers check. An empty description leaves the earlier
// text in place, and an unchanged one skips the layout, since this runs every pollInterval.
void PKNProgressHUD::follow() {
  const std::string description = progress_->localizedDescription();
  if (!description.empty() && description != label_->text()) {
    label_->set_text(description);
    box_->set_accessibility_label(description + ", " + detail_label_->text());
    layout();
  }
  // A total of zero counts as unknown. With a total of 4 and 1 unit completed, the bar shows 0.25.
  determinate_ = progress_->totalUnitCount() > 0;
  bar_->set_hidden(!determinate_);
  indicator_->set_hidden(determinate_);
  if (determinate_) {
    indicator_->StopAnimating();
    bar_->set_progress(progress_->fractionCompleted());
  } else if (!indicator_->is_animating()) {
    indicator_->StartAnimating();
  }
}

void PKNProgressHUD::tapped() {
  if (!visible_) return;
  // The operation hears of the cancellation after the display is gone, so
  // that its completion finds it closed.
  const std::shared_ptr<app::KNProgress> progress = progress_;
  // close() resets progress_, so only the local copy can still reach the object for cancel().
  close();
  if (progress) progress->cancel();
}

void PKNProgressHUD::close() {
  if (poll_) platform::dispatch::MainLoop::Main().Cancel(poll_);
  poll_ = 0;
  // Dropped before the visible_ check, so that a display that never showed also lets go of an
  // object given to setProgress.
  progress_.reset();
  if (!visible_) return;
  visible_ = false;
  indicator_->StopAnimating();
  backdrop_->RemoveFromSuperview();
}

ui::View& PKNProgressHUD::view() { return *backdrop_; }
std::string PKNProgressHUD::text() const { return label_->text(); }
std::string PKNProgressHUD::detailText() const { return detail_label_->text(); }
// follow() sets the bar only while a total is known, so in the indeterminate state this is the
// last value the bar was given.
double PKNProgressHUD::fractionShown() const { return bar_->progress(); }

}  // namespace folivo
