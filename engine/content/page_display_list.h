// PageDisplayList: what every use of a page's content plays (drawing, text
// search and copy, structure extraction, hit tests), built once per page
// version and shared from the document's cache. Its first content record
// is the page's ContentDL, which opens with a q of its own so that the
// page's content plays inside one save level; the content itself is parsed
// lazily as players need it.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/content/content_dl.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/rectangle.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/foundation/pdf/representation_cache.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::render {
class GStateConsumer;
}

namespace morvane::pdf::document {

class DocumentCaches;

class PageDisplayList {
 public:
  static constexpr double kUnboundedExtent = std::numeric_limits<double>::max();

  // Takes the record over.
  PageDisplayList(mvk::engine_unique_ptr<content::ContentRecord> record, DocumentCaches* caches);
  ~PageDisplayList();
  PageDisplayList(const PageDisplayList&) = delete;
  PageDisplayList& operator=(const PageDisplayList&) = delete;

  // Plays every content record into the consumer: the page's, after which
  // the save levels its unbalanced q left open are closed (GRestore until
  // the depth is 0), then the others. A stored parse failure of a record
  // is thrown after its entries.
  void Play(content::DLConsumer& consumer);

  // The page's content list (the first record).
  content::ContentDL& content() { return *nodes_.front().list; }
  const content::ContentRecord& content_record() const { return nodes_.front().list->content_record(); }
  DocumentCaches* caches() const { return caches_; }
  // Tells this parse of the page's content from every other one made in
  // the process: what is derived from a list (page structures) is keyed by
  // it, so that content parsed anew is never answered from an old parse.
  std::uint32_t content_id() const { return content_id_; }
  std::size_t record_count() const { return nodes_.size(); }

  // The extent of the content in default user space as the first drawing
  // of the page found it (the painted areas within the page box); unbounded
  // until then.
  Rectangle content_bounds{-kUnboundedExtent / 2, -kUnboundedExtent / 2, kUnboundedExtent,
                           kUnboundedExtent};
  bool content_bounded() const {
    const Rectangle& b = content_bounds;
    return !(b.x <= -kUnboundedExtent / 2 && b.y <= -kUnboundedExtent / 2 &&
             b.x + b.width >= kUnboundedExtent / 2 && b.y + b.height >= kUnboundedExtent / 2);
  }

  // The cache entry that holds the list: parse runs add their time to it.
  void set_cache_entry(std::weak_ptr<mvk::cache_detail::cache_entry_base> entry);

 private:
  struct ContentNode {
    mvk::engine_unique_ptr<content::ContentDL> list;
    std::int64_t id;
  };

  std::weak_ptr<mvk::cache_detail::cache_entry_base> cache_entry_;
  mvk::transient_heap heap_;
  std::vector<ContentNode> nodes_;
  std::int64_t next_id_ = 0;
  DocumentCaches* caches_;
  std::uint32_t content_id_;
};

using PageDisplayListCache = DLRepresentationCache<PageDisplayList, store::Dictionary>;

// The document's page display-list cache, made on first use.
PageDisplayListCache& GetPageDisplayListCache(DocumentCaches& caches);

// The page's display list for the page dictionary's current version.
std::shared_ptr<PageDisplayList> GetRepresentation(PageDisplayListCache& cache,
                                                   const store::Dictionary& page);

// A fresh page display list, outside any cache.
mvk::engine_unique_ptr<PageDisplayList> MakePageDisplayList(const store::Dictionary& page,
                                                            DocumentCaches* caches);

}  // namespace morvane::pdf::document

namespace morvane::pdf::textextract {

// Thrown by a consumer that has what it wanted: ends the play quietly.
struct StopEnumerateContentException {};

// Plays the page's list into the consumer; a StopEnumerateContentException
// ends it and is absorbed, every other exception propagates.
void EnumerateDisplayList(render::GStateConsumer& consumer, document::PageDisplayList& list);

}  // namespace morvane::pdf::textextract
