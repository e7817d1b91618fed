/*
 * Shows a coachmark, a popover card with a triangular arrow towards its source, and takes it down
 * again on a touch, a button press or a time-out. The factories create the controller first and
 * configure it afterwards. Presenting then runs in a fixed order: install the overlay, set the
 * popover's anchor, present, place the arrow. The ways of dismissing meet in
 * dismissCoachmarkController, which clears the gesture and the overlay and reports through
 * dismissComplete. The later controllers put a dismiss button under the content, or build the
 * content from a text that wraps to the size class.
 */
#include "pods/building-blocks/ui/coachmarks.h"

#include "platform/dispatch/main_loop.h"
#include "platform/ui/window.h"
#include "pods/building-blocks/ui/extension_api_support.h"
#include "pods/building-blocks/ui/image_utilities.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"

namespace pods {

namespace ui = platform::ui;

// ---- The overlay

BBDismissingOverlayView::BBDismissingOverlayView(const std::shared_ptr<ui::View>& pass_thru,
                                                 std::function<void()> dismiss_block)
    : passThruView(pass_thru), dismissBlock(std::move(dismiss_block)) {
  // Starts out invisible; a caller that wants the window dimmed sets a colour after creation, as
  // installDismissingOverlay does.
  set_background_color(ui::Color::Clear());
}

// The overlay is returned even when there is no root controller or window. It is then attached to
// nothing and receives no touches, but the caller still gets a valid pointer.
std::shared_ptr<BBDismissingOverlayView> BBDismissingOverlayView::overlayViewWithPassThruView(
    const std::shared_ptr<ui::View>& pass_thru, std::function<void()> dismiss_block) {
  auto overlay = std::make_shared<BBDismissingOverlayView>(pass_thru, std::move(dismiss_block));
  ui::ViewController* root = BBExtensionAPIOnlySupport::shared().rootViewController();
  if (ui::Window* window = root ? root->window() : nullptr) {
    overlay->set_frame(window->bounds());
    window->AddSubview(overlay);
  }
  return overlay;
}

// The pass-through view is asked first, with the point converted to its coordinates, so a touch on
// it goes straight there. It is held weakly, and once it is gone the overlay claims every point
// itself unless hidden.
ui::View* BBDismissingOverlayView::HitTest(ui::Point point) {
  if (auto pass = passThruView.lock()) {
    if (ui::View* hit = pass->HitTest(pass->ConvertPointFrom(point, this))) return hit;
  }
  return hidden() ? nullptr : this;
}

void BBDismissingOverlayView::TouchesBegan(const ui::TouchEvent&) {
  // The touch is still swallowed here: it neither dismisses anything nor reaches the views below.
  if (discardAllTouches) return;
  // The block runs before the overlay removes itself. The coachmark's block ends up calling
  // dismiss() on this same overlay, so dismiss() has to cope with a second call.
  if (dismissBlock) dismissBlock();
  dismiss();
}

// ---- The controller

namespace {

// A triangle in the coachmark's colour: its base on the bubble's edge, its
// tip at the source.
class CoachmarkArrowView : public ui::View {
 public:
  // The points are in the coordinates of the card's view, because PlaceArrow gives this view the
  // card's bounds as its frame. The tip therefore lies outside that frame.
  ui::Point tip, base_a, base_b;
  ui::Color color;
  std::string DebugName() const override { return "CoachmarkArrow"; }
  void Draw(ui::DrawContext& context, const ui::Rect&) override {
    ui::Path triangle;
    triangle.MoveTo(base_a);
    triangle.LineTo(tip);
    triangle.LineTo(base_b);
    triangle.Close();
    context.FillPath(triangle, color);
  }
  // This view covers the whole card, so it must decline touches, or the content and the dismiss
  // button beneath it would get none.
  View* HitTest(ui::Point) override { return nullptr; }
};

}  // namespace

ui::Color BBCoachmarkController::defaultPopoverBackgroundColor() { return colorFromHexRGB(0x252525, 0.8); }

BBCoachmarkController::BBCoachmarkController() {
  modal_presentation_style = ui::PresentationStyle::kPopover;
}

std::shared_ptr<BBCoachmarkController> BBCoachmarkController::initWithContentView(std::shared_ptr<ui::View> content) {
  const double m = defaultContentViewMargin;
  return initWithContentView(std::move(content), {m, m, m, m});
}

std::shared_ptr<BBCoachmarkController> BBCoachmarkController::initWithContentView(std::shared_ptr<ui::View> content,
                                                                                  const ui::EdgeInsets& insets) {
  // Configure calls shared_from_this(), which works only once a shared_ptr owns the object. That
  // is why the set-up is not done in the constructor.
  auto controller = std::make_shared<BBCoachmarkController>();
  controller->Configure(std::move(content), insets);
  return controller;
}

void BBCoachmarkController::Configure(std::shared_ptr<ui::View> content, const ui::EdgeInsets& insets) {
  modal_presentation_style = ui::PresentationStyle::kPopover;
  setPopoverBackgroundColor(defaultPopoverBackgroundColor());
  popover_presentation_controller()->set_delegate(std::static_pointer_cast<BBCoachmarkController>(shared_from_this()));
  backgroundOverlayColor = ui::Color::Clear();
  // Kept because FittingSize has to add the same margins that the pins below leave around the
  // content.
  insets_ = insets;
  containerView = std::make_shared<ui::View>();
  containerView->set_background_color(ui::Color::Clear());
  view()->AddSubview(containerView);
  containerView->PinEdges();
  contentView = std::move(content);
  containerView->AddSubview(contentView);
  contentView->PinEdges(insets);
}

void BBCoachmarkController::setPermittedArrowDirections(unsigned directions) {
  arrows_ = directions;
  // Zero means no preference and is passed on as "any", since a popover with no permitted
  // direction could not be placed. arrows_ keeps the zero as it was given.
  popover_presentation_controller()->permitted_arrow_directions = directions ? static_cast<int>(directions) : ui::kArrowAny;
}

void BBCoachmarkController::setPopoverBackgroundColor(const ui::Color& color) {
  popover_background_ = color;
  view()->set_background_color(color);
  // The arrow exists only after the first PlaceArrow, which also copies the stored colour. The
  // cast holds because PlaceArrow puts nothing but a CoachmarkArrowView into arrow_.
  if (arrow_) static_cast<CoachmarkArrowView*>(arrow_.get())->color = color;
}

void BBCoachmarkController::PlaceArrow() {
  auto* popover = popover_presentation_controller();
  ui::View* source = popover->source_view();
  // Without a source view in a window there is nothing to point at, so the card stays without an
  // arrow, or keeps the one it has.
  if (!source || !source->window()) return;
  if (!arrow_) {
    arrow_ = std::make_shared<CoachmarkArrowView>();
    view()->AddSubview(arrow_);
  }
  // The arrow stands outside the card, pointing at its source: unlike a
  // popover's other content, the card's view is not cut at its frame.
  view()->set_clips_to_bounds(false);
  auto* arrow = static_cast<CoachmarkArrowView*>(arrow_.get());
  arrow->color = popover_background_;
  const ui::Rect anchor_rect = popover->source_rect().IsEmpty() ? source->bounds() : popover->source_rect();
  // Source and card can sit in different branches of the view tree, so the rectangle goes through
  // window coordinates (the null view) and from there into the card's.
  const ui::Rect anchor = view()->ConvertRectFrom(source->ConvertRectTo(anchor_rect, nullptr), nullptr);
  const ui::Rect b = view()->bounds();
  const double s = ui::PopoverPresentationController::kArrowSize;
  // The tip's place along the edge: at the source, the base kept on the edge.
  const auto along = [&](double v, double lo, double hi) {
    // With an arrow size of 10, an edge from 0 to 200 and a source at 3, the tip moves to 10 and
    // the base runs from 0 to 20. On an edge only 12 long, keep falls to 6; otherwise the lower
    // limit would exceed the upper one, which std::clamp does not allow.
    const double keep = std::min(s, (hi - lo) / 2);
    return std::clamp(v, lo + keep, hi - keep);
  };
  switch (popover->arrow_direction()) {
    case ui::kArrowUp: {
      const double x = along(anchor.MidX(), b.MinX(), b.MaxX());
      // y grows downwards, so the tip lies one arrow size above the top edge and the base is twice
      // that size wide. The other cases are the same triangle turned to their edge.
      arrow->tip = {x, b.MinY() - s}, arrow->base_a = {x - s, b.MinY()}, arrow->base_b = {x + s, b.MinY()};
      break;
    }
    case ui::kArrowDown: {
      const double x = along(anchor.MidX(), b.MinX(), b.MaxX());
      arrow->tip = {x, b.MaxY() + s}, arrow->base_a = {x - s, b.MaxY()}, arrow->base_b = {x + s, b.MaxY()};
      break;
    }
    case ui::kArrowLeft: {
      const double y = along(anchor.MidY(), b.MinY(), b.MaxY());
      arrow->tip = {b.MinX() - s, y}, arrow->base_a = {b.MinX(), y - s}, arrow->base_b = {b.MinX(), y + s};
      break;
    }
    // Takes the right-hand arrow and any value not named above.
    default: {
      const double y = along(anchor.MidY(), b.MinY(), b.MaxY());
      arrow->tip = {b.MaxX() + s, y}, arrow->base_a = {b.MaxX(), y - s}, arrow->base_b = {b.MaxX(), y + s};
      break;
    }
  }
  arrow_->set_frame(b);
  // The points are plain fields, so changing them marks nothing for redrawing, and the frame may
  // well be the same as before.
  arrow_->SetNeedsDisplay();
}

// Points at the whole view. The view is dereferenced here, so it must not be null.
void BBCoachmarkController::presentFromView(const std::shared_ptr<ui::View>& view) { presentFromView(view, view->bounds()); }

void BBCoachmarkController::presentFromView(const std::shared_ptr<ui::View>& view, const ui::Rect& rect) {
  installDismissingOverlay();
  auto* popover = popover_presentation_controller();
  popover->set_source_view(view);
  // adjustRect reads the source view back from the popover, so that has to be set first.
  popover->set_source_rect(adjustRect(rect));
  presentCoachmark();
}

void BBCoachmarkController::presentFromBarButton(const std::shared_ptr<ui::BarButtonItem>& item) {
  installDismissingOverlay();
  auto* popover = popover_presentation_controller();
  // Clears an anchor left over from an earlier presentFromView, so that the bar button item alone
  // decides the position.
  popover->set_source_view(nullptr);
  popover->set_source_rect({});
  popover->set_bar_button_item(item);
  presentCoachmark();
}

void BBCoachmarkController::installDismissingOverlay() {
  // In this mode a tap gesture on the presenter does the dismissing, and an overlay would catch
  // the very touches that should pass through.
  if (dismissingTouchPassesThrough) return;
  // The controller owns the overlay and the overlay owns this block; a strong pointer in the block
  // would close a cycle and neither would be freed.
  const std::weak_ptr<BBCoachmarkController> weak = std::static_pointer_cast<BBCoachmarkController>(shared_from_this());
  dismissingOverlay = BBDismissingOverlayView::overlayViewWithPassThruView(nullptr, [weak] {
    if (auto self = weak.lock()) self->dismissCoachmarkController(true, true);
  });
  dismissingOverlay->set_background_color(backgroundOverlayColor);
}

void BBCoachmarkController::presentCoachmark() {
  ui::ViewController* presenter = frontmostParentForPresentingViewController();
  if (!presenter) return;
  auto* popover = popover_presentation_controller();
  if (dismissingTouchPassesThrough) {
    // Touches beside the card go on to the presenter's view, where the gesture added below sees
    // them.
    popover->set_passthrough_views({presenter->shared_view()});
    dismissGesture = std::make_shared<ui::TapGestureRecognizer>();
    dismissGesture->AddTarget([](ui::GestureRecognizer&) {});  // the work happens when a touch is offered
    dismissGesture->set_delegate(std::static_pointer_cast<BBCoachmarkController>(shared_from_this()));
    presenter->view()->AddGestureRecognizer(dismissGesture);
  } else if (dismissingOverlay) {
    // Lets touches beside the card reach the overlay, whose TouchesBegan decides whether they
    // dismiss it or are dropped.
    popover->set_passthrough_views({dismissingOverlay});
  }
  set_preferred_content_size(FittingSize());
  presenter->Present(shared_from_this(), true);
  // Comes after Present because the arrow depends on the direction the popover chose and on where
  // the card ended up.
  PlaceArrow();
}

void BBCoachmarkController::dismissCoachmarkController(bool dismiss_controller, bool animated) {
  // A gesture already taken off has no view, so a second call skips this step.
  if (dismissGesture && dismissGesture->view()) dismissGesture->view()->RemoveGestureRecognizer(dismissGesture.get());
  if (dismissingOverlay) dismissingOverlay->dismiss();
  auto complete = [weak = std::weak_ptr<ui::ViewController>(shared_from_this())] {
    auto self = std::static_pointer_cast<BBCoachmarkController>(weak.lock());
    if (self && self->dismissComplete) self->dismissComplete();
  };
  // With false the controller is left alone and only the clean-up runs, with dismissComplete
  // called at once. Otherwise the completion is handed to Dismiss.
  if (dismiss_controller)
    Dismiss(animated, complete);
  else
    complete();
}

// The offer of a touch is itself the trigger: the coachmark is dismissed here, and false keeps the
// recognizer from taking the touch, which stays available to the view under it. Without a
// shouldAnimateDismissingTouch callback the card goes without animation.
bool BBCoachmarkController::ShouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) {
  if (&recognizer == dismissGesture.get()) {
    const bool animated = shouldAnimateDismissingTouch ? shouldAnimateDismissingTouch(touch) : false;
    dismissCoachmarkController(true, animated);
  }
  return false;
}

