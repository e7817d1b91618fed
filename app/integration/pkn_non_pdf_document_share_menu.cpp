/*
 * Builds the share sheet for a document that is not a PDF and carries out the row that is tapped.
 * Presenting it remembers the source view, collects the rows the file allows and shows the sheet;
 * each row then calls back into the menu if it still exists. The file's path and information are
 * asked from the document at each use, so they follow the preview screen and come back empty once
 * it has gone. Most of the work after a tap is handed to the shared share screens, the upload code
 * or the open-in interaction.
 */
#include "app/integration/pkn_non_pdf_document_share_menu.h"

#include "app/analytics/kn_zfk_analytics.h"
#include "app/docscreen/pkn_app_reader.h"
#include "app/docscreen/pkn_doc_preview_controller.h"
#include "app/files/kn_file.h"
#include "app/integration/pkn_share_menu.h"
#include "app/integration/pkn_share_menu_document.h"
#include "app/integration/pkn_share_menu_items.h"
#include "app/integration/pkn_share_screens.h"
#include "app/strings/kn_string.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "viewer/ui/pv_analytics.h"

namespace app {

namespace {

void Track(const std::string& event) { folivo::PVAnalytics::shared().trackEvent(event); }

// Locks the screen anew in each call and does not keep it alive. Once it has gone there is no
// loader, the path is empty and the file information is null, so callers have to cope with all
// three.
class PreviewDocument final : public PKNNonPDFShareDocument {
 public:
  explicit PreviewDocument(std::weak_ptr<PKNDocPreviewController> screen) : screen_(std::move(screen)) {}
  bool hasDocLoaderManager() const override {
    const auto screen = screen_.lock();
    return screen && screen->hasDocLoaderManager();
  }
  std::string filePath() const override {
    const auto screen = screen_.lock();
    return screen ? screen->filePath() : std::string();
  }
  PKNFileInfoPtr fileInfo() const override {
    const auto screen = screen_.lock();
    // A living screen may still have no file; that too gives null.
    return screen && screen->file() ? KNFile::fileInfoFromPVFile(screen->file().get()) : nullptr;
  }

