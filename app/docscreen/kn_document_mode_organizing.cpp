/*
 * Swaps the document screen's page view for a grid of page thumbnails, and back again. Make wires
 * up the grid and the top bar; canEnterModeWithDocViewController is a separate question that
 * enterMode does not ask itself, so callers ask it first. enterMode and exitMode mirror each other
 * over the hidden pages, the toolbar and tile rendering, with active_ keeping them paired. Keys,
 * the top bar and the grid's page callback all lead into these methods. The screen is held weakly,
 * so entering, leaving, undo and redo do nothing once it is gone.
 */
#include "app/docscreen/kn_document_mode_organizing.h"

#include "app/docscreen/kn_page_thumbnails_view_controller.h"
#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/files/kn_shell_services.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "app/tools/kn_tools_aware_protocol.h"
#include "platform/ui/navigation_controller.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/pv_file.h"
#include "viewer/core/pv_undo_redo_manager.h"
#include "viewer/ui/pkn_toast.h"

namespace app {

// The controllers are made after the mode, not in its constructor, because the top bar needs a
// shared pointer to the mode as its delegate. A mode constructed directly has a null grid_ and
// top_bar_, which the other methods dereference unchecked.
std::shared_ptr<KNDocumentModeOrganizing> KNDocumentModeOrganizing::Make(
    const std::shared_ptr<PKNDocumentViewControllerReader>& screen) {
  auto mode = std::make_shared<KNDocumentModeOrganizing>(screen);
  mode->top_bar_ = std::make_shared<KNStandardTopBarViewController>(
      std::static_pointer_cast<KNStandardTopBarViewControllerDelegate>(mode));
  mode->grid_ = KNPageThumbnailsViewController::Make(
      std::static_pointer_cast<folivo::PKNDocControllerProtocol>(screen));
  // The mode owns the grid and the grid holds this callback: a strong capture would be a cycle
  // that keeps both alive.
  const std::weak_ptr<KNDocumentModeOrganizing> weak = mode;
  mode->grid_->onShowPage = [weak](std::int32_t index) {
    const auto self = weak.lock();
    const auto screen_now = self ? self->screen_.lock() : nullptr;
    if (!screen_now) return;
    // Leaving comes first, so rendering is on again when the current page changes. onExit comes
    // last; self keeps the mode alive until the end even if the handler drops its own reference.
    self->exitMode();
    // The index is checked against the page count of this moment. With 5 pages, 0 to 4 are shown;
    // -1 or 5 leaves the current page alone, yet the mode is still left and onExit still runs.
    if (folivo::KNDocViewManager* manager = screen_now->docViewManager();
        manager && index >= 0 && index < manager->getPageCount())
      manager->SetCurrentPageID(manager->getPageID(index), false);
    if (self->onExit) self->onExit();
  };
  return mode;
}

KNDocumentModeOrganizing::KNDocumentModeOrganizing(std::weak_ptr<PKNDocumentViewControllerReader> screen)
    : screen_(std::move(screen)) {}

KNDocumentModeOrganizing::~KNDocumentModeOrganizing() = default;

// The first check that fails decides the answer, and error may be null when the caller wants only
// yes or no. The read-only check is last, so its alert appears only when nothing else refuses.
bool KNDocumentModeOrganizing::canEnterModeWithDocViewController(PKNDocumentViewControllerReader& screen,
                                                                 std::optional<platform::Error>* error) {
  folivo::KNDocLoaderManager* loader = screen.docLoaderManager();
  const std::shared_ptr<folivo::PVFile> file = loader ? loader->getFile() : nullptr;
  if (file && file->isAttachment()) {
    if (error)
      *error = KNToolUnavailableError(KNString::IDS_DOC_PERMISSIONS_DIALOG_TITLE(), KNString::IDS_CANNOT_MODIFY_ATTACHMENT());
    return false;
  }
  folivo::KNDocViewManager* manager = screen.docViewManager();
  if (const std::optional<std::string> refused = PKNDocumentViewControllerReader::changesRefusal(manager)) {
    if (error) *error = KNToolUnavailableError(KNString::IDS_DOC_PERMISSIONS_DIALOG_TITLE(), *refused);
    return false;
  }
  // A screen without a view manager is refused here at the latest.
  if (!manager || !manager->IsOperationPermitted(0, 2, true)) {
    if (error)
      *error = KNToolUnavailableError(KNString::IDS_DOC_PERMISSIONS_DIALOG_TITLE(),
                                      KNString::IDS_DOC_PERMISSIONS_COMMENTS_DIALOG_STR());
    return false;
  }
  // No file at all counts as read-only: it passes the attachment check above and ends at the
  // alert.
  if (file && file->isWritable()) return true;
  screen.displayAlertForReadOnlyFileWithToolToSelect(&KNTool::organizePages());
  if (error) *error = platform::Error(KNAppErrorDomain, KNAppErrorAlreadyHandled);
  return false;
}

void KNDocumentModeOrganizing::enterMode() {
  const auto screen = screen_.lock();
  // A second entry must stop here. It would save the grid's own buttons as previous_toolbar_, and
  // exitMode would then put those back instead of the screen's.
  if (!screen || active_) return;
  folivo::KNDocViewManager* manager = screen->docViewManager();
  if (!manager) return;
  // Set only once the screen and the manager are known, so an entry that fails leaves nothing for
  // exitMode to reverse.
  active_ = true;
  // The grid covers the pages: painting them would be wasted.
  manager->setRenderingEnabled(false);
  screen->AddChild(grid_);
  platform::ui::View* pages = screen->pagesView();
  const platform::ui::Rect frame = pages ? pages->frame() : screen->view()->bounds();
  grid_->view()->set_frame(frame);
  screen->view()->AddSubview(grid_->shared_view());
  grid_->view()->PinEdges();
  if (pages) pages->set_hidden(true);
  previous_toolbar_ = screen->toolbar_items;
  screen->toolbar_items = grid_->toolBarItems();
  if (platform::ui::NavigationController* navigation = screen->navigation_controller()) navigation->UpdateBars();
  grid_->collectionView()->BecomeFirstResponder();
}

// Does not call onExit: the top bar's back and the grid's page callback do that themselves after
// it. A second call finds active_ false and returns.
void KNDocumentModeOrganizing::exitMode() {
  const auto screen = screen_.lock();
  if (!screen || !active_) return;
  active_ = false;
  if (platform::ui::View* pages = screen->pagesView()) pages->set_hidden(false);
  grid_->BeginAppearance(false, false);
  grid_->view()->RemoveFromSuperview();
  grid_->RemoveFromParent();
  grid_->EndAppearance(false, false);
  screen->toolbar_items = previous_toolbar_;
  if (platform::ui::NavigationController* navigation = screen->navigation_controller()) navigation->UpdateBars();
  if (folivo::KNDocViewManager* manager = screen->docViewManager()) {
    // Rendering must be on before tiles are asked for; none were painted while the grid was up.
    manager->setRenderingEnabled(true);
    manager->scheduleFetchTiles(0);
  }
}

const KNTool& KNDocumentModeOrganizing::tool() const { return KNTool::organizePages(); }

std::shared_ptr<platform::ui::View> KNDocumentModeOrganizing::topBarView() { return top_bar_->shared_view(); }

const std::vector<std::shared_ptr<platform::ui::BarButtonItem>>& KNDocumentModeOrganizing::toolBarItems() const {
  return grid_->toolBarItems();
}

void KNDocumentModeOrganizing::updateTopBarState() { top_bar_->updateState(); }

// True means the key was taken. Ctrl+Z and the redo keys return true even when a busy grid makes
// them do nothing, while other Ctrl combinations return false. Without Ctrl the grid decides.
bool KNDocumentModeOrganizing::handleKey(const std::string& key, bool control) {
  if (!active_) return false;
  if (control) {
    // Ctrl+Z undoes; Ctrl+Shift+Z (which comes as "Z") and Ctrl+Y redo.
    if (key == "z") return undo(nullptr), true;
    if (key == "Z" || key == "y" || key == "Y") return redo(), true;
    return false;
  }
  return grid_->handleKey(key);
}

bool KNDocumentModeOrganizing::respondsToTopBarAction(KNTopBarAction action) const {
  return action == KNTopBarAction::kTools || action == KNTopBarAction::kBack || action == KNTopBarAction::kUndo;
}

void KNDocumentModeOrganizing::topBarTools(platform::ui::View*) { KNShellServices::shared().showToolsMenu(); }

void KNDocumentModeOrganizing::topBarBack(platform::ui::View*) {
  exitMode();
  if (onExit) onExit();
}

void KNDocumentModeOrganizing::topBarUndo(platform::ui::View* sender) { undo(sender); }

void KNDocumentModeOrganizing::undo(platform::ui::View* sender) {
  // A turn on its way would come back after the undo: the undo waits.
  if (grid_->busy()) return;
  const auto screen = screen_.lock();
  if (!screen) return;
  if (sender) {
    screen->undo(sender);
    return;
  }
  // The toast appears only if undoNow returns a text; an empty optional shows nothing.
  if (const auto& undo = screen->undoRedoManager())
    if (const std::optional<std::string> done = undo->undoNow()) folivo::PKNToast::initWithText(*done)->show();
}

// Takes no sender, since only the keys lead here; the top bar has no redo action.
void KNDocumentModeOrganizing::redo() {
  if (grid_->busy()) return;
  const auto screen = screen_.lock();
  if (!screen) return;
  if (const auto& undo = screen->undoRedoManager())
    if (const std::optional<std::string> done = undo->redoNow()) folivo::PKNToast::initWithText(*done)->show();
}

}  // namespace app