// Moves the anchor 10 to the right when its centre is within 36 of the window's left edge. A
// 44-wide rectangle at x = 0 has its centre at 22 and becomes x = 10 with the same width; one no
// wider than 10 stays put. in_window serves the test only, and the shift applies to the source's
// own coordinates.
ui::Rect BBCoachmarkController::AdjustRect(const ui::Rect& rect, const ui::Rect& in_window, bool older_than_10) {
  if (!older_than_10) return rect;
  if (in_window.MidX() < 36 && rect.width() > 10) return {rect.x() + 10, rect.y(), rect.width(), rect.height()};
  return rect;
}

ui::Rect BBCoachmarkController::adjustRect(const ui::Rect& rect) {
  ui::View* source = popover_presentation_controller()->source_view();
  // Without a source view the rectangle is taken to be in window coordinates already.
  const ui::Rect in_window = source ? source->ConvertRectTo(rect, nullptr) : rect;
  return AdjustRect(rect, in_window, isOSVersionOlderThan10());
}

// The content measures itself against an empty size, and the margins are added: 100 × 40 with
// margins of 10 gives 120 × 60. Without content only the margins remain.
ui::Size BBCoachmarkController::FittingSize() const {
  const ui::Size content = contentView ? contentView->SizeThatFits({}) : ui::Size{};
  return {content.width + insets_.left + insets_.right, content.height + insets_.top + insets_.bottom};
}

