/*
 * Turns taps, long presses and field navigation into one field being edited at a time, and keeps
 * the engine's current field in step. A gesture or walk first fills the hit members, then
 * activateField builds the field from them, attaches its editor and makes it current_field_.
 * destroyField ends editing at once but takes the editor off the page in a later posted step.
 * Entry points run on the UI thread and hand engine work to the document's background thread,
 * waiting where they need an answer. Edits made within one transaction share a single undo step.
 */
#include "viewer/forms/kn_widget_handler.h"

#include <optional>
#include <set>
#include <utility>

#include "docapi/empdf/pdf_field.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/nq/range_info.h"
#include "engine/foundation/base/transaction_manager.h"
#include "engine/store/object.h"
#include "viewer/core/kn_analytics.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/forms/kn_button_field.h"
#include "viewer/forms/kn_field_kinds.h"
#include "viewer/forms/kn_form_scripts.h"
#include "viewer/forms/kn_js_field_services.h"
#include "viewer/ui/kn_alert.h"
#include "viewer/ui/pv_string.h"


namespace folivo {

namespace {

void assertUIThread() { KN_ASSERT(KNThreadManager::isUIThread()); }

// In these modes the view is moved to a field's page before the field is activated; in other modes
// the current page is left alone.
bool isNavigationFollowingMode(folivo::PDFViewMode mode) {
  return mode == folivo::PDFViewMode::SinglePage || mode == folivo::PDFViewMode::TwoPages ||
         mode == folivo::PDFViewMode::TwoPagesWithCover;
}

bool isType(const nq::String& type, std::string_view name) { return !type.isNull() && type.view() == name; }

}  // namespace

KNWidgetHandler::KNWidgetHandler(folivo::KNDocViewManager* manager) {
  assertUIThread();
  KN_ASSERT(manager);
  view_manager_ = manager;
  document_ = manager->getDocument();
  KN_ASSERT(document_);
  field_manager_ = getFieldManager();
  // Posted work holds only a weak reference to this pointer. Once life_ is reset, lock() gives
  // null and the work knows not to touch the handler.
  life_ = std::make_shared<KNWidgetHandler*>(this);
}

KNWidgetHandler::~KNWidgetHandler() {
  life_.reset();
  current_field_.reset();
  functor_list_.reset();
}

void KNWidgetHandler::onEngine(const std::function<void()>& fn) {
  // Because the call waits, callers may capture their locals by reference; the posts that do not
  // wait must capture by value.
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document_, fn);
}

nqdoc::FieldManager* KNWidgetHandler::getFieldManager() {
  if (field_manager_) return field_manager_;
  nqdoc::FieldManager* manager = nullptr;
  onEngine([&] {
    if (document_->hasRendererClient()) manager = document_->GetDocument()->getFieldManager();
  });
  KN_ASSERT(manager);
  return manager;
}

folivo::KNDocViewManager* KNWidgetHandler::getDocViewManager() const {
  KN_ASSERT(view_manager_);
  return view_manager_;
}

folivo::KNDocument* KNWidgetHandler::getDocument() const {
  KN_ASSERT(document_);
  return document_;
}

// ---- Hit information

void KNWidgetHandler::resetHitInfo() {
  // hit_field_ is deliberately outside this reset: HandleTapGesture calls isButton() afterwards,
  // and that reads hit_field_.
  hit_page_ = nqdoc::PageID{};
  hit_point_ = {-1, -1};
  hit_field_type_ = nq::String();
}

void KNWidgetHandler::storeHit(const nqdoc::PageID& page, folivo::KNPoint point) {
  // The point is kept in page coordinates, so it still names the same place on the page when
  // activateField converts it back to the canvas.
  hit_page_ = page;
  hit_point_ = view_manager_->getNavigationState()->convertCanvasPointToPage(
      {static_cast<double>(point.x), static_cast<double>(point.y)}, page, folivo::PDFViewMode::Invalid, -1);
}

bool KNWidgetHandler::isSupportedFieldType(const uft::String& type) {
  if (type.isNull()) return false;
  const std::string_view name = type.view();
  return name == "Tx" || name == "Ch" || name == "Btn";
}

