/*
 * Keeps one name-to-field cache per document in a static map that owns the caches; callers only
 * borrow raw pointers, which die when createInstance or deleteInstance runs for that document.
 * Inside a cache, getField asks findCachedField first and reaches the widget handler only on a
 * miss, storing what it finds. Names are cut by keyOf before they become keys, except in
 * removeField, which takes the finished key.
 */
#include "viewer/forms/kn_js_field_services.h"

#include <map>
#include <utility>
#include <vector>

#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/viewer_assert.h"
#include "viewer/forms/kn_field.h"
#include "viewer/forms/kn_widget_handler.h"

namespace {

// The caches, owned here, by document.
std::map<folivo::KNDocument*, std::unique_ptr<KNJSFieldServices>>& fieldServicesRegistry() {
  static std::map<folivo::KNDocument*, std::unique_ptr<KNJSFieldServices>> registry;
  return registry;
}

}  // namespace

KNJSFieldServices* KNJSFieldServices::getInstance(folivo::KNDocument* document) {
  KN_ASSERT(folivo::KNThreadManager::isUIThread());
  auto& registry = fieldServicesRegistry();
  auto found = registry.find(document);
  if (found != registry.end()) return found->second.get();
  return createInstance(document);
}

KNJSFieldServices* KNJSFieldServices::createInstance(folivo::KNDocument* document) {
  KN_ASSERT(folivo::KNThreadManager::isUIThread());
  auto made = std::make_unique<KNJSFieldServices>(document);
  // Taken before the move below, which leaves made empty.
  KNJSFieldServices* cache = made.get();
  // The old cache (if any) is released after the new one is in place: its
  // fields' destructors may look the cache up.
  std::unique_ptr<KNJSFieldServices> old = std::exchange(fieldServicesRegistry()[document], std::move(made));
  old.reset();
  return cache;
}

void KNJSFieldServices::deleteInstance(folivo::KNDocument* document) {
  KN_ASSERT(folivo::KNThreadManager::isUIThread());
  auto& registry = fieldServicesRegistry();
  auto found = registry.find(document);
  if (found == registry.end()) return;
  // Moved out first, so that erasing the entry destroys only an empty pointer. The cache, and the
  // fields it alone holds, die on return, when the map is no longer being changed.
  std::unique_ptr<KNJSFieldServices> cache = std::move(found->second);
  registry.erase(found);
}

bool KNJSFieldServices::hasInstance(folivo::KNDocument* document) {
  return fieldServicesRegistry().count(document) != 0;
}

KNJSFieldServices::KNJSFieldServices(folivo::KNDocument* document) : document_(document) {
  cache_.max_load_factor(1.0f);
  // Looked up once: a cache made before the handler is registered keeps a null widget_handler_,
  // and getField then answers from cached entries alone. A handler of another class at that
  // priority also gives null.
  if (document_ && document_->getViewManager())
    widget_handler_ = dynamic_cast<KNWidgetHandler*>(
        document_->getViewManager()->getHandlerWithPriority(KNWidgetHandler::kGesturePriority));
}

KNJSFieldServices::~KNJSFieldServices() = default;

std::string KNJSFieldServices::keyOf(const nq::String& name) {
  const std::string_view bytes = name.view();
  // Without a zero byte, find returns npos and substr keeps the whole name; the bytes a, zero, b
  // give the key a.
  return std::string(bytes.substr(0, bytes.find('\0')));
}

std::shared_ptr<KNField> KNJSFieldServices::findCachedField(const nq::String& name) {
  if (name.isNull()) return nullptr;
  auto found = cache_.find(keyOf(name));
  return found == cache_.end() ? nullptr : found->second;
}

std::shared_ptr<KNField> KNJSFieldServices::getField(const nq::String& name) {
  if (std::shared_ptr<KNField> cached = findCachedField(name)) return cached;
  if (!widget_handler_ || name.isNull()) return nullptr;
  std::shared_ptr<KNField> field = widget_handler_->getFieldByName(name);
  if (field) cacheField(field, name);
  return field;
}

void KNJSFieldServices::cacheField(std::shared_ptr<KNField> field, const nq::String& name) {
  if (!field || name.isNull()) return;
  cache_[keyOf(name)] = std::move(field);
}

void KNJSFieldServices::removeField(const std::string& name) {
  if (name.empty()) return;
  cache_.erase(name);
}

void KNJSFieldServices::removeFieldsOfDeletedPages() {
  // Names are collected first and erased afterwards, because erasing the current entry inside the
  // range loop would invalidate its iterator.
  std::vector<std::string> gone;
  for (const auto& [name, field] : cache_) {
    if (!field) continue;
    std::shared_ptr<nqdoc::Field> widget = field->getField();
    bool onNoPage = true;
    // The page and its index are the engine's to read.
    folivo::KNThreadManager::postFunctionToBackgroundThreadAndWait(document_, [&] {
      // The captures by reference hold because the posting call waits until this has run.
      const morvane::pdf::document::PageID page = widget->getPageID();
      onNoPage = page.empty() || document_->getPageIndex(page) < 0;
    });
    if (onNoPage) gone.push_back(name);
  }
  for (const std::string& name : gone) cache_.erase(name);
}
