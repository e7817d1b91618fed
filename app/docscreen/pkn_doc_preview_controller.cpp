// The non-PDF preview: its web view, what it may load, its loading
// feedback, its top bar and its answers to the tool switcher.
#include "app/docscreen/pkn_doc_preview_controller.h"

#include <cctype>
#include <cstdio>

#include "app/docscreen/kn_document_viewer_controller.h"
#include "app/files/kn_file.h"
#include "app/files/kn_file_system_protocol.h"
#include "app/files/kn_shell_services.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "app/tools/kn_tools_aware_navigation_controller.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/window.h"
#include "viewer/core/kn_document.h"

namespace app {

namespace {

// The path a file URL names, percent-decoded; empty for another URL.
std::string PreviewPathOfFileUrl(const std::string& url) {
  std::string rest;
  if (url.rfind("file:///", 0) == 0)
    rest = url.substr(7);
  else if (url.rfind("file://localhost/", 0) == 0)
    rest = url.substr(16);
  else
    return "";
  // The query and fragment go before decoding, so an encoded "%23" or "%3F" in a file name still
  // comes out as part of the path.
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // An escape needs two hex digits after the percent sign; a broken one such as "%2" at the end
    // or "%zz" is kept as it stands, and stoi gets nothing it would throw on.
    if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
      path += static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

// The slot lives for the whole process and starts as an empty function, which tests false. That is
// how the screen knows that no share menu was installed.
PKNDocPreviewController::SharePresenter& InstalledPreviewShare() {
  static PKNDocPreviewController::SharePresenter presenter;
  return presenter;
}

PKNDocPreviewController::Conversion& InstalledConversion() {
  static PKNDocPreviewController::Conversion conversion;
  return conversion;
}

}  // namespace

void PKNDocPreviewController::installSharePresenter(SharePresenter presenter) {
  InstalledPreviewShare() = std::move(presenter);
}

void PKNDocPreviewController::installConversion(Conversion conversion) { InstalledConversion() = std::move(conversion); }

std::shared_ptr<PKNDocPreviewController> PKNDocPreviewController::initWithDocLoaderManager(
    std::unique_ptr<folivo::KNDocLoaderManager> manager) {
  return std::make_shared<PKNDocPreviewController>(std::move(manager));
}

PKNDocPreviewController::PKNDocPreviewController(std::unique_ptr<folivo::KNDocLoaderManager> manager)
    : manager_(std::move(manager)) {}

// The web view holds a plain pointer to this screen and may be kept alive by other owners, so the
// pointer is cleared here. web_ is null if the view was not loaded.
PKNDocPreviewController::~PKNDocPreviewController() {
  if (web_) web_->delegate = nullptr;
}

// The text is escaped in one pass, so the ampersand of an inserted "&lt;" is not escaped again.
// Quotes can stay, since the text lands between tags and not in an attribute.
std::string PKNDocPreviewController::cannotPreviewHtml() {
  std::string text;
  for (char c : KNString::IDS_DOCUMENT_CANNOT_PREVIEW()) {
    if (c == '<')
      text += "&lt;";
    else if (c == '>')
      text += "&gt;";
    else if (c == '&')
      text += "&amp;";
    else
      text += c;
  }
  return "<html><head><meta charset='utf-8'></head><body style='margin:0'>"
         "<table style='width:100%;height:100%;position:absolute;top:0;left:0'><tr>"
         "<td style='text-align:center;vertical-align:middle;font:bold 30px system-ui,sans-serif;color:#999999'>" +
         text + "</td></tr></table></body></html>";
}

std::string PKNDocPreviewController::fileUrlOfPath(const std::string& path) {
  std::string url = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      url += static_cast<char>(c);
    } else {
      // Room for the percent sign, two hex digits and the terminating null; c is unsigned, so it
      // cannot print more than two digits.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      url += escaped;
    }
  }
  return url;
}

// The static null pointer gives the returned reference something to refer to once the manager is
// gone.
const std::shared_ptr<folivo::PVFile>& PKNDocPreviewController::file() const {
  static const std::shared_ptr<folivo::PVFile> none;
  return manager_ ? manager_->getFile() : none;
}

std::string PKNDocPreviewController::filePath() const {
  return file() ? std::string(file()->getFilePath().view()) : std::string();
}

