/*
 * Builds a plain page of two wrapping text lines, the home tool's name and the documents folder,
 * which the page's own layout pass stacks. The screen is also the delegate of its top bar and
 * passes the bar's tools action on to the shell services.
 */
#include "app/shell/kn_file_browser_stand_in.h"

#include "app/files/kn_shell_services.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "platform/files/files.h"
#include "platform/ui/label.h"

namespace app {

namespace bbui = platform::ui;

namespace {

class Page final : public bbui::View {
 public:
  void LayoutSubviews() override {
    double y = 40;
    for (const auto& view : subviews()) {
      const bbui::Size size = view->SizeThatFits({bounds().width() - 80, 1000});
      view->set_frame({{40, y}, {bounds().width() - 80, size.height}});
      y += size.height + 12;
    }
  }
};

std::shared_ptr<bbui::Label> Line(const std::string& text, const bbui::Font& font) {
  auto label = std::make_shared<bbui::Label>();
  label->set_text(text);
  label->set_font(font);
  label->set_number_of_lines(0);
  label->set_is_accessibility_element(true);
  label->set_accessibility_label(text);
  return label;
}

}  // namespace

// The bar needs a shared pointer to the finished page, so it cannot be made in the constructor. A
// page made without this call has no top bar, and topBarView then answers null.
std::shared_ptr<KNFileBrowserStandIn> KNFileBrowserStandIn::make() {
  auto page = std::make_shared<KNFileBrowserStandIn>();
  page->top_bar_ = std::make_shared<KNStandardTopBarViewController>(
      std::shared_ptr<KNStandardTopBarViewControllerDelegate>(page, page.get()));
  return page;
}

void KNFileBrowserStandIn::LoadView() {
  auto page = std::make_shared<Page>();
  page->set_background_color(bbui::Color::White());
  page->set_accessibility_identifier("FileBrowser");
  page->AddSubview(Line(KNTool::home().name().value_or(""), bbui::Font::Bold(20)));
  page->AddSubview(Line(platform::files::DocumentsFolder(), bbui::Font::System(15)));
  set_view(page);
}

std::shared_ptr<bbui::View> KNFileBrowserStandIn::topBarView() {
  if (!top_bar_) return nullptr;
  top_bar_->updateState();
  return top_bar_->shared_view();
}

const KNTool& KNFileBrowserStandIn::tool() const { return KNTool::home(); }

void KNFileBrowserStandIn::topBarTools(bbui::View*) { KNShellServices::shared().showToolsMenu(); }

}  // namespace app
