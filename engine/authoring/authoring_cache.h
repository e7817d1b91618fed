// The document's authoring records, one per page and state of its content:
// {page object version, current content layer} -> record. A changed page
// (a new version) or another current layer (an edit committed, undone or
// redone) has another key, so records are never updated in place. Records
// are purged with every other engine cache, weighed by the memory they
// hold; one that a caller (an operation, an open edit) still holds stays.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/authoring/page_record.h"
#include "engine/document/page_id.h"
#include "engine/foundation/base/cache_map.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/resource_pool.h"

namespace morvane::pdf::document {
class DocumentCaches;
}

namespace morvane::pdf::authoring {

struct PageRecordKey {
  // The page dictionary's versioned slot.
  std::uint64_t position = 0;
  std::int32_t tag = 0;
  // The id of the page display list's current content layer.
  std::uint32_t layer = 0;
  auto operator<=>(const PageRecordKey&) const = default;
};

struct pdf_authoring_cache_traits {
  using key_type = PageRecordKey;
  using value_type = mvk::engine_unique_ptr<PDFAuthoringPageRecord>;
  static std::uint64_t size_of(const value_type& value) { return value ? value->MemorySize() : 8; }
};

class PDFAuthoringCache {
 public:
  explicit PDFAuthoringCache(mvk::memory_pool& pool = mvk::default_resource_pool());
  ~PDFAuthoringCache();
  PDFAuthoringCache(const PDFAuthoringCache&) = delete;
  PDFAuthoringCache& operator=(const PDFAuthoringCache&) = delete;

  // The record of key, built from the page on a miss (outside the map's
  // lock: two threads may both build, the first inserted wins). A failing
  // build caches nothing. The handle keeps the record alive.
  std::shared_ptr<PDFAuthoringPageRecord> GetPageRecord(const PageRecordKey& key,
                                                        document::DocumentCaches& caches,
                                                        document::PageID page, bool touch = true);

  mvk::cache_detail::cache_map<pdf_authoring_cache_traits>& map() { return *map_; }

 private:
  std::shared_ptr<mvk::cache_detail::cache_map<pdf_authoring_cache_traits>> map_;
};

// The document's authoring cache, made on first use.
PDFAuthoringCache& GetPDFAuthoringCache(document::DocumentCaches& caches);

// The key of the page in its current state: its dictionary's versioned
// slot and its display list's current layer.
PageRecordKey CurrentPageRecordKey(document::DocumentCaches& caches, document::PageID page);

// The page's record in its current state, from the document's cache.
std::shared_ptr<PDFAuthoringPageRecord> GetPageRecord(document::DocumentCaches& caches,
                                                      document::PageID page);

}  // namespace morvane::pdf::authoring
