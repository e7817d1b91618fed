// The portfolio and attachments screen: its rows, its extractions and the
// one extracted copy it keeps, its top bar and its answers to the tool
// switcher.
#include "app/docscreen/pkn_portfolio_view_controller.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "app/docscreen/kn_document_viewer_controller.h"
#include "app/docscreen/pkn_doc_loader_controller_reader.h"
#include "app/docscreen/pkn_doc_loader_manager_reader.h"
#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/docscreen/pkn_portfolio_table_view_cell.h"
#include "app/docscreen/pkn_portfolio_view_handler.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/files/kn_file.h"
#include "app/files/kn_shell_services.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/files/pkn_temp_file_info.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "app/tools/kn_tools_aware_navigation_controller.h"
#include "platform/dispatch/notification_center.h"
#include "platform/files/files.h"
#include "platform/ui/application.h"
#include "platform/ui/navigation_controller.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_renderer_client.h"
#include "viewer/core/kn_thread_manager.h"

namespace app {

namespace ui = platform::ui;

namespace {

// One slot shared by all portfolio screens, handed out by reference so that it can be replaced as
// well as called. It is empty until installSharePresenter fills it.
PKNPortfolioViewController::SharePresenter& PortfolioSharePresenter() {
  static PKNPortfolioViewController::SharePresenter presenter;
  return presenter;
}

// A name that stays inside the folder it is joined to: one component,
// not "." or "..", no NUL, no longer than a file name may be.
bool IsPlainExtractedName(const std::string& name) {
  // The length 2 is needed: without it the literal would end at its NUL and only "/" would be
  // searched for.
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
         name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

// Removes folder + name when it is a plain name of that folder; through
// the folder itself (opened without following a link), and never a folder.
void RemoveExtractedCopy(const std::string& folder, const std::string& path) {
  // The path must start with the folder and go on past it; the folder alone, or a path elsewhere,
  // is left untouched.
  if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return;
  const std::string name = path.substr(folder.size());
  if (!IsPlainExtractedName(name)) return;
  // Without its final "/", which would follow a link in its place.
  const std::string dir_path = folder.substr(0, folder.size() - 1);
  // Reached with an empty string when the folder is empty or just "/"; nothing is removed then.
  if (dir_path.empty()) return;
  // The removal below goes through this descriptor, so it acts on the directory opened here even
  // if the path is changed afterwards. With flag 0, unlinkat removes a link itself, not its
  // target, and fails on a directory.
  const int dir = ::open(dir_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  ::unlinkat(dir, name.c_str(), 0);
  ::close(dir);
}

// "/docs/a.pdf" gives "a.pdf", a path without "/" comes back whole, and one ending in "/" gives an
// empty name.
std::string PortfolioLastComponent(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The attachments folder, ending with "/", made when missing; whatever
// else stands at its path (a file, a link) is removed first.
std::string PrepareAttachmentsFolder() {
  // With no registered app or no configured directory the result is empty, and
  // setExtractedFileName then accepts no name.
  std::string folder = folivo::KNApp::IsRegistered() ? folivo::KNApp::Get().getAttachmentsDownloadDirectory() : std::string();
  if (folder.empty()) return folder;
  if (folder.back() != '/') folder += '/';
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path path(folder.substr(0, folder.size() - 1));
  // symlink_status looks at the link and not at its target, so even a link to a directory counts
  // as something else and is removed. The error code overloads keep a failure from throwing.
  const fs::file_status status = fs::symlink_status(path, error);
  if (fs::exists(status) && !fs::is_directory(status)) fs::remove(path, error);
  platform::files::PrivateFolder(path.string());
  return folder;
}

}  // namespace

bool PKNPortfolioViewController::documentHasAttachments(folivo::KNDocument* document) {
  if (!document) return false;
  bool has = false;
  // The caller blocks until the runnable has finished; that is what allows it to write to the
  // local variable has by reference. Without a client or an engine document the answer stays
  // false.
  folivo::KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<folivo::KNFunctionRunnable>(
      document,
      [document, &has] {
        folivo::KNRendererClient* client = document->getRendererClient();
        has = client && client->getDocument() && client->getDocument()->hasEmbeddedFiles();
      },
      folivo::RunnableType::Default, false));
  return has;
}

std::shared_ptr<PKNPortfolioViewController> PKNPortfolioViewController::showAttachmentsOf(
    PKNDocumentViewControllerReader& screen) {
  folivo::KNDocLoaderManager* loader = screen.docLoaderManager();
  ui::NavigationController* navigation = screen.navigation_controller();
  if (!loader || !loader->getDocument() || !navigation) return nullptr;
  auto attachments = initWithDocument(loader->getDocument(), loader, true);
  KNToolsAwareNavigationController::pushOn(*navigation, attachments, true);
  return attachments;
}

void PKNPortfolioViewController::installSharePresenter(SharePresenter presenter) {
  // Installing an empty function takes the share button away again, since respondsToTopBarAction
  // tests the slot.
  PortfolioSharePresenter() = std::move(presenter);
}

// The constructor only stores its arguments, because the top bar, the handler and the observers
// need a shared_ptr to the finished screen. The handler is set before the first listing is
// requested, so there is something to receive the answer.
std::shared_ptr<PKNPortfolioViewController> PKNPortfolioViewController::initWithDocument(
    folivo::KNDocument* document, folivo::KNDocLoaderManager* loader, bool showingAttachments) {
  std::shared_ptr<PKNPortfolioViewController> screen(
      new PKNPortfolioViewController(document, loader, showingAttachments));
  screen->top_bar_ = std::make_shared<KNStandardTopBarViewController>(
      std::static_pointer_cast<KNStandardTopBarViewControllerDelegate>(screen));
  screen->portfolio_manager_ = std::make_unique<folivo::KNPortfolioViewManager>(document);
  screen->portfolio_manager_->setHandler(std::make_unique<folivo::PKNPortfolioViewHandler>(screen));
  screen->data_dir_ = PrepareAttachmentsFolder();
  screen->portfolio_manager_->setPortfolioDownloadDir(nq::String(screen->data_dir_.c_str()));
  // The view need not be loaded yet: rows that arrive early are just collected in file_list_.
  screen->portfolioGetEntriesInDirectory();
  platform::dispatch::NotificationCenter& centre = platform::dispatch::NotificationCenter::Default();
  // An extraction still running when the app stops being active is cancelled, the same way as by a
  // tap on the overlay.
  screen->observations_.push_back(centre.AddObserver<PKNPortfolioViewController>(
      screen, ui::kWillResignActiveNotification, nullptr, nullptr,
      [](PKNPortfolioViewController& s, const platform::dispatch::Notification&) { s.cancelFileExtraction(); }));
  screen->observations_.push_back(centre.AddObserver<PKNPortfolioViewController>(
      screen, folivo::PKNDocLoaderManagerReaderNotifications::notificationLanthorFileSwapped(), nullptr, nullptr,
      [](PKNPortfolioViewController& s, const platform::dispatch::Notification&) { s.top_bar_->updateState(); }));
  return screen;
}

PKNPortfolioViewController::PKNPortfolioViewController(folivo::KNDocument* document, folivo::KNDocLoaderManager* loader,
                                                       bool showingAttachments)
    : PKNBaseUITableViewController(folivo::PKNBaseUITableViewControllerConstants::cellHeight()),
      document_(document),
      loader_(loader),
      showing_attachments_(showingAttachments) {}

// Covers a screen that ends without having left a parent. After a normal exit WillMoveToParent has
// done this work already, and endPortfolio and releaseLoader find only null pointers and an empty
// path.
PKNPortfolioViewController::~PKNPortfolioViewController() {
  if (is_view_loaded()) {
    tableView().set_data_source(nullptr);
    tableView().set_list_delegate(nullptr);
  }
  endPortfolio();
  releaseLoader();
}

void PKNPortfolioViewController::releaseLoader() {
  // The portfolio's loader ends with its screen: it must not stay among
  // the live documents.
  if (!showing_attachments_ && loader_) {
    // The state is set while the manager still exists. In attachments mode this branch is skipped
    // and the pointer is merely forgotten, since another screen still uses the manager.
    loader_->setDocumentState(folivo::DocumentState::Closed);
    delete loader_;
  }
  // Nulling both pointers makes a second call harmless and tells the other methods that the
  // document is out of reach.
  loader_ = nullptr;
  document_ = nullptr;
}

void PKNPortfolioViewController::endPortfolio() {
  // The extraction is stopped before its copy is deleted, and the manager goes last. Callers run
  // releaseLoader after this, never before, because in portfolio mode that deletes the loader.
  if (portfolio_manager_) portfolio_manager_->cancelFileExtraction();
  setOpenFileName("");
  // Before the document can go: the manager unregisters from it.
  portfolio_manager_.reset();
}

void PKNPortfolioViewController::LoadView() {
  PKNBaseUITableViewController::LoadView();
  // The result is dropped on purpose; the call is there to have the bar's view ready together with
  // the screen's.
  top_bar_->view();
}

void PKNPortfolioViewController::ViewDidLoad() {
  PKNBaseUITableViewController::ViewDidLoad();
  auto self = std::static_pointer_cast<PKNPortfolioViewController>(shared_from_this());
  ui::TableView& table = tableView();
  table.RegisterCell(PKNPortfolioTableViewCell::kReuseIdentifier,
                     [] { return std::make_shared<PKNPortfolioTableViewCell>(); });
  // The aliasing constructor gives a pointer to the base interface that shares ownership with
  // self, so no second, independent owner of the screen arises.
  table.set_data_source(std::shared_ptr<ui::CellListView::DataSource>(self, this));
  table.set_list_delegate(std::shared_ptr<ui::CellListView::Delegate>(self, this));
  table.set_accessibility_identifier(kTableIdentifier);
  table.set_accessibility_label(showing_attachments_ ? KNString::IDS_ATTACHMENTS_STR() : KNString::IDS_PORTFOLIO_BACK_BUTTON());
  top_bar_->updateState();
  // The answer comes to onDefaultAttachmentEntryFound, which opens the entry under an overlay on
  // this view; hence the request waits until the table is set up.
  if (!showing_attachments_ && portfolio_manager_) portfolio_manager_->getDefaultAttachmentEntry();
}

void PKNPortfolioViewController::ViewDidAppear(bool animated) {
  PKNBaseUITableViewController::ViewDidAppear(animated);
  // The bar is no child of this screen: it learns of the width here.
  top_bar_->updateState();
}

// Compares with the bottom of the navigation stack. A screen without navigation is not a root.
bool PKNPortfolioViewController::isRoot() const {
  ui::NavigationController* navigation = navigation_controller();
  return navigation && !navigation->view_controllers().empty() &&
         navigation->view_controllers().front().get() == this;
}

void PKNPortfolioViewController::setBackFromRootSuppressed(bool suppressed) {
  back_from_root_suppressed_ = suppressed;
  top_bar_->updateState();
}

void PKNPortfolioViewController::WillMoveToParent(ui::ViewController* parent) {
  // Read before the base class handles the move, while the screen can still be found in its
  // navigation stack.
  const bool was_root = !parent && isRoot();
  PKNBaseUITableViewController::WillMoveToParent(parent);
  // The file is fetched through loader_, so the reference must be dropped before releaseLoader
  // clears it. Gaining a parent adds one reference and losing it removes one; file infos that do
  // not count references are passed over.
  const std::shared_ptr<folivo::PVFile> file = loader_ ? loader_->getFile() : nullptr;
  if (auto* counted = dynamic_cast<PKNFileInfoRefCounting*>(KNFile::fileInfoFromPVFile(file.get()).get()))
    parent ? counted->addReference() : counted->removeReference();
  if (parent) return;
  // Undoes what DidMoveToParent set up for a root screen: the auxiliary bar and the suppressed
  // back button.
  if (was_root) {
    KNShellServices::shared().hideTopAuxiliaryBar();
    back_from_root_suppressed_ = false;
  }
  dismissProgress();
  // From here on the screen may live on but is spent: it has no manager, loader or document, and
  // adding it to a parent again does not bring them back.
  endPortfolio();
  releaseLoader();
}

void PKNPortfolioViewController::DidMoveToParent(ui::ViewController* parent) {
  PKNBaseUITableViewController::DidMoveToParent(parent);
  if (!parent || !isRoot()) return;
  // The shell keeps the action for as long as its bar needs it; a weak pointer lets the screen go
  // meanwhile, and a late tap then does nothing.
  std::weak_ptr<PKNPortfolioViewController> weak =
      std::static_pointer_cast<PKNPortfolioViewController>(shared_from_this());
  // The shell's answer decides about the back button: on true, the root screen stops offering its
  // own and leaves the way back to the auxiliary bar.
  setBackFromRootSuppressed(KNShellServices::shared().showTopAuxiliaryBarWithAction([weak] {
    auto screen = weak.lock();
    if (!screen || !screen->loader_) return;
    // A portfolio has no changes of its own to save first.
    if (const PKNFileInfoPtr info = KNFile::fileInfoFromPVFile(screen->loader_->getFile().get()))
      info->returnToSourceAppWithPendingChanges(false);
  }));
}

// Without a manager this reports the root, so no way up is offered.
std::string PKNPortfolioViewController::currentDirectory() const {
  return portfolio_manager_ ? portfolio_manager_->currentDirectory() : "/";
}

// ---- Folders and files

void PKNPortfolioViewController::portfolioGetEntriesInDirectory() {
  // Folders and files come back as two separate calls of listEntriesInDirectory. The flags record
  // which of them has arrived, so both must be down before a new request.
  file_list_available_ = false;
  dir_list_available_ = false;
  if (portfolio_manager_) portfolio_manager_->getEntriesInDirectory();
}

void PKNPortfolioViewController::listEntriesInDirectory(const std::vector<std::string>& names, bool isDir) {
  (isDir ? dir_list_available_ : file_list_available_) = true;
  std::vector<PortfolioCellEntry> entries;
  // The way up carries the parent marker itself, whatever the shown
  // text: the folder rule takes exactly ".." as the parent.
  if (isDir && currentDirectory() != "/") entries.push_back({kParentMarker, true});
  for (const std::string& name : names) entries.push_back({name, isDir});
  // Each batch goes in front of what is there, so the one arriving last stands first. In a
  // subfolder, files [a.pdf] followed by folders [x] give "..", x, a.pdf; the folders lead only
  // because their batch comes second.
  file_list_.insert(file_list_.begin(), entries.begin(), entries.end());
  // Reloads only when both batches are in, which avoids showing half a folder.
  if (file_list_available_ && dir_list_available_ && is_view_loaded()) tableView().ReloadData();
}

void PKNPortfolioViewController::onDirectoryChange() {
  // Must come before the request: new batches are inserted, not swapped in, so the old folder's
  // rows would otherwise remain below them.
  file_list_.clear();
  portfolioGetEntriesInDirectory();
}

// Only asks the manager to move. The rows change later, when onDirectoryChange reports the new
// folder.
void PKNPortfolioViewController::changeDirectory(const std::string& name) {
  if (portfolio_manager_) portfolio_manager_->changeDirectory(nq::String(name.data(), name.size()));
}

void PKNPortfolioViewController::openFile(const std::string& name) {
  if (!portfolio_manager_) return;
  // Makes sure the view exists before shared_view() is handed to the overlay.
  view();
  dismissProgress();
  progress_ = folivo::PKNProgressViewController::initWithController(
      std::static_pointer_cast<PKNPortfolioViewController>(shared_from_this()), shared_view());
  progress_->showProgressViewShowingBackground(true, 0);
  // Keeps the user from leaving or sharing in the middle of an extraction. stop() turns the bar on
  // again.
  top_bar_->view()->set_user_interaction_enabled(false);
  // Kept apart from the extracted name, which may differ; finishedExtractingFile gives this one to
  // the reader's file info.
  opening_name_ = name;
  portfolio_manager_->openFile(nq::String(name.data(), name.size()));
}

void PKNPortfolioViewController::setExtractedFileName(const std::string& name) {
  // The engine gives plain names; anything else is not ours to keep or
  // later to delete.
  setOpenFileName(IsPlainExtractedName(name) && !data_dir_.empty() ? data_dir_ + name : std::string());
}

void PKNPortfolioViewController::setOpenFileName(std::string path) {
  // Extracting the same name again yields the same path; without this return the fresh copy would
  // be deleted as if it were the old one.
  if (path == open_file_name_) return;
  if (!open_file_name_.empty()) RemoveExtractedCopy(data_dir_, open_file_name_);
  open_file_name_ = std::move(path);
}

void PKNPortfolioViewController::finishedExtractingFile() {
  dismissProgress();
  progress_.reset();
  // setExtractedFileName has to run before this call; an empty path means there is nothing
  // acceptable to open.
  if (open_file_name_.empty()) return;
  auto file = KNFile::create(std::make_shared<PKNAttachmentFileInfo>(open_file_name_, opening_name_));
  auto reader = std::make_shared<PKNDocLoaderControllerReader>(file, 0, -1);
  if (ui::NavigationController* navigation = navigation_controller())
    KNToolsAwareNavigationController::pushOn(*navigation, reader, true);
}

// Leaves open_file_name_ as it is; deleting the copy is the part of cleanUpCache, which the
// handler calls.
void PKNPortfolioViewController::cancelFileExtraction() {
  dismissProgress();
  progress_.reset();
  if (portfolio_manager_) portfolio_manager_->cancelFileExtraction();
}

void PKNPortfolioViewController::cleanUpCache() {
  setOpenFileName("");
  dismissProgress();
  progress_.reset();
}

void PKNPortfolioViewController::onDefaultAttachmentEntryFound(const std::string& path) {
  // "/docs/a.pdf" opens "a.pdf" and then returns the list to the root. The open request goes first
  // because it carries only the bare name, without its folder.
  openFile(PortfolioLastComponent(path));
  changeDirectory("/");
}

// The overlay object is kept here; callers that are done with it reset progress_ themselves.
void PKNPortfolioViewController::dismissProgress() {
  if (progress_) progress_->dismissProgressView();
}

void PKNPortfolioViewController::stop() {
  // A bar that was never loaded is not loaded just to be enabled.
  if (top_bar_->is_view_loaded()) top_bar_->view()->set_user_interaction_enabled(true);
}

void PKNPortfolioViewController::dismissOnTap() { cancelFileExtraction(); }

// ---- Table

int PKNPortfolioViewController::NumberOfItems(ui::CellListView&, int section) {
  return section == 0 ? static_cast<int>(file_list_.size()) : 0;
}

std::shared_ptr<ui::ListCell> PKNPortfolioViewController::CellForItem(ui::CellListView& list,
                                                                      const ui::IndexPath& path) {
  auto cell = std::dynamic_pointer_cast<PKNPortfolioTableViewCell>(
      list.DequeueReusableCell(PKNPortfolioTableViewCell::kReuseIdentifier, path));
  // The table can still ask for old rows after onDirectoryChange has emptied file_list_ and before
  // the reload; such a row gets an unfilled cell.
  if (!cell || path.item < 0 || static_cast<std::size_t>(path.item) >= file_list_.size()) return cell;
  const PortfolioCellEntry& entry = file_list_[static_cast<std::size_t>(path.item)];
  // All four conditions are needed: an embedded folder that is itself named ".." keeps the folder
  // icon and its text at the root or in a later row.
  const bool parent = entry.isDir && path.item == 0 && entry.entryText == kParentMarker && currentDirectory() != "/";
  std::shared_ptr<const ui::Image> image =
      parent ? PKNFileInfoUtils::imageNamed(kParentImage)
      : entry.isDir ? PKNFileInfoUtils::imageNamed(kFolderImage)
                    : PKNFileInfoUtils::fileBrowserImageForFileWithName(entry.entryText);
  cell->cellImage().set_image(image ? *image : ui::Image());
  // The way up shows only its icon. Its identifier is therefore empty too, and the accessibility
  // label alone names it.
  cell->cellText().set_text(parent ? std::string() : entry.entryText);
  cell->set_accessibility_identifier(cell->cellText().text());
  cell->set_accessibility_label(parent ? KNString::IDS_PARENT_DIRECTORY_STR() : entry.entryText);
  return cell;
}

void PKNPortfolioViewController::DidSelectItem(ui::CellListView& list, const ui::IndexPath& path) {
  if (path.item >= 0 && static_cast<std::size_t>(path.item) < file_list_.size()) {
    // Copied, not referenced: the calls below can lead to onDirectoryChange, which clears the list
    // the entry lives in.
    const PortfolioCellEntry entry = file_list_[static_cast<std::size_t>(path.item)];
    if (entry.isDir)
      changeDirectory(entry.entryText);
    else
      openFile(entry.entryText);
  }
  list.DeselectItem(path);
}

// ---- Tools and top bar

const KNTool& PKNPortfolioViewController::tool() const { return KNTool::viewer(); }

std::shared_ptr<ui::View> PKNPortfolioViewController::topBarView() {
  // Loads the screen first, so that LoadView has prepared the bar before its view is handed out.
  view();
  return top_bar_->shared_view();
}

bool PKNPortfolioViewController::canChooseTool(const KNTool& tool, std::optional<platform::Error>* error) {
  // No tool can be chosen here, but only this one gets an explanation, and only if the caller
  // passed a place for it. Tools are compared by address, so a copy of a KNTool would not match.
  if (&tool == &KNTool::pennet() && error)
    *error = KNToolUnavailableError(KNString::IDS_PENNET_NO_SUPPORTED_DOC(), KNString::IDS_ERROR_UNSUPPORTED_PORTFOLIO());
  return false;
}

bool PKNPortfolioViewController::respondsToTopBarAction(KNTopBarAction action) const {
  switch (action) {
    case KNTopBarAction::kTools:
      return true;
    case KNTopBarAction::kBack:
      // Below the root's position in the stack, back is always offered; the suppression counts for
      // the root alone.
      return !(isRoot() && back_from_root_suppressed_);
    case KNTopBarAction::kShare: {
      if (showing_attachments_ || !PortfolioSharePresenter()) return false;
      // No managed configuration at all means no sharing.
      const KNEMMFeatureTrevix* feature = KNEMMFeatureTrevix::installed();
      return feature && feature->applicationSharingIsEnabled();
    }
    default:
      return false;
  }
}

void PKNPortfolioViewController::topBarTools(ui::View*) { KNShellServices::shared().showToolsMenu(); }

void PKNPortfolioViewController::topBarBack(ui::View*) {
  ui::NavigationController* navigation = navigation_controller();
  // A pushed screen is popped. A root, or a screen without navigation, has nothing to return to,
  // so the open document is closed and the file browser shown.
  if (navigation && !isRoot()) {
    KNToolsAwareNavigationController::popOn(*navigation, true);
    return;
  }
  if (KNDocumentViewerController* viewer = KNDocumentViewerController::shared().get()) viewer->closeDocument();
  KNDocumentViewerController::showFileBrowser(3);
}

void PKNPortfolioViewController::topBarShare(ui::View* sender) {
  // The rule is asked again at the tap, so the managed configuration counts as it stands now and
  // not as it stood when the button was drawn.
  if (sender && PortfolioSharePresenter() && respondsToTopBarAction(KNTopBarAction::kShare)) PortfolioSharePresenter()(*this, *sender);
}

std::optional<std::string> PKNPortfolioViewController::topBarLabelOverride() const {
  if (showing_attachments_) return KNString::IDS_ATTACHMENTS_STR();
  const std::shared_ptr<folivo::PVFile> file = loader_ ? loader_->getFile() : nullptr;
  // "/docs/Set.pdf" is shown as "Set.pdf". Once the loader is released the label is an empty
  // string, which is still an override and not the absence of one.
  return file ? PortfolioLastComponent(std::string(file->getFilePath().view())) : std::string();
}

std::string PKNPortfolioViewController::childsBackButtonTitle() const {
  return showing_attachments_ ? KNString::IDS_ATTACHMENTS_STR() : KNString::IDS_PORTFOLIO_BACK_BUTTON();
}

}  // namespace app
