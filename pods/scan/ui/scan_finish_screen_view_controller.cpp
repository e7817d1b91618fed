/*
 * Shows the end of a scan and turns its buttons into calls on a delegate, each carrying a checked
 * file name. LoadView builds the views without frames, ViewDidLoad fills them from the document
 * and attaches the actions, and each layout pass of the root view recomputes the screen-dependent
 * sizes before placing everything. The four actions share one path: the field's text is validated,
 * an alert is shown if it is refused, and only an accepted name is tracked and passed on. The
 * field itself is never left blank once editing ends, because the proposed name is put back.
 */
#include "pods/scan/ui/scan_finish_screen_view_controller.h"

#include <algorithm>
#include <filesystem>

#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/gesture_recognizer.h"
#include "pods/building-blocks/ui/image_utilities.h"
#include "pods/building-blocks/ui/ui_categories.h"
#include "pods/scan/scan_analytics.h"
#include "pods/scan/scan_files.h"
#include "pods/scan/scan_strings.h"
#include "pods/scan/ui/scan_workflow.h"

namespace pods {

namespace ui = platform::ui;
using FinishScreen = ZFKSFinishScreenViewControllerImpl;

namespace {

// Used at the left, right and top, and counted once more below the last row when the preview's
// share of the height is worked out.
constexpr double kFinishMargin = 20;
constexpr double kFinishRowHeight = 44;

// One way out: a button named by its text, which a label of the row's
// layout shows (beside the share row's icon). A button, not a view with a
// tap, so that a screen reader offers it as one and it reads as held down
// while a press on it lasts; the label lets a press through to it.
std::shared_ptr<ui::Button> FinishActionRow(const std::string& title) {
  auto row = std::make_shared<ui::Button>();
  auto label = std::make_shared<ui::Label>();
  label->set_text(title);
  label->set_text_color(colorFromHexRGB(0x2D6CC0));
  label->set_user_interaction_enabled(false);
  // The label gets no frame here. Layout finds it again among the row's subviews by its type, so a
  // second label added to a row would be given the same frame.
  row->AddSubview(label);
  row->set_is_accessibility_element(true);
  row->set_accessibility_label(title);
  row->set_accessibility_traits(ui::View::kAccessibilityTraitButton);
  return row;
}

// Whatever follows the last dot counts as the extension: "Notes.pdf" gives "Notes" and "v1.5"
// gives "v1". A name that is only ".pdf" has no extension by the rules of std::filesystem and
// comes back whole, as does a name without a dot.
std::string WithoutExtension(const std::string& name) {
  const std::filesystem::path path(name);
  return path.has_extension() && path.stem() != "" ? path.stem().string() : name;
}

}  // namespace

// The screen's view: its layout pass is the screen's.
class ZFKSFinishScreenViewControllerImpl::RootView : public ui::View {
 public:
  // The screen owns this view, so the way back is a plain pointer and the two do not keep each
  // other alive. The view must not be laid out once the screen is gone.
  explicit RootView(FinishScreen* owner) : owner_(owner) {}
  std::string DebugName() const override { return "ZFKSFinishScreenView"; }
  void LayoutSubviews() override { owner_->viewDidLayoutSubviews(); }