bool KNWidgetHandler::hitTestForField(double tolerance) {
  const nq::DocPoint point{hit_point_.x, hit_point_.y, hit_page_};
  KNThreadManager::postCooperativeFunctionAndWait(document_, [&] {
    if (!document_->hasRendererClient()) return;
    auto* renderer = dynamic_cast<empdf::PDFRenderer*>(document_->GetRenderer());
    if (!renderer) return;
    nq::String type;
    // The engine may find a field of a kind that is not supported. hit_field_ is then set although
    // this method returns false, so the gesture handlers check the type again before they
    // activate.
    hit_field_ = renderer->hitTest(point, &type, tolerance);
    hit_field_type_ = type;
  });
  return hit_field_ && isSupportedFieldType(hit_field_type_.toUFTString());
}

bool KNWidgetHandler::isButton() {
  KN_ASSERT(hit_field_);
  return isType(KNField::getNameProperty(document_, hit_field_, "FT", true), "Btn");
}

bool KNWidgetHandler::isPushButton() {
  KN_ASSERT(hit_field_);
  // Other buttons share the type "Btn" and differ only in the flags. A missing "Ff" counts as 0,
  // which means not a push button.
  return isButton() && (KNField::getIntegerProperty(document_, hit_field_, "Ff", 0, true) & kFlagPushButton);
}

// ---- Taps

bool KNWidgetHandler::WantsTapGesture(bool, folivo::GestureID, const nqdoc::PageID& page,
                                      folivo::KNPoint point) {
  assertUIThread();
  const bool editing = current_field_ != nullptr;
  storeHit(page, point);
  // The tolerance is applied in page space, so dividing by the zoom keeps its size on screen
  // constant: at zoom 2 it covers half the page distance it does at zoom 1.
  if (hitTestForField(kHitTolerance / view_manager_->getZoom())) return true;
  resetHitInfo();
  // While a field is edited every tap is wanted: a tap elsewhere ends it.
  return editing;
}

// Needs a current field. A value that cannot be committed keeps its editor open and stops the
// gesture; otherwise the field ends, the handler stops being active and the answer is Handled
// without the stop.
GestureResponse KNWidgetHandler::endEditingForGesture() {
  if (!current_field_->canCommit()) return GestureResponse::HandledAndStop;
  destroyField();
  view_manager_->setActiveHandler(nullptr);
  return GestureResponse::Handled;
}

GestureResponse KNWidgetHandler::HandleTapGesture(bool, folivo::GestureID, const nqdoc::PageID&,
                                                  folivo::KNPoint) {
  assertUIThread();
  // While a field is being edited the tap only ends it. This call goes no further, even if the tap
  // hit another field.
  if (current_field_) return endEditingForGesture();
  if (!hit_field_ || !isSupportedFieldType(hit_field_type_.toUFTString()) || !activateField())
    return GestureResponse::NotHandled;
  view_manager_->setActiveHandler(this);
  resetHitInfo();
  if (isButton()) {
    if (auto button = std::dynamic_pointer_cast<KNButtonField>(current_field_)) {
      // A tap stands for a whole press, so the mouse-down action, the blink and the mouse-up run
      // in that order within this one call.
      button->runMouseDownAction();
      if (isPushButton()) button->blinkHighlight();
      button->mouseUp();
    }
  }
  return GestureResponse::HandledAndStop;
}

// ---- Long presses

bool KNWidgetHandler::WantsLongPressGesture(folivo::GestureID, const nqdoc::PageID& page,
                                            folivo::KNPoint point) {
  assertUIThread();
  storeHit(page, point);
  // No hit test is made here, so hit_field_ is whatever was stored before; the Began phase only
  // ends the current field and does not use it.
  if (current_field_) return true;
  return hitTestForField(kHitTolerance / view_manager_->getZoom());
}

