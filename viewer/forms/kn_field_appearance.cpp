// The field's actions and calculation, its appearance (read, temporary,
// regenerated for this widget or every widget of the parent field) and the
// repaint of its area. Regeneration and repaint are only posted: the work
// owns copies of what it uses, as the field object may be gone by then.

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include "docapi/empdf/pdf_renderer.h"
#include "docapi/host/bitmap_appearance_generator.h"
#include "docapi/nq/appearance_generator.h"
#include "viewer/core/kn_analytics.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/kn_utils.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/forms/kn_field.h"
#include "viewer/forms/kn_form_scripts.h"
#include "viewer/forms/kn_widget_handler.h"

using folivo::KNThreadManager;
using folivo::RunnableType;

namespace {

std::mutex& repaintProbeMutex() {
  static std::mutex mutex;
  return mutex;
}

KNField::RepaintProbe& repaintProbe() {
  static KNField::RepaintProbe probe;
  return probe;
}

void tellRepaintProbe(const morvane::pdf::document::PageID& page, const nq::DocRect& rect) {
  std::lock_guard lock(repaintProbeMutex());
  if (repaintProbe()) repaintProbe()(page, rect);
}

}  // namespace

void KNField::setRepaintProbe(RepaintProbe probe) {
  std::lock_guard lock(repaintProbeMutex());
  repaintProbe() = std::move(probe);
}

// ---- Actions

void KNField::runAction(const nq::String& key, std::int32_t eventType) {
  KNFormScripts::get().runFieldAction(shared_from_this(), key, static_cast<KNFieldEventType>(eventType));
}

void KNField::runMouseDownAction() {
  runAction(folivo::utils::combineKeys(2, "AA", "D"), static_cast<std::int32_t>(KNFieldEventType::MouseDown));
}

void KNField::mouseUp() { runAction("A", static_cast<std::int32_t>(KNFieldEventType::MouseUp)); }

void KNField::runFocusAction() {
  runAction(folivo::utils::combineKeys(2, "AA", "Fo"), static_cast<std::int32_t>(KNFieldEventType::Focus));
}

void KNField::runBlurAction() {
  runAction(folivo::utils::combineKeys(2, "AA", "Bl"), static_cast<std::int32_t>(KNFieldEventType::Blur));
}

void KNField::setFocus() {
  KNWidgetHandler* handler = getWidgetHandler();
  handler->setCurrentWidget(getField(), getNameProperty("FT", true), getPageID());
}

void KNField::runCalculation() { KNFormScripts::get().performCalc(getKNDocument(), shared_from_this()); }

// ---- Appearance

bool KNField::getAppearance(std::vector<char>& content, bool withoutVariableText) const {
  bool result = false;
  onEngine([&](nqdoc::Field& f) { result = f.getAppearance(content, withoutVariableText); });
  return result;
}

void KNField::setTemporaryAppearance(const nq::String& key, std::vector<char>&& content) {
  if (!platform_view_) return;
  auto shared = std::make_shared<std::vector<char>>(std::move(content));
  KNThreadManager::postFunctionToBackgroundThread(
      getKNDocument(),
      [field = getField(), key, shared] { field->setTemporaryAppearance(key, std::move(*shared)); },
      RunnableType::Default, false);
}

void KNField::resetTemporaryAppearance() {
  if (!platform_view_) return;
  KNThreadManager::postFunctionToBackgroundThread(
      getKNDocument(), [field = getField()] { field->resetTemporaryAppearance(); },
      RunnableType::Default, false);
}

void KNField::generateAppearance(const nq::String& value) {
  if (!mayChangeDocument()) return;
  ensureTransaction();
  folivo::KNDocument* document = getKNDocument();
  KNThreadManager::postFunctionToBackgroundThread(
      document,
      [field = getField(), value] {
        // A password's characters never reach an appearance: the widget is
        // laid out with no text.
        const bool password = field->getFieldType() == nqdoc::kFieldText &&
                              (field->getIntegerProperty("Ff", 0, true) & KNWidgetHandler::kFlagPassword);
        // Text the field's fonts cannot show becomes an image of it.
        nqhost::HostBitmapAppearanceGenerator generator;
        const int result = field->generateAppearance(password ? nq::String("") : value, &generator);
        if (result == 1) folivo::KNAnalytics::getInstance().incrementCounter(9);
        if (result == 2) folivo::KNAnalytics::getInstance().incrementCounter(10);
      },
      RunnableType::Default, false);
}

void KNField::forEachSibling(const std::function<void(KNField&)>& fn) const {
  const nq::String kids = folivo::utils::combineKeys(2, "Parent", "Kids");
  const std::size_t count = getArrayLength(kids, false);
  for (std::size_t i = 0; i < count; ++i) {
    const std::string index = std::to_string(i);
    std::shared_ptr<KNField> kid = getFieldProperty(folivo::utils::combineKeys(3, "Parent", "Kids", index.c_str()), false);
    if (kid) fn(*kid);
  }
}

void KNField::commitAppearanceForValue(const nq::String& value, SiblingUpdateMode mode) {
  if (mode != kAllSiblings || !value_on_parent_) {
    generateAppearance(value);
    return;
  }
  forEachSibling([&value](KNField& kid) { kid.generateAppearance(value); });
}

// ---- Repaint

void KNField::requestRepaint() const {
  folivo::KNDocument* document = getKNDocument();
  KNThreadManager::postFunctionToBackgroundThread(
      document,
      [document, field = getField()] {
        if (!document->hasRendererClient()) return;
        auto* renderer = dynamic_cast<empdf::PDFRenderer*>(document->GetRenderer());
        if (!renderer) return;
        morvane::pdf::document::PageID page;
        const nq::DocRect bounds = renderer->getFieldBounds(field, &page);
        // What the renderer client's repaint request does: the document
        // has the overlay of that area drawn again.
        document->requestRepaint(bounds, page);
        tellRepaintProbe(page, bounds);
      },
      RunnableType::Default, false);
}

void KNField::repaintWidgets(bool thisWidgetOnly) {
  // The document-open scripts set many values: the pages are drawn once
  // they are done.
  if (KNFormScripts::get().isRunningDocOpenEvent(getKNDocument())) return;
  if (thisWidgetOnly || !value_on_parent_) {
    requestRepaint();
    return;
  }
  forEachSibling([](KNField& kid) { kid.requestRepaint(); });
}