std::string PKNDocPreviewController::fileName() const {
  const std::string path = filePath();
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void PKNDocPreviewController::LoadView() {
  ViewController::LoadView();
  // shared_from_this needs the screen to be owned by a shared_ptr already, so it is made through
  // initWithDocLoaderManager and its view is not loaded from the constructor.
  top_bar_ = std::make_shared<KNStandardTopBarViewController>(
      std::static_pointer_cast<PKNDocPreviewController>(shared_from_this()));
  top_bar_->view();
  platform::ui::WebViewConfiguration configuration;
  // A shared HTML or SVG file could run script and fetch content.
  configuration.scripts_enabled = false;
  configuration.content_policy = platform::ui::WebContentPolicy::kBlockSubresources;
  web_ = std::make_shared<platform::ui::KNSafeWKWebView>(view()->bounds(), configuration);
  web_->set_accessibility_label(fileName());
  // Set before ViewDidLoad starts the first load, so that load is already put to
  // ShouldStartNavigation.
  web_->delegate = this;
  view()->AddSubview(web_);
  web_->PinEdges();
}

void PKNDocPreviewController::ViewDidLoad() {
  ViewController::ViewDidLoad();
  top_bar_->updateState();
  loadContent();
  if (KNFile::canAddToRecents(file().get())) KNFile::addToRecents(file().get());
}

void PKNDocPreviewController::loadContent() {
  // web_ is made in LoadView, so the view must exist before the lines below use it.
  view();
  // Reset before the load: left true, it would keep DidFailNavigation from showing the
  // cannot-preview page for the new file.
  showing_cannot_preview_ = false;
  file_url_ = fileUrlOfPath(filePath());
  web_->LoadFile(file_url_, file_url_);
}

// Compares decoded paths rather than URL strings, so the file passes with its spaces encoded or
// plain, and with a fragment that jumps within the page. A form sent to the file's own URL is
// still refused.
bool PKNDocPreviewController::ShouldStartNavigation(platform::ui::WebView&,
                                                    const platform::ui::WebNavigationAction& action) {
  if (!action.main_frame || action.new_window) return false;
  // The flag is what opens this address; while the file itself is shown, a link to the same
  // address is refused.
  if (showing_cannot_preview_ && action.url == platform::ui::KNSafeWKWebView::kDefaultBaseUrl) return true;
  // The empty check matters: PreviewPathOfFileUrl answers an empty string for a web address, which
  // would equal the empty path of a screen whose manager has ended, and the address would be let
  // through.
  return !filePath().empty() && PreviewPathOfFileUrl(action.url) == filePath() &&
         action.type != platform::ui::WebNavigationType::kFormSubmitted &&
         action.type != platform::ui::WebNavigationType::kFormResubmitted;
}

void PKNDocPreviewController::DidStartNavigation(platform::ui::WebView&, const std::string&) {
  // One overlay for the screen's life: later loads show none.
  if (progress_ || showing_cannot_preview_) return;
  progress_ = folivo::PKNProgressViewController::initWithController(
      std::static_pointer_cast<PKNDocPreviewController>(shared_from_this()), shared_view());
  progress_->showProgressViewShowingBackground(true, 0);
}

void PKNDocPreviewController::DidFinishNavigation(platform::ui::WebView&, const std::string&) { dismissProgress(); }

// A provisional failure comes before any content has arrived, so the page can be replaced; a later
// failure leaves what is already shown. If the cannot-preview page itself fails, the flag stops it
// from being loaded again and again.
void PKNDocPreviewController::DidFailNavigation(platform::ui::WebView&, const platform::Error&, bool provisional) {
  dismissProgress();
  if (!provisional || showing_cannot_preview_) return;
  // Set before LoadHtml, because ShouldStartNavigation lets that page through on this flag.
  showing_cannot_preview_ = true;
  web_->LoadHtml(cannotPreviewHtml(), "");
}

// progress_ is kept after the dismissal, since DidStartNavigation takes a set pointer as the sign
// that the overlay has had its turn. Finish, failure, a tap and disappearing may each come here
// for the same overlay.
void PKNDocPreviewController::dismissProgress() {
  if (progress_) progress_->dismissProgressView();
}

void PKNDocPreviewController::dismissOnTap() { dismissProgress(); }

void PKNDocPreviewController::ViewDidAppear(bool animated) {
  ViewController::ViewDidAppear(animated);
  // The bar is no child of this screen: it learns of the width and the
  // language here.
  top_bar_->updateState();
  // The window is titled by the file shown, as the reader's is by its document.
  if (platform::ui::Window* window = view()->window()) {
    // Kept so that ViewWillDisappear can tell this screen's own title from one set by another
    // screen.
    window_subject_ = fileName();
    window->set_subject(window_subject_);
  }
}

void PKNDocPreviewController::ViewWillDisappear(bool animated) {
  ViewController::ViewWillDisappear(animated);
  platform::ui::Window* window = view()->window();
  // Under a full-screen sheet the screen still stands: the window keeps
  // saying what it shows.
  if (covered_by_presentation()) return;
  // Clears the title only if it is still the one set here. If the next screen has already put
  // "b.pdf" in place of "a.txt", "b.pdf" stays.
  if (window && !window_subject_.empty() && window->subject() == window_subject_) window->set_subject("");
  window_subject_.clear();
}

void PKNDocPreviewController::ViewDidDisappear(bool animated) {
  ViewController::ViewDidDisappear(animated);
  dismissProgress();
}

// A null parent means the screen is being removed; a second such call finds no manager and does
// nothing. From then on filePath() is empty, so ShouldStartNavigation refuses file URLs even if
// the screen object lives on.
void PKNDocPreviewController::WillMoveToParent(platform::ui::ViewController* parent) {
  ViewController::WillMoveToParent(parent);
  if (parent || !manager_) return;
  // Leaving: the file's manager ends here (it must not stay among the live
  // documents and come back for another file).
  if (web_) web_->StopLoading();
  // The manager must hear of the closing while it still exists, so this comes before the reset.
  manager_->setDocumentState(folivo::DocumentState::Closed);
  manager_.reset();
}

const KNTool& PKNDocPreviewController::tool() const { return KNTool::viewer(); }

std::shared_ptr<platform::ui::View> PKNDocPreviewController::topBarView() {
  // Loads the view if need be, because LoadView is what makes the top bar.
  view();
  return top_bar_ ? top_bar_->shared_view() : nullptr;
}

// Share depends on what is installed at the moment of asking, so a bar already on screen needs
// updateState after a presenter is installed.
bool PKNDocPreviewController::respondsToTopBarAction(KNTopBarAction action) const {
  return action == KNTopBarAction::kTools || action == KNTopBarAction::kBack ||
         (action == KNTopBarAction::kShare && InstalledPreviewShare());
}

void PKNDocPreviewController::topBarShare(platform::ui::View* sender) {
  if (sender && InstalledPreviewShare()) share_menu_ = InstalledPreviewShare()(*this, *sender);
}

// Tools are single shared objects and are compared by address. canChooseTool gets no error slot
// here, so a refused file ends the call without a message.
void PKNDocPreviewController::chooseTool(const KNTool& tool) {
  const Conversion& conversion = InstalledConversion();
  if (&tool != &KNTool::dravo() || !conversion.confirm || !conversion.convert || !canChooseTool(tool, nullptr)) return;
  // The confirmation may be answered after the screen has gone; a weak pointer lets it go and
  // turns the late answer into nothing.
  std::weak_ptr<PKNDocPreviewController> weak = std::static_pointer_cast<PKNDocPreviewController>(shared_from_this());
  conversion.confirm(*this, filePath(), [weak] {
    const auto screen = weak.lock();
    // Looked up again, since the installed conversion may have been replaced or removed while the
    // user was deciding. file() is checked too: a screen still alive may have lost its manager by
    // leaving its parent.
    const Conversion& installed = InstalledConversion();
    if (!screen || !screen->file() || !installed.convert) return;
    // The service's progress shows in the viewer, unless the file went
    // by reference into the outbox.
    if (installed.convert(screen->file()))
      KNShellServices::shared().activatePrimaryViewController(KNDocumentViewerController::shared(), 0);
  });
}

void PKNDocPreviewController::topBarTools(platform::ui::View*) { KNShellServices::shared().showToolsMenu(); }

void PKNDocPreviewController::topBarBack(platform::ui::View*) {
  platform::ui::NavigationController* navigation = navigation_controller();
  // Popping makes sense only when another screen lies beneath this one. As the first of the stack,
  // or with no navigation controller, the preview is closed through the viewer instead.
  if (navigation && navigation->view_controllers().size() > 1 && navigation->view_controllers().front().get() != this) {
    KNToolsAwareNavigationController::popOn(*navigation, true);
    return;
  }
  // As the loader's back does: the viewer lets the preview go (its manager
  // ends with it), then the file list shows.
  if (KNDocumentViewerController* viewer = KNDocumentViewerController::shared().get()) viewer->closeDocument();
  KNDocumentViewerController::showFileBrowser(3);
}

// A refusal does not always fill in the error: a file without storage, or a tool not named here,
// gives false alone. Callers must go by the result.
bool PKNDocPreviewController::canChooseTool(const KNTool& tool, std::optional<platform::Error>* error) {
  if (&tool == &KNTool::dravo()) {
    const folivo::PVFile* shown = file().get();
    // Asked before the storage, so an attachment gets its own reason even when no storage is found
    // for it.
    if (shown && shown->isAttachment()) {
      if (error)
        *error = KNToolUnavailableError(KNString::IDS_DOC_PERMISSIONS_DIALOG_TITLE(),
                                        KNString::IDS_CANNOT_CREATE_FROM_ATTACHMENT());
      return false;
    }
    const std::shared_ptr<KNFileSystemProtocol> storage = KNFile::fileSystemForPVFile(shown);
    if (!storage) return false;
    std::optional<std::string> reason;
    if (storage->supportsService(KNFileServiceTypeDravo, &reason)) return true;
    // The storage's own reason goes out unchanged; without one, the general text is used with the
    // storage's display name in place of its token.
    if (error)
      *error = KNToolUnavailableError(
          KNString::IDS_DRAVO_FAILED_TITLE(),
          reason ? *reason
                 : replacingTokens(KNString::IDS_DRAVO_FAILED_UNSUPPORTED_FILE_SYSTEM(),
                                   {{"$FILESYSTEM$", storage->displayName()}}));
    return false;
  }
  if (&tool == &KNTool::pennet()) {
    if (error)
      *error = KNToolUnavailableError(KNString::IDS_DOCUMENT_IS_NOT_A_PDF_HEADING(),
                                      KNString::IDS_DOCUMENT_IS_NOT_A_PDF_BODY());
    return false;
  }
  return false;
}

}  // namespace app
