/*
 * Turns undo and redo presses into engine transactions, working from a cached copy of the
 * document's undo state. Reports reach the cache through PVUndoRedoHandler; the two classes hold
 * bare pointers to each other, so whichever goes first clears the other's. undoNow and redoNow act
 * at once and return words to show, while undoPressed returns a sheet whose handlers act later.
 * All three have the active tool give way before they read the cache. The transactions find the
 * document through the view manager and block the caller until the engine thread is done.
 */
#include "viewer/core/pv_undo_redo_manager.h"

#include <memory>
#include <utility>

#include "viewer/core/kn_analytics.h"
#include "viewer/core/kn_doc_view_handler.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_viewer_event_names.h"
#include "viewer/core/localized_string.h"

namespace folivo {

// The manager's ears in the view: the state reports go to it while it
// lives; the view manager deletes the handler.
class PVUndoRedoHandler final : public KNDocViewHandler {
 public:
  explicit PVUndoRedoHandler(PVUndoRedoManager* delegate) : delegate_(delegate) {}
  void UpdateUndoRedoState(bool can_undo, bool can_redo, const std::vector<std::string>& undo_titles,
                           const std::vector<std::string>& redo_titles) override {
    if (delegate_) delegate_->updateUndoRedoState(can_undo, can_redo, undo_titles, redo_titles);
  }
  void willBeDestroyed() override {
    // The view manager is about to delete this handler; the manager must forget it, or its
    // destructor would call into freed memory.
    if (delegate_) delegate_->handler_ = nullptr;
    delegate_ = nullptr;
  }
  void forgetDelegate() { delegate_ = nullptr; }

