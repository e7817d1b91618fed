/*
 * Runs the reader's document screen as the host of one mode at a time, such as viewing, find,
 * commenting or editing, held in current_mode_ and swapped through setCurrentMode. Page organising
 * runs beside it in organizing_mode_. A tool choice enters at chooseTool, which ends organising
 * where needed and picks the mode; the mode then supplies the top bar and the toolbar items. The
 * view manager and the loader can be null, so methods fetch them at each call. Going back to the
 * app a file came from saves first, then reports whether changes still wait.
 */
#include "app/docscreen/pkn_document_view_controller_reader.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/cloudfiles/lanthor_pv_file.h"
#include "app/cloudfiles/pkn_lanthor_file_info.h"
#include "app/docscreen/kn_cross_device_recents.h"
#include "app/docscreen/kn_doc_view_manager_reader.h"
#include "app/docscreen/kn_document_mode_find_reader.h"
#include "app/docscreen/kn_document_mode_organizing.h"
#include "app/docscreen/kn_document_mode_viewing.h"
#include "app/docscreen/kn_document_viewer_controller.h"
#include "app/docscreen/kn_page_thumbnails_view_controller.h"
#include "app/docscreen/kn_reader_comment_modes.h"
#include "app/docscreen/kn_reader_editing_mode.h"
#include "app/docscreen/kn_save_thumbnail_runnable.h"
#include "app/docscreen/kn_signature_menu.h"
#include "app/docscreen/kn_signature_sync.h"
#include "app/docscreen/kn_signing_actions.h"
#include "app/docscreen/pkn_app_reader.h"
#include "app/docscreen/pkn_doc_loader_manager_reader.h"
#include "app/files/kn_document_viewer.h"
#include "app/files/kn_file.h"
#include "app/files/kn_file_system_protocol.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_shell_services.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "app/tools/kn_tools_aware_navigation_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/popover_presentation_controller.h"
#include "platform/ui/window.h"
#include "services/workflows/kn_outbox_queue.h"
#include "services/workflows/kn_outbox_task_store.h"
#include "services/workflows/kn_services_manager.h"
#include "services/workflows/kn_upload_progress_view_controller.h"
#include "viewer/comments/pv_text_selector.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_pdf_link_gesture_handler.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/forms/kn_widget_handler.h"
#include "viewer/ui/kn_alert.h"
#include "viewer/ui/kn_ui_utils.h"
#include "viewer/ui/pkn_toast.h"
#include "viewer/ui/pkn_user_bookmark_manager.h"
#include "viewer/ui/pv_analytics.h"

namespace app {

namespace {

// The security popover's text: what the document forbids.
class SecurityViewController final : public platform::ui::ViewController {
 public:
  explicit SecurityViewController(std::string text) : text_(std::move(text)) {}
  void LoadView() override {
    auto label = std::make_shared<platform::ui::Label>();
    label->set_text(text_);
    // presentSecurityPopover measures the text with a label that has this same line setting. If
    // the two differ, the popover's height no longer fits what is shown here.
    label->set_number_of_lines(0);
    label->set_accessibility_identifier("SecurityDescription");
    set_view(label);
  }