GestureResponse KNWidgetHandler::HandleLongPressGesture(bool, folivo::GestureID, folivo::GesturePhase phase,
                                                        const nqdoc::PageID&, folivo::KNPoint point) {
  assertUIThread();
  using folivo::GesturePhase;
  if (phase == GesturePhase::Began && current_field_) return endEditingForGesture();
  if (!hit_field_ || !isSupportedFieldType(hit_field_type_.toUFTString())) return GestureResponse::NotHandled;
  if (phase == GesturePhase::Began) {
    view_manager_->setActiveHandler(this);
    if (isButton()) {
      // Buttons are activated when the press begins, because the mouse-down action and the
      // highlight need the field object. Other kinds wait for the end of the press.
      if (!activateField()) view_manager_->setActiveHandler(nullptr);
      if (auto button = std::dynamic_pointer_cast<KNButtonField>(current_field_)) {
        button->runMouseDownAction();
        if (isPushButton()) button->beginHighlight();
      }
    }
  } else if (phase == GesturePhase::Ended || phase == GesturePhase::Cancelled) {
    auto button = std::dynamic_pointer_cast<KNButtonField>(current_field_);
    if (button && isButton()) {
      if (isPushButton()) button->clearHighlight();
      // A cancelled press loses its highlight but gets no mouse-up. An ended one gets it only if
      // the finger is still within the field's screen bounds, edges included, so sliding off a
      // button calls it off.
      if (phase == GesturePhase::Ended) {
        const folivo::KNPoint screen = view_manager_->convertCanvasPointToScreen(point);
        const KNRect bounds = button->getFieldScreenBounds();
        if (bounds.xMin <= screen.x && screen.x <= bounds.xMax && bounds.yMin <= screen.y &&
            screen.y <= bounds.yMax)
          button->mouseUp();
      }
    }
    // Text and choice fields open here, on release. A button activated at the start already is the
    // current field and is not activated twice.
    if (!current_field_ && phase == GesturePhase::Ended && !activateField())
      view_manager_->setActiveHandler(nullptr);
    resetHitInfo();
  }
  // A field left without a platform view has nothing on the page to edit, so the handler gives up
  // being the active one.
  if (current_field_ && !current_field_->getPlatformView()) view_manager_->setActiveHandler(nullptr);
  return GestureResponse::HandledAndStop;
}

// ---- Field life

std::shared_ptr<KNField> KNWidgetHandler::createField(const uft::String& type,
                                                      std::shared_ptr<nqdoc::Field> field,
                                                      const KNPoint& point, bool initialize) {
  return registerField(makeFieldOfKind(type, std::move(field), point, view_manager_, this), initialize);
}

// Takes null from a factory that made nothing and passes it on. The field is initialized before it
// enters the script services' cache, so scripts looking it up there by its full name find it
// ready.
std::shared_ptr<KNField> KNWidgetHandler::registerField(std::shared_ptr<KNField> made, bool initialize) {
  if (!made) return nullptr;
  made->initialize(initialize);
  KNJSFieldServices::getInstance(document_)->cacheField(made, folivo::utils::nqString(made->getFullyQualifiedName()));
  return made;
}

bool KNWidgetHandler::activateField() {
  // The previous field goes even if the new one then fails to activate, so callers ask canCommit()
  // beforehand and must expect current_field_ to be null after a false result.
  if (current_field_) destroyField();
  const uft::String type = hit_field_type_.toUFTString();
  if (isSupportedFieldType(type)) {
    KNPoint tap = nq::toIntegralPoint(hit_point_);
    // The marker for having no tap point must reach the field unchanged. Converted to canvas
    // coordinates it would look like a real tap.
    if (!(tap == kNoFieldPoint)) {
      const nq::RealPoint canvas = view_manager_->getNavigationState()->convertPagePointToCanvas(
          hit_point_, hit_page_, folivo::PDFViewMode::Invalid, -1);
      tap = nq::toIntegralPoint(canvas);
    }
    current_field_ = createField(type, hit_field_, tap, true);
  }
  if (!current_field_) return false;
  const folivo::KNPlatformView view = current_field_->getPlatformView();
  // A field without an editor cannot be edited, so it is dropped before the engine is told about
  // it and nothing has to be undone.
  if (!view) {
    current_field_.reset();
    return false;
  }
  setCurrentField(hit_page_, hit_field_);
  current_field_->repaintWidgets(false);
  view_manager_->attachPlatformView(view, hit_page_);
  return true;
}

void KNWidgetHandler::destroyField() {
  if (!current_field_) return;
  // Editing ends while the field is still current. The posted function below holds its own
  // reference, so the field outlives the reset of current_field_ and another field can be
  // activated before the old editor has left the page.
  current_field_->endEditing();
  // Later, after the current event: by then the handler may have closed
  // or gone, and then nothing is touched.
  KNThreadManager::postFunctionToUIThreadDelayed(
      document_,
      [life = std::weak_ptr<KNWidgetHandler*>(life_), field = current_field_] {
        const std::shared_ptr<KNWidgetHandler*> alive = life.lock();
        if (!alive) return;
        KNWidgetHandler* handler = *alive;
        const folivo::KNPlatformView view = field->getPlatformView();
        // Without a view there is nothing left to detach, and the engine's position is not reset
        // either.
        if (!view) return;
        handler->getDocViewManager()->detachPlatformView(view);
        handler->resetCurrentWidget(field->getField());
        field->repaintWidgets(false);
      },
      0);
  current_field_.reset();
}

