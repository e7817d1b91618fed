// The handwriting panel: set-up, layout, Done for a drawing and for a
// photo, Clear, Cancel, the ink picker and the photo's placement.
#include "pods/signature/ui/signature_handwriting_view_controller.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/dispatch/main_loop.h"
#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/font.h"
#include "platform/ui/popover_presentation_controller.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "pods/signature/ui/signature_camera_view_controller.h"
#include "pods/signature/ui/signature_crop_view_controller.h"

namespace pods {


namespace {

constexpr double kBarHeight = 48;
constexpr double kMargin = 16;
// Where the bottom bar's buttons (Clear, Ink, From Photo, Camera) end, and
// the width the bar needs for them, the save label and its switch.
constexpr double kBottomButtonsEnd = 332 + 90;
constexpr double kSaveLabelWidth = 170;
// Added up from the left: the buttons end at 422, the label runs from 430 to 600, and the switch
// starts at 608 with 8 points after it. A change to a button's width in Layout has to be carried
// into kBottomButtonsEnd as well.
constexpr double kSheetWidth = kBottomButtonsEnd + 8 + kSaveLabelWidth + 8 + sigui::Switch::kWidth + 8;

UiColor ControlGray() { return colorFromHexRGB(0xF5F5F5); }
UiColor BackgroundGray() { return colorFromHexRGB(0xF7F7F7); }
UiColor ActiveBlue() { return colorFromHexRGB(0x2175C8); }

// Lays the panel out whenever its size changes.
class PanelRootView : public sigui::View {
 public:
  std::function<void()> layout;
  void LayoutSubviews() override {
    if (layout) layout();
  }
};

// The tablet's ink picker is a popover in every width.
class InkPopoverDelegate : public sigui::PopoverPresentationController::Delegate {
 public:
  sigui::PresentationStyle AdaptivePresentationStyle(const sigui::TraitCollection&) override {
    return sigui::PresentationStyle::kPopover;
  }
};

// One delegate without state serves every popover and lives as long as the process, so it stays
// valid however the popover controller holds it.
std::shared_ptr<InkPopoverDelegate> InkPopoverStaysAPopover() {
  static const auto delegate = std::make_shared<InkPopoverDelegate>();
  return delegate;
}

// Tells the screen when its signer field starts and stops being edited.
class SignerFieldEditing : public sigui::TextField::Delegate {
 public:
  // The screen owns this object through signer_editing_, so the way back is weak to avoid a cycle.
  explicit SignerFieldEditing(std::weak_ptr<SSPSignatureHandwritingViewController> screen)
      : screen_(std::move(screen)) {}
  void DidBeginEditing(sigui::TextField&) override {
    if (auto s = screen_.lock()) s->signerIdentifierDidBeginEditing();
  }
  void DidEndEditing(sigui::TextField&) override {
    if (auto s = screen_.lock()) s->signerIdentifierDidEndEditing();
  }

