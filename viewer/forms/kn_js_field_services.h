// KNJSFieldServices: a document's cache from fully qualified field name to
// field object, for the form's scripts. A name looked up twice gives the
// same object; a miss falls back to the widget handler's look-up and fills
// the cache. The widget handler fills it whenever it makes a field object;
// an undo or redo of a field's change drops its entry, and so does the
// deletion of its page.
//
// One cache per document in a process-wide registry that owns them. Main
// loop only.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "docapi/nq/string.h"

namespace folivo {
class KNDocument;
class KNWidgetHandler;
}  // namespace folivo
class KNField;
using folivo::KNWidgetHandler;

class KNJSFieldServices {
 public:
  // The document's cache, made when there is none; never null.
  static KNJSFieldServices* getInstance(folivo::KNDocument* document);
  // A new cache replaces (and deletes) any the document had.
  static KNJSFieldServices* createInstance(folivo::KNDocument* document);
  static void deleteInstance(folivo::KNDocument* document);
  // Test support: whether the registry holds a cache for the document.
  static bool hasInstance(folivo::KNDocument* document);

  explicit KNJSFieldServices(folivo::KNDocument* document);
  virtual ~KNJSFieldServices();
  KNJSFieldServices(const KNJSFieldServices&) = delete;
  KNJSFieldServices& operator=(const KNJSFieldServices&) = delete;

  // The cached field, else the widget handler's, which is cached; null
  // when no field has the name (misses are not remembered).
  std::shared_ptr<KNField> getField(const nq::String& name);
  std::shared_ptr<KNField> findCachedField(const nq::String& name);
  void cacheField(std::shared_ptr<KNField> field, const nq::String& name);
  void removeField(const std::string& name);
  // Drops the entries whose field lies on no page of the document.
  void removeFieldsOfDeletedPages();

  std::size_t size() const { return cache_.size(); }
  KNWidgetHandler* getWidgetHandler() const { return widget_handler_; }

 private:
  // The name's bytes up to its first zero byte.
  static std::string keyOf(const nq::String& name);

  std::unordered_map<std::string, std::shared_ptr<KNField>> cache_;
  folivo::KNDocument* document_;
  KNWidgetHandler* widget_handler_ = nullptr;
};
