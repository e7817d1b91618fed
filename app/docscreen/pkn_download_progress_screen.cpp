/*
 * Builds and lays out the page shown while a file is fetched, and answers the top bar above it.
 * LoadView makes the widgets, ViewDidLoad fills in the name and icon, and update(), empty in the
 * base, is where a subclass writes the size line and the bar. Back and Cancel both end in
 * showFileBrowser(3), Cancel after closing the viewer's document. setupTopBar needs a shared_ptr
 * that already owns the screen, so it runs after construction.
 */
#include "app/docscreen/pkn_download_progress_screen.h"

#include <algorithm>

#include "app/docscreen/kn_document_viewer_controller.h"
#include "app/files/file_open_utils.h"
#include "app/files/kn_shell_services.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "viewer/core/kn_app.h"

namespace app {
namespace {

// With no app registered the answer is false, so the phone layout is used and Get() is not
// reached.
bool isTablet() { return folivo::KNApp::IsRegistered() && folivo::KNApp::Get().isTablet(); }

// The icon, the name, the line and the bar, one under the other in the
// middle of the screen.
class ProgressPage final : public platform::ui::View {
 public:
  using View::View;
  std::string DebugName() const override { return "DownloadProgressPage"; }
  void LayoutSubviews() override {
    const platform::ui::Rect b = bounds();
    // Bounds 300 wide give a column of 260, 20 free on each side; 768 wide stops at 320.
    const double width = std::min(b.width() - 40, 320.0);
    double y = b.height() / 3;
    for (const auto& view : subviews()) {
      // A hidden view takes no height, so on a tablet the text line moves up into the name's
      // place.
      if (view->hidden()) continue;
      platform::ui::Size size = view->SizeThatFits({width, b.height()});
      // Labels and the bar are stretched to the whole column; the icon and the button keep their
      // fitted width and are centred by it.
      if (dynamic_cast<platform::ui::Label*>(view.get()) || dynamic_cast<platform::ui::ProgressView*>(view.get()))
        size.width = width;
      view->set_frame({(b.width() - size.width) / 2, y, size.width, size.height});
      y += size.height + 12;
    }
  }
};

}  // namespace

PKNDownloadProgressScreen::PKNDownloadProgressScreen(std::string file_name) : file_name_(std::move(file_name)) {}

void PKNDownloadProgressScreen::setupTopBar() {
  // topBarView() calls this each time it is asked, so a bar already made is kept.
  if (top_bar_) return;
  top_bar_ = std::make_shared<KNStandardTopBarViewController>(
      std::dynamic_pointer_cast<KNStandardTopBarViewControllerDelegate>(shared_from_this()));
}

void PKNDownloadProgressScreen::LoadView() {
  auto page = std::make_shared<ProgressPage>();
  page->set_background_color(platform::ui::Color::White());
  image_ = std::make_shared<platform::ui::ImageView>();
  name_ = std::make_shared<platform::ui::Label>();
  text_ = std::make_shared<platform::ui::Label>();
  bar_ = std::make_shared<platform::ui::ProgressView>();
  for (platform::ui::Label* label : {name_.get(), text_.get()}) label->set_alignment(platform::ui::TextAlignment::kCenter);
  text_->set_accessibility_identifier("DownloadProgressText");
  bar_->set_accessibility_identifier("DownloadProgressBar");
  bar_->set_accessibility_label(file_name_);
  // LayoutSubviews stacks the views in subview order, so the order of these calls is the order
  // from top to bottom.
  page->AddSubview(image_);
  page->AddSubview(name_);
  page->AddSubview(text_);
  page->AddSubview(bar_);
  // Stops the download: the document that waits for it is closed (its
  // download cancelled with it) and the screen goes home, as its back does.
  cancel_ = std::make_shared<platform::ui::Button>();
  cancel_->SetTitle(KNString::IDS_CANCEL_STR());
  cancel_->set_accessibility_label(KNString::IDS_CANCEL_STR());
  cancel_->AddAction(platform::ui::ControlEvent::kTouchUpInside, [](platform::ui::Control&) {
    if (const auto viewer = KNDocumentViewerController::shared()) viewer->closeDocument();
    KNDocumentViewerController::showFileBrowser(3);
  });
  page->AddSubview(cancel_);
  set_view(page);
}

void PKNDownloadProgressScreen::ViewDidLoad() {
  update();
  name_->set_text(file_name_);
  // A tablet's wider bar says the name as the title.
  if (isTablet()) {
    name_->set_hidden(true);
    set_title(file_name_);
  }
  if (const auto icon = PKNFileInfoUtils::progressViewImageForFileWithName(file_name_)) image_->set_image(*icon);
  image_->set_accessibility_label(file_name_);
}

void PKNDownloadProgressScreen::ViewDidAppear(bool animated) {
  ViewController::ViewDidAppear(animated);
  update();
}

void PKNDownloadProgressScreen::showSize(std::int64_t bytes) {
  // Counts of 0 or less become an empty size here, which also keeps negative numbers away from the
  // unsigned cast.
  const std::string size = bytes >= 1 ? FileOpenUtils::stringForFileSize(static_cast<std::uint64_t>(bytes)) : "";
  // Called for its effect: text_ is null until LoadView has run.
  view();
  text_->set_text(formatWithTokens(KNString::IDS_CLOUD_DOWNLOADING_DOTTED_STR(), {}, size));
  // The new text may fit another height, and the views below it are placed from that.
  view()->SetNeedsLayout();
}

const KNTool& PKNDownloadProgressScreen::tool() const { return KNTool::viewer(); }

bool PKNDownloadProgressScreen::respondsToTopBarAction(KNTopBarAction action) const {
  return action == KNTopBarAction::kTools || action == KNTopBarAction::kBack;
}

void PKNDownloadProgressScreen::topBarTools(platform::ui::View*) { KNShellServices::shared().showToolsMenu(); }

void PKNDownloadProgressScreen::topBarBack(platform::ui::View*) { KNDocumentViewerController::showFileBrowser(3); }

std::shared_ptr<platform::ui::View> PKNDownloadProgressScreen::topBarView() {
  setupTopBar();
  return top_bar_->shared_view();
}

}  // namespace app