void BBCoachmarkController::ViewWillAppear(bool) {
  set_preferred_content_size(FittingSize());
  // Zero means the card stays until something else dismisses it.
  if (autoDismissTimeout == 0) return;
  // The pending timer holds only a weak pointer, so it does not keep a released controller alive;
  // it then does nothing.
  const std::weak_ptr<ui::ViewController> weak = shared_from_this();
  platform::dispatch::MainLoop::Main().PostAfter(autoDismissTimeout, [weak] {
    if (auto self = std::static_pointer_cast<BBCoachmarkController>(weak.lock())) self->dismissCoachmarkController(true, true);
  }, "coachmark time-out");
}

// ---- With a dismiss button

ui::Color BBButtonCoachmarkController::defaultButtonHighlightColor() { return colorFromHexRGB(0x707070, 0.1); }
ui::Color BBButtonCoachmarkController::defaultDividerColor() { return colorFromHexRGB(0x707070, 0.5); }

std::shared_ptr<BBButtonCoachmarkController> BBButtonCoachmarkController::initWithContentView(
    std::shared_ptr<ui::View> content, const ui::EdgeInsets& insets, const std::optional<std::string>& text) {
  auto controller = std::make_shared<BBButtonCoachmarkController>();
  controller->ConfigureWithButton(std::move(content), insets, text);
  return controller;
}

