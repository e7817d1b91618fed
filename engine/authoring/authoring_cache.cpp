/*
 * Finds the authoring record for a page in its present state, or builds it. The key is worked out
 * first, from the page dictionary's version slot and the display list's current layer; the cache
 * kept among the document's appendages is then asked for it, and a miss runs BuildPageRecord.
 */
#include "engine/authoring/authoring_cache.h"

#include "engine/authoring/authoring_consumer.h"
#include "engine/content/page_display_list.h"
#include "engine/document/document_caches.h"
#include "engine/document/page_map.h"
#include "engine/store/container_impl.h"
#include "engine/store/object_impl.h"

namespace morvane::pdf::authoring {

PDFAuthoringCache::PDFAuthoringCache(mvk::memory_pool& pool)
    : map_(mvk::cache_detail::cache_map<pdf_authoring_cache_traits>::create({}, pool)) {}

// The map and its entries keep each other alive.
PDFAuthoringCache::~PDFAuthoringCache() { map_->clear(); }

std::shared_ptr<PDFAuthoringPageRecord> PDFAuthoringCache::GetPageRecord(
    const PageRecordKey& key, document::DocumentCaches& caches, document::PageID page,
    bool touch) {
  // The builder ignores the key and reads the page as it is now, so key and page must describe the
  // same state.
  auto entry = map_->get_entry(
      key, [&](const PageRecordKey&) { return BuildPageRecord(page, caches); }, touch);
  // The pointer is taken before entry is moved from. The handle returned points at the record but
  // owns the map entry, which is what keeps the record alive.
  PDFAuthoringPageRecord* record = entry->value().get();
  return std::shared_ptr<PDFAuthoringPageRecord>(std::move(entry), record);
}

PDFAuthoringCache& GetPDFAuthoringCache(document::DocumentCaches& caches) {
  return caches.appendages().get_or_create<PDFAuthoringCache>(
      [] { return std::make_unique<mvk::appendage_detail::node<PDFAuthoringCache>>(); });
}

PageRecordKey CurrentPageRecordKey(document::DocumentCaches& caches, document::PageID page) {
  const store::Dictionary dictionary = document::GetPageDictionary(caches.store(), page);
  // Even a lookup that hits needs the display list, since the layer id comes from it.
  const std::shared_ptr<document::PageDisplayList> list =
      document::GetRepresentation(document::GetPageDisplayListCache(caches), dictionary);
  const store::IdentityRecord slot = store::ObjectImpl::CurrentVersionSlot(dictionary.payload());
  // Undo and redo move the current layer; its id tells one state of the
  // page's content from another (ids are never reused).
  return {slot.position, slot.tag, static_cast<std::uint32_t>(list->current_layer_id())};
}

std::shared_ptr<PDFAuthoringPageRecord> GetPageRecord(document::DocumentCaches& caches,
                                                      document::PageID page) {
  return GetPDFAuthoringCache(caches).GetPageRecord(CurrentPageRecordKey(caches, page), caches,
                                                    page);
}

}  // namespace morvane::pdf::authoring