// Does not ask whether the value may be committed; deactivateWidget asks first, and
// abandonCurrentField skips the question on purpose.
void KNWidgetHandler::deactivate() {
  if (!current_field_) return;
  // Must come before destroyField, which clears current_field_.
  resetCurrentField(current_field_->getField());
  destroyField();
  view_manager_->setActiveHandler(nullptr);
}

bool KNWidgetHandler::canCommitCurrentField() { return current_field_ ? current_field_->canCommit() : true; }

bool KNWidgetHandler::canDeactivate() { return canCommitCurrentField(); }

void KNWidgetHandler::deactivateWidget() {
  assertUIThread();
  if (current_field_ && current_field_->canCommit()) deactivate();
}

void KNWidgetHandler::abandonCurrentField() {
  assertUIThread();
  if (!current_field_) return;
  // The editor lets go of its field first, so ending editing commits
  // nothing; the editor still leaves the page.
  if (auto* view = dynamic_cast<PVView*>(current_field_->getPlatformView().get())) view->disconnectField();
  // Called directly rather than through deactivateWidget, whose canCommit() check would keep a
  // refused value's editor open.
  deactivate();
}

void KNWidgetHandler::setCurrentWidget(std::shared_ptr<nqdoc::Field> field, const nq::String& type,
                                       const nqdoc::PageID& page) {
  assertUIThread();
  if (current_field_) {
    KN_ASSERT(field);
    std::shared_ptr<nqdoc::Field> current = current_field_->getField();
    KN_ASSERT(current);
    bool same = false;
    // Two objects can stand for the same field, so the engine compares them instead of the
    // pointers. Choosing the field already being edited then leaves its editor and typed text
    // alone.
    onEngine([&] { same = field->isSameField(current.get()); });
    if (same || !current_field_->canCommit()) return;
    destroyField();
    view_manager_->setActiveHandler(nullptr);
  }
  // Reached after the old field has ended, so choosing a field of an unsupported kind just ends
  // editing.
  if (!field || !isSupportedFieldType(type.toUFTString())) return;
  hit_page_ = page;
  if (isNavigationFollowingMode(view_manager_->getViewMode())) view_manager_->SetCurrentPageID(page, false);
  hit_field_ = std::move(field);
  hit_field_type_ = type;
  if (!activateField()) return;
  resetHitInfo();
  view_manager_->setActiveHandler(this);
}

// ---- Navigation

void KNWidgetHandler::walk(bool forward) {
  // Each turn asks the engine for the neighbour of its current position and tries to activate it.
  // The walk ends at the first field that opens, when the engine has none to give, or when a
  // widget comes up a second time.
  assertUIThread();
  if (current_field_ && !current_field_->canCommit()) return;
  nqdoc::FieldManager* manager = field_manager_;
  // Every widget passed in this call: the engine wraps, so a form without
  // a field that can be activated would otherwise be walked for ever.
  // Widgets are known by their object (a direct one by comparison).
  std::set<std::pair<std::int32_t, std::int32_t>> passedObjects;
  // Direct objects have no number to look up, so each new one is compared with all those seen
  // before. The shared pointers keep the earlier ones alive for that.
  std::vector<std::shared_ptr<nqdoc::Field>> passedDirect;
  bool moved = false;
  for (;;) {
    std::shared_ptr<nqdoc::Field> next;
    nq::String type;
    nqdoc::PageID page;
    bool again = false;
    onEngine([&] {
      next = forward ? manager->nextField(&type) : manager->previousField(&type);
      if (!next) return;
      page = next->getPageID();
      const auto* pdf = dynamic_cast<empdf::PDFField*>(next.get());
      const std::optional<morvane::pdf::store::ObjectReference> reference =
          pdf ? morvane::pdf::store::GetObjectReference(pdf->getFieldDictionary()) : std::nullopt;
      if (reference) {
        // insert() reports false for a pair already in the set: object 12 generation 0 is new on
        // the first visit, and on the second it sets again and ends the walk.
        again = !passedObjects.insert({reference->number, reference->generation}).second;
        return;
      }
      for (const auto& seen : passedDirect)
        if (next->isSameField(seen.get())) {
          again = true;
          return;
        }
      passedDirect.push_back(next);
    });
    if (!next || again) break;
    hit_field_ = next;
    hit_field_type_ = type;
    hit_page_ = page;
    moved = true;
    // A widget without a type is passed over like one of a kind not
    // supported: stopping there would stop every later walk there too.
    if (isSupportedFieldType(type.toUFTString())) {
      if (isNavigationFollowingMode(view_manager_->getViewMode())) view_manager_->SetCurrentPageID(hit_page_, false);
      // activateField ends the old field before trying the new one. If current_field_ is still set
      // after the loop, no supported widget was met and the old editor was never disturbed.
      if (activateField()) {
        resetHitInfo();
        return;
      }
    }
    // Moves the engine's position onto the widget passed over, so the next turn asks from there.
    setCurrentField(hit_page_, hit_field_);
  }
  // Nothing activated: the engine's position goes back to the field still
  // being edited.
  if (current_field_ && moved) {
    // The lambda runs after this method may have returned, so it holds the field itself and does
    // not read current_field_ on the other thread.
    std::shared_ptr<nqdoc::Field> current = current_field_->getField();
    KNThreadManager::postFunctionToBackgroundThread(
        document_,
        [manager, current] { manager->setCurrentField(current->getPageID(), current); },
        folivo::RunnableType::Default, false);
  }
}