namespace {

// The content over its button: the content's size, the button's height.
class ButtonWrapperView : public ui::View {
 public:
  ButtonWrapperView(std::shared_ptr<ui::View> content, ui::EdgeInsets insets) : content_(std::move(content)), insets_(insets) {}
  std::string DebugName() const override { return "CoachmarkButtonWrapper"; }
  ui::Size SizeThatFits(ui::Size size) const override {
    const ui::Size c = content_->SizeThatFits(size);
    // The button adds to the height but not to the width, so a long button title does not widen
    // the card.
    return {c.width + insets_.left + insets_.right,
            c.height + insets_.top + insets_.bottom + BBButtonCoachmarkController::defaultButtonHeight};
  }

 private:
  std::shared_ptr<ui::View> content_;
  ui::EdgeInsets insets_;
};

}  // namespace

void BBButtonCoachmarkController::ConfigureWithButton(std::shared_ptr<ui::View> content, const ui::EdgeInsets& insets,
                                                      const std::optional<std::string>& text) {
  // No text means a plain coachmark without a button. An empty string is still a text and gets
  // one.
  if (!text) {
    Configure(std::move(content), insets);
    return;
  }
  const double h = defaultButtonHeight;
  // The content is copied here, not moved, because it is added and pinned again just below.
  auto wrapper = std::make_shared<ButtonWrapperView>(content, insets);
  wrapper->set_background_color(ui::Color::Clear());
  wrapper->AddSubview(content);
  // The bottom margin grows by the button's height, so the content ends above the button.
  content->PinEdges({insets.top, insets.left, insets.bottom + h, insets.right});
  dismissButton = std::make_shared<ui::Button>();
  dismissButton->SetTitle(*text, ui::kStateNormal);
  dismissButton->SetTitleColor(dismissButton->tint_color(), ui::kStateNormal);
  dismissButton->SetBackgroundImage(imageFromColor(defaultButtonHighlightColor(), {1, 1}), ui::kStateHighlighted);
  wrapper->AddSubview(dismissButton);
  dismissButton->AddPin(ui::PinEdge::kHeight, h);
  dismissButton->AddPin(ui::PinEdge::kBottom, 0);
  dismissButton->AddPin(ui::PinEdge::kLeft, 0);
  dismissButton->AddPin(ui::PinEdge::kRight, 0);
  auto divider = viewWithBackgroundColor(defaultDividerColor());
  wrapper->AddSubview(divider);
  divider->AddPin(ui::PinEdge::kHeight, defaultDividerHeight);
  divider->AddPin(ui::PinEdge::kLeft, 0);
  divider->AddPin(ui::PinEdge::kRight, 0);
  divider->AddPin(ui::PinEdge::kBottom, h + defaultDividerHeight);
  // The margins are empty because the wrapper's SizeThatFits already includes them; passing them
  // again would count them twice in FittingSize.
  Configure(wrapper, {});
  // The controller holds the button and the button holds the action, so the action may refer back
  // only weakly.
  const std::weak_ptr<ui::ViewController> weak = shared_from_this();
  dismissButton->AddAction(ui::ControlEvent::kTouchUpInside, [weak](ui::Control&) {
    if (auto self = std::static_pointer_cast<BBButtonCoachmarkController>(weak.lock())) self->dismissButtonPressed();
  });
  hasDismissButton = true;
}

