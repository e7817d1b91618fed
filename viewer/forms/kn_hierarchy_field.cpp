#include "viewer/forms/kn_hierarchy_field.h"

#include <utility>

#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/forms/kn_widget_handler.h"

using folivo::KNThreadManager;

KNHierarchyField::KNHierarchyField(std::shared_ptr<nqdoc::Field> field, const KNPoint& point,
                                   folivo::KNDocViewManager* viewManager,
                                   KNWidgetHandler* widgetHandler, nq::String name)
    : KNField(std::move(field), point, viewManager, widgetHandler), name_(std::move(name)) {}

std::shared_ptr<KNHierarchyField> KNHierarchyField::create(std::shared_ptr<nqdoc::Field> field,
                                                           const KNPoint& point,
                                                           folivo::KNDocViewManager* viewManager,
                                                           KNWidgetHandler* widgetHandler,
                                                           nq::String name) {
  KN_ASSERT(KNThreadManager::isJSThread());
  return makeKNField<KNHierarchyField>(std::move(field), point, viewManager, widgetHandler, std::move(name));
}

void KNHierarchyField::getArray(std::vector<nq::String>& names) {
  KN_ASSERT(KNThreadManager::isJSThread());
  nqdoc::FieldManager* manager = getWidgetHandler()->getFieldManager();
  const nq::String& name = getFieldName();
  std::shared_ptr<nqdoc::Field> node = getField();
  KNThreadManager::postFunctionToBackgroundThreadAndWait(
      getKNDocument(), [&] { manager->getFieldNames(node, name, &names); });
}

const nq::String& KNHierarchyField::getFieldName() const {
  KN_ASSERT(KNThreadManager::isJSThread());
  return name_;
}

void KNHierarchyField::resetValue() { KN_ASSERT(KNThreadManager::isJSThread()); }

nq::String KNHierarchyField::getValue() const {
  KN_ASSERT(KNThreadManager::isJSThread());
  return {};
}

nq::String KNHierarchyField::getPlatformValue() const {
  KN_ASSERT(KNThreadManager::isJSThread());
  return {};
}