 private:
  // Kept because the label is built in LoadView, not in the constructor.
  std::string text_;
};

// The current mode's top bar fills it.
class ModeTopBarView final : public platform::ui::View {
 public:
  void LayoutSubviews() override {
    // The bar gets the whole view at each layout pass, so it follows a resize. setCurrentMode
    // still sets the frame when it adds a bar, ahead of the next pass.
    for (const auto& bar : subviews()) bar->set_frame(bounds());
  }
};

// One presenter serves all screens and is empty until installScanShareCoachmark fills it. It is
// allocated once and never deleted, so no static destructor runs for it at exit.
PKNDocumentViewControllerReader::ScanShareCoachmark& ScanShareCoachmarkPresenter() {
  static auto* present = new PKNDocumentViewControllerReader::ScanShareCoachmark;
  return *present;
}

}  // namespace

// The container of the top bars exists from construction on, so setCurrentMode can use it without
// a null check.
PKNDocumentViewControllerReader::PKNDocumentViewControllerReader(folivo::KNDocument* document,
                                                                 folivo::KNDocLoaderManager* loader)
    : PKNDocumentViewControllerBase(document, loader), top_bar_view_(std::make_shared<ModeTopBarView>()) {}

PKNDocumentViewControllerReader::~PKNDocumentViewControllerReader() = default;

std::unique_ptr<folivo::KNDocViewManager> PKNDocumentViewControllerReader::makeViewManager(
    folivo::KNDocument* document, folivo::KNDocLoaderManager* loader, nq::IntegralSize screen) {
  // The type matters: readerViewManager casts back to it, and with any other type commentManager
  // and textSelector would answer null.
  return std::make_unique<folivo::KNDocViewManagerReader>(document, loader, screen);
}

folivo::KNDocViewManagerReader* PKNDocumentViewControllerReader::readerViewManager() const {
  // The one this screen makes (makeViewManager); null before and after.
  return dynamic_cast<folivo::KNDocViewManagerReader*>(docViewManager());
}

// Sets up what hangs on the document: bookmarks, recent files, the night-mode observer and the
// text selector's canvas. It calls self(), which needs a shared_ptr owner, so it cannot be called
// from the constructor.
void PKNDocumentViewControllerReader::didInitWithDocument() {
  folivo::KNDocViewManagerReader* manager = readerViewManager();
  if (manager) manager->setUserBookmarkManager(createUserBookmarkManager());
  // The file joins the recent files as it opens (those whose kind keeps
  // none, attachments for one, stay out).
  if (folivo::KNDocLoaderManager* loader = docLoaderManager()) {
    const folivo::PVFile* file = loader->getFile().get();
    if (KNFile::canAddToRecents(file)) {
      // The question about other devices is nested here on purpose: a file that recent files turn
      // down is not sent to them either.
      KNFile::addToRecents(file);
      // And, for the kinds that travel, the user's other devices.
      if (KNFile::shouldAddToRoamlink(file))
        KNCrossDeviceRecents::shared().addFileToRecentFiles(std::string(file->getFilePath().view()),
                                                            folivo::lanthorAssetIDForPVFile(file),
                                                            folivo::lanthorSourceForPVFile(file));
    }
  }
  // The view-mode menu's switch sets the preference; the tiles are painted
  // again in the colours the application shows now (editing keeps day
  // colours while it runs).
  night_mode_ = folivo::KNPrefs::shared().Observe(
      "nightMode", [weak = std::weak_ptr<PKNDocumentViewControllerReader>(self())](std::string_view,
                                                                                  platform::dispatch::Change change) {
        // Other phases of the change are skipped, as the colours must be asked for once the new
        // value is in place.
        if (change != platform::dispatch::Change::kDid) return;
        const auto screen = weak.lock();
        // The observer holds the screen weakly, so the preference does not keep a closed screen
        // alive. The view manager is checked as well, because it can be gone while the screen
        // still exists.
        if (!screen || !screen->docViewManager()) return;
        // KNApp::Get is reached only when an application is registered; without one the argument
        // is false and the tiles take the day colours.
        screen->docViewManager()->nightModeToggled(folivo::KNApp::IsRegistered() &&
                                                   folivo::KNApp::Get().showsNightColours());
        screen->updateBackgroundColor();
      });
  // The selection's handles go on this screen's canvas.
  if (manager && manager->textSelector()) manager->textSelector()->setDocController(self());
}

// Picks the bookmark store in two steps. The file's own info is asked first, and if there is none,
// or it makes no manager, a local one tied to the file's path is used. Without a file the result
// is null, which didInitWithDocument hands on as it is.
std::shared_ptr<folivo::PKNUserBookmarkManager> PKNDocumentViewControllerReader::createUserBookmarkManager() {
  folivo::KNDocLoaderManager* loader = docLoaderManager();
  const std::shared_ptr<folivo::PVFile>& file = loader ? loader->getFile() : nullptr;
  if (!file) return nullptr;
  if (const auto* bridge = dynamic_cast<const KNFile*>(file.get()))
    if (const PKNFileInfoPtr& info = bridge->fileInfo())
      if (auto manager = info->makeUserBookmarkManagerWithController(self())) return manager;
  return std::make_shared<folivo::PKNLocalFileUserBookmarkManager>(self(), std::string(file->getFilePath().view()));
}

void PKNDocumentViewControllerReader::ViewDidLoad() {
  PKNDocumentViewControllerBase::ViewDidLoad();
  // The first mode goes through the same checks as later ones. If it is refused, current_mode_
  // stays null and didActivateWithPreviousTool can try again.
  setCurrentMode(KNDocumentModeViewing::Make(self()));
  observeScreenReader();
  // Each change of what the window docks at its bottom (a field's forms
  // bar, a picker) comes with the docked area's frame, empty when none.
  keyboard_area_ = platform::dispatch::NotificationCenter::Default().AddObserver<PKNDocumentViewControllerReader>(
      self(), platform::ui::kKeyboardWillChangeFrameNotification, nullptr, nullptr,
      [](PKNDocumentViewControllerReader& screen, const platform::dispatch::Notification& note) {
        // A missing frame and one of zero height both count as hidden. A docked area growing from
        // 200 to 260 leaves shown true, equal to the stored flag, so nothing happens; going from
        // 260 to 0 flips it and the toolbar is worked out again.
        const auto* frame = note.Info<platform::ui::Rect>(platform::ui::kKeyboardFrameEndKey);
        const bool shown = frame && frame->height() > 0;
        if (shown == screen.keyboard_area_shown_) return;
        screen.keyboard_area_shown_ = shown;
        screen.updateToolbarForMode(screen.current_mode_.get());
      });
}

// Runs at each appearance, but appeared_ limits the open report and the view-mode analytics to the
// first one that finds a view manager.
void PKNDocumentViewControllerReader::ViewDidAppear(bool animated) {
  PKNDocumentViewControllerBase::ViewDidAppear(animated);
  if (folivo::KNDocViewManager* manager = docViewManager(); manager && !appeared_) {
    appeared_ = true;
    manager->didOpen();
    if (const auto analytics = KNZFKAnalytics::shared())
      analytics->trackViewerModeDurationStartInViewMode(static_cast<std::int32_t>(manager->getViewMode()),
                                                        manager->getPageCount());
  }
  if (platform::ui::Window* window = view()->window()) {
    // ViewWillDisappear clears the subject, so it is worked out again at each appearance. The copy
    // lets that method tell its own subject from one set by another screen.
    window_subject_ = windowSubject();
    window->set_subject(window_subject_);
  }
  // Without a mode there are no bars to fill, and neither the brightness lock nor the coachmark is
  // reached.
  if (!current_mode_) return;
  // Needed again here because updateToolbarForMode leaves the navigation bar alone while another
  // screen is on top. It also has to come before the coachmark, which searches toolbar_items for
  // the button to point at.
  updateToolbarForMode(current_mode_.get());
  current_mode_->updateTopBarState();
  brightness_lock_.lockScreenBrightness();
  showScanShareCoachmarkIfDue();
}

void PKNDocumentViewControllerReader::showScanShareCoachmarkIfDue() {
  folivo::KNDocLoaderManager* loader = docLoaderManager();
  // The request travels as one bit in the loader's open options. A document opened without that
  // bit leaves the flag unset and shows nothing.
  if (showedScanShareCoachmark || !loader || !(loader->getOpenOptions() & kShowScanShareCoachmarkOption)) return;
  // Once per screen, even when no share button is there to point at.
  showedScanShareCoachmark = true;
  const ScanShareCoachmark& present = ScanShareCoachmarkPresenter();
  // The flag is already set at this point, so a presenter installed later does not bring the
  // coachmark up on this screen.
  if (!present) return;
  // The share button is recognised by its localised label, so the toolbar item must take its label
  // from this same string. The first match ends the search, even when that item has no view yet.
  const std::string share = KNString::IDS_SHARE_ACCESSIBILITY_LABEL();
  for (const auto& item : toolbar_items)
    if (item && item->accessibility_label() == share) {
      if (const auto anchor = item->view()) present(*anchor);
      return;
    }
}

void PKNDocumentViewControllerReader::installScanShareCoachmark(ScanShareCoachmark present) {
  ScanShareCoachmarkPresenter() = std::move(present);
}

void PKNDocumentViewControllerReader::willShowToolSwitcher() {
  if (folivo::KNDocViewManager* manager = docViewManager()) manager->deactivateActiveHandler();
}

// willDeactivate drops the mode, so a return normally starts again in viewing. A mode that refused
// to end then is still current, and it is kept.
void PKNDocumentViewControllerReader::didActivateWithPreviousTool(const KNTool*) {
  if (!current_mode_) setCurrentMode(KNDocumentModeViewing::Make(self()));
}

// Ends the handler, then asks for no mode at all. The result of setCurrentMode is not used: a mode
// that cannot be left tells the user why and stays current.
void PKNDocumentViewControllerReader::willDeactivate() {
  if (folivo::KNDocViewManager* manager = docViewManager()) manager->deactivateActiveHandler();
  setCurrentMode(nullptr);
}

// The screen must already be owned by a shared_ptr. Callbacks that outlive the call should turn
// the result into a weak_ptr, as the observers here do, or they keep the screen alive.
std::shared_ptr<PKNDocumentViewControllerReader> PKNDocumentViewControllerReader::self() {
  return std::static_pointer_cast<PKNDocumentViewControllerReader>(shared_from_this());
}

// Null both for another mode and for no mode, so callers that must tell these apart also test
// current_mode_.
KNDocumentModeViewing* PKNDocumentViewControllerReader::viewingMode() const {
  return dynamic_cast<KNDocumentModeViewing*>(current_mode_.get());
}

// The one place that replaces current_mode_. The old mode, the active handler and the new mode can
// each refuse, and they are asked in that order before anything changes, so false means the screen
// is as it was. The modes explain their own refusal to the user; the handler's refusal is silent
// here. A null mode is allowed and leaves the screen with no bars.
bool PKNDocumentViewControllerReader::setCurrentMode(const std::shared_ptr<KNDocumentModeProtocol>& mode) {
  if (current_mode_ && !current_mode_->canExitMode()) {
    current_mode_->showCannotExitModeReason();
    return false;
  }
  folivo::KNDocViewManager* manager = docViewManager();
  if (manager && !manager->canDeactivateActiveHandler()) return false;
  if (mode && !mode->canEnterModeWithDocViewController(*this)) {
    mode->showCannotEnterModeReason();
    return false;
  }
  if (manager) manager->deactivateActiveHandler();
  // The new mode is current before either callback below runs, so code they call back into sees
  // it. The local reference keeps the old mode alive until its exitMode has finished.
  const std::shared_ptr<KNDocumentModeProtocol> old = std::exchange(current_mode_, mode);
  // The new top bar is in place before the mode starts (the find bar's
  // field takes the focus on entry).
  if (old)
    if (const auto bar = old->topBarView()) bar->RemoveFromSuperview();
  if (mode)
    if (const auto bar = mode->topBarView()) {
      bar->set_frame(top_bar_view_->bounds());
      top_bar_view_->AddSubview(bar);
    }
  // The old mode ends before the new one starts, so a setting that both touch ends up as the new
  // mode wants it.
  if (old) old->exitMode();
  if (mode) mode->enterMode();
  updateToolbarForMode(mode.get());
  if (mode) mode->updateTopBarState();
  return true;
}

// Takes the items from the mode, then shows or hides the navigation toolbar. A null mode gives an
// empty list, which hides it.
void PKNDocumentViewControllerReader::updateToolbarForMode(KNDocumentModeProtocol* mode) {
  toolbar_items = mode ? mode->toolBarItems() : std::vector<std::shared_ptr<platform::ui::BarButtonItem>>();
  platform::ui::NavigationController* navigation = navigation_controller();
  // The items are stored even when this screen is not on top, but the bar then belongs to another
  // screen and must not be changed. ViewDidAppear calls again once this screen shows.
  if (!navigation || navigation->top_view_controller() != this) return;
  const KNDocumentModeViewing* viewing = viewingMode();
  // Any one of three conditions hides the toolbar: no items, a viewing mode whose bars are hidden,
  // or something docked at the window's bottom. With four items and visible bars it shows; once a
  // forms bar docks, the same four items are hidden.
  navigation->set_toolbar_hidden(toolbar_items.empty() || (viewing && !viewing->barsVisible()) ||
                                 keyboard_area_shown_);
  // What a narrow window's bar names its menu of the tools it has no
  // room for.
  if (platform::ui::ToolBar* bar = navigation->toolbar()) bar->more_item()->set_title(KNString::IDS_MORE_COMMAND_LABEL());
  navigation->UpdateBars();
  // The toolbar's buttons are made by the bar: they take their names now.
  if (viewing)
    for (const auto& item : toolbar_items)
      if (const auto shown = item->view()) shown->set_accessibility_identifier(viewing->identifierOf(*item));
}

// Does more than set the viewing mode: the shell is also asked to activate the document viewer as
// its primary controller. back() sets the mode alone, since it needs no such switch.
void PKNDocumentViewControllerReader::switchToViewer() {
  setCurrentMode(KNDocumentModeViewing::Make(self()));
  KNShellServices::shared().activatePrimaryViewController(KNDocumentViewerController::shared(), 0);
}

// If find is already running, its field just takes the focus again. Otherwise find starts from
// viewing mode only; in any other mode the call does nothing.
void PKNDocumentViewControllerReader::enterFindMode() {
  if (auto* find = dynamic_cast<KNDocumentModeFindReader*>(current_mode_.get())) {
    find->find().searchBar()->BecomeFirstResponder();
    return;
  }
  folivo::KNDocViewManager* manager = docViewManager();
  if (!manager || !viewingMode()) return;
  if (manager->getViewMode() == folivo::PDFViewMode::Reflow) {
    auto alert = platform::ui::AlertController::Make(KNString::IDS_TOOL_REFLOW_ERROR_TITLE(),
                                                     KNString::IDS_SEARCH_REFLOW_ERROR_DESC());
    alert->AddAction({KNString::IDS_OK_STR(), platform::ui::AlertAction::Style::kCancel, nullptr});
    platform::ui::ViewController* top = folivo::utils::topPresentingViewController();
    // The alert is skipped when the top controller already presents something.
    if (top && !top->presented_view_controller()) top->Present(alert, true);
    return;
  }
  // Asked before the find mode is built, so a handler that cannot let go costs nothing.
  // setCurrentMode asks again when it switches.
  if (!canPerformActionThatDeactivatesHandler()) return;
  setCurrentMode(KNDocumentModeFindReader::Make(self()));
}

// Only a running find bar is offered the key. False means it was not used, so the caller can
// handle it.
bool PKNDocumentViewControllerReader::handleModeKey(const std::string& key) {
  auto* find = dynamic_cast<KNDocumentModeFindReader*>(current_mode_.get());
  return find && find->find().handleKey(key);
}

const KNTool& PKNDocumentViewControllerReader::tool() const {
  // Organising comes first because chooseTool starts it without replacing current_mode_, which
  // still names the mode underneath.
  if (organizingMode()) return KNTool::organizePages();
  return current_mode_ ? current_mode_->tool() : KNTool::viewer();
}
KNDocumentModeOrganizing* PKNDocumentViewControllerReader::organizingMode() const {
  // The object is kept for reuse after organising ends, so a non-null pointer alone does not mean
  // that it is running; active() decides.
  return organizing_mode_ && organizing_mode_->active() ? organizing_mode_.get() : nullptr;
}

// Answers whether a tool may be chosen now, filling error with a text for the user where there is
// one. False with no error is possible, so callers must not count on a text. Tools are compared by
// address, which works as long as each accessor returns the same object at each call.
bool PKNDocumentViewControllerReader::canChooseTool(const KNTool& tool, std::optional<platform::Error>* error) {
  if (&tool == &KNTool::organizePages())
    return organizingMode() || KNDocumentModeOrganizing::canEnterModeWithDocViewController(*this, error);
  if (&tool == &KNTool::comment()) {
    folivo::KNDocViewManager* manager = docViewManager();
    // A handler that cannot let go refuses the tool without an error text.
    if (manager && !manager->canDeactivateActiveHandler()) return false;
    const std::optional<KNModeRefusal> refusal = KNDocumentModeCommenting::canEnterMode(*this);
    // Code 1: the user has been told (the read-only alert).
    if (refusal && refusal->code != 1 && error)
      *error = KNToolUnavailableError(refusal->description, refusal->failureReason);
    return !refusal;
  }
  if (&tool == &KNTool::olvex()) return olvexAllowed(error);
  // Edit PDF is the paragraph editing of this document (the mode says
  // itself why it cannot start: a read-only file, an attachment).
  if (&tool == &KNTool::edit()) return true;
  // The viewer is a choice only where it would change something: while organising, or in a mode
  // that belongs to another tool. In plain viewing mode the answer is false, as it is for a tool
  // not handled above.
  return &tool == &KNTool::viewer() && (organizingMode() || (current_mode_ && &current_mode_->tool() != &tool));
}

namespace {
PKNDocumentViewControllerReader::ExportFile& Exporter() {
  // Built on first use and shared by all screens. It stays empty until installExport is called,
  // and switchToOlvex then shows an alert in place of the export.
  static PKNDocumentViewControllerReader::ExportFile exporter;
  return exporter;
}
}  // namespace

void PKNDocumentViewControllerReader::installExport(ExportFile exporter) { Exporter() = std::move(exporter); }

// Goes through the reasons against an export in order, and the first that applies sets the error:
// the document's permissions, an attachment, a requested password, then the file system. A null
// error asks for the verdict alone, as switchToOlvex does.
bool PKNDocumentViewControllerReader::olvexAllowed(std::optional<platform::Error>* error) {
  folivo::KNDocLoaderManager* loader = docLoaderManager();
  // With no file there is nothing to explain, so error stays untouched.
  if (!loader || !loader->getFile()) return false;
  const auto refuse = [error](const std::string& description, const std::string& reason) {
    if (error) *error = KNToolUnavailableError(description, reason);
    return false;
  };
  folivo::KNDocViewManager* manager = docViewManager();
  if (manager && !manager->IsOperationPermitted(0, 3, true))
    return refuse(KNString::IDS_DOC_PERMISSIONS_DIALOG_TITLE(), KNString::IDS_DOC_PERMISSIONS_COMMENTS_DIALOG_STR());
  if (loader->getFile()->isAttachment())
    return refuse(KNString::IDS_DOC_PERMISSIONS_DIALOG_TITLE(), KNString::IDS_CANNOT_EXPORT_ATTACHMENT());
  if (loader->wasPasswordRequested()) return refuse(KNString::IDS_EXPORT_FAILED_PASSWORD_PROTECTED(), "");
  const PKNFileInfoPtr info = KNFile::fileInfoFromPVFile(loader->getFile().get());
  const auto file_system = info ? KNFileSystemRegistry::shared().fileSystemByUniqueId(info->fileSystemUniqueId()) : nullptr;
  std::optional<std::string> unsupported;
  if (file_system && file_system->supportsService(KNFileServiceTypeOlvex, &unsupported)) return true;
  const std::string name = file_system ? file_system->displayName() : std::string();
  // The file system's own reason wins when it gives one. Otherwise the general text is filled with
  // its name: for a display name of "Files", $FILESYSTEM$ becomes Files. Without a file system the
  // name is empty.
  return refuse(KNString::IDS_EXPORT_FAILED_TITLE(),
                unsupported.value_or(replacingTokens(KNString::IDS_EXPORT_FAILED_UNSUPPORTED_FILE_SYSTEM(),
                                                     {{"$FILESYSTEM$", name}})));
}

void PKNDocumentViewControllerReader::switchToOlvex() {
  // Asked again because this method can be called without canChooseTool before it. A refusal here
  // is silent.
  if (!olvexAllowed(nullptr)) return;
  folivo::KNDocLoaderManager* loader = docLoaderManager();
  // The export reads the file: what the screen shows is saved first.
  loader->saveDocument(false);
  if (auto* reader = dynamic_cast<folivo::PKNDocLoaderManagerReader*>(loader))
    reader->saveDocState(folivo::DocumentState::Active);
  const std::shared_ptr<folivo::PVFile> file = loader->getFile();
  const PKNFileInfoPtr info = KNFile::fileInfoFromPVFile(file.get());
  // Counted before the exporter is looked for, so attempts that end in the not-set-up alert are
  // included. An unknown source type is recorded as an empty text.
  folivo::PVAnalytics::shared().trackEvent(
      "Olvex:Conversion:Attempt with Document",
      platform::settings::Dictionary{
          {"qnl.event.eventInfo.documentSourceType",
           platform::settings::Value(info ? info->analyticsFileSourceType().value_or("") : std::string())}});
  if (Exporter())
    Exporter()(file);
  else
    folivo::presentAlertWithTitle(KNString::IDS_EXPORT_FAILED_TITLE(), KNString::IDS_EXPORT_NOT_SET_UP_STR());
  // Runs after either outcome above, so a commenting or editing mode is left even when the alert
  // was shown.
  if (current_mode_ && !viewingMode()) switchToViewer();
}

bool PKNDocumentViewControllerReader::shouldPreventShowingToolSwitcher() {
  folivo::KNDocViewManager* manager = docViewManager();
  // Two separate reasons prevent it: the screen's own flag, or a handler that cannot be
  // deactivated, which willShowToolSwitcher would otherwise have to end.
  return tool_switcher_prevented_ || (manager && !manager->canDeactivateActiveHandler());
}

void PKNDocumentViewControllerReader::switchToCommentShowingDoneButton(bool showingDoneButton) {
  // The last argument offers signing only when there is a shared signature sync and the document
  // supports signatures. signingActions() comes first, so without a sync the second question is
  // not asked.
  setCurrentMode(std::make_shared<KNReaderCommentingMode>(KNDocumentModeCommenting::Make(
      this, showingDoneButton,
      signingActions() && KNDocumentModeSignatureSupport::signatureEnabled(docViewManager()))));
}

// Turning editing off goes through switchToViewer, turning it on through setCurrentMode. Either
// may be refused, so callers should read editingModeActive() afterwards and not assume that the
// state flipped.
void PKNDocumentViewControllerReader::toggleEditing() {
  if (editingModeActive()) {
    switchToViewer();
    return;
  }
  if (!canPerformActionThatDeactivatesHandler()) return;
  setCurrentMode(std::make_shared<KNReaderEditingMode>(*this));
}

bool PKNDocumentViewControllerReader::editingModeActive() const {
  return dynamic_cast<KNReaderEditingMode*>(current_mode_.get()) != nullptr;
}

void PKNDocumentViewControllerReader::enterFreehandInkMode() {
  // The pen comes back to the commenting mode it was opened from.
  const std::shared_ptr<KNDocumentModeProtocol> previous = current_mode_;
  // The screen is held weakly, so an open pen does not keep it alive. The previous mode is held
  // strongly, because setCurrentMode gives up the screen's own reference; when the pen closes,
  // that same object is entered again.
  const std::weak_ptr<PKNDocumentViewControllerReader> weak = self();
  auto ink = KNDocumentModeCommentingInkTool::Make(this, [weak, previous] {
    if (const auto screen = weak.lock()) screen->setCurrentMode(previous);
  });
  setCurrentMode(std::make_shared<KNReaderInkMode>(std::move(ink), *this));
}

folivo::PVCommentManager* PKNDocumentViewControllerReader::commentManager() {
  folivo::KNDocViewManagerReader* manager = readerViewManager();
  return manager ? manager->commentManager() : nullptr;
}

folivo::PVTextSelector* PKNDocumentViewControllerReader::textSelector() {
  folivo::KNDocViewManagerReader* manager = readerViewManager();
  return manager ? manager->textSelector() : nullptr;
}

// Without a view manager the answer is 0.
std::int32_t PKNDocumentViewControllerReader::viewMode() {
  folivo::KNDocViewManager* manager = docViewManager();
  return manager ? static_cast<std::int32_t>(manager->getViewMode()) : 0;
}

bool PKNDocumentViewControllerReader::fileIsAttachment() {
  folivo::KNDocLoaderManager* loader = docLoaderManager();
  return loader && loader->getFile() && loader->getFile()->isAttachment();
}

// False also when there is no file, so false alone does not prove that a file is read-only.
// displayAlertIfReadOnlyFileWithCompletion tests for the file separately for that reason.
bool PKNDocumentViewControllerReader::fileIsWritable() {
  folivo::KNDocLoaderManager* loader = docLoaderManager();
  return loader && loader->getFile() && loader->getFile()->isWritable();
}

void PKNDocumentViewControllerReader::showToast(const std::string& text, std::int32_t style) {
  const auto toast = folivo::PKNToast::initWithText(text);
  toast->style = style;
  toast->show();
}

void PKNDocumentViewControllerReader::dismissToastsOfStyle(std::int32_t style) {
  folivo::PKNToast::dismissActiveToastsOfStyle(style);
}

void PKNDocumentViewControllerReader::announce(const std::string& text) {
  platform::ui::Application::Shared().Announce(text);
}

// Switches the screen's own handler, the comment tools and the link gestures together. The first
// is reached even without a reader view manager; the other two need one.
void PKNDocumentViewControllerReader::setCommentHandlersEnabled(bool enabled) {
  if (docViewHandler()) docViewHandler()->setEnabled(enabled);
  folivo::KNDocViewManagerReader* manager = readerViewManager();
  if (!manager) return;
  manager->setCommentToolsEnabled(enabled);
  // Link handlers are found by type in the whole list, so other handlers keep their state.
  for (folivo::KNDocViewHandler* handler : manager->getHandlers())
    if (dynamic_cast<folivo::KNPDFLinkGestureHandler*>(handler)) handler->setEnabled(enabled);
}

void PKNDocumentViewControllerReader::setWidgetHandlerEnabled(bool enabled) {
  folivo::KNDocViewManager* manager = docViewManager();
  if (!manager) return;
  if (folivo::KNDocViewHandler* widgets = manager->getWidgetHandler()) widgets->setEnabled(enabled);
}

void PKNDocumentViewControllerReader::showToolsMenu() { KNShellServices::shared().showToolsMenu(); }

// Carries out a tool choice. Comment, edit and viewer end organising first; olvex hands over to
// the export; a tool that is already active, or not known here, changes nothing. The method itself
// reports no result, so callers wanting a reason for a refusal ask canChooseTool first.
void PKNDocumentViewControllerReader::chooseTool(const KNTool& tool) {
  if (&tool == &KNTool::comment()) {
    // The parameter hides the method of the same name, hence this->. While organising, tool()
    // answers with that tool even if commenting lies underneath, so the call goes on and ends
    // organising.
    if (&this->tool() == &tool) return;
    // Organising is left for the comments, as any mode is.
    if (organizingMode()) organizing_mode_->exitMode();
    switchToCommentShowingDoneButton(false);
    return;
  }
  if (&tool == &KNTool::olvex()) {
    switchToOlvex();
    return;
  }
  if (&tool == &KNTool::edit()) {
    if (editingModeActive()) return;
    if (organizingMode()) organizing_mode_->exitMode();
    toggleEditing();
    return;
  }
  if (&tool == &KNTool::viewer()) {
    if (organizing_mode_) organizing_mode_->exitMode();
    // A mode whose own tool is already the viewer stays as it is; only modes of other tools are
    // replaced.
    if (current_mode_ && !viewingMode() && &current_mode_->tool() != &tool) switchToViewer();
    return;
  }
  if (&tool != &KNTool::organizePages() || organizingMode()) return;
  // Made at the first use and kept, so later rounds of organising enter the same object again.
  if (!organizing_mode_)
    organizing_mode_ =
        KNDocumentModeOrganizing::Make(std::static_pointer_cast<PKNDocumentViewControllerReader>(shared_from_this()));
  organizing_mode_->enterMode();
}

std::shared_ptr<platform::ui::View> PKNDocumentViewControllerReader::topBarView() {
  // Called for its effect, not its result: the view is loaded before the bar is handed out, so
  // ViewDidLoad has had the chance to put the first mode's bar in it.
  view();
  return top_bar_view_;
}

bool PKNDocumentViewControllerReader::backStaysInWindow() const {
  platform::ui::NavigationController* navigation = navigation_controller();
  // True only with a screen below this one to return to. In a stack of browser and this screen it
  // is true; with this screen alone, or at the bottom under others, it is false.
  return navigation && navigation->view_controllers().size() > 1 && navigation->view_controllers().front().get() != this;
}

std::optional<std::string> PKNDocumentViewControllerReader::fileName() const {
  folivo::KNDocLoaderManager* loader = docLoaderManager();
  const std::shared_ptr<folivo::PVFile> file = loader ? loader->getFile() : nullptr;
  if (const PKNFileInfoPtr info = KNFile::fileInfoFromPVFile(file.get())) return info->displayName();
  return std::nullopt;
}

// Goes back one level per call: first from a special mode to viewing, then to the previous screen
// of the stack, and only then out of the document to the file browser. A mode that cannot be left
// keeps its place, and the call still ends there.
void PKNDocumentViewControllerReader::back() {
  if (current_mode_ && !viewingMode()) {
    setCurrentMode(KNDocumentModeViewing::Make(self()));
    return;
  }
  platform::ui::NavigationController* navigation = navigation_controller();
  if (navigation && backStaysInWindow()) {
    KNToolsAwareNavigationController::popOn(*navigation, true);
    return;
  }
  KNDocumentViewerController::shared()->closeDocument();
  KNDocumentViewerController::showFileBrowser(3);
}

void PKNDocumentViewControllerReader::undo(platform::ui::View* sender) {
  // The sender is needed as the anchor for undoPressed, which is given its bounds. Without one
  // nothing is undone.
  if (!sender) return;
  // A page turn on its way in the grid would land after the undo.
  if (organizingMode() && organizingMode()->pageThumbnailsViewController()->busy()) return;
  undoPressed(sender->shared_from_this(), sender->bounds());
}

void PKNDocumentViewControllerReader::setBackFromRootSuppressed(bool suppressed) {
  back_from_root_suppressed_ = suppressed;
  // The new value is shown through the mode's top bar, so it has to be refreshed. With no mode the
  // flag waits until a mode is set, as setCurrentMode refreshes the bar too.
  if (current_mode_) current_mode_->updateTopBarState();
}

bool PKNDocumentViewControllerReader::canPerformActionThatDeactivatesHandler() {
  folivo::KNDocViewManager* manager = docViewManager();
  // False without a view manager, which is stricter than setCurrentMode, where a missing manager
  // is no obstacle.
  return manager && manager->canDeactivateActiveHandler();
}

// Builds one sentence from a question asked per object and operation. The question comes in as a
// function, so the security popover can pass the document's real restrictions and changesRefusal a
// single fixed one.
std::string PKNDocumentViewControllerReader::restrictionsDescription(
    const std::function<bool(int object, int operation)>& restricted) {
  // These numbers go unchanged to isOperationRestricted through the callback, so they have to
  // match what it expects. Local constants for the same values are repeated in changesRefusal.
  constexpr int kDocument = 0, kAnnotations = 1, kFields = 2;
  constexpr int kCreate = 0, kDelete = 1, kModify = 2, kCopy = 3, kPrintHigh = 4, kPrint = 5, kFillIn = 6;
  const auto any = [&](int object, std::initializer_list<int> operations) {
    for (int operation : operations)
      if (restricted(object, operation)) return true;
    return false;
  };
  std::vector<std::string> phrases;
  // The two printing phrases exclude each other: when printing as a whole is forbidden, the one
  // about high quality would add nothing.
  if (restricted(kDocument, kPrint))
    phrases.push_back(KNString::IDS_RESTRICTION_PRINTING());
  else if (restricted(kDocument, kPrintHigh))
    phrases.push_back(KNString::IDS_RESTRICTION_PRINTING_HIGH());
  if (restricted(kDocument, kCopy)) phrases.push_back(KNString::IDS_RESTRICTION_COPYING());
  if (restricted(kDocument, kModify)) phrases.push_back(KNString::IDS_RESTRICTION_CHANGING());
  if (any(kDocument, {kCreate, kDelete})) phrases.push_back(KNString::IDS_RESTRICTION_PAGES());
  if (any(kAnnotations, {kCreate, kDelete, kModify})) phrases.push_back(KNString::IDS_RESTRICTION_COMMENTING());
  // Filling in is looked up on the document and on the fields, but gives one phrase even when both
  // forbid it.
  if (restricted(kDocument, kFillIn) || restricted(kFields, kFillIn))
    phrases.push_back(KNString::IDS_RESTRICTION_FILLING());
  if (any(kFields, {kCreate, kDelete, kModify})) phrases.push_back(KNString::IDS_RESTRICTION_FIELDS());
  // With no restriction found, the lock's own label is the text, so the popover is not left blank.
  if (phrases.empty()) return KNString::IDS_LOCK_ACCESSIBILITY_LABEL();
  std::string list = phrases.back();
  if (phrases.size() > 1) {
    std::string first = phrases.front();
    // Joins all but the last phrase with commas. For printing, copying and changing, the loop runs
    // once, first becomes "printing, copying", and changing goes in as $LAST$. For two phrases the
    // loop does not run; for one, this block is skipped and the phrase stands alone.
    for (std::size_t i = 1; i + 1 < phrases.size(); ++i) first += ", " + phrases[i];
    list = replacingTokens(KNString::IDS_DOCUMENT_RESTRICTIONS_OR(), {{"$FIRST$", first}, {"$LAST$", phrases.back()}});
  }
  return replacingTokens(KNString::IDS_DOCUMENT_RESTRICTIONS_TEMPLATE(), {{"$RESTRICTIONS$", list}});
}

// An empty result means changes are allowed, or that there is no manager to forbid them.
std::optional<std::string> PKNDocumentViewControllerReader::changesRefusal(folivo::KNDocViewManager* manager) {
  if (!manager || manager->documentAllowsChanges()) return std::nullopt;
  constexpr int kDocument = 0, kModify = 2;
  // Answers yes for this one pair only, so the sentence names changing and nothing else, even if
  // the document forbids more.
  return restrictionsDescription([](int object, int operation) { return object == kDocument && operation == kModify; });
}

void PKNDocumentViewControllerReader::tellRefusal(const std::optional<platform::Error>& error) {
  // No error means nothing to tell. An error marked as already handled is skipped too, so the user
  // does not get a second alert for the same refusal.
  if (!error || (error->domain() == KNAppErrorDomain && error->code() == KNAppErrorAlreadyHandled)) return;
  const auto* description = error->UserInfoEntry<std::string>(KNLocalizedDescriptionKey);
  const auto* reason = error->UserInfoEntry<std::string>(KNLocalizedFailureReasonKey);
  const auto alert = folivo::presentAlertWithTitle(description ? *description : "", reason ? *reason : "");
  if (alert) alert->view()->set_accessibility_identifier("RestrictedDocumentAlert");
}

// Returns the popover it presented, or null when there was no free controller to present it. The
// source view and the arrow are set before Present, so that the popover opens in its place.
std::shared_ptr<platform::ui::ViewController> PKNDocumentViewControllerReader::presentSecurityPopover(
    platform::ui::BarButtonItem& button) {
  folivo::KNDocViewManager* manager = docViewManager();
  const std::string text = restrictionsDescription(
      [manager](int object, int operation) { return manager && manager->isOperationRestricted(object, operation); });
  auto popover = std::make_shared<SecurityViewController>(text);
  popover->modal_presentation_style = platform::ui::PresentationStyle::kPopover;
  // As high as the text needs at the popover's width, never lower.
  const auto measure = std::make_shared<platform::ui::Label>();
  measure->set_number_of_lines(0);
  measure->set_text(text);
  const double needed = measure->SizeThatFits({kSecurityPopoverWidth, 10000}).height;
  // Rounded up so that a fraction does not cut off the last line: a measured 120.3 becomes 121,
  // unless the constant height is larger, which then wins.
  popover->set_preferred_content_size({kSecurityPopoverWidth, std::max(kSecurityPopoverHeight, std::ceil(needed))});
  popover->set_may_be_dismissed(true);
  platform::ui::PopoverPresentationController* presentation = popover->popover_presentation_controller();
  presentation->permitted_arrow_directions = platform::ui::kArrowDown;
  // A button without a view yet leaves the popover with no source view set.
  if (const auto shown = button.view()) {
    presentation->set_source_view(shown);
    presentation->set_source_rect(shown->bounds());
  }
  platform::ui::ViewController* top = folivo::utils::topPresentingViewController();
  if (!top || top->presented_view_controller()) return nullptr;
  top->Present(popover, true);
  return popover;
}

void PKNDocumentViewControllerReader::displayAlertIfReadOnlyFileWithCompletion(
    const std::function<void()>& completion) {
  folivo::KNDocLoaderManager* loader = docLoaderManager();
  // Only a file that exists and cannot be written stops the completion. With no loader or no file
  // it runs, so it must not take a file for granted.
  if (loader && loader->getFile() && !loader->getFile()->isWritable()) {
    displayAlertForReadOnlyFileWithToolToSelect(nullptr);
    return;
  }
  if (completion) completion();
}

// Offers to make a copy of the read-only file; once made, the screen moves over to it and goes on
// with the given tool. A null tool means that only the file is swapped. The pointer is kept until
// then, so the tool has to outlive the alert.
std::shared_ptr<platform::ui::AlertController> PKNDocumentViewControllerReader::displayAlertForReadOnlyFileWithToolToSelect(
    const KNTool* tool) {
  folivo::KNDocLoaderManager* loader = docLoaderManager();
  if (!loader || !loader->getFile()) return nullptr;
  const std::string path(loader->getFile()->getFilePath().view());
  const std::weak_ptr<platform::ui::ViewController> weak = weak_from_this();
  return folivo::presentCreateCopyAlert(
      path, KNString::IDS_READONLY_TITLE_STR(), KNString::IDS_READONLY_MESSAGE_STR(), KNString::IDS_CANCEL_STR(), nullptr,
      [weak, tool](const std::string& copy) {
        const auto self = std::static_pointer_cast<PKNDocumentViewControllerReader>(weak.lock());
        // The alert can outlast the screen or its document, so both are checked before the copy is
        // put in place.
        if (!self || !self->docLoaderManager()) return;
        const auto info = PKNFileInfoUtils::fileInfoForPath(copy, std::nullopt);
        if (!info) return;
        // The swap comes before chooseTool, as the tool's own checks must see the new file and not
        // the read-only one.
        self->docLoaderManager()->swapFilePath(KNFile::create(info));
        // The bar back to the other app goes away with the old file, and the suppressed back from
        // the root is allowed again.
        KNShellServices::shared().hideTopAuxiliaryBar();
        self->setBackFromRootSuppressed(false);
        if (tool) self->chooseTool(*tool);
      });
}

namespace {

// False for a screen outside a navigation stack, and for an empty stack. DidMoveToParent and
// WillMoveToParent share this test, so the auxiliary bar is shown and hidden for the same screen.
bool FirstOfItsStack(const platform::ui::ViewController& screen) {
  const platform::ui::NavigationController* stack = screen.navigation_controller();
  return stack && !stack->view_controllers().empty() && stack->view_controllers().front().get() == &screen;
}

}  // namespace

void PKNDocumentViewControllerReader::DidMoveToParent(platform::ui::ViewController* parent) {
  PKNDocumentViewControllerBase::DidMoveToParent(parent);
  if (!parent || !FirstOfItsStack(*this)) return;
  const std::weak_ptr<platform::ui::ViewController> weak = weak_from_this();
  // The shell answers whether it showed the bar, and that answer decides if back from the root is
  // suppressed. The action holds the screen weakly, since the bar belongs to the shell and may
  // outlast it.
  setBackFromRootSuppressed(KNShellServices::shared().showTopAuxiliaryBarWithAction([weak] {
    if (auto self = std::static_pointer_cast<PKNDocumentViewControllerReader>(weak.lock())) self->returnToSourceApp();
  }));
}

void PKNDocumentViewControllerReader::WillMoveToParent(platform::ui::ViewController* parent) {
  // A null parent means removal. The stack is examined before the base class is told of the move.
  if (!parent && FirstOfItsStack(*this)) {
    KNShellServices::shared().hideTopAuxiliaryBar();
    // Set directly, not through setBackFromRootSuppressed, so the mode's top bar is not refreshed
    // for a screen that is leaving.
    back_from_root_suppressed_ = false;
  }
  PKNDocumentViewControllerBase::WillMoveToParent(parent);
}

// Saves, then takes one of several ways to finish, which hands the file back and activates the
// home tool. Files whose system takes no uploads finish at once, files of the store wait through
// the services, and others wait with a card if their upload is the outbox's current task. A
// handler that cannot let go stops all of this before the save.
void PKNDocumentViewControllerReader::returnToSourceApp() {
  if (folivo::KNDocViewManager* manager = docViewManager()) {
    if (!manager->canDeactivateActiveHandler()) return;
    manager->deactivateActiveHandler();
  }
  folivo::KNDocLoaderManager* loader = docLoaderManager();
  // Without an open file nothing is saved, and the info comes from the document viewer instead. No
  // file system is looked up in that case, so the method finishes right away.
  const bool open = loader && loader->getFile();
  if (open) loader->saveDocument(false);
  const PKNFileInfoPtr info = open ? KNFile::fileInfoFromPVFile(loader->getFile().get())
                                   : KNDocumentViewer::shared().currentDocFileInfo();
  // Holds the info by value because the upload routes call it later, after this method has
  // returned. Without an info it still activates the home tool.
  const auto finish = [info](bool pending_changes) {
    if (info) info->returnToSourceAppWithPendingChanges(pending_changes);
    KNShellServices::shared().activateHomeTool();
  };
  const std::shared_ptr<KNFileSystemProtocol> system = open ? KNFile::fileSystemForPVFile(loader->getFile().get()) : nullptr;
  // Nothing would be sent, so there is no upload to wait for and no change to report as pending.
  if (!info || !system || !system->supportsUploading()) return finish(false);
  // The position, the bookmarks and the modified file go back to the source.
  if (auto* reader = dynamic_cast<folivo::PKNDocLoaderManagerReader*>(loader))
    reader->saveDocState(folivo::DocumentState::Active);
  // A file of the store: the services wait for its upload.
  if (dynamic_cast<const PKNLanthorFileInfo*>(info.get())) {
    if (const auto services = folivo::KNServicesManager::shared())
      return services->handleReturnToSourceAppWorkflowForFileInfo(info, finish);
    return finish(false);
  }
  const auto queue = folivo::KNOutboxQueue::shared();
  // Written back right now: the upload card waits for it; only a finished
  // store goes back to the other app (a failed one is told, the user stays).
  // The file's storage is told the save went through that wait (its own
  // report of the save is then not the background one).
  if (const auto* store = queue ? dynamic_cast<const folivo::KNOutboxTaskStore*>(queue->currentTask().get()) : nullptr;
      store && store->isSameFileAs(*info)) {
    info->setDidModalSave(true);
    const std::weak_ptr<folivo::KNOutboxQueue> weak_queue = queue;
    const auto card = folivo::KNWaitWithUploadCard(
        info, queue->currentTask(),
        [weak_queue] {
          // The card can ask after the queue is gone; the progress is then 0.
          const auto queue = weak_queue.lock();
          return queue ? queue->currentTaskProgressFraction() : 0.0;
        },
        [finish](std::int64_t status) {
          if (status == folivo::KNOutboxTaskStatusCompleted) finish(false);
        });
    // When a card was made, its callback finishes the return. Without one the code goes on and
    // reports from the outbox's tasks.
    if (card) return;
  }
  // Changes are pending while a store of this file waits or runs in the outbox.
  finish(queue && std::any_of(queue->tasks().begin(), queue->tasks().end(), [&info](const auto& task) {
           const auto* store = dynamic_cast<const folivo::KNOutboxTaskStore*>(task.get());
           // Tasks of other kinds, and stores of other files, do not count as changes of this one.
           if (!store || !store->isSameFileAs(*info)) return false;
           const std::int64_t status = store->taskStatus();  // 3 done, 4 and 6 failed for good
           // One unfinished store is enough. Two stores of this file with statuses 3 and 4 report
           // no pending changes; a third with any status other than 3, 4 or 6 turns the answer to
           // true. Without a queue it is false.
           return status != 3 && status != 4 && status != 6;
         }));
}

// Each gesture locks the brightness again; ViewDidDisappear releases it.
void PKNDocumentViewControllerReader::gestureHappened() { brightness_lock_.lockScreenBrightness(); }

void PKNDocumentViewControllerReader::requestCanvasRedraw(const folivo::KNTileKey& key) {
  if (folivo::KNDocViewManager* manager = docViewManager())
    KNSaveThumbnailRunnable::firstPageThumbnailRedrawn(*manager, key);
}

std::string PKNDocumentViewControllerReader::windowSubject() {
  // By its file's name, as the one-document window titles it: the name the
  // user knows the file by, whatever title its Info gives.
  folivo::KNDocLoaderManager* loader = docLoaderManager();
  return loader ? std::string(loader->getFileName().view()) : std::string();
}

void PKNDocumentViewControllerReader::ViewWillDisappear(bool animated) {
  PKNDocumentViewControllerBase::ViewWillDisappear(animated);
  platform::ui::Window* window = view()->window();
  // Under a full-screen sheet the screen still stands: the window keeps
  // saying what it shows.
  if (covered_by_presentation()) return;
  // Cleared only while it is still the text this screen set. If another screen has named the
  // window since, the comparison fails and that name stays.
  if (window && !window_subject_.empty() && window->subject() == window_subject_) window->set_subject("");
  window_subject_.clear();
}

void PKNDocumentViewControllerReader::ViewDidDisappear(bool animated) {
  PKNDocumentViewControllerBase::ViewDidDisappear(animated);
  // Released without a condition, though ViewDidAppear takes the lock only when there is a mode.
  brightness_lock_.unlockScreenBrightness();
}

// ---- The signing modes' signature

KNSigningActions* PKNDocumentViewControllerReader::signingActions() {
  // Made at the first need and kept. When no signature sync exists yet, null is returned but not
  // remembered, so a later call tries again.
  if (!signing_) {
    std::shared_ptr<KNSignatureSync> sync = folivo::PKNAppReader::getSharedSignatureSync();
    if (!sync) return nullptr;
    // The comment manager is given as a function, not a pointer, because it comes from the view
    // manager and can be null at one time and present at another.
    signing_ =
        std::make_shared<KNSigningActions>([this] { return commentManager(); }, std::move(sync));
  }
  return signing_.get();
}

std::shared_ptr<KNSignatureSync> PKNDocumentViewControllerReader::signatureSync() {
  KNSigningActions* signing = signingActions();
  return signing ? signing->signatureSync() : nullptr;
}

// The completion must be callable. Without signing it is called at once, before this method
// returns, with false.
void PKNDocumentViewControllerReader::hasSignature(std::function<void(bool)> completion) {
  if (KNSigningActions* signing = signingActions())
    return signing->hasSignature(std::move(completion));
  completion(false);
}

void PKNDocumentViewControllerReader::presentSignatureMenu(
    const std::shared_ptr<platform::ui::BarButtonItem>& from, bool hasSavedSignature,
    std::function<void()> create, std::function<void()> place, std::function<void()> remove) {
  // Besides the check, this call creates signing_, which the next line uses directly.
  if (!signingActions()) return;
  std::shared_ptr<KNSignatureMenu> menu = KNSignatureMenu::signatureMenu(signing_);
  menu->setCreateSignatureBlock(std::move(create));
  menu->setPlaceSignatureBlock(std::move(place));
  menu->setDeleteSignatureBlock(std::move(remove));
  // The three blocks are set before the menu shows, so that a choice finds its action in place.
  menu->presentFromBarButtonItem(from, hasSavedSignature);
}

void PKNDocumentViewControllerReader::enterCreateSignatureMode() {
  // Like the three methods below, does nothing when signing is not available; the caller is not
  // told.
  if (KNSigningActions* signing = signingActions()) signing->enterCreateSignatureMode();
}
void PKNDocumentViewControllerReader::enterPlaceSignatureMode() {
  if (KNSigningActions* signing = signingActions()) signing->enterPlaceSignatureMode();
}
void PKNDocumentViewControllerReader::resetSignatureColorToDefault() {
  if (KNSigningActions* signing = signingActions()) signing->resetSignatureColorToDefault();
}
void PKNDocumentViewControllerReader::deleteSignature() {
  if (KNSigningActions* signing = signingActions()) signing->deleteSignature();
}

}  // namespace app
