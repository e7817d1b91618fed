/*
 * Shows a tool's picture above a centred column of heading, instruction, optional link and choice
 * buttons. controllerWithTool makes the page together with its top bar, LoadView builds the views
 * from the message, and each layout pass of the page's view calls back into layoutPage, which
 * places everything by hand. A tap on the link runs through tapLink to the block given at
 * creation, while a choice button runs its own action.
 */
#include "app/shell/kn_no_doc_error_view_controller.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "app/shell/pkn_app_delegate.h"
#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/ui/application.h"
#include "pods/building-blocks/ui/ui_categories.h"

namespace app {

namespace bbui = platform::ui;

namespace {

constexpr double kMaxTextWidth = 480;
constexpr double kSideMargin = 20;
constexpr double kGap = 24;
constexpr double kLineGap = 8;

// Keeps a plain reference to the controller, so layout may run only while the controller lives.
class PageView final : public bbui::View {
 public:
  explicit PageView(KNNoDocErrorViewController& page) : page_(page) {}
  void LayoutSubviews() override { page_.layoutPage(); }

 private:
  KNNoDocErrorViewController& page_;
};

}  // namespace

bbui::Color KNNoDocErrorViewControllerConstants::viewBackgroundColor() { return pods::colorFromHexRGB(0xebebeb); }
bbui::Color KNNoDocErrorViewControllerConstants::textViewFontColor() { return pods::colorFromHexRGB(0x797979); }

// The bar takes a shared pointer to the page as its delegate and so can be made only after the
// page. ViewDidAppear uses the bar without a null check, so a page that is to be shown has to come
// from here.
std::shared_ptr<KNNoDocErrorViewController> KNNoDocErrorViewController::controllerWithTool(
    const KNTool& tool, KNNoDocErrorMessage message, ShouldInteractWithURL block) {
  auto page = std::make_shared<KNNoDocErrorViewController>(tool, std::move(message), std::move(block));
  page->top_bar_ = std::make_shared<KNStandardTopBarViewController>(
      std::static_pointer_cast<KNStandardTopBarViewControllerDelegate>(page));
  page->top_bar_view_ = page->top_bar_->shared_view();
  // Its buttons from the first frame on (the root shows the bar before the
  // page appears).
  page->top_bar_->updateState();
  return page;
}

// The tool is kept by reference and has to outlive the page; the message and the block are moved
// in.
KNNoDocErrorViewController::KNNoDocErrorViewController(const KNTool& tool, KNNoDocErrorMessage message,
                                                       ShouldInteractWithURL block)
    : tool_(tool), message_(std::move(message)), block_(std::move(block)) {}

void KNNoDocErrorViewController::LoadView() {
  using Constants = KNNoDocErrorViewControllerConstants;
  auto page = std::make_shared<PageView>(*this);
  page->set_background_color(Constants::viewBackgroundColor());
  page->set_accessibility_identifier("NoDocumentPage");
  // As a template the picture serves as a shape, drawn in the tint colour set below.
  image_ = std::make_shared<bbui::ImageView>(
      bbui::Rect{}, tool_.noDocErrorImage().WithRenderingMode(bbui::ImageRenderingMode::kAlwaysTemplate));
  image_->set_tint_color(tool_.color());
  // A tool without a picture hides the view, and layoutPage then leaves out both the picture and
  // the gap under it.
  image_->set_hidden(image_->image().size().width <= 0);
  page->AddSubview(image_);

  text_ = std::make_shared<bbui::View>();
  text_->set_accessibility_identifier("NoDocErrorTextView_" + tool_.accessibilityIdentifier().value_or(""));
  text_->set_clips_to_bounds(true);
  page->AddSubview(text_);
  auto label = [&](const std::string& text, const bbui::Font& font) {
    auto l = std::make_shared<bbui::Label>();
    l->set_font(font);
    l->set_alignment(bbui::TextAlignment::kCenter);
    l->set_number_of_lines(0);
    l->set_text_color(Constants::textViewFontColor());
    l->set_text(text);
    l->set_is_accessibility_element(true);
    l->set_accessibility_label(text);
    text_->AddSubview(l);
    return l;
  };
  heading_ = label(message_.heading, bbui::Font::Bold(17));
  heading_->set_accessibility_traits(bbui::View::kAccessibilityTraitHeader);
  instruction_ = label(message_.instruction, bbui::Font::System(14));
  // The range must lie inside the text or substr could throw or cut the title short. For a text of
  // 30 characters, location 26 with length 4 just fits, as 26 + 4 = 30. Without a fitting range
  // link_ stays null, which layoutPage allows for.
  if (message_.link_length > 0 && message_.link_location + message_.link_length <= message_.text.size()) {
    // The linked words again as a button: the toolkit's labels carry no
    // links of their own.
    link_ = std::make_shared<bbui::Button>();
    link_->set_font(bbui::Font::System(14));
    link_->SetTitle(message_.text.substr(message_.link_location, message_.link_length));
    link_->SetTitleColor(PKNAppDelegateConstants::buttonTextColor());
    link_->set_accessibility_label(link_->current_title());
    link_->set_accessibility_identifier("NoDocumentHomeLink");
    // The page owns the button, so a strong pointer in the action would keep the page alive for
    // good.
    auto weak = std::weak_ptr<ViewController>(weak_from_this());
    link_->AddAction(bbui::ControlEvent::kTouchUpInside, [weak](bbui::Control&) {
      if (auto self = std::static_pointer_cast<KNNoDocErrorViewController>(weak.lock())) self->tapLink();
    });
    text_->AddSubview(link_);
  }
  for (std::size_t i = 0; i < message_.choices.size(); ++i) {
    auto button = std::make_shared<bbui::Button>();
    button->set_font(bbui::Font::System(14));
    button->SetTitle(message_.choices[i].title);
    button->SetTitleColor(PKNAppDelegateConstants::buttonTextColor());
    button->set_accessibility_label(message_.choices[i].title);
    auto weak = std::weak_ptr<ViewController>(weak_from_this());
    // The index stays valid because the class never changes message_ after construction. The
    // locked pointer also keeps the page, and with it the action, alive while the action runs,
    // even if the action puts another screen in its place. An empty action does nothing.
    button->AddAction(bbui::ControlEvent::kTouchUpInside, [weak, i](bbui::Control&) {
      if (auto self = std::static_pointer_cast<KNNoDocErrorViewController>(weak.lock()))
        if (const auto& action = self->message_.choices[i].action) action();
    });
    text_->AddSubview(button);
    choice_buttons_.push_back(std::move(button));
  }
  set_view(page);
}

void KNNoDocErrorViewController::ViewDidAppear(bool animated) {
  ViewController::ViewDidAppear(animated);
  top_bar_->updateState();
}

void KNNoDocErrorViewController::layoutPage() {
  const bbui::Rect b = view()->bounds();
  // At 1024 wide the column takes the limit of 480; at 320 it gets 320 - 40 = 280; below 40 it is
  // 0, never negative.
  const double width = std::max(0.0, std::min(kMaxTextWidth, b.width() - 2 * kSideMargin));
  // The text's column (then the choices), each piece as high as it needs
  // at the width.
  double needed = 0;
  std::vector<std::pair<bbui::View*, double>> pieces;
  std::vector<bbui::View*> column = {heading_.get(), instruction_.get(), link_.get()};
  for (const auto& choice : choice_buttons_) column.push_back(choice.get());
  for (bbui::View* piece : column) {
    if (!piece) continue;
    const double height = piece->SizeThatFits({width, 1e6}).height;
    // The gap goes between pieces, not after the last: heights 20, 34 and 17 need 71 + 2 * 8 = 87.
    if (!pieces.empty()) needed += kLineGap;
    pieces.emplace_back(piece, height);
    needed += height;
  }
  // Never higher than the page.
  text_height_ = std::min(needed, b.height());
  bbui::Size picture = image_->hidden() ? bbui::Size{} : image_->image().size();
  const double room = std::max(0.0, b.height() - text_height_ - kGap);
  // The picture gets what the text leaves over and keeps its proportions. On a page 300 high with
  // 156 of text the room is 300 - 156 - 24 = 120, so a picture of 200 by 240 shrinks to 100 by
  // 120. With no room its height becomes 0 and the gap goes too.
  if (picture.height > room && picture.height > 0) picture = {picture.width * room / picture.height, room};
  if (picture.width > width && picture.width > 0) picture = {width, picture.height * width / picture.width};
  const double block = picture.height + (picture.height > 0 ? kGap : 0) + text_height_;
  // Picture, gap and text are centred as one block. On a page 768 high a picture of 200 and a text
  // of 100 make 324, so the picture starts at 222 and the text at 446.
  double y = std::max(0.0, (b.height() - block) / 2);
  image_->set_frame({(b.width() - picture.width) / 2, y, picture.width, picture.height});
  if (picture.height > 0) y += picture.height + kGap;
  text_->set_frame({(b.width() - width) / 2, y, width, text_height_});
  double line = 0;
  for (const auto& [piece, height] : pieces) {
    // Pieces keep their full height even when the column was capped; the text view clips what lies
    // past its end.
    piece->set_frame({0, line, width, height});
    line += height + kLineGap;
  }
}

void KNNoDocErrorViewController::topBarTools(bbui::View*) {
  if (PKNAppDelegate* delegate = PKNAppDelegate::shared()) delegate->showToolsMenu();
}

void KNNoDocErrorViewController::topBarBack(bbui::View*) {
  if (PKNAppDelegate* delegate = PKNAppDelegate::shared()) delegate->activateTool(KNTool::home());
}

bool KNNoDocErrorViewController::shouldInteractWithURL(const std::string& url) { return block_ && block_(url); }

void KNNoDocErrorViewController::tapLink() {
  // tapLink is public and can be called on a page without a link.
  if (message_.link_length == 0) return;
  if (shouldInteractWithURL(message_.link_url)) bbui::Application::Shared().OpenUrl(message_.link_url);
}

}  // namespace app
