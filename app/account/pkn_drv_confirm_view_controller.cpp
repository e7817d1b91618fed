/*
 * Runs a modal confirmation card: a factory stores the path and the completion, LoadView creates
 * the views when view() is first needed, and ViewDidLoad fills them from the stored path. Both
 * ways out dismiss the enclosing navigation controller, or the card itself when it has none. The
 * completion sits in one field that create and cancel both empty, so it runs at most once, and not
 * after a cancel. The button handlers hold the card weakly, because the card owns the controls
 * that hold them.
 */
#include "app/account/pkn_drv_confirm_view_controller.h"

#include <filesystem>
#include <utility>

#include "app/files/pkn_file_info_utils.h"
#include "app/strings/kn_string.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/navigation_controller.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"

namespace app {

namespace ui = platform::ui;

namespace {

// Lays the card out: the icon above the name, the button under them.
class CardView final : public ui::View {
 public:
  using View::View;
  // Subviews are addressed by index, so LoadView must add them in the order icon, name, button. In
  // a view 400 wide the icon starts at x = (400 - 64) / 2 = 168 and the button at (400 - 220) / 2
  // = 90.
  void LayoutSubviews() override {
    if (subviews().size() < 3) return;
    const ui::Rect b = bounds();
    subviews()[0]->set_frame({(b.width() - 64) / 2, 24, 64, 64});
    // The name keeps 16 points free on both sides; the lower bound stops the width going negative
    // in a view narrower than 32.
    subviews()[1]->set_frame({16, 100, std::max(0.0, b.width() - 32), 24});
    subviews()[2]->set_frame({(b.width() - 220) / 2, 140, 220, 44});
  }
};

}  // namespace

std::shared_ptr<PKNDRVConfirmViewController> PKNDRVConfirmViewController::make(std::string file_path,
                                                                               std::function<void()> completion) {
  // The constructor is private, so std::make_shared cannot reach it and the object is made with
  // new.
  std::shared_ptr<PKNDRVConfirmViewController> card(new PKNDRVConfirmViewController);
  card->file_path_ = std::move(file_path);
  card->completion_ = std::move(completion);
  return card;
}

// Returns the card rather than the navigation controller around it; the card reaches that one
// through navigation_controller() when it closes.
std::shared_ptr<PKNDRVConfirmViewController> PKNDRVConfirmViewController::present(std::string file_path,
                                                                                  std::function<void()> completion) {
  auto card = make(std::move(file_path), std::move(completion));
  auto navigation = std::make_shared<ui::NavigationController>(card);
  navigation->modal_presentation_style = ui::PresentationStyle::kFormSheet;
  navigation->set_preferred_content_size({400, 260});
  pods::frontmostPresentViewController(navigation, true, __FILE__, __LINE__, true);
  return card;
}

void PKNDRVConfirmViewController::LoadView() {
  auto root = std::make_shared<CardView>(ui::Rect(0, 0, 400, 216));
  root->set_background_color(ui::Color::White());
  image_view_ = std::make_shared<ui::View>();
  image_view_->set_content_mode(ui::ContentMode::kScaleAspectFit);
  image_view_->set_is_accessibility_element(true);
  image_view_->set_accessibility_traits(ui::View::kAccessibilityTraitImage);
  label_ = std::make_shared<ui::Label>();
  label_->set_alignment(ui::TextAlignment::kCenter);
  label_->set_font(ui::Font::System(17));
  label_->set_is_accessibility_element(true);
  button_ = std::make_shared<pods::BBRectangleButton>();
  button_->set_accessibility_identifier("DravoCreateButton");
  root->AddSubview(image_view_);
  root->AddSubview(label_);
  root->AddSubview(button_);
  set_view(root);
}

void PKNDRVConfirmViewController::ViewDidLoad() {
  ViewController::ViewDidLoad();
  navigation_item().title = KNString::IDS_SWITCHER_ENTRY_DRAVO_TITLE();
  set_title(navigation_item().title);
  // A strong pointer in these handlers would form a cycle (card, bar item or button, handler,
  // card) and the card would never be freed.
  std::weak_ptr<PKNDRVConfirmViewController> weak =
      std::static_pointer_cast<PKNDRVConfirmViewController>(shared_from_this());
  auto cancel = std::make_shared<ui::BarButtonItem>(KNString::IDS_CANCEL_STR(), [weak](ui::BarButtonItem&) {
    if (auto card = weak.lock()) card->cancel();
  });
  cancel->set_accessibility_identifier("DravoCancelButton");
  cancel->set_answers_escape(true);
  navigation_item().right_items = {cancel};
  // The last path component: "/tmp/x.pptx" shows as "x.pptx". The same name serves as the spoken
  // label of the icon and of the text.
  const std::string name = std::filesystem::path(file_path_).filename().string();
  // The icon is optional. Without one the image view stays empty but still gets its spoken label
  // below.
  if (const auto icon = PKNFileInfoUtils::progressViewImageForFileWithName(file_path_)) image_view_->set_contents(*icon);
  image_view_->set_accessibility_label(name);
  label_->set_text(name);
  label_->set_accessibility_label(name);
  button_->SetTitle(KNString::IDS_DRAVO_BUTTON_TITLE());
  button_->set_accessibility_label(KNString::IDS_DRAVO_BUTTON_TITLE());
  button_->setStyle(pods::BBRectangleButton::kFilled);
  // The idiom is read here, once, as the view loads, so the traits have to be in place before
  // anything asks for the view.
  if (trait_collection().idiom == ui::Idiom::kPad) button_->set_corner_radius(PKNDRVConfirmViewControllerConstants::buttonCornerRadius);
  button_->AddAction(ui::ControlEvent::kTouchUpInside, [weak](ui::Control&) {
    if (auto card = weak.lock()) card->create();
  });
}

// Calling view() first makes LoadView run if it has not yet; before that image_view_ is null. The
// next two accessors rely on the same step.
ui::View& PKNDRVConfirmViewController::imageView() {
  view();
  return *image_view_;
}

ui::Label& PKNDRVConfirmViewController::label() {
  view();
  return *label_;
}

pods::BBRectangleButton& PKNDRVConfirmViewController::button() {
  view();
  return *button_;
}

// Taking the completion out of the field before dismissing means a second tap while the card is
// closing finds null and cannot start a second conversion.
void PKNDRVConfirmViewController::create() {
  // The conversion starts once the card has gone.
  std::function<void()> completion = std::exchange(completion_, nullptr);
  // A card from present sits inside a navigation controller, which is what was presented; a card
  // straight from make may have none and then dismisses itself.
  ui::ViewController* navigation = navigation_controller();
  (navigation ? *navigation : static_cast<ui::ViewController&>(*this)).Dismiss(true, [completion] {
    // Calling an empty std::function throws, and a null completion is allowed, so it is tested
    // first.
    if (completion) completion();
  });
}

void PKNDRVConfirmViewController::cancel() {
  // Dropped before the dismissal starts, so a create that arrives while the card is closing has
  // nothing to run.
  completion_ = nullptr;
  ui::ViewController* navigation = navigation_controller();
  (navigation ? *navigation : static_cast<ui::ViewController&>(*this)).Dismiss(true);
}

}  // namespace app
