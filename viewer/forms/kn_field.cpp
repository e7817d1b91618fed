/*
 * Sets a field object up around its engine field, guards access to the objects it depends on, and
 * lets go of its editor view. Construction only stores pointers; initialize must follow, to make
 * the view and read the field's state. Engine reads go through onEngine, which waits for the
 * engine thread, so their lambdas may capture locals by reference. The nested functors bring the
 * refresh after undo or redo back to the main loop.
 */
#include "viewer/forms/kn_field.h"

#include <algorithm>
#include <utility>

#include "platform/ui/view.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_renderer_client.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/forms/kn_js_field_services.h"
#include "viewer/forms/kn_widget_handler.h"

using folivo::KNThreadManager;

namespace {

bool onScriptThread() { return KNThreadManager::isUIThread() || KNThreadManager::isJSThread(); }

}  // namespace

KNField::KNField(std::shared_ptr<nqdoc::Field> field, const KNPoint& hitPoint,
                 folivo::KNDocViewManager* viewManager, KNWidgetHandler* widgetHandler)
    : field_(std::move(field)), hit_point_(hitPoint), view_manager_(viewManager),
      widget_handler_(widgetHandler) {}

// The view may have other holders and outlive the field, so it has to drop its pointer here.
KNField::~KNField() { platformDisconnectView(); }

void KNField::deleteField(KNField* field) {
  KN_ASSERT(field);
  delete field;
}

void KNField::initialize(bool createView) {
  KN_ASSERT(onScriptThread());
  // The view comes first, so the flags, value and rotation loaded next find it in place;
  // value_on_parent_ is still false while createPlatformView runs.
  if (createView && isEditable()) platform_view_ = createPlatformView();
  initializeFromField();
}

// A kid without /FT under a parent with /FT /Tx passes the first test. A kid with its own /FT but
// no /T passes the second, provided the parent itself holds both /T and /FT.
bool KNField::valueLivesOnParent(nqdoc::Field& widget) {
  if (widget.getPropertyType(nq::String("FT"), false) == nqdoc::kPropertyNone &&
      widget.getPropertyType(nq::String("FT"), true) == nqdoc::kPropertyName)
    return true;
  // A widget without a name of its own under a named field is one of that
  // field's widgets even when it repeats the field's type (as some writers
  // do for radio buttons): its value is the parent's.
  return widget.getPropertyType(nq::String("T"), false) == nqdoc::kPropertyNone &&
         widget.getPropertyType(folivo::utils::combineKeys(2, "Parent", "T"), false) == nqdoc::kPropertyString &&
         widget.getPropertyType(folivo::utils::combineKeys(2, "Parent", "FT"), false) == nqdoc::kPropertyName;
}

void KNField::initializeFromField() {
  onEngine([this](nqdoc::Field& f) {
    // Settled before the hooks below, so a kind's loadValue can ask isValueOnParent(). The flag is
    // only raised here, not cleared.
    if (valueLivesOnParent(f)) value_on_parent_ = true;
  });
  readFieldFlags();
  loadValue();
  loadRotation();
}

void KNField::loadRotation() {
  setPlatformRotation(getIntegerProperty(folivo::utils::combineKeys(2, "MK", "R"), 0, false));
}

// ---- Accessors

std::shared_ptr<nqdoc::Field> KNField::getField() const {
  KN_ASSERT(field_);
  return field_;
}

folivo::KNDocViewManager* KNField::getDocViewManager() const {
  KN_ASSERT(view_manager_);
  return view_manager_;
}

folivo::KNDocument* KNField::getKNDocument() const {
  folivo::KNDocument* document = getDocViewManager()->getDocument();
  KN_ASSERT(document);
  return document;
}

KNWidgetHandler* KNField::getWidgetHandler() const {
  KN_ASSERT(onScriptThread());
  KN_ASSERT(widget_handler_);
  return widget_handler_;
}

nqdoc::Renderer* KNField::getRenderer() const {
  nqdoc::Renderer* renderer = getKNDocument()->GetRenderer();
  KN_ASSERT(renderer);
  return renderer;
}

