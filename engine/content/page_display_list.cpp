#include "engine/content/page_display_list.h"

#include <atomic>

#include "engine/content/content_record.h"
#include "engine/content/gstate_consumer.h"
#include "engine/document/document_caches.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/store/container_impl.h"
#include "engine/store/object_impl.h"

namespace morvane::pdf::document {

namespace {

std::uint32_t NextContentId() {
  static std::atomic<std::uint32_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

PageDisplayList::PageDisplayList(mvk::engine_unique_ptr<content::ContentRecord> record,
                                 DocumentCaches* caches)
    : heap_(512, 128), caches_(caches), content_id_(NextContentId()) {
  nodes_.reserve(11);
  nodes_.push_back({mvk::make_engine_unique<content::ContentDL>(std::move(record)), next_id_++});
  nodes_.front().list->RecordOpeningGSave();
}

PageDisplayList::~PageDisplayList() = default;

void PageDisplayList::set_cache_entry(std::weak_ptr<mvk::cache_detail::cache_entry_base> entry) {
  cache_entry_ = entry;
  for (ContentNode& node : nodes_) node.list->set_cost_link(entry);
}

void PageDisplayList::Play(content::DLConsumer& consumer) {
  nodes_.front().list->Play(consumer);
  consumer.EndContentRecord();
  // The levels an unbalanced q left open ended with the list; the depth
  // they left comes back to 0 before the other records play.
  consumer.GRestore();
  for (std::int64_t depth = consumer.GetGStateDepth(); depth > 0;) {
    consumer.GRestore();
    const std::int64_t lower = consumer.GetGStateDepth();
    if (lower >= depth) break;  // a consumer whose GRestore keeps its depth
    depth = lower;
  }
  for (std::size_t i = 1; i < nodes_.size(); ++i) {
    if (nodes_[i].list) nodes_[i].list->Play(consumer);
    consumer.EndContentRecord();
  }
}

PageDisplayListCache& GetPageDisplayListCache(DocumentCaches& caches) {
  return caches.appendages().get_or_create<PageDisplayListCache>([&caches] {
    return std::make_unique<mvk::appendage_detail::node<PageDisplayListCache>>(
        [&caches](const store::Dictionary& page) { return MakePageDisplayList(page, &caches); });
  });
}

std::shared_ptr<PageDisplayList> GetRepresentation(PageDisplayListCache& cache,
                                                   const store::Dictionary& page) {
  const store::IdentityRecord identity = store::ObjectImpl::CurrentVersionSlot(page.payload());
  return cache.GetRepresentation({identity.position, identity.tag}, page);
}

mvk::engine_unique_ptr<PageDisplayList> MakePageDisplayList(const store::Dictionary& page,
                                                            DocumentCaches* caches) {
  return mvk::make_engine_unique<PageDisplayList>(
      mvk::make_engine_unique<PageContentRecord>(page), caches);
}

}  // namespace morvane::pdf::document

namespace morvane::pdf::textextract {

void EnumerateDisplayList(render::GStateConsumer& consumer, document::PageDisplayList& list) {
  GetMorvaneContext();
  try {
    consumer.PlayDisplayList(list);
  } catch (const StopEnumerateContentException&) {
  }
}

}  // namespace morvane::pdf::textextract