void KNWidgetHandler::nextWidget() { walk(true); }

void KNWidgetHandler::previousWidget() { walk(false); }

bool KNWidgetHandler::hasNextWidget() {
  assertUIThread();
  bool answer = false;
  // The answer is relative to the engine's position, not to current_field_, so it can be given
  // while no field is being edited.
  onEngine([&] { answer = field_manager_->hasNextField(); });
  return answer;
}

bool KNWidgetHandler::hasPreviousWidget() {
  assertUIThread();
  bool answer = false;
  onEngine([&] { answer = field_manager_->hasPreviousField(); });
  return answer;
}

// ---- The engine's position

void KNWidgetHandler::setCurrentField(const nqdoc::PageID& page, std::shared_ptr<nqdoc::Field> field) {
  folivo::KNAnalytics::getInstance().incrementCounter(0);
  // Captures the manager and the field but not the handler, so the function does not depend on the
  // handler still existing when it runs. The caller does not wait for the position to change.
  KNThreadManager::postFunctionToBackgroundThread(
      document_, [manager = field_manager_, page, field = std::move(field)] { manager->setCurrentField(page, field); },
      folivo::RunnableType::Default, false);
}

void KNWidgetHandler::resetCurrentField(std::shared_ptr<nqdoc::Field> field) {
  KNThreadManager::postFunctionToBackgroundThread(
      document_, [manager = field_manager_, field = std::move(field)] { manager->resetCurrentField(field); },
      folivo::RunnableType::Default, false);
}

void KNWidgetHandler::resetCurrentWidget(std::shared_ptr<nqdoc::Field> field) {
  assertUIThread();
  KN_ASSERT(field);
  resetCurrentField(std::move(field));
  // This also runs late, from the function destroyField posts. By then a walk or a tap may have
  // stored the next field, and its hit information must survive.
  if (!hit_field_) resetHitInfo();
}

// ---- Undo

void KNWidgetHandler::ensureTransaction(std::shared_ptr<KNField> field) {
  // Index 0 means no step is open. The first change records one; later changes skip this block and
  // join it until endTransaction.
  if (transaction_index_ == 0) {
    // A change a calculation makes while a field's event runs is that
    // field's.
    std::shared_ptr<KNField> named = KNFormScripts::get().currentEventField(document_);
    if (!named) named = field;
    const nq::String name = named ? named->getPartialFieldName() : nq::String();
    if (name.isNull()) return;
    // The list is shared with the recorded step, so fields added to functor_list_ later are
    // covered by the step already on the undo stack.
    auto list = std::make_shared<KNField::PVPostUndoRedoFunctorList>();
    const std::string undo = fieldLabel(viewerString("IDS_UNDO_FIELD_VALUE_CHANGE"), name.view());
    const std::string redo = fieldLabel(viewerString("IDS_REDO_FIELD_VALUE_CHANGE"), name.view());
    std::uint64_t index = 0;
    onEngine([&] {
      morvane::pdf::transactions::TransactionManager& transactions = document_->transactions();
      morvane::pdf::transactions::TransactionLock lock(transactions,
                                                       morvane::pdf::transactions::TransactionLock::kRecord);
      index = transactions.Record(lock, morvane::pdf::transactions::NullFunctor(),
                                  KNField::PVPostUndoRedoFunctors(list), {undo, redo});
    });
    // A closed document records nothing.
    if (index == 0) return;
    // Set only after recording succeeded; after any of the early returns the next change tries
    // again.
    transaction_index_ = index;
    functor_list_ = std::move(list);
    view_manager_->updateUndoRedoStateForEdit(undo);
  }
  // The field that changed is added, though the label may name another. If a calculation changes
  // "total" during the event of "qty", the step is named after "qty" and this entry is for
  // "total".
  if (functor_list_ && field) functor_list_->add(KNField::PVPostUndoRedoFunctor(document_, std::move(field)));
}