 private:
  std::weak_ptr<SSPSignatureHandwritingViewController> screen_;
};

// Buttons and the canvas keep working while the tap-outside recognizer
// is on.
class AlongsideEverything : public sigui::GestureRecognizer::Delegate {
 public:
  bool ShouldRecognizeSimultaneously(sigui::GestureRecognizer&, sigui::GestureRecognizer&) override { return true; }
};

// The title is what the button shows and the name is what accessibility reads out. Both are
// localised. The frame is a placeholder that Layout replaces.
std::shared_ptr<sigui::Button> MakeButton(const std::string& title, const std::string& name) {
  auto button = std::make_shared<sigui::Button>(UiRect(0, 0, 90, 36));
  button->SetTitle(SSPLocalized(title));
  button->SetTitleColor(ActiveBlue());
  button->SetTitleColor(UiColor::Gray(0.6), sigui::kStateDisabled);
  button->set_accessibility_label(SSPLocalized(name));
  return button;
}


}  // namespace

SSPSignatureHandwritingViewController::SSPSignatureHandwritingViewController() : tablet_(SSPHelpers::isIPad()) {
  // A tablet shows the sheet over a curtain, the window behind it; a phone
  // (the desktop) gives the panel the whole window.
  modal_presentation_style =
      tablet_ ? sigui::PresentationStyle::kOverFullScreen : sigui::PresentationStyle::kFullScreen;
  // Shown as a form sheet: as wide as its bottom bar's controls need.
  set_preferred_content_size({kSheetWidth, SheetHeightForWidth(kSheetWidth)});
}

SSPSignatureHandwritingViewController::Placement SSPSignatureHandwritingViewController::PlacementInContainer(
    const sigui::TraitCollection& traits, UiSize container) {
  using sigui::SizeClass;
  // A sheet in a regular container of 1024 × 768 gets x 10, width 1004 and height 128 + 972 / 2.5
  // = 516.8, centred at y 125.6. In a container lower than that, the sheet takes the full height.
  const double w = container.width, h = container.height;
  auto centred = [&](double x, double width) {
    const double height = std::min(h, SheetHeightForWidth(width));
    return UiRect(x, (h - height) / 2, width, height);
  };
  if (traits.horizontal == SizeClass::kRegular && traits.vertical == SizeClass::kRegular)
    return {centred(10, std::max(0.0, w - 20)), 10};
  if (traits.vertical == SizeClass::kCompact &&
      (traits.horizontal == SizeClass::kRegular || traits.horizontal == SizeClass::kCompact))
    return {UiRect(0, 0, w, h), 0};
  if (traits.horizontal == SizeClass::kCompact && traits.vertical == SizeClass::kRegular) return {centred(0, w), 10};
  // Unspecified size classes give neither frame nor radius, and Layout then leaves the sheet as it
  // was.
  return {};
}

double SSPSignatureHandwritingViewController::SheetHeightForWidth(double width) {
  // Two bars and two margins take 128 points, and the canvas between the side margins is 2.5 times
  // as wide as high. A width of 632 gives 128 + 600 / 2.5 = 368.
  return 2 * kBarHeight + 2 * kMargin + std::max(0.0, width - 2 * kMargin) / 2.5;
}

// The settings here can be made before the view is loaded. The preload value keeps them until
// ViewDidLoad hands them to the controls, and from then on the getters read the controls, so what
// the user changed is what the caller sees.
void SSPSignatureHandwritingViewController::setShowSaveSignatureSwitch(bool show) {
  show_save_preload_ = show;
  if (save_switch_) {
    save_switch_->set_hidden(!show);
    save_label_->set_hidden(!show);
    // The bottom bar's buttons take the switch's room, or give it back.
    if (root_) root_->SetNeedsLayout();
  }
}
bool SSPSignatureHandwritingViewController::showSaveSignatureSwitch() const {
  return save_switch_ ? !save_switch_->hidden() : show_save_preload_;
}
void SSPSignatureHandwritingViewController::setSaveSignature(bool save) {
  save_preload_ = save;
  if (save_switch_) save_switch_->set_on(save);
}
bool SSPSignatureHandwritingViewController::saveSignature() const {
  return save_switch_ ? save_switch_->on() : save_preload_;
}
void SSPSignatureHandwritingViewController::setSignerIdentifier(std::string name) {
  // The copy comes first: the next line moves the name away.
  signer_preload_ = name;
  if (signer_field_) signer_field_->set_text(std::move(name));
}
std::string SSPSignatureHandwritingViewController::signerIdentifier() const {
  return signer_field_ ? signer_field_->text() : signer_preload_;
}

void SSPSignatureHandwritingViewController::Track(const std::string& pane, const std::string& action) {
  if (auto a = analytics.lock()) a->trackEvent("Signing:" + pane + ":" + action);
}

void SSPSignatureHandwritingViewController::LoadView() {
  auto root = std::make_shared<PanelRootView>();
  std::weak_ptr<SSPSignatureHandwritingViewController> weak =
      std::static_pointer_cast<SSPSignatureHandwritingViewController>(shared_from_this());
  // Weak, because the controller owns the root view and the root view owns this closure.
  root->layout = [weak] {
    if (auto self = weak.lock()) self->Layout();
  };
  root_ = root.get();
  set_view(root);
}

void SSPSignatureHandwritingViewController::ViewDidLoad() {
  sigui::View* root = view();
  root->set_clips_to_bounds(true);
  if (tablet_) {
    // The screen's view is the sheet's container: the curtain and the
    // window show around the sheet.
    root->set_background_color(UiColor::Clear());
    sheet_ = std::make_shared<sigui::View>();
    sheet_->set_clips_to_bounds(true);
    root->AddSubview(sheet_);
    // From here root means the sheet, so the bars and the main view added below go into it and not
    // into the transparent container.
    root = sheet_.get();
  }
  root->set_background_color(BackgroundGray());
  // The caller has to choose between initials and signature before the view loads. The title, the
  // marker and the accessibility label are set from that choice here and not updated later.
  Track("Create Pane", initialsView ? "Opened Initials" : "Opened Signature");

  top_bar_ = std::make_shared<sigui::View>();
  bottom_bar_ = std::make_shared<sigui::View>();
  for (auto& bar : {top_bar_, bottom_bar_}) {
    bar->set_background_color(ControlGray());
    root->AddSubview(bar);
  }
  title_ = std::make_shared<sigui::Label>();
  title_->set_text(SSPLocalized(initialsView ? "Create Initials" : "Create Signature"));
  // The window the panel shows in is named as its bar is.
  set_title(title_->text());
  title_->set_alignment(sigui::TextAlignment::kCenter);
  title_->set_font(sigui::Font::Bold(17));
  top_bar_->AddSubview(title_);
  cancel_ = MakeButton("Cancel", "Cancel");
  done_ = MakeButton("Done", "Done");
  top_bar_->AddSubview(cancel_);
  top_bar_->AddSubview(done_);

  main_view_ = std::make_shared<sigui::View>();
  main_view_->set_background_color(UiColor::White());
  root->AddSubview(main_view_);
  container_ = std::make_shared<sigui::View>();
  main_view_->AddSubview(container_);
  baseline_ = std::make_shared<sigui::View>();
  baseline_->set_background_color(UiColor::Gray(0.55));
  // The order of the subviews is their order on screen: the line and the marker lie under the
  // canvas, so that strokes are drawn over them.
  container_->AddSubview(baseline_);
  auto marker = std::make_shared<sigui::Label>();
  marker->set_text("\xC3\x97");  // ×
  marker->set_font(sigui::Font(28));
  marker->set_text_color(UiColor::Gray(0.55));
  marker->set_accessibility_label(SSPLocalized("Sign here"));
  // A hidden marker also matters for a photo, which may then use the container from its left edge.
  marker->set_hidden(initialsView);
  marker_ = marker;
  container_->AddSubview(marker_);

  canvas_ = std::make_shared<ZFScribbleView>();
  container_->AddSubview(canvas_);
  has_scribble_ = false;
  std::weak_ptr<SSPSignatureHandwritingViewController> weak =
      std::static_pointer_cast<SSPSignatureHandwritingViewController>(shared_from_this());
  // The first touch turns on Done and Clear. The flag is kept besides, so that ViewWillAppear
  // leaves Done enabled when the panel comes back from another screen. clearSignature undoes all
  // of it.
  canvas_->setFirstTouchCallback([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->done_->set_enabled(true);
    self->clear_bottom_->set_enabled(true);
    self->clear_main_->set_enabled(true);
    self->has_scribble_ = true;
  });
  photo_ = std::make_shared<sigui::ImageView>();
  photo_->set_hidden(true);
  photo_->set_accessibility_label(SSPLocalized("Signature from photo"));
  container_->AddSubview(photo_);

  clear_main_ = MakeButton("Clear", "Clear signature");
  // Hidden below but still given its action, frame and enabled state with the bottom Clear, so the
  // two stay in step.
  main_view_->AddSubview(clear_main_);
  // The bottom bar's Clear is the panel's one: the same button again over
  // the canvas read as a second control, and there is room for the bar's
  // at every width the window takes.
  clear_main_->set_hidden(true);
  clear_bottom_ = MakeButton("Clear", "Clear");
  ink_button_ = MakeButton("Ink", "Ink colour");
  photo_button_ = MakeButton("From Photo", "Signature from a photo");
  camera_button_ = MakeButton("Camera", "Signature from the camera");
  for (auto& b : {clear_bottom_, ink_button_, photo_button_, camera_button_}) bottom_bar_->AddSubview(b);
  clear_bottom_->set_enabled(false);
  clear_main_->set_enabled(false);
  // Read once, here, so the caller has to set it before the view loads. Layout then tells from the
  // camera button's hidden state how much room the buttons need.
  photo_button_->set_hidden(!enableSignatureFromImage);
  camera_button_->set_hidden(!enableSignatureFromImage);

  signer_field_ = std::make_shared<SSPSignerIdentifierTextField>();
  signer_field_->set_hidden(!enableSignerIdentifierField);
  signer_field_->set_text(signer_preload_);
  signer_field_->set_background_color(ControlGray().WithAlpha(0.6));
  signer_field_->set_corner_radius(3);
  signer_field_->set_accessibility_label(SSPLocalized(initialsView ? "Initials" : "Signer name"));
  main_view_->AddSubview(signer_field_);
  signer_editing_ = std::make_shared<SignerFieldEditing>(
      std::static_pointer_cast<SSPSignatureHandwritingViewController>(shared_from_this()));
  // The controller keeps the delegate object in a member, so that it lives as long as the field.
  signer_field_->set_delegate(signer_editing_);

  save_switch_ = std::make_shared<sigui::Switch>();
  save_switch_->on_tint_color = ActiveBlue();
  save_switch_->set_on(save_preload_);
  save_label_ = std::make_shared<sigui::Label>();
  save_switch_->set_accessibility_label(SSPLocalized("Save signature"));
  bottom_bar_->AddSubview(save_switch_);
  bottom_bar_->AddSubview(save_label_);
  // Needs both the switch and the label, as the setter touches the label whenever the switch
  // exists.
  setShowSaveSignatureSwitch(show_save_preload_);
  updateSaveSignatureLabel();

  // Wraps a method for a button's action. The closure holds the controller weakly, because the
  // controller owns the buttons that own the closure.
  auto act = [weak](void (SSPSignatureHandwritingViewController::*method)()) {
    return [weak, method](sigui::Control&) {
      if (auto self = weak.lock()) ((*self).*method)();
    };
  };
  done_->AddAction(sigui::ControlEvent::kTouchUpInside, act(&SSPSignatureHandwritingViewController::doneButtonWasTapped));
  cancel_->AddAction(sigui::ControlEvent::kTouchUpInside,
                     act(&SSPSignatureHandwritingViewController::cancelButtonWasTapped));
  for (auto& b : {clear_bottom_, clear_main_})
    b->AddAction(sigui::ControlEvent::kTouchUpInside, act(&SSPSignatureHandwritingViewController::clearButtonWasTapped));
  photo_button_->AddAction(sigui::ControlEvent::kTouchUpInside,
                           act(&SSPSignatureHandwritingViewController::photoButtonTapped));
  camera_button_->AddAction(sigui::ControlEvent::kTouchUpInside,
                            act(&SSPSignatureHandwritingViewController::cameraButtonTapped));
  ink_button_->AddAction(sigui::ControlEvent::kTouchUpInside, [weak](sigui::Control&) {
    auto self = weak.lock();
    if (!self) return;
    // Each tap makes a new picker, starting from the ink in use now. Choosing a colour comes back
    // through changeInkColor, which also closes the picker.
    self->picker_ = std::make_shared<SSPColorPickerController>();
    self->picker_->initialColor = self->inkColor;
    self->picker_->completion = [weak](const UiColor& color) {
      if (auto s = weak.lock()) s->changeInkColor(color);
    };
    // Loads the picker's view now, so that its size is known before the popover asks for it.
    self->picker_->view();
    if (self->tablet_) {
      // A tablet has room for a true popover above the button.
      self->picker_->modal_presentation_style = sigui::PresentationStyle::kPopover;
      self->picker_->set_preferred_content_size(self->picker_->view()->frame().size);
      sigui::PopoverPresentationController* popover = self->picker_->popover_presentation_controller();
      popover->set_source_view(self->ink_button_);
      popover->permitted_arrow_directions = sigui::kArrowDown;
      popover->set_delegate(InkPopoverStaysAPopover());
      self->Present(self->picker_, false);
      return;
    }
    self->picker_popover_ =
        SSPPseudoPopoverController::initWithContentViewController(self->picker_, self->view()->bounds());
    // The button lies inside the bottom bar, so its bounds are converted into the coordinates of
    // the view that the popover is placed in.
    const UiRect anchor = self->ink_button_->ConvertRectTo(self->ink_button_->bounds(), self->view());
    self->picker_popover_->presentPopoverFromRect(anchor, *self->view(), isLandscape(self->view()), true);
  });
  // Places everything once, now that all the controls exist.
  Layout();
}

void SSPSignatureHandwritingViewController::ViewWillAppear(bool) {
  // Works out Done afresh each time the panel appears. Ink or leave to sign blank is enough;
  // otherwise a photo has to be on show with pixels in it.
  if (allowBlankSignature || has_scribble_)
    done_->set_enabled(true);
  else
    done_->set_enabled(!photo_->hidden() && !photo_->image().empty());
  // The curtain is made once for each presentation. When the panel merely reappears, presentation_
  // is still set and the transition does not run again.
  if (tablet_ && presenting_view_controller() && !presentation_) {
    presentation_ = std::make_shared<SSPSignatureHandwritingPresentationController>();
    presentation_->presentationTransitionWillBegin(*view());
    // Weak, so a panel that goes before the animation ends leaves nothing for its callback to do.
    std::weak_ptr<SSPSignatureHandwritingPresentationController> weak = presentation_;
    SSPSignatureHandwritingPresentationAnimationController::animateTransition([weak](bool finished) {
      if (auto p = weak.lock()) p->presentationTransitionDidEnd(finished);
    });
  }
}

void SSPSignatureHandwritingViewController::ViewWillDisappear(bool) {
  // Only the screen's own dismissal fades the curtain; what it presents
  // (the crop screen, the ink picker) leaves it.
  if (presentation_ && is_being_dismissed()) {
    // Carries the reason for disappearing over to ViewDidDisappear, which removes the curtain only
    // when this was the panel's own dismissal.
    dismissing_ = true;
    presentation_->dismissalTransitionWillBegin();
  }
}

void SSPSignatureHandwritingViewController::ViewDidDisappear(bool) {
  if (presentation_ && dismissing_) {
    presentation_->dismissalTransitionDidEnd(true);
    presentation_.reset();
  }
  dismissing_ = false;
}

void SSPSignatureHandwritingViewController::TraitCollectionDidChange(const sigui::TraitCollection&) {
  // The label is brought up to date before the layout, which measures its words to decide between
  // one row and two.
  updateSaveSignatureLabel();
  if (root_) root_->SetNeedsLayout();
}

void SSPSignatureHandwritingViewController::updateSaveSignatureLabel() {
  // A trait change can come before ViewDidLoad has made the label.
  if (!save_label_) return;
  // The short form where a tablet's sheet is narrow: a compact width in a
  // regular height.
  const sigui::TraitCollection& traits = trait_collection();
  const bool short_form = enableSignatureFromImage && tablet_ && traits.horizontal == sigui::SizeClass::kCompact &&
                          traits.vertical == sigui::SizeClass::kRegular;
  if (short_form)
    save_label_->set_text(SSPLocalized(userSignedIn ? "Save to Profile" : "Save"));
  else
    save_label_->set_text(SSPLocalized(userSignedIn ? "Save to Online Profile" : "Save to Device"));
}

void SSPSignatureHandwritingViewController::Layout() {
  // The root view may be laid out before ViewDidLoad has run. The top bar is the first control
  // made there and stands here for all of them.
  if (!top_bar_) return;
  if (sheet_) {
    const Placement placement = PlacementInContainer(trait_collection(), view()->bounds().size);
    if (placement.frame) sheet_->set_frame(*placement.frame);
    if (placement.corner_radius) sheet_->set_corner_radius(*placement.corner_radius);
  }
  updateSaveSignatureLabel();
  const UiRect b = sheetView()->bounds();
  const double w = b.size.width, h = b.size.height;
  // The bottom bar: its buttons from the left, the save label and its
  // switch at the right, on one row. Where that row would leave the label
  // less than its words (a narrow window), the bar takes a second row,
  // the label and its switch at its right under the buttons, so that the
  // words stay whole beside their switch.
  const double switch_x = w - 8 - sigui::Switch::kWidth;
  // Without the photo buttons, Clear and Ink need only their own room.
  const double buttons_end = camera_button_->hidden() ? 8 + 90 + 8 + 90 : kBottomButtonsEnd;
  // With the photo buttons showing and a switch 50 wide, a width of 700 puts the switch at 642 and
  // the label at 460, so the label gets its full 170 on one row. At 480 the switch is at 422 and
  // the label would start at 430, so nothing is left and the bar takes two rows.
  const double one_row_label_x = std::max(w - 240, buttons_end + 8);
  const double one_row_label_width = std::clamp(switch_x - 8 - one_row_label_x, 0.0, kSaveLabelWidth);
  const double words = std::ceil(save_label_->IntrinsicContentSize().width);
  // The words are capped at 170 here, so a longer translation alone does not force a second row. A
  // hidden switch never needs one.
  const bool two_rows = !save_switch_->hidden() && one_row_label_width < std::min(words, kSaveLabelWidth);
  const double bottom_height = two_rows ? 2 * kBarHeight : kBarHeight;
  top_bar_->set_frame(UiRect(0, 0, w, kBarHeight));
  // In a very low window the bottom bar starts right below the top bar and never slides over it.
  bottom_bar_->set_frame(UiRect(0, std::max(kBarHeight, h - bottom_height), w, bottom_height));
  title_->set_frame(UiRect(110, 0, std::max(0.0, w - 220), kBarHeight));
  cancel_->set_frame(UiRect(8, 6, 90, 36));
  done_->set_frame(UiRect(w - 98, 6, 90, 36));
  // The main view gets what the bars and the margins leave, and never less than 0 either way.
  double main_w = std::max(0.0, w - 2 * kMargin), main_h = std::max(0.0, h - kBarHeight - bottom_height - 2 * kMargin);
  // Initials: a canvas 1.1667 times as wide as high.
  if (initialsView) main_w = std::min(main_w, main_h * 1.1667), main_h = std::min(main_h, main_w / 1.1667);
  // The frame before this pass, read before it is overwritten. The last step needs its height to
  // scale a placed photo.
  const UiRect old_main = main_view_->frame();
  main_view_->set_frame(UiRect((w - main_w) / 2, kBarHeight + kMargin, main_w, main_h));
  // The signer field is 36 high with 6 above and below, and the canvas begins under it.
  const double top = enableSignerIdentifierField ? 48 : 0;
  container_->set_frame(UiRect(0, top, main_w, std::max(0.0, main_h - top)));
  const UiRect c = container_->bounds();
  // A whole point keeps the one point line sharp. The marker, the photo's placement and the
  // padding for Done all refer to this line.
  const double line = std::round(c.size.height * SignatureDrawing::kBaselineRatio);
  baseline_->set_frame(UiRect(kMargin, line, std::max(0.0, c.size.width - 2 * kMargin), 1));
  // The marker is 34 high and starts 34 above the line, so its frame stands on the line.
  marker_->set_frame(UiRect(kMargin, line - 34, 30, 34));
  canvas_->set_frame(c);
  clear_main_->set_frame(UiRect(main_w - 98, top + 4, 90, 36));
  // The field is 350 wide where that leaves at least 10 points at each side, and otherwise fills
  // the width but for 5 at each side.
  signer_field_->set_frame(UiRect(5, 6, main_w >= 370 ? 350 : std::max(0.0, main_w - 10), 36));
  // The bar's buttons, 8 apart from its left. Where their row is narrower
  // than they need, they share it in proportion to their widths, so that
  // none lies under the switch or past the window's edge.
  const double buttons_room = (save_switch_->hidden() || two_rows ? w : switch_x) - 8 - 8;
  // With all four buttons the row needs 414 points. In a bar 223 wide with two rows there are 207,
  // so the factor is 0.5: the buttons start at 8, 57, 106 and 170, and the last ends at 215. The
  // factor never exceeds 1, so spare room does not widen them.
  const double shrink = std::clamp(buttons_room / (buttons_end - 8), 0.0, 1.0);
  double button_x = 8;
  for (const auto& [button, width] : {std::pair{clear_bottom_.get(), 90.0}, std::pair{ink_button_.get(), 90.0},
                                      std::pair{photo_button_.get(), 120.0}, std::pair{camera_button_.get(), 90.0}}) {
    // Hidden buttons get a frame as well. Widths are rounded down so that rounding does not use up
    // the gaps.
    button->set_frame(UiRect(std::round(button_x), 6, std::floor(width * shrink), 36));
    button_x += (width + 8) * shrink;
  }
  if (two_rows) {
    // In the second row the label ends 8 before the switch and is as wide as its words, but never
    // reaches past 8 points from the left edge.
    const double label_width = std::min(words, std::max(0.0, switch_x - 16));
    save_label_->set_frame(UiRect(switch_x - 8 - label_width, kBarHeight + 6, label_width, 36));
    save_switch_->set_frame(UiRect(switch_x, kBarHeight + 8, sigui::Switch::kWidth, sigui::Switch::kHeight));
  } else {
    // One row: the save label right of the buttons, never over Camera.
    const double label_x = std::max(w - 240, camera_button_->frame().MaxX() + 8);
    save_label_->set_frame(UiRect(label_x, 6, std::clamp(switch_x - 8 - label_x, 0.0, kSaveLabelWidth), 36));
    save_switch_->set_frame(UiRect(switch_x, 8, sigui::Switch::kWidth, sigui::Switch::kHeight));
  }
  // The photo keeps its place in proportion to the canvas area.
  if (!photo_->hidden() && old_main.size.height > 0 && old_main.size.height != main_h) {
    // When the main view goes from 240 to 120 high, k is 0.5 and the photo's position and size are
    // halved. The one factor serves both axes, so the photo is never distorted. A first layout has
    // no old height to divide by and is left out.
    const double k = main_h / old_main.size.height;
    const UiRect f = photo_->frame();
    photo_->set_frame(UiRect(f.origin.x * k, f.origin.y * k, f.size.width * k, f.size.height * k));
  }
}

// ---- Done

void SSPSignatureHandwritingViewController::Deliver(const SSPSignatureResultData& result) {
  // The result is dropped when the delegate is gone.
  if (auto d = delegate.lock()) d->signatureControllerDidCompleteWithResult(*this, result);
}

void SSPSignatureHandwritingViewController::doneButtonWasTapped() {
  // A required name stops Done before anything is switched off, so the user can fill it in and
  // press Done again. OK in the alert puts the cursor into the field.
  if (enableSignerIdentifierField && signer_field_->text().empty()) {
    auto alert = sigui::AlertController::Make(
        SSPLocalized(initialsView ? "You must type your initials before you can apply your drawn initials."
                                  : "You cannot apply the signature until the signer\xE2\x80\x99s name is entered."),
        "");
    std::weak_ptr<sigui::TextField> field = signer_field_;
    alert->AddAction({SSPLocalized("OK"), sigui::AlertAction::Style::kDefault, [field](const sigui::AlertAction&) {
                        if (auto f = field.lock()) f->BecomeFirstResponder();
                      }});
    Present(alert, true);
    return;
  }
  // save_preload_ is what the caller set and does not follow the user's taps on the switch. The
  // event is therefore sent only where the caller had saving on, and tells whether the user left
  // it so.
  if (save_preload_) Track("Create Pane", save_switch_->on() ? "Save Signature Toggled On" : "Save Signature Toggled Off");
  // Keeps a second tap from delivering the signature twice.
  done_->set_enabled(false);
  if (!photo_->hidden()) {
    // A photo goes out as an image alone. Vector data and PDF stream data exist only for strokes.
    SSPSignatureResultData result;
    result.image = sigui::Image(cameraImagePaddedForBaseline());
    return Deliver(result);
  }
  // The drawing is collected in three steps, vector data, image and PDF data, each started inside
  // the callback of the one before. The closures capture locals by reference, so each callback has
  // to run before the call that was given it returns.
  canvas_->getSignatureVectorData([&](std::shared_ptr<ZFSignatureVectorData> vector) {
    // The strokes' box grown by 5, then grown to put the line at 64 %.
    SSPRect box = SSPRect::Null();
    auto render = vector ? vector->renderData() : nullptr;
    std::optional<SignatureDrawing> drawing = render ? ReadSignatureDrawing(*render) : std::nullopt;
    double bounds[4] = {0, 0, 0, 0};
    // Ink from (20, 30) to (120, 80) gives a box at (15, 25) sized 110 × 60. Without readable ink
    // the box stays null.
    if (drawing && drawing->InkBounds(bounds))
      box = {bounds[0] - 5, bounds[1] - 5, bounds[2] - bounds[0] + 10, bounds[3] - bounds[1] + 10, false};
    const double vector_height = drawing ? drawing->height : 0;
    const SSPRect adjusted = baselineAdjustedRectForCroppingRect(box, 0.64 * vector_height);
    canvas_->getScribbleImage([&](std::optional<sigui::Image> image) {
      SSPSignatureResultData result;
      // Without an image or a usable box the result carries no picture, but the vector data and
      // the PDF data are still delivered.
      if (image && !adjusted.null) {
        // Takes the box from the drawing's units to image pixels. The image may be capped in size,
        // so the factor comes from the real heights: 500 pixels for a drawing 250 high give 2. The
        // image's own scale is used only when the drawing has no height.
        const double f = vector_height > 0 ? image->pixels().height() / vector_height : image->scale();
        const SSPRect scaled = {std::floor(adjusted.x * f), std::floor(adjusted.y * f), std::floor(adjusted.width * f),
                                std::floor(adjusted.height * f), false};
        std::optional<platform::Image> cut = skipCropForScribbles ? std::optional(image->pixels())
                                                                  : SSPHelpers::cropImage(image->pixels(), scaled);
        // A failed crop leaves nothing to resize, and the result then goes without a picture.
        if (cut) cut = SSPHelpers::resizeImageProportionally(*cut, 2500, 500);
        if (cut) result.image = sigui::Image(std::move(*cut));
      }
      result.vectorData = vector;
      canvas_->getPDFStreamData([&](std::shared_ptr<ZFSignaturePDFStreamData> pdf) {
        result.pdfStreamData = pdf;
        Deliver(result);
      });
    });
  });
}

void SSPSignatureHandwritingViewController::signerIdentifierDidBeginEditing() {
  signer_field_->set_background_color(ControlGray());
  // Editing can begin again while an earlier recognizer is still attached. It is removed first, so
  // that at most one is on the view.
  if (tap_outside_signer_) view()->RemoveGestureRecognizer(tap_outside_signer_.get());
  tap_outside_signer_ = std::make_shared<SSPEditSignerIdentifierGestureRecognizer>();
  // The tap that ends the editing also reaches what lies under it, so a button or the canvas
  // responds at the first touch.
  tap_outside_signer_->cancels_touches_in_view = false;
  static const auto alongside = std::make_shared<AlongsideEverything>();
  tap_outside_signer_->set_delegate(alongside);
  std::weak_ptr<sigui::TextField> field = signer_field_;
  tap_outside_signer_->AddTarget([field](sigui::GestureRecognizer&) {
    if (auto f = field.lock()) f->ResignFirstResponder();
  });
  view()->AddGestureRecognizer(tap_outside_signer_);
}

void SSPSignatureHandwritingViewController::signerIdentifierDidEndEditing() {
  signer_field_->set_background_color(ControlGray().WithAlpha(0.6));
  if (!tap_outside_signer_) return;
  view()->RemoveGestureRecognizer(tap_outside_signer_.get());
  // The recognizer may be the one whose action ended the editing: it goes
  // once that action is over.
  platform::dispatch::MainLoop::Main().Post([gone = std::move(tap_outside_signer_)] {}, "signer field recognizer");
  tap_outside_signer_.reset();
}

void SSPSignatureHandwritingViewController::presentAsPopoverOnViewController(sigui::ViewController& parent) {
  // Once at a time, and never inside a parent it already has.
  if (showing_in_place_ || this->parent()) return;
  // The overlay covers the screen and is added before the panel, so it lies between the parent's
  // content and the panel.
  const UiRect screen = sigui::Screen::Main().bounds();
  in_place_overlay_ = std::make_shared<sigui::View>(screen);
  in_place_overlay_->set_background_color(UiColor::Black().WithAlpha(0.2));
  parent.view()->AddSubview(in_place_overlay_);
  sigui::View* own = view();
  // The panel keeps the size it has and is only centred: a panel of 600 × 400 on a screen of 1024
  // × 768 goes to (212, 184).
  const UiSize size = own->frame().size;
  own->set_frame(UiRect(screen.origin.x + (screen.size.width - size.width) / 2,
                        screen.origin.y + (screen.size.height - size.height) / 2, size.width, size.height));
  own->set_clips_to_bounds(true);
  own->set_corner_radius(10);
  parent.AddChild(shared_from_this());
  // The view is added by hand rather than presented, so the appearance calls are made by hand
  // around it. ViewWillAppear thus runs before the panel is on screen, as in a normal
  // presentation.
  BeginAppearance(true, false);
  parent.view()->AddSubview(shared_view());
  EndAppearance(true, false);
  showing_in_place_ = true;
}

void SSPSignatureHandwritingViewController::dismissViewControllerAnimated(bool animated,
                                                                         std::function<void()> completion) {
  // A panel that was presented normally takes the normal way out. The rest undoes
  // presentAsPopoverOnViewController.
  if (!showing_in_place_) return Dismiss(animated, std::move(completion));
  auto keep = shared_from_this();  // alive through its removal from the parent
  BeginAppearance(false, false);
  view()->RemoveFromSuperview();
  EndAppearance(false, false);
  RemoveFromParent();
  if (in_place_overlay_) in_place_overlay_->RemoveFromSuperview();
  in_place_overlay_.reset();
  // Cleared before the completion runs, so the completion may show the panel again.
  showing_in_place_ = false;
  if (completion) completion();
}

void SSPSignatureHandwritingViewController::cancelButtonWasTapped() {
  if (auto d = delegate.lock()) d->signatureControllerWasCancelled(*this);
  Track("Create Pane", "Cancelled");
}

// Back to an empty canvas, from either a drawing or a photo. setSignatureImage relies on this to
// drop the previous content before it puts a new photo in.
void SSPSignatureHandwritingViewController::clearSignature() {
  canvas_->clearScribble();
  has_scribble_ = false;
  original_signature_.reset();
  // Emptied as well as hidden, so that no old picture is left for a later check or recolouring.
  photo_->set_image({});
  showCameraImageView(false);
  clear_bottom_->set_enabled(false);
  clear_main_->set_enabled(false);
  // An empty panel can be finished only where a blank signature is allowed.
  done_->set_enabled(allowBlankSignature);
}

void SSPSignatureHandwritingViewController::clearButtonWasTapped() {
  clearSignature();
  Track("Create Pane", "Clear");
}

void SSPSignatureHandwritingViewController::changeInkColor(const UiColor& color) {
  inkColor = color;
  ink_button_->SetTitleColor(color);
  canvas_->setPenColor(color);
  // A placed photo is recoloured in its frame. With no photo there is no image here and only the
  // canvas changes.
  if (auto image = signatureImageOfColor(color)) photo_->set_image(sigui::Image(std::move(*image)));
  // The picker was shown either in the panel's own popover or as a presented controller. Each is
  // closed only if it is there, so the colour can also be set with no picker open.
  if (picker_popover_) picker_popover_->dismissPopover();
  if (picker_ && picker_->presenting_view_controller()) picker_->Dismiss(true);
}

// ---- The photo route

void SSPSignatureHandwritingViewController::photoButtonTapped() {
  if (!pickPhoto) return;
  Track("Camera Pane", "Select Camera Roll Pane");
  std::weak_ptr<SSPSignatureHandwritingViewController> weak =
      std::static_pointer_cast<SSPSignatureHandwritingViewController>(shared_from_this());
  pickPhoto([weak](std::optional<platform::Image> photo) {
    auto self = weak.lock();
    // The picker may answer after the panel has gone, with nothing when the user cancelled, or
    // with an empty picture. The panel then stays as it is.
    if (!self || !photo || photo->empty()) return;
    self->CropPhoto(std::move(*photo));
  });
}

void SSPSignatureHandwritingViewController::photoCannotBeRead(const std::string& name) {
  std::string message = SSPLocalized("%@ is not a JPEG or PNG picture that can be read.");
  // Only the first placeholder is replaced. A translation without one is shown unchanged.
  if (const std::size_t at = message.find("%@"); at != std::string::npos)
    message.replace(at, 2, "\u201c" + name + "\u201d");
  auto alert = sigui::AlertController::Make(SSPLocalized("The Photo Cannot Be Opened"), message);
  alert->AddAction({SSPLocalized("OK"), sigui::AlertAction::Style::kDefault, nullptr});
  Present(alert, true);
}

void SSPSignatureHandwritingViewController::CropPhoto(platform::Image photo) {
  std::weak_ptr<SSPSignatureHandwritingViewController> weak =
      std::static_pointer_cast<SSPSignatureHandwritingViewController>(shared_from_this());
  // The crop screen proposes the signature's box; its Done brings the ink.
  auto crop = std::make_shared<SSPCropSignatureViewController>();
  crop->capturedImage = std::move(photo);
  crop->analytics = analytics;
  crop->didCreateSignature = [weak](const platform::Image& signature) {
    // Runs while the crop screen is still up, so the photo is already in place when that screen
    // goes away.
    if (auto s = weak.lock()) s->setSignatureImage(signature);
  };
  Present(crop, true);
}

void SSPSignatureHandwritingViewController::cameraButtonTapped() {
  // A missing opener and an opener that returns no camera are treated alike: the user is told and
  // no screen opens.
  std::shared_ptr<platform::camera::Camera> camera = openCamera ? openCamera() : nullptr;
  if (!camera) {
    auto alert = sigui::AlertController::Make(SSPLocalized("No Camera is Available"), "");
    alert->AddAction({SSPLocalized("OK"), sigui::AlertAction::Style::kDefault, nullptr});
    const SSPColor tint = colorFromInt(0xFF2175C8);
    alert->view()->set_tint_color(UiColor::Rgb(tint.red, tint.green, tint.blue, tint.alpha));
    Present(alert, true);
    return;
  }
  Track("Camera Pane", "Opened");
  std::weak_ptr<SSPSignatureHandwritingViewController> weak =
      std::static_pointer_cast<SSPSignatureHandwritingViewController>(shared_from_this());
  auto screen = std::make_shared<SSPSignatureCameraViewController>(std::move(camera));
  screen->didFinish = [weak](std::optional<platform::Image> photo) {
    auto self = weak.lock();
    if (!self) return;
    // The camera screen does not close itself, so Cancel is answered by dismissing it here.
    if (!photo || photo->empty()) return self->Dismiss(true);
    self->Track("Camera Pane", "Take Picture");
    // The camera goes at once; the crop screen comes in its place.
    self->Dismiss(false, [weak, photo = std::move(*photo)]() mutable {
      // The crop screen is presented only after the camera's dismissal is complete, as both are
      // presented by this panel. The closure is mutable so that it can move the photo on instead
      // of copying it.
      if (auto s = weak.lock()) s->CropPhoto(std::move(photo));
    });
  };
  // The phone panel's camera lies on its side like the panel: in a window
  // taller than wide it comes in its landscape container.
  std::shared_ptr<sigui::ViewController> shown = screen;
  // The wrapping helper returns null for styles it does not handle, and the camera screen is then
  // presented as it is.
  if (!tablet_ && !isLandscape(view()))
    if (auto adapted = viewControllerForAdaptivePresentationStyle(screen->modal_presentation_style, screen))
      shown = std::move(adapted);
  Present(shown, true);
}

unsigned SSPSignatureHandwritingViewController::supportedInterfaceOrientations() const {
  return tablet_ ? SSPInterfaceOrientationMask::kAll : SSPInterfaceOrientationMask::kLandscape;
}

sigui::Orientation SSPSignatureHandwritingViewController::preferredInterfaceOrientationForPresentation() const {
  if (tablet_) return InterfaceOrientationOf(root_);
  // A phone already turned to landscape right keeps that side. Each other orientation, portrait
  // included, gets landscape left.
  return sigui::Screen::Main().orientation() == sigui::Orientation::kLandscapeRight
             ? sigui::Orientation::kLandscapeRight
             : sigui::Orientation::kLandscapeLeft;
}

std::shared_ptr<sigui::ViewController> SSPSignatureHandwritingViewController::viewControllerForAdaptivePresentationStyle(
    sigui::PresentationStyle style, std::shared_ptr<sigui::ViewController> presented) {
  // Null means that the presented controller needs no wrapper.
  if (style != sigui::PresentationStyle::kFullScreen && style != sigui::PresentationStyle::kFormSheet) return nullptr;
  return SSPLandscapeOnlyViewController::wrapping(std::move(presented));
}

UiRect SSPSignatureHandwritingViewController::PlacedPhotoFrame(UiSize image, const UiRect& r, double m, double b,
                                                             double bottom) {
  // Guards the divisions below. An empty image gets an empty frame.
  if (image.width <= 0 || image.height <= 0) return {};
  const double free_width = r.size.width - m;
  // The photo is placed with 64 % of its height above the line and 36 % below, and never enlarged.
  // A 1000 × 500 photo in a 600 × 250 area with m 46 and the line at 160 has limits of 0.554, 0.5,
  // 90 / 180 = 0.5 and 1. At 0.5 it is 500 × 250 and lies at (73, 0).
  const double s = std::min({free_width / image.width, r.size.height / image.height,
                             (bottom - b) / (0.36 * image.height), 1.0});
  const double k = std::max(0.0, s);
  return UiRect(r.origin.x + m + (free_width - k * image.width) / 2, b - 0.64 * k * image.height, k * image.width,
              k * image.height);
}

void SSPSignatureHandwritingViewController::setSignatureImage(const platform::Image& image) {
  // Has to come first: it empties the photo, hides it and turns off the buttons that are set again
  // below.
  clearSignature();
  // Kept apart from the picture on show, so that a later change of ink starts from the photo as it
  // came.
  original_signature_ = image;
  photo_->set_image(sigui::Image(image));
  showCameraImageView(true);
  done_->set_enabled(true);
  clear_bottom_->set_enabled(true);
  clear_main_->set_enabled(true);
  ink_button_->SetTitleColor(UiColor::Black());
  const UiRect r = container_->bounds();
  // Where the marker shows, the photo starts to the right of it. Initials have no marker and use
  // the full width.
  const double m = marker_->hidden() ? 0 : MaxX(marker_->frame());
  const double b = baseline_->frame().origin.y;
  photo_->set_frame(PlacedPhotoFrame({double(image.width()), double(image.height())}, r, m, b, MaxY(r)));
}

void SSPSignatureHandwritingViewController::showCameraImageView(bool show) {
  // Photo and canvas are never shown together. Done and Layout tell from the photo's hidden state
  // which of the two is in use.
  photo_->set_hidden(!show);
  canvas_->set_hidden(show);
}

std::optional<platform::Image> SSPSignatureHandwritingViewController::signatureImageOfColor(const UiColor& k) const {
  if (!original_signature_) return std::nullopt;
  // The alpha is the shape of the ink and stays as it is; only the colour is replaced.
  std::vector<std::uint8_t> out = original_signature_->rgba();
  const double c[3] = {k.red, k.green, k.blue};
  for (std::size_t i = 0; i + 3 < out.size(); i += 4) {
    const double a = out[i + 3];
    // The pixels are premultiplied, so each colour component is scaled by alpha: 0.25 at alpha 128
    // is stored as 32, and a transparent pixel becomes 0 throughout. The clamp keeps the result
    // within a byte.
    for (int j = 0; j < 3; ++j) out[i + j] = static_cast<std::uint8_t>(std::lround(std::clamp(c[j], 0.0, 1.0) * a));
  }
  return platform::Image(original_signature_->width(), original_signature_->height(), std::move(out));
}

platform::Image SSPSignatureHandwritingViewController::cameraImagePaddedForBaseline() const {
  const platform::Image& image = photo_->image().pixels();
  const UiRect f = photo_->frame();
  if (photo_->image().empty() || f.size.height <= 0) return platform::Image();
  const double k = image.height() / f.size.height;
  const double line = (baseline_->frame().origin.y - f.origin.y) * k;
  const SSPRect adjusted =
      baselineAdjustedRectForCroppingRect({0, 0, double(image.width()), double(image.height()), false}, line);
  // The photo at minus the adjusted origin; the padding transparent.
  auto padded = SSPHelpers::cropImage(image, {0, std::floor(adjusted.y), double(image.width()),
                                              std::max(1.0, std::ceil(adjusted.height)), false});
  // If the padding fails, the photo is delivered unpadded rather than not at all.
  return padded ? *padded : image;
}

UiRect SSPSignatureHandwritingViewController::adaptFrame(UiRect f, const UiRect& p) {
  if (f.origin.x >= p.origin.x && f.origin.y >= p.origin.y && MaxX(f) <= MaxX(p) && MaxY(f) <= MaxY(p)) return f;
  return KeepFrameInside(f, p);
}

void SSPSignatureHandwritingViewController::moveSignatureImage(UiPoint d) {
  // Moves the photo by d and stops at the container's edges. A photo 200 wide at x 350 in a
  // container 600 wide, moved by 100, ends at 400 and not at 450.
  UiRect f = photo_->frame();
  f.origin.x += d.x;
  f.origin.y += d.y;
  photo_->set_frame(adaptFrame(f, container_->bounds()));
}

void SSPSignatureHandwritingViewController::beginScaleSignatureImage(UiPoint anchor) {
  // The pinch is measured from the frame at its start. Each factor is the total since then, so
  // scaling the current frame instead would multiply the steps together.
  pinch_frame_ = photo_->frame();
  pinch_anchor_ = anchor;
  const UiRect p = container_->bounds();
  // The largest factor at which the photo still fits: 200 × 100 in a container of 600 × 250 may
  // grow by min(3, 2.5) = 2.5. A frame without size gets 1 to avoid a division by zero.
  pinch_max_ = pinch_frame_.size.width > 0 && pinch_frame_.size.height > 0
                   ? std::min(p.size.width / pinch_frame_.size.width, p.size.height / pinch_frame_.size.height)
                   : 1;
}

void SSPSignatureHandwritingViewController::scaleSignatureImage(double factor) {
  // A pinch that was not begun, or has ended, has a frame of no height and is ignored, as is a
  // factor that is not a finite number.
  if (pinch_frame_.size.height <= 0 || !std::isfinite(factor)) return;
  // Never below 10 points high: the photo's height divides later.
  const double k = std::max(std::min(factor, pinch_max_), kMinimumPhotoHeight / pinch_frame_.size.height);
  const UiRect f = pinch_frame_;
  // Scales about the anchor, which stays where it is: with the anchor at x 100, a left edge at 50
  // goes to (50 - 100) × 2 + 100 = 0 for a factor of 2. The fit into the container may then move
  // the frame.
  const UiRect scaled((f.origin.x - pinch_anchor_.x) * k + pinch_anchor_.x, (f.origin.y - pinch_anchor_.y) * k + pinch_anchor_.y,
                    f.size.width * k, f.size.height * k);
  photo_->set_frame(adaptFrame(scaled, container_->bounds()));
}

void SSPSignatureHandwritingViewController::endScaleSignatureImage() {
  // The empty frame makes later calls to scaleSignatureImage do nothing until a new pinch begins.
  pinch_frame_ = {};
  pinch_anchor_ = {};
  pinch_max_ = 1;
}

}  // namespace pods