folivo::KNRendererClient* KNField::getRendererClient() const {
  folivo::KNRendererClient* client = getKNDocument()->getRendererClient();
  KN_ASSERT(client);
  return client;
}

folivo::KNPlatformView KNField::getPlatformView() const {
  KN_ASSERT(KNThreadManager::isUIThread());
  return platform_view_;
}

// ---- Platform view

void KNField::disconnectPlatformView() {
  KN_ASSERT(KNThreadManager::isUIThread());
  platformDisconnectView();
}

// A second call returns at once, so an explicit disconnect may precede the destructor's. The local
// handle keeps the view alive until disconnectField returns.
void KNField::platformDisconnectView() {
  if (!platform_view_) return;
  auto* view = dynamic_cast<PVView*>(platform_view_.get());
  KN_ASSERT(view);
  // Cleared first: the view may call back while it lets go.
  folivo::KNPlatformView held = std::move(platform_view_);
  platform_view_ = nullptr;
  view->disconnectField();
}

folivo::KNPlatformView KNField::createPlatformView() { return nullptr; }

// ---- Identity

bool KNField::isSameField(const KNField& other) const {
  bool same = false;
  std::shared_ptr<nqdoc::Field> theirs = other.getField();
  onEngine([&](nqdoc::Field& mine) { same = mine.isSameField(theirs.get()); });
  return same;
}

// shared_from_this needs an owning shared pointer, so this cannot be used from the constructor or
// destructor.
bool KNField::isCurrentField() { return getWidgetHandler()->isCurrentField(shared_from_this()); }

void KNField::deactivateIfCurrent() {
  if (isCurrentField()) getWidgetHandler()->deactivateWidget();
}

void KNField::endEditing() {
  // Committed before the transaction ends, so that the change belongs to the same undo step.
  if (platform_view_) commitPlatformValue();
  getWidgetHandler()->endTransaction();
}

// ---- Undo refresh

KNField::PVPostUndoRedoFunctor::PVPostUndoRedoFunctor(folivo::KNDocument* document,
                                                      std::shared_ptr<KNField> field)
    : document_(document), field_(std::move(field)) {
  KN_ASSERT(document_);
  KN_ASSERT(field_);
  // Without a handler the token stays empty, which counts as expired, and the posted refresh does
  // nothing.
  if (field_->widget_handler_) handler_ = field_->widget_handler_->lifeToken();
}

void KNField::PVPostUndoRedoFunctor::operator()(
    const morvane::pdf::transactions::TransactionInfo&) const {
  // The copy shares the field; the handler (and with it the view manager
  // the field points to) is held weakly: once the document closed or the
  // view went, the refresh does nothing.
  auto self = std::make_shared<PVPostUndoRedoFunctor>(*this);
  KNThreadManager::postFunctionToUIThread(document_, [self] {
    if (self->handler_.expired()) return;
    // Passing false takes in the parent's other widgets when the value lives there, as they share
    // it.
    self->field_->repaintWidgets(false);
    KNJSFieldServices::getInstance(self->document_)->removeField(self->field_->getFullyQualifiedName());
  });
}

void KNField::PVPostUndoRedoFunctorList::add(const PVPostUndoRedoFunctor& functor) {
  // Compared by object, not through isSameField: two field objects over one engine field each keep
  // a functor.
  const bool held = std::any_of(functors_.begin(), functors_.end(), [&](const auto& f) {
    return f->getDocument() == functor.getDocument() && f->getKNField() == functor.getKNField();
  });
  if (!held) functors_.push_back(std::make_shared<PVPostUndoRedoFunctor>(functor));
}

KNField::PVPostUndoRedoFunctors::PVPostUndoRedoFunctors(
    std::shared_ptr<PVPostUndoRedoFunctorList> list)
    : list_(std::move(list)) {
  KN_ASSERT(list_);
}

void KNField::PVPostUndoRedoFunctors::operator()(
    const morvane::pdf::transactions::TransactionInfo& info) const {
  // The list is shared, not copied, so functors added after this step was made run too, in the
  // order they were added.
  for (const auto& functor : list_->functors()) (*functor)(info);
}