 private:
  std::weak_ptr<PKNDocPreviewController> screen_;
};

}  // namespace

std::shared_ptr<PKNNonPDFShareDocument> PKNNonPDFShareDocument::forPreview(
    const std::shared_ptr<PKNDocPreviewController>& screen) {
  return std::make_shared<PreviewDocument>(screen);
}

std::shared_ptr<PKNNonPDFDocumentShareMenu> PKNNonPDFDocumentShareMenu::initWithDocController(
    std::shared_ptr<PKNNonPDFShareDocument> document) {
  // Refusing a null document here is what lets the other methods use document_ without a check.
  if (!document || !folivo::sharingAllowedByManagedConfiguration()) return nullptr;
  std::shared_ptr<PKNNonPDFDocumentShareMenu> menu(new PKNNonPDFDocumentShareMenu);
  menu->document_ = std::move(document);
  return menu;
}

PKNNonPDFDocumentShareMenu::~PKNNonPDFDocumentShareMenu() = default;

bool PKNNonPDFDocumentShareMenu::canPerformShareLink() const { return PKNShareMenuItems::canShareLink(fileInfo()); }

std::vector<std::shared_ptr<KNFileSystemProtocol>> PKNNonPDFDocumentShareMenu::uploadTargets() const {
  return PKNShareMenuItems::uploadTargets(fileInfo());
}

void PKNNonPDFDocumentShareMenu::presentFromView(const std::shared_ptr<platform::ui::View>& view) {
  // Kept because the link and upload rows need the view later, when the sheet's row is tapped.
  source_view_ = view;
  sheet_ = PKNShareMenuItems::makeSheet(view);
  // The items hold the menu weakly: its owner decides how long it lives.
  const std::weak_ptr<PKNNonPDFDocumentShareMenu> weak = shared_from_this();
  // The lock inside the handler gives a strong pointer for the length of the action, so the menu
  // cannot be destroyed halfway through it. Holding the menu strongly in the handler would make a
  // cycle, since the menu owns the sheet and the sheet its actions.
  auto add = [&](const std::string& title, std::function<void(PKNNonPDFDocumentShareMenu&)> action) {
    sheet_->AddAction({title, platform::ui::AlertAction::Style::kDefault, [weak, action](const platform::ui::AlertAction&) {
                         if (auto self = weak.lock()) action(*self);
                       }});
  };
  add(KNString::IDS_SHARE_FILE_LABEL(), [](PKNNonPDFDocumentShareMenu& self) { self.shareFile(); });
  // Asked once, while the sheet is built. A file with a link and two upload targets gets six rows:
  // file, link, the two uploads, open in and cancel.
  if (canPerformShareLink())
    add(KNString::IDS_SHARE_LINK_LABEL(), [](PKNNonPDFDocumentShareMenu& self) { self.shareLink(); });
  // Each row's action copies the target's shared pointer, so the target lives as long as the row.
  for (const auto& target : uploadTargets())
    add(PKNShareMenuItems::uploadTitle(*target),
        [target](PKNNonPDFDocumentShareMenu& self) { self.uploadFileToFileSystem(target); });
  add(KNString::IDS_OPEN_IN_STR(), [](PKNNonPDFDocumentShareMenu& self) { self.openIn(); });
  sheet_->AddAction({KNString::IDS_CANCEL_STR(), platform::ui::AlertAction::Style::kCancel, nullptr});
  sheet_->set_may_be_dismissed(true);
  pods::frontmostPresentViewController(sheet_, true, __FILE__, __LINE__, true);
  // The tap is tracked only with a loader and file information. A file without a source type
  // leaves that part empty: "Share:Button Tapped::NonPDF".
  if (document_->hasDocLoaderManager())
    if (const PKNFileInfoPtr file = fileInfo())
      Track("Share:Button Tapped:" + file->analyticsFileSourceType().value_or("") + ":NonPDF");
}

// Read from the sheet itself, so the list is empty until the menu has been presented.
std::vector<std::string> PKNNonPDFDocumentShareMenu::itemTitles() const {
  std::vector<std::string> titles;
  if (sheet_)
    for (const auto& action : sheet_->actions()) titles.push_back(action.title);
  return titles;
}

void PKNNonPDFDocumentShareMenu::shareFile() {
  Track("Share:File Menu Tapped:NonPDF");
  // May be null. The title falls back from the user's display name to the file name, and to empty
  // text without file information.
  const PKNFileInfoPtr file = fileInfo();
  // The file itself is shared: a copy saved from the sheet never replaces it.
  PKNShareScreens::shared().presentShareSheet(document_->filePath(),
                                              file ? file->userDisplayName().value_or(file->name()) : "", "Non-PDF",
                                              "File", {document_->filePath()}, nullptr);
}

void PKNNonPDFDocumentShareMenu::shareLink() {
  Track("Share:Link Menu Tapped:NonPDF");
  // The link is the file's storage back end's; the service screens ask for
  // it and offer it in the share sheet.
  PKNShareScreens::shared().presentPublicLink(fileInfo(), source_view_, nullptr);
}

void PKNNonPDFDocumentShareMenu::uploadFileToFileSystem(const std::shared_ptr<KNFileSystemProtocol>& file_system) {
  // Each pointer is checked before the identifier is read, since a storage back end may have no
  // manager; the upload itself does not depend on the tracking.
  if (const auto analytics = KNZFKAnalytics::shared(); analytics && file_system && file_system->manager())
    analytics->trackUploadFromLocation("Viewer NONPDF", file_system->manager()->fileSystemId(), std::nullopt);
  if (!file_system) return;
  // The file itself goes up, under the upload's busy display; its end is
  // the upload's own (an error told in an alert).
  PKNShareMenu::whenSignedInTo(file_system, source_view_, [file = fileInfo(), file_system] {
    // The file information was captured at the tap and the menu is not captured at all, so a
    // sign-in that takes a while still leads to the upload of the tapped file, even if the menu
    // has gone by then.
    PKNShareMenuDocument::uploadFile(file, file_system, nullptr);
  });
}

void PKNNonPDFDocumentShareMenu::openIn() {
  Track("Open In Non-PDF Document");
  // A member and not a local, so it outlives this call while the open-in is on screen.
  if (!interaction_) interaction_ = std::make_unique<platform::ui::DocumentInteraction>();
  // Set at each use, because the interaction is reused and the document's path may have changed
  // since.
  interaction_->set_url(document_->filePath());
  PKNShareMenuItems::presentOpenIn(*interaction_);
}

}  // namespace app
