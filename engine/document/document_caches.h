// DocumentCaches: the per-document home of the engine's derived data (the
// page map, the page geometry map, and later the display-list, font and
// colour-space caches), each an appendage created on first use and
// destroyed with the caches, before the store.
#pragma once

#include "engine/foundation/base/appendage_table.h"

namespace morvane::pdf::store {
class Store;
}

namespace morvane::pdf::document {

class DocumentCaches {
 public:
  explicit DocumentCaches(store::Store& store) : store_(store) {}
  DocumentCaches(const DocumentCaches&) = delete;
  DocumentCaches& operator=(const DocumentCaches&) = delete;

  store::Store& store() const { return store_; }
  mvk::appendage_detail::appendage_table& appendages() { return appendages_; }

 private:
  store::Store& store_;
  mvk::appendage_detail::appendage_table appendages_;
};

}  // namespace morvane::pdf::document
