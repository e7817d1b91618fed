// mvk::pdf::document: the engine's record of one open PDF document: its
// object store (owned) and its document caches, which the page map, the
// page geometry map and the engine's other per-document appendages hang on.
// The document layer makes it once the store is open.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/document/document_caches.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/store/store.h"

namespace mvk::pdf {

class live_page_geometry_map;
struct page_geometry;

class document {
 public:
  explicit document(mvk::engine_unique_ptr<morvane::pdf::store::Store> store);
  ~document();
  document(const document&) = delete;
  document& operator=(const document&) = delete;

  morvane::pdf::store::Store& store() const { return *store_; }
  morvane::pdf::document::DocumentCaches& caches() { return *caches_; }

  // The page count the file states (Count of the page tree's root, or N of
  // a linearized file's dictionary), read afresh each time. The page map
  // knows the pages the tree really holds.
  std::int32_t page_count() const;

  live_page_geometry_map& get_live_page_geometry_map();
  page_geometry get_page_geometry(std::int32_t page_index);

 private:
  mvk::engine_unique_ptr<morvane::pdf::store::Store> store_;
  // Declared after the store: the caches go first.
  std::optional<morvane::pdf::document::DocumentCaches> caches_;
};

}  // namespace mvk::pdf