// The base version must run first, since it creates the overlay. With a button, touches beside the
// card are then swallowed instead of dismissing it. When touches pass through there is no overlay,
// and nothing changes.
void BBButtonCoachmarkController::installDismissingOverlay() {
  BBCoachmarkController::installDismissingOverlay();
  if (hasDismissButton && dismissingOverlay) dismissingOverlay->discardAllTouches = true;
}

// ---- From a text

namespace {

// A label that wraps at its preferred width.
class WrappingLabel : public ui::Label {
 public:
  double preferred_width = 0;
  // Ignores the offered size, because FittingSize passes an empty one, and measures at
  // preferred_width instead. Both results are rounded up so that the last fraction of a line is
  // not cut: three lines of 20.2 take 61.
  ui::Size SizeThatFits(ui::Size) const override {
    const auto lines = Lines(preferred_width);
    double width = 0;
    for (const auto& line : lines) width = std::max(width, font().Width(line));
    return {std::ceil(width), std::ceil(font().line_height() * static_cast<double>(lines.size()))};
  }
};

}  // namespace

std::shared_ptr<BBTextCoachmarkController> BBTextCoachmarkController::initWithContentText(
    const std::string& text, const std::optional<std::string>& dismiss_button_text) {
  auto controller = std::make_shared<BBTextCoachmarkController>();
  auto label = std::make_shared<WrappingLabel>();
  label->set_text_color(defaultTextColor());
  label->set_text(text);
  label->set_alignment(ui::TextAlignment::kLeft);
  label->set_number_of_lines(0);
  label->set_font(ui::Font::System(defaultFontSize));
  controller->ConfigureWithButton(
      label, {contentTopBottomMargins, contentLeftRightMargins, contentTopBottomMargins, contentLeftRightMargins},
      dismiss_button_text);
  // ApplySizeClass dereferences textLabel, so it must be set before the call below, which gives
  // the label its wrapping width and the card its first real size.
  controller->textLabel = label;
  controller->contentTextForSizeClassDictionary[2] = text;
  controller->ApplySizeClass(ui::SizeClass::kRegular);
  return controller;
}

