// PageDisplayList: what every use of a page's content plays (drawing, text
// search and copy, structure extraction, hit tests), built once per page
// version and shared from the document's cache. Its first content record
// is the page's ContentDL, which opens with a q of its own so that the
// page's content plays inside one save level; the content itself is parsed
// lazily as players need it.
//
// Paragraph editing makes the list layered: every committed edit appends
// a content layer holding the paragraph's new text, and hides the
// show-text entries of its old runs from the layers before it. A current
// layer index, which undo and redo move, says how many layers play; while
// an edit is open the runs under edit are hidden too.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "engine/content/content_dl.h"
#include "engine/content/dl_consumer.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/rectangle.h"
#include "engine/foundation/base/transient_heap.h"
#include "engine/foundation/pdf/representation_cache.h"
#include "engine/store/dictionary.h"
#include "engine/store/object_reference.h"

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

  // Plays the content layers up to the current one into the consumer: the
  // page's, after which the save levels its unbalanced q left open are
  // closed (GRestore until the depth is 0), then the others, with the
  // hidden show-text entries left out. With hidden entries the consumer
  // is handed them and the table of where each form lies in the entry
  // numbering (DLConsumer's hidden_show_entries and form_ranges, for the
  // play). A stored parse failure of a record is thrown after its entries.
  void Play(content::DLConsumer& consumer);

  // ---- Paragraph edits. Engine thread only.

  // Opens an edit of the paragraph whose show-text entries are given (they
  // are hidden until the edit ends); an edit already open is replaced.
  void BeginParagraphEdit(std::vector<std::uint64_t> entries);
  // Ends an open edit with nothing changed; nothing when none is open.
  void CancelParagraphEdit();
  // Ends the open edit with a new layer of that content, made current; the
  // layers past the current one (undone edits) go first. The page becomes
  // dirty. Without an open edit: mvk::unknown, nothing changed.
  void CommitParagraphEdit(mvk::engine_unique_ptr<content::ContentRecord> record);
  // Undo (back one layer) or redo (forward one); false when there is none
  // to move to or an edit is open.
  bool MoveCurrentLayer(bool back);
  // Dirty when flag is set and edits are played (current layer above 0);
  // the page enters or leaves the store's edited pages accordingly. Set at
  // layer 0 (undone after a save wrote an edit), the store is modified.
  void SetDirty(bool flag);

  bool edit_open() const { return edit_open_; }
  bool dirty() const { return dirty_; }
  std::size_t current_layer() const { return current_layer_; }
  // The id of the current layer (0 for the page's own content).
  std::int64_t current_layer_id() const { return nodes_[current_layer_].id; }
  std::int64_t layer_counter() const { return next_id_; }
  // Entries hidden by committed edits, in commit order (all layers).
  const std::vector<std::uint64_t>& hidden_entries() const { return hidden_; }
  // What the play leaves out now, sorted.
  const std::vector<std::uint64_t>& played_hidden_entries() const { return played_hidden_; }
  // Where the forms lie in the entry numbering, while entries are hidden.
  const content::FormEntryRanges& form_ranges() const { return form_ranges_; }
  // The page object whose content the list is, when it has a number.
  std::optional<store::ObjectReference> page_reference() const { return page_reference_; }

  // The page's content list (the first record).
  content::ContentDL& content() { return *nodes_.front().list; }
  const content::ContentRecord& content_record() const {
    return nodes_.front().list->content_record();
  }
  DocumentCaches* caches() const { return caches_; }
  // Tells this parse of the page's content from every other one made in
  // the process: what is derived from a list (page structures) is keyed by
  // it, so that content parsed anew is never answered from an old parse.
  std::uint32_t content_id() const { return content_id_; }
  std::size_t record_count() const { return nodes_.size(); }
  // Record i's list: 0 the page's content, then the edits' layers (null
  // for a layer without content).
  const content::ContentDL* layer(std::size_t i) const { return nodes_.at(i).list.get(); }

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
    // How many hidden entries belong to this layer and those before it.
    std::size_t boundary = 0;
  };

  void UpdatePlayedHidden();
  // Plays the page's content and the layers up to last.
  void PlayLayers(content::DLConsumer& consumer, std::size_t last);
  // Where the forms of every layer lie in the entry numbering, for the
  // players of hidden entries (the content writer), unless known.
  void RecordFormRanges();

  std::weak_ptr<mvk::cache_detail::cache_entry_base> cache_entry_;
  mvk::transient_heap heap_;
  std::vector<ContentNode> nodes_;
  std::int64_t next_id_ = 0;
  DocumentCaches* caches_;
  std::uint32_t content_id_;
  std::optional<store::ObjectReference> page_reference_;
  std::size_t current_layer_ = 0;
  std::vector<std::uint64_t> hidden_;
  std::vector<std::uint64_t> played_hidden_;
  content::FormEntryRanges form_ranges_;
  // Counts the changes of the layers; the version form_ranges_ is of.
  std::uint64_t layers_version_ = 0;
  std::optional<std::uint64_t> form_ranges_layers_;
  bool dirty_ = false;
  bool edit_open_ = false;
  std::optional<ContentNode> pending_;
  std::vector<std::uint64_t> pending_hidden_;
};

// The content of a paragraph edit's layer: the Contents of its own
// dictionary, names looked up in the page's resources (the edit copies
// what its content uses into them).
class LayerContentRecord : public content::ContentRecord {
 public:
  LayerContentRecord(store::Dictionary layer, std::optional<store::Dictionary> page_resources);
  mvk::owned_data_block_stream OpenContentStream() const override;
  store::Object GetContentObject() const override { return layer_; }
  std::optional<store::Dictionary> GetResources() const override { return resources_; }
  std::optional<store::Dictionary> GetInheritedResources() const override { return resources_; }
  std::size_t GetSize() const override { return sizeof(*this); }

 private:
  store::Dictionary layer_;
  std::optional<store::Dictionary> resources_;
};

// The document's page display lists by page version; a list that carries
// paragraph edits is kept apart, by page object, for the document's life:
// it is the page's list whatever version the page dictionary is in (its
// resources change with each edit), and is never purged with its edits.
class PageDisplayListCache : public DLRepresentationCache<PageDisplayList, store::Dictionary> {
 public:
  using DLRepresentationCache::DLRepresentationCache;

  // Keeps the list as its page's edited list (once).
  void KeepEdited(const std::shared_ptr<PageDisplayList>& list);
  std::shared_ptr<PageDisplayList> FindEdited(store::ObjectReference page);
  // The kept lists, in page-number order.
  std::vector<std::shared_ptr<PageDisplayList>> EditedLists();

 private:
  std::mutex mutex_;
  std::map<std::pair<std::int32_t, std::int32_t>, std::shared_ptr<PageDisplayList>> edited_;
};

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