std::string KNWidgetHandler::fieldLabel(std::string label, std::string_view name) {
  static constexpr std::string_view kPlaceholder = "$FIELDNAME$";
  // Only the first placeholder is replaced: "Undo $FIELDNAME$" with the name "qty" gives "Undo
  // qty". A label without one comes back unchanged.
  const std::size_t at = label.find(kPlaceholder);
  if (at != std::string::npos) label.replace(at, kPlaceholder.size(), name);
  return label;
}

void KNWidgetHandler::endTransaction() {
  // Only the handler's hold on the step is dropped. The recorded step stays undoable, and the next
  // change starts a new one.
  transaction_index_ = 0;
  functor_list_.reset();
}

// ---- Permission, colours, document events

bool KNWidgetHandler::canFillForms() {
  // Both must hold: the operation is permitted and the document has a file that can be written.
  // Without a file the answer is false.
  const std::shared_ptr<folivo::PVFile>& file = document_->getFile();
  return view_manager_->IsOperationPermitted(2, 6, true) && file && file->isWritable();
}

bool KNWidgetHandler::mayChangeDocument() {
  if (canFillForms()) return true;
  // The alert appears for the first refusal only. Later ones still count and return false, so a
  // script that tries many changes does not raise an alert for each.
  if (refused_changes_++ == 0)
    folivo::KNAlert("", folivo::viewerString("IDS_FORM_FILLING_NOT_ALLOWED")).show();
  return false;
}

void KNWidgetHandler::setFieldHighlightColors() {
  KNThreadManager::postFunctionToBackgroundThread(
      document_,
      [manager = field_manager_] {
        manager->setFieldHighlightColors(kFieldColor, kRequiredFieldColor, kNoColor, kNoColor, kNoColor);
      },
      folivo::RunnableType::Default, false);
}

void KNWidgetHandler::docDidOpen() {
  assertUIThread();
  const bool fill = canFillForms();
  if (fill) {
    // Remembered so that docDidSwapFilePath does not set the colours and repaint every field
    // again.
    colours_set_ = true;
    setFieldHighlightColors();
  }
  setEnabled(fill);
  KNFormScripts::get().runDocOpenJS(document_);
  // If filling is not allowed the appearances stay as they are and the document keeps its flag.
  if (document_->needAppearances() && fill) {
    regenerateAppearances();
    // The regeneration is a step of its own, not the first edit's.
    endTransaction();
    KNThreadManager::postFunctionToBackgroundThread(
        document_,
        [document = document_] {
          // Asked when the function runs, since the document may have lost its renderer client
          // after this was posted.
          if (document->hasRendererClient()) document->GetDocument()->deleteNeedAppearancesKey();
        },
        folivo::RunnableType::Default, false);
    document_->setNeedAppearances(false);
  }
}

void KNWidgetHandler::docDidSwapFilePath() {
  // Asked afresh because the answer depends on whether the file is writable, which can differ for
  // the new path. A document opened without permission to fill gets its colours here.
  const bool fill = canFillForms();
  if (!colours_set_ && fill) {
    setFieldHighlightColors();
    repaintAllFields();
  }
  setEnabled(fill);
}

void KNWidgetHandler::docWillClose() {
  assertUIThread();
  // Only a value the field's scripts accept reaches the document.
  if (current_field_ && !current_field_->canCommit()) abandonCurrentField();
  // Ends editing now, while the document is still there to take the value. The detach it posts
  // finds life_ gone and does nothing.
  destroyField();
  // From now on posted work and undo refreshes leave the handler alone.
  life_.reset();
}

void KNWidgetHandler::willBeDestroyed() {
  assertUIThread();
  // Editing has to be over by now; docWillClose sees to that by destroying the current field.
  KN_ASSERT(!current_field_);
}

void KNWidgetHandler::PagesDeleted() {
  // registerField put these fields in the cache, so those on deleted pages are taken out before
  // the form scripts are told.
  KNJSFieldServices::getInstance(document_)->removeFieldsOfDeletedPages();
  KNFormScripts::get().pagesDeleted(document_);
}

}  // namespace folivo