// Only stores the text, under 1 for compact and 2 for anything else. It shows when the size class
// is next applied, on appearing or on a trait change.
void BBTextCoachmarkController::setContentText(const std::string& text, ui::SizeClass size_class) {
  contentTextForSizeClassDictionary[size_class == ui::SizeClass::kCompact ? 1 : 2] = text;
}

void BBTextCoachmarkController::ApplySizeClass(ui::SizeClass size_class) {
  const int key = size_class == ui::SizeClass::kCompact ? 1 : 2;
  auto it = contentTextForSizeClassDictionary.find(key);
  // A compact layout without a text of its own uses the regular one, which the factory stores.
  if (it == contentTextForSizeClassDictionary.end()) it = contentTextForSizeClassDictionary.find(2);
  if (it != contentTextForSizeClassDictionary.end()) textLabel->set_text(it->second);
  // The limit applies to the whole card, so both side margins come off: a limit of 300 with
  // margins of 16 would leave 268 for the text.
  preferred_max_width_ = (key == 1 ? maxWidthForCompact : maxWidthForRegular) - 2 * contentLeftRightMargins;
  if (auto* wrapping = dynamic_cast<WrappingLabel*>(textLabel.get())) wrapping->preferred_width = preferred_max_width_;
  // Must come last: the size is measured from the text and wrapping width set above.
  set_preferred_content_size(FittingSize());
}

void BBTextCoachmarkController::ViewWillAppear(bool animated) {
  BBCoachmarkController::ViewWillAppear(animated);
  // The base call measured the card with the previous text and width, so it is measured again for
  // the current size class.
  ApplySizeClass(trait_collection().horizontal);
  // The card can appear more than once; the second condition keeps it from getting another
  // recognizer each time.
  if (contentTouchWillDismiss && !contentDismissTapGesture) {
    contentDismissTapGesture = std::make_shared<ui::TapGestureRecognizer>();
    const std::weak_ptr<ui::ViewController> weak = shared_from_this();
    contentDismissTapGesture->AddTarget([weak](ui::GestureRecognizer&) {
      if (auto self = std::static_pointer_cast<BBTextCoachmarkController>(weak.lock()))
        self->dismissCoachmarkController(true, true);
    });
    view()->AddGestureRecognizer(contentDismissTapGesture);
  }
}

void BBTextCoachmarkController::TraitCollectionDidChange(const ui::TraitCollection&) {
  ui::View* source = popover_presentation_controller()->source_view();
  ui::SizeClass size_class = trait_collection().horizontal;
  // The window's size class wins over the controller's own, which is used only while the source is
  // in no window.
  if (source && source->window()) size_class = source->window()->root_traits().horizontal;
  ApplySizeClass(size_class);
}

}  // namespace pods
