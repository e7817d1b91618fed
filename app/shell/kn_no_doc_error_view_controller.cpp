#include "app/shell/kn_no_doc_error_view_controller.h"

#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/ui/application.h"

namespace app {

namespace bbui = platform::ui;

namespace {

// Lays the page out: the picture, then the heading, the instruction and
// the link, centred in a column.
class PageView final : public bbui::View {
 public:
  void LayoutSubviews() override {
    const double width = std::min(480.0, bounds().width() - 40);
    double y = std::max(20.0, bounds().height() * 0.2);
    for (const auto& view : subviews()) {
      if (view->hidden()) continue;
      bbui::Size size = view->SizeThatFits({width, 10000});
      if (auto* image = dynamic_cast<bbui::ImageView*>(view.get())) size = image->image().size();
      size.width = std::min(size.width, width);
      view->set_frame({{(bounds().width() - size.width) / 2, y}, size});
      y += size.height + 16;
    }
  }
};

}  // namespace

std::shared_ptr<KNNoDocErrorViewController> KNNoDocErrorViewController::controllerWithTool(
    const KNTool& tool, KNNoDocErrorMessage message, ShouldInteractWithURL block) {
  return std::make_shared<KNNoDocErrorViewController>(tool, std::move(message), std::move(block));
}

KNNoDocErrorViewController::KNNoDocErrorViewController(const KNTool& tool, KNNoDocErrorMessage message,
                                                       ShouldInteractWithURL block)
    : tool_(tool), message_(std::move(message)), block_(std::move(block)) {}

void KNNoDocErrorViewController::LoadView() {
  auto page = std::make_shared<PageView>();
  page->set_background_color(bbui::Color::White());
  page->set_accessibility_identifier("NoDocumentPage");
  auto image = std::make_shared<bbui::ImageView>(bbui::Rect{}, tool_.noDocErrorImage());
  image->set_hidden(image->image().size().width <= 0);
  page->AddSubview(image);
  auto heading = std::make_shared<bbui::Label>();
  heading->set_font(bbui::Font::Bold(17));
  heading->set_alignment(bbui::TextAlignment::kCenter);
  heading->set_number_of_lines(0);
  heading->set_text(message_.heading);
  heading->set_is_accessibility_element(true);
  heading->set_accessibility_label(message_.heading);
  page->AddSubview(heading);
  auto body = std::make_shared<bbui::Label>();
  body->set_font(bbui::Font::System(14));
  body->set_alignment(bbui::TextAlignment::kCenter);
  body->set_number_of_lines(0);
  body->set_text(message_.instruction);
  body->set_is_accessibility_element(true);
  body->set_accessibility_label(message_.instruction);
  page->AddSubview(body);
  if (message_.link_length > 0) {
    // The linked words again as a button: the toolkit's labels carry no
    // links of their own.
    link_ = std::make_shared<bbui::Button>();
    link_->set_font(bbui::Font::System(14));
    link_->SetTitle(message_.text.substr(message_.link_location, message_.link_length));
    link_->SetTitleColor(PKNAppDelegateConstants::buttonTextColor());
    link_->set_accessibility_label(link_->current_title());
    link_->set_accessibility_identifier("NoDocumentHomeLink");
    auto weak = std::weak_ptr<ViewController>(weak_from_this());
    link_->AddAction(bbui::ControlEvent::kTouchUpInside, [weak](bbui::Control&) {
      if (auto self = std::static_pointer_cast<KNNoDocErrorViewController>(weak.lock())) self->tapLink();
    });
    page->AddSubview(link_);
  }
  set_view(page);
}

void KNNoDocErrorViewController::tapLink() {
  if (message_.link_length == 0) return;
  if (!block_ || block_(message_.link_url)) bbui::Application::Shared().OpenUrl(message_.link_url);
}

}  // namespace app
