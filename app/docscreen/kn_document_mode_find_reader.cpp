/*
 * Joins the viewer's find mode to the reader's document screen. Entering, leaving and the bars are
 * passed on to the find mode, which in turn asks this object for the view manager, the search text
 * and the parent of its progress view. The screen is held weakly, so each of those answers locks
 * it first and falls back to null, an empty text or no action once it is gone.
 */
#include "app/docscreen/kn_document_mode_find_reader.h"

#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/tools/kn_tool.h"
#include "viewer/core/kn_doc_view_manager.h"

namespace app {

std::shared_ptr<KNDocumentModeFindReader> KNDocumentModeFindReader::Make(
    const std::shared_ptr<PKNDocumentViewControllerReader>& screen) {
  // The find mode takes this object as a shared pointer, so it can be made only after the object
  // has its owner. Until then find_ is null, and the forwarding methods need it; use Make() and
  // not the constructor alone.
  auto mode = std::make_shared<KNDocumentModeFindReader>(screen);
  mode->find_ = folivo::KNDocumentModeFind::initWithDocViewController(
      std::static_pointer_cast<folivo::KNDocumentModeFindScreen>(mode));
  return mode;
}

KNDocumentModeFindReader::KNDocumentModeFindReader(
    std::weak_ptr<PKNDocumentViewControllerReader> screen)
    : screen_(std::move(screen)) {}

KNDocumentModeFindReader::~KNDocumentModeFindReader() = default;

bool KNDocumentModeFindReader::canEnterModeWithDocViewController(
    PKNDocumentViewControllerReader& screen) {
  // Looks at the screen passed in, not at screen_. The manager is tested first because a screen
  // may have none.
  return screen.docViewManager() && screen.docViewManager()->getTextFinder();
}

void KNDocumentModeFindReader::enterMode() { find_->enterMode(); }

void KNDocumentModeFindReader::exitMode() { find_->exitMode(); }

const KNTool& KNDocumentModeFindReader::tool() const { return KNTool::viewer(); }

std::shared_ptr<platform::ui::View> KNDocumentModeFindReader::topBarView() {
  return find_->topBarView();
}

std::vector<std::shared_ptr<platform::ui::BarButtonItem>> KNDocumentModeFindReader::toolBarItems() {
  return find_->toolBarItems();
}

folivo::KNDocViewManager* KNDocumentModeFindReader::findDocViewManager() {
  const auto screen = screen_.lock();
  return screen ? screen->docViewManager() : nullptr;
}

std::shared_ptr<platform::ui::View> KNDocumentModeFindReader::findProgressParentView() {
  const auto screen = screen_.lock();
  // The view is handed out only once it has been loaded; before that there is no parent for the
  // progress view.
  return screen && screen->is_view_loaded() ? screen->shared_view() : nullptr;
}

std::string KNDocumentModeFindReader::searchText() const {
  const auto screen = screen_.lock();
  // The text lives in the screen and not in this mode, so it outlasts the mode and is there for
  // the next search.
  return screen ? screen->searchText : std::string();
}

void KNDocumentModeFindReader::setSearchText(std::string text) {
  if (const auto screen = screen_.lock()) screen->searchText = std::move(text);
}

void KNDocumentModeFindReader::findModeCancelled() {
  // Leaving goes through the screen, which decides what follows; the mode does not call its own
  // exitMode here.
  if (const auto screen = screen_.lock()) screen->back();
}

}  // namespace app