 private:
  PVUndoRedoManager* delegate_;
};

PVUndoRedoManager::PVUndoRedoManager(KNDocViewManager* view_manager) : view_manager_(view_manager) {
  // Without a view manager no reports arrive: both flags stay false and the transactions return
  // early.
  if (!view_manager_) return;
  handler_ = new PVUndoRedoHandler(this);
  view_manager_->addHandler(handler_);
}

PVUndoRedoManager::~PVUndoRedoManager() {
  // The handler belongs to the view manager and may outlive this object, so it is silenced here,
  // not deleted.
  if (handler_) handler_->forgetDelegate();
}

void PVUndoRedoManager::updateUndoRedoState(bool can_undo, bool can_redo, std::vector<std::string> undo_strings,
                                            std::vector<std::string> redo_strings) {
  can_undo_ = can_undo;
  can_redo_ = can_redo;
  undo_strings_ = std::move(undo_strings);
  redo_strings_ = std::move(redo_strings);
}

void PVUndoRedoManager::track(std::string_view event) { KNAnalytics::getInstance().trackEvent(std::string(event), {}); }

bool PVUndoRedoManager::activeToolGaveWay() {
  if (view_manager_ && view_manager_->hasActiveHandler()) {
    if (!view_manager_->canDeactivateActiveHandler()) return false;
    view_manager_->deactivateActiveHandler();
  }
  return true;
}

namespace {

// "Undo Rotate Page" less its leading "Undo": the step's own name, put into
// the toast's words ("Undid Rotate Page").
std::string Done(const std::string& title, std::string_view verb_key, std::string_view done_key) {
  const std::string verb = localizedStringOrEnglish(verb_key);
  std::string step = title;
  // With the verb "Undo", "Undo Rotate Page" has a space at position 4 and loses five characters,
  // leaving "Rotate Page". The space test keeps a longer word such as "Undoing" whole, and a title
  // that is just "Undo" or starts otherwise is kept as it is.
  if (step.size() > verb.size() && step.compare(0, verb.size(), verb) == 0 && step[verb.size()] == ' ')
    step.erase(0, verb.size() + 1);
  std::string words = localizedStringOrEnglish(done_key);
  const std::string mark = "$STEP$";
  // Only the first mark is replaced; a text without one is returned unchanged.
  if (const std::size_t at = words.find(mark); at != std::string::npos) words.replace(at, mark.size(), step);
  return words;
}

}  // namespace

std::optional<std::string> PVUndoRedoManager::undoNow() {
  if (!activeToolGaveWay()) return std::nullopt;
  if (!can_undo_) return localizedStringOrEnglish("IDS_UNDO_NOT_AVAILABLE_TITLE");
  // Copied before the undo, since a later state report replaces the list and its front would then
  // name another step.
  const std::string title = undo_strings_.empty() ? std::string() : undo_strings_.front();
  doUndo();
  track(viewer_events::UNDO_REDO_UNDO);
  return Done(title, "IDS_UNDO_DEFAULT_TITLE", "IDS_UNDID_STEP");
}

std::optional<std::string> PVUndoRedoManager::redoNow() {
  if (!activeToolGaveWay()) return std::nullopt;
  if (!can_redo_) return localizedStringOrEnglish("IDS_REDO_NOT_AVAILABLE_TITLE");
  const std::string title = redo_strings_.empty() ? std::string() : redo_strings_.front();
  doRedo();
  track(viewer_events::UNDO_REDO_REDO);
  return Done(title, "IDS_REDO_DEFAULT_TITLE", "IDS_REDID_STEP");
}

std::optional<PVUndoSheet> PVUndoRedoManager::undoPressed() {
  if (!activeToolGaveWay()) return std::nullopt;
  PVUndoSheet sheet;
  // Only when neither direction is possible; with redo alone the sheet is still offered, without
  // an undo row.
  if (!can_undo_ && !can_redo_) {
    track(viewer_events::UNDO_REDO_NOTHING_TO_UNDO);
    sheet.kind = PVUndoSheet::Kind::kAlert;
    sheet.title = localizedStringOrEnglish("IDS_UNDO_NOT_AVAILABLE_TITLE");
    sheet.actions.push_back({localizedStringOrEnglish("IDS_OK_STR"), PVUndoSheetAction::Style::kDefault, nullptr});
    return sheet;
  }
  // Titled: a sheet without a heading reads as a blank dialog on the desktop.
  sheet.title = localizedStringOrEnglish("IDS_UNDO_REDO_TITLE");
  // The actions reach this manager only while the view that made it keeps
  // it; the toolkit's half drops the sheet with the screen.
  if (can_undo_)
    sheet.actions.push_back({undo_strings_.empty() ? std::string() : undo_strings_.front(),
                             PVUndoSheetAction::Style::kDefault, [this] {
                               // doUndo checks the state again when the row is chosen, so it acts
                               // on the newest change of that moment, while the row's title dates
                               // from when the sheet was built.
                               doUndo();
                               track(viewer_events::UNDO_REDO_UNDO);
                             }});
  if (can_redo_)
    sheet.actions.push_back({redo_strings_.empty() ? std::string() : redo_strings_.front(),
                             PVUndoSheetAction::Style::kDefault, [this] {
                               doRedo();
                               track(viewer_events::UNDO_REDO_REDO);
                             }});
  sheet.actions.push_back({localizedStringOrEnglish("IDS_CANCEL_STR"), PVUndoSheetAction::Style::kCancel, nullptr});
  return sheet;
}

bool PVUndoRedoManager::doUndo() {
  // Index 0 stands for a single step, the newest.
  if (can_undo_) doUndoTransaction(0);
  return can_undo_;
}

bool PVUndoRedoManager::doRedo() {
  if (can_redo_) doRedoTransaction(0);
  return can_redo_;
}

void PVUndoRedoManager::doUndoTransaction(std::size_t index) {
  KNDocument* document = view_manager_ ? view_manager_->getDocument() : nullptr;
  if (!document) return;
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [document, index] {
    // The client is checked on the engine thread, right before use. The engine takes a count, not
    // an index: 0 undoes one change, 2 undoes three.
    if (document->hasRendererClient()) document->undoPDFTransaction(index + 1);
  });
}

void PVUndoRedoManager::doRedoTransaction(std::size_t index) {
  KNDocument* document = view_manager_ ? view_manager_->getDocument() : nullptr;
  if (!document) return;
  // The document pointer is captured by value, and the wait keeps this call open until the redo
  // has run.
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [document, index] {
    if (document->hasRendererClient()) document->redoPDFTransaction(index + 1);
  });
}

}  // namespace folivo