 private:
  FinishScreen* owner_;
};

// The constructor is private, which rules out std::make_shared here. The screen has to be owned by
// a shared_ptr because ViewDidLoad calls shared_from_this. A null document is accepted and counts
// as one without pages.
std::shared_ptr<FinishScreen> FinishScreen::constructWithDocument(
    std::shared_ptr<ZFKScanDocument> document, std::string file_name,
    std::weak_ptr<ZFKSFinishScreenViewControllerDelegate> delegate) {
  std::shared_ptr<FinishScreen> screen(new FinishScreen());
  screen->document_ = std::move(document);
  screen->original_file_name_ = std::move(file_name);
  screen->delegate_ = std::move(delegate);
  return screen;
}

// Validation puts ".pdf" after whatever the field holds, so the proposal has to come without its
// extension, or "Notes.pdf" would end up as "Notes.pdf.pdf".
std::string FinishScreen::ProposedName() const { return WithoutExtension(original_file_name_); }

// Exactly one of the two results is filled: the name when accepted, the message when refused. The
// length is tested first, so a name that is both too long and badly formed gets the message about
// length.
FinishScreen::Validation FinishScreen::ValidateFileName(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  const std::size_t last = text.find_last_not_of(" \t");
  // For "  a b " first is 2 and last is 4, so three characters are kept and the name is "a b.pdf";
  // inner spaces stay. Text with nothing but spaces and tabs becomes ".pdf", which the second test
  // refuses.
  const std::string name = (first == std::string::npos ? "" : text.substr(first, last - first + 1)) + ".pdf";
  Validation result;
  // size() counts bytes, not characters: 251 bytes of text plus the four of ".pdf" just fit, and
  // an accented letter may take two of them.
  if (name.size() > MAX_FILENAME_LENGTH) {
    result.message = ZFKScanStrings::STR_FILENAME_TOO_LONG_ALERT_MESSAGE();
    ZFKScanStrings::replaceAll(result.message, "$MAX_LENGTH$", std::to_string(MAX_FILENAME_LENGTH));
  } else if (!ZFKScanWorkflow::IsAcceptableFileName(name)) {
    // A leading ".", a "/" or a control character (a blank name is ".pdf").
    result.message = ZFKScanStrings::STR_FILENAME_CONTAINS_BAD_CHARACTERS();
  } else {
    result.fileName = name;
  }
  return result;
}

// The completion runs once, before this method returns, also after a refusal; it does not wait for
// the alert to be closed. That is why the callers' lambdas can capture a plain this.
void FinishScreen::validateFileNameWithCompletion(
    const std::function<void(const std::optional<std::string>&)>& completion) {
  const Validation checked = ValidateFileName(pdfName()->text());
  if (!checked.fileName) {
    auto alert = ui::AlertController::Make(ZFKScanStrings::STR_FILENAME_ILLEGAL_ALERT_TITLE(), checked.message);
    alert->AddAction({ZFKScanStrings::STR_BUTTON_TITLE_OK(), ui::AlertAction::Style::kDefault, nullptr});
    Present(alert, true);
  }
  completion(checked.fileName);
}

void FinishScreen::LoadView() {
  auto root = std::make_shared<RootView>(this);
  root->set_background_color(ui::Color::White());
  confirmation_title_button_ = std::make_shared<ui::Button>();
  confirmation_title_button_->SetTitle(ZFKScanStrings::STR_FINISH_TITLE());
  confirmation_title_button_->SetTitleColor(ui::Color::Black());
  confirmation_title_button_->set_accessibility_label(ZFKScanStrings::STR_FINISH_TITLE());
  // The title is a button without an action, so it is announced as a heading instead.
  confirmation_title_button_->set_accessibility_traits(ui::View::kAccessibilityTraitHeader);
  pdf_view_ = std::make_shared<ui::View>();
  pdf_image_view_ = std::make_shared<ui::ImageView>();
  pdf_image_view_->set_content_mode(ui::ContentMode::kScaleAspectFit);
  pdf_image_view_->set_is_accessibility_element(true);
  pdf_image_view_->set_accessibility_traits(ui::View::kAccessibilityTraitImage);
  pdf_view_->AddSubview(pdf_image_view_);
  page_number_label_ = std::make_shared<ui::Label>();
  page_number_label_->set_alignment(ui::TextAlignment::kCenter);
  pdf_name_ = std::make_shared<ui::TextField>();
  pdf_name_->set_accessibility_label(ZFKScanStrings::STR_FINISH_NAME_ACCESSIBILITY());
  pdf_name_->set_border_width(0.5);
  pdf_name_->set_border_color(ui::Color::Gray(0.7));
  pdf_name_->return_key_type = ui::TextField::ReturnKeyType::kDone;
  done_button_ = std::make_shared<ui::Button>();
  done_button_->SetTitle(ZFKScanStrings::STR_REVIEW_DONE_TITLE());
  done_button_->SetTitleColor(ui::Color::White());
  done_button_->set_background_color(colorFromHexRGB(0x2D6CC0));
  done_button_->set_accessibility_label(ZFKScanStrings::STR_REVIEW_DONE_TITLE());
  share_row_ = FinishActionRow(ZFKScanStrings::STR_FINISH_SHARE());
  // Kept as a member because tapShareMenu hands this view to the delegate, and Layout places it
  // apart from the row's label.
  share_image_view_ = std::make_shared<ui::ImageView>();
  share_row_->AddSubview(share_image_view_);
  save_row_ = FinishActionRow(ZFKScanStrings::STR_FINISH_SAVE_TO_CLOUD());
  restart_row_ = FinishActionRow(ZFKScanStrings::STR_FINISH_NEW_SCAN());
  // The casts give the list a single element type. The order is also the order in which the views
  // are added to the root.
  for (const auto& view : {std::static_pointer_cast<ui::View>(confirmation_title_button_), pdf_view_,
                           std::static_pointer_cast<ui::View>(page_number_label_),
                           std::static_pointer_cast<ui::View>(pdf_name_),
                           std::static_pointer_cast<ui::View>(done_button_), std::static_pointer_cast<ui::View>(share_row_),
                           std::static_pointer_cast<ui::View>(save_row_), std::static_pointer_cast<ui::View>(restart_row_)})
    root->AddSubview(view);
  set_view(root);
}

// Runs after LoadView and relies on every view made there.
void FinishScreen::ViewDidLoad() {
  ViewController::ViewDidLoad();
  const auto self = std::static_pointer_cast<FinishScreen>(ViewController::shared_from_this());
  // The first page at screen resolution; without it the frame stays empty.
  const std::vector<ScanPagePtr> pages = document_ ? document_->pages() : std::vector<ScanPagePtr>{};
  // A failed fetch is not reported: the error is only there for the call to fill, and the rest of
  // the screen works without a preview.
  if (!pages.empty()) {
    ScanError error;
    if (ScanImage image = document_->fetchFinalizedImageWithResolution(kZFKScanResolutionUI, pages.front(), &error))
      pdf_image_view_->set_image(ui::Image(image));
  }
  pdf_name_->set_text(ProposedName());
  // The same name shows as a hint while the user has the field empty, before checkEmptyTextField
  // writes it back as real text.
  pdf_name_->placeholder = ProposedName();
  pdf_name_->set_delegate(self);
  pdf_name_->set_enabled(true);
  auto background_tap = std::make_shared<ui::TapGestureRecognizer>();
  background_tap->AddTarget<FinishScreen>(self, [](FinishScreen& screen, ui::GestureRecognizer& tap) {
    // A tap into the field edits it; any other ends the editing.
    if (!screen.pdf_name_->PointInside(tap.LocationIn(screen.pdf_name_.get()))) screen.dismissKeyboard();
  });
  // The recognizer covers the whole view, so touches must still reach the buttons beneath it.
  background_tap->cancels_touches_in_view = false;
  view()->AddGestureRecognizer(background_tap);
  pdf_view_->set_border_width(0.5);
  pdf_view_->set_border_color(colorFromHexRGB(0x979797));
  // Zero pages and one page both take the singular text; from two on the plural is used. The count
  // then replaces the placeholder in either text.
  std::string count = pages.size() < 2 ? ZFKScanStrings::STR_PAGE() : ZFKScanStrings::STR_PAGES();
  ZFKScanStrings::replaceAll(count, "$PAGE_COUNT$", std::to_string(pages.size()));
  page_number_label_->set_text(count);
  done_button_->AddAction<FinishScreen>(ui::ControlEvent::kPrimaryAction, self,
                                        [](FinishScreen& screen, ui::Control&) { screen.deliverPDF(); });
  // self is captured by reference, which is enough because attach is only called within this
  // method. The stored handler keeps just the member pointer and is given the screen when it runs.
  const auto attach = [&self](const std::shared_ptr<ui::Button>& row, void (FinishScreen::*action)()) {
    row->AddAction<FinishScreen>(ui::ControlEvent::kPrimaryAction, self,
                                 [action](FinishScreen& screen, ui::Control&) { (screen.*action)(); });
  };
  attach(share_row_, &FinishScreen::tapShareMenu);
  attach(save_row_, &FinishScreen::tapShareZF);
  attach(restart_row_, &FinishScreen::tapRestart);
  setCornerRadius();
  setDoneButtonHeight();
  setButtonTitleInset();
}

// Size classes and screen size can differ from one pass to the next, so all three values are taken
// afresh. They must come before Layout, which reads the button height and the title inset.
void FinishScreen::viewDidLayoutSubviews() {
  setCornerRadius();
  setDoneButtonHeight();
  setButtonTitleInset();
  Layout();
}

bool FinishScreen::PhoneUpright() const {
  const ui::TraitCollection& traits = trait_collection();
  return traits.horizontal == ui::SizeClass::kCompact && traits.vertical == ui::SizeClass::kRegular;
}

// The button has square corners on an upright phone and slightly rounded ones everywhere else.
void FinishScreen::setCornerRadius() { done_button_->set_corner_radius(PhoneUpright() ? 0 : 4); }

// The comparison is strict: a screen 568 high gets the 48 button, one 667 high the 60 one. The
// height is that of the screen as it is turned now.
void FinishScreen::setDoneButtonHeight() {
  done_button_height_ = ui::Screen::Main().bounds().height() > SMALL_SCREEN_HEIGHT ? LARGE_SCREEN_BUTTON_HEIGHT
                                                                                     : SMALL_SCREEN_BUTTON_HEIGHT;
}

// Measures the height when upright and the width otherwise, so a phone keeps its inset when
// turned: 375 × 667 and 667 × 375 both measure 667 and get 6.
void FinishScreen::setButtonTitleInset() {
  const ui::Rect screen = ui::Screen::Main().bounds();
  const double measure = PhoneUpright() ? screen.height() : screen.width();
  button_title_inset_ = measure > SMALL_SCREEN_HEIGHT ? LARGE_SCREEN_BUTTON_INSET : SMALL_SCREEN_BUTTON_INSET;
}

// Places everything from top to bottom, with y as the top edge of the next part. In a 375 × 667
// view with a 60 button, y is 64 after the title, the fixed parts take 316 and the preview gets
// 287.
void FinishScreen::Layout() {
  const ui::Rect b = view()->bounds();
  const double width = std::max(0.0, b.width() - 2 * kFinishMargin);
  double y = kFinishMargin;
  confirmation_title_button_->set_frame(ui::Rect(kFinishMargin, y, width, 32));
  y += 32 + 12;
  // The preview takes what the fixed parts leave, at least a little.
  const double fixed = 24 + 12 + 36 + 16 + done_button_height_ + 16 + 3 * kFinishRowHeight + kFinishMargin;
  // In a view 375 high with the 48 button only 7 would be left, so the lower bound of 60 applies.
  const double preview = std::max(60.0, b.height() - y - fixed);
  // side is the height of the page frame, and its width is 0.77 of that, centred between the
  // margins. Limiting side to the content width keeps the frame inside them.
  const double side = std::min(width, preview);
  pdf_view_->set_frame(ui::Rect(kFinishMargin + (width - side * 0.77) / 2, y, side * 0.77, side));
  // Reads the bounds of pdf_view_, so it has to follow the line that sets its frame. The inset
  // keeps the picture off the border.
  pdf_image_view_->set_frame(pdf_view_->bounds().Inset(2, 2));
  y += side + 6;
  page_number_label_->set_frame(ui::Rect(kFinishMargin, y, width, 24));
  y += 24 + 12;
  pdf_name_->set_frame(ui::Rect(kFinishMargin, y, width, 36));
  y += 36 + 16;
  done_button_->set_frame(ui::Rect(kFinishMargin, y, width, done_button_height_));
  y += done_button_height_ + 16;
  // All three texts start at the same x, 38 with an inset of 6, although only the share row has an
  // icon in that space. The cast skips the icon's view.
  for (const auto& row : {share_row_, save_row_, restart_row_}) {
    row->set_frame(ui::Rect(kFinishMargin, y, width, kFinishRowHeight));
    for (const auto& sub : row->subviews())
      if (auto* label = dynamic_cast<ui::Label*>(sub.get()))
        label->set_frame(ui::Rect(32 + button_title_inset_, 0, std::max(0.0, width - 32 - button_title_inset_), kFinishRowHeight));
    y += kFinishRowHeight;
  }
  share_image_view_->set_frame(ui::Rect(4, (kFinishRowHeight - 24) / 2, 24, 24));
}

// ---- The ways out

void FinishScreen::deliverPDF() {
  validateFileNameWithCompletion([this](const std::optional<std::string>& name) {
    if (!name) return;
    ZFKScanAnalytics::shared().trackWorkflowDone();
    if (auto delegate = delegate_.lock()) delegate->finishScreenControllerFileNameAction(*this, name, kZFKSFinishDone);
  });
}

void FinishScreen::tapRestart() {
  validateFileNameWithCompletion([this](const std::optional<std::string>& name) {
    if (!name) return;
    ZFKScanAnalytics::shared().trackWorkflowRestart();
    if (auto delegate = delegate_.lock())
      delegate->finishScreenControllerFileNameAction(*this, name, kZFKSFinishNewScan);
  });
}

void FinishScreen::tapShareMenu() {
  validateFileNameWithCompletion([this](const std::optional<std::string>& name) {
    if (!name) return;
    ZFKScanAnalytics::shared().trackWorkflowShareMenuStarted();
    if (auto delegate = delegate_.lock()) delegate->finishScreenControllerShareFromView(*this, share_image_view_, name);
  });
}

void FinishScreen::tapShareZF() {
  validateFileNameWithCompletion([this](const std::optional<std::string>& name) {
    if (!name) return;
    ZFKScanAnalytics::shared().trackWorkflowSaveToZFStarted();
    if (auto delegate = delegate_.lock()) delegate->finishScreenControllerSaveToZFWithFileName(*this, name);
  });
}

// ---- The field

void FinishScreen::checkEmptyTextField() {
  // Line breaks count as blank here too, unlike in the validation, which trims only spaces and
  // tabs. The text is not read again after set_text, as it may refer to the field's own string.
  const std::string& text = pdf_name_->text();
  if (text.find_first_not_of(" \t\r\n\v\f") == std::string::npos) pdf_name_->set_text(ProposedName());
}

void FinishScreen::dismissKeyboard() {
  // Done first and whether or not the field is being edited, so that the name is already back when
  // focus leaves.
  checkEmptyTextField();
  if (pdf_name_->is_editing()) pdf_name_->ResignFirstResponder();
}

bool FinishScreen::ShouldReturn(ui::TextField& field) {
  checkEmptyTextField();
  field.ResignFirstResponder();
  return true;
}

// Focus leaving the field is where a phone's keyboard would hide.
void FinishScreen::DidEndEditing(ui::TextField&) { checkEmptyTextField(); }

}  // namespace pods
