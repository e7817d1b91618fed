/*
 * Plays a page's content as a stack of layers and keeps track of paragraph edits on it. nodes_
 * holds the layers and hidden_ one flat list of hidden entries; each layer's boundary says how
 * much of that list applies once it is current, so undo and redo only move current_layer_. Any
 * change of layer or open edit must be followed by UpdatePlayedHidden, which derives the set Play
 * hands to the consumer. The cache functions at the end look for a page's edited list first and
 * fall back to the list for the page's current version.
 */
#include "engine/content/page_display_list.h"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "engine/colour/color_space_construction.h"
#include "engine/content/content_record.h"
#include "engine/content/gstate_consumer.h"
#include "engine/document/document_caches.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/store/container_impl.h"
#include "engine/store/object_impl.h"

namespace morvane::pdf::document {

namespace {

// Relaxed order is enough, since callers need distinct numbers and no ordering of other memory.
// Counting starts at 1.
std::uint32_t NextContentId() {
  static std::atomic<std::uint32_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

PageDisplayList::PageDisplayList(mvk::engine_unique_ptr<content::ContentRecord> record,
                                 DocumentCaches* caches)
    : heap_(512, 128), caches_(caches), content_id_(NextContentId()) {
  // Read before the record is moved into the first node below.
  page_reference_ = store::GetObjectReference(record->GetContentObject());
  nodes_.reserve(11);
  nodes_.push_back({mvk::make_engine_unique<content::ContentDL>(std::move(record)), next_id_++});
  // This q is closed by the first GRestore in PlayLayers; the two belong together.
  nodes_.front().list->RecordOpeningGSave();
}

PageDisplayList::~PageDisplayList() = default;

void PageDisplayList::set_cache_entry(std::weak_ptr<mvk::cache_detail::cache_entry_base> entry) {
  // Kept as well as passed on, so that CommitParagraphEdit can link the layers it adds later.
  cache_entry_ = entry;
  for (ContentNode& node : nodes_) node.list->set_cost_link(entry);
}

void PageDisplayList::Play(content::DLConsumer& consumer) {
  // Puts the consumer's former pointers back even when a record throws, so it never keeps pointers
  // into this list after the play.
  struct HiddenScope {
    content::DLConsumer& consumer;
    const std::vector<std::uint64_t>* previous;
    const content::FormEntryRanges* previous_ranges;
    ~HiddenScope() {
      consumer.hidden_show_entries = previous;
      consumer.form_ranges = previous_ranges;
    }
  } hidden{consumer, consumer.hidden_show_entries, consumer.form_ranges};
  if (!played_hidden_.empty()) {
    consumer.hidden_show_entries = &played_hidden_;
    consumer.form_ranges = &form_ranges_;
  }
  PlayLayers(consumer, current_layer_);
}

void PageDisplayList::PlayLayers(content::DLConsumer& consumer, std::size_t last) {
  nodes_.front().list->Play(consumer);
  consumer.EndContentRecord();
  // The levels an unbalanced q left open ended with the list; the depth
  // they left comes back to 0 before the other records play.
  consumer.GRestore();
  // If the page leaves two q open, the depth is 3 with the opening one: the GRestore above brings
  // it to 2 and this loop to 1 and 0.
  for (std::int64_t depth = consumer.GetGStateDepth(); depth > 0;) {
    consumer.GRestore();
    const std::int64_t lower = consumer.GetGStateDepth();
    if (lower >= depth) break;  // a consumer whose GRestore keeps its depth
    depth = lower;
  }
  for (std::size_t i = 1; i <= last && i < nodes_.size(); ++i) {
    // A layer without content still ends its record, so the consumer sees one end for each layer
    // played.
    if (nodes_[i].list) nodes_[i].list->Play(consumer);
    consumer.EndContentRecord();
  }
}

void PageDisplayList::UpdatePlayedHidden() {
  // With boundaries 0, 2 and 5, being at layer 1 hides the first two entries of hidden_; the other
  // three belong to an undone edit and show again.
  const std::size_t boundary = nodes_[current_layer_].boundary;
  played_hidden_.assign(hidden_.begin(), hidden_.begin() + static_cast<std::ptrdiff_t>(boundary));
  if (edit_open_)
    played_hidden_.insert(played_hidden_.end(), pending_hidden_.begin(), pending_hidden_.end());
  std::sort(played_hidden_.begin(), played_hidden_.end());
  // std::unique removes only neighbours, hence the sort first. An entry can occur twice when an
  // open edit names one that is already hidden.
  played_hidden_.erase(std::unique(played_hidden_.begin(), played_hidden_.end()),
                       played_hidden_.end());
  if (!played_hidden_.empty()) RecordFormRanges();
}

void PageDisplayList::RecordFormRanges() {
  // form_ranges_layers_ starts empty, so the first call always plays. Undo, redo and opening or
  // cancelling an edit leave the version alone and reuse the table; a commit raises it.
  if (form_ranges_layers_ == layers_version_) return;
  // Hidden entries do not change the numbering, and a layer's entries are
  // numbered the same whether later ones play or not: one play of every
  // layer serves all edits until the layers change.
  content::FormEntryRanges ranges;
  render::GStateConsumerContextImpl<render::GState> context(
      caches_ ? pdfcolor::GetColorSpaceCache(*caches_) : nullptr);
  render::GStateConsumer counter(caches_, context, &content_record());
  counter.form_entry_ranges = &ranges;
  try {
    PlayLayers(counter, nodes_.size() - 1);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // A content that fails ends its numbering there, for the edit as here.
  }
  // The table and its version are replaced only after the play, so a bad_alloc leaves the former
  // pair intact. After any other failure the ranges gathered so far are kept and count as current.
  form_ranges_.swap(ranges);
  form_ranges_layers_ = layers_version_;
}

void PageDisplayList::BeginParagraphEdit(std::vector<std::uint64_t> entries) {
  if (current_layer_ >= nodes_.size() || next_id_ < 0 ||
      next_id_ == std::numeric_limits<std::int32_t>::max())
    throw std::out_of_range("");
  // The id is only borrowed here: next_id_ advances at commit, so a cancelled edit uses up no id.
  // The boundary is provisional too and is set again at commit.
  pending_ = ContentNode{nullptr, next_id_, nodes_[current_layer_].boundary};
  pending_hidden_ = std::move(entries);
  edit_open_ = true;
  UpdatePlayedHidden();
}

void PageDisplayList::CancelParagraphEdit() {
  if (!edit_open_) return;
  pending_.reset();
  pending_hidden_.clear();
  // Cleared before UpdatePlayedHidden, which adds the pending entries while an edit is open; the
  // paragraph's old text then plays again.
  edit_open_ = false;
  UpdatePlayedHidden();
}

void PageDisplayList::CommitParagraphEdit(mvk::engine_unique_ptr<content::ContentRecord> record) {
  if (!edit_open_ || !pending_ || !record) throw mvk::unknown();
  // Built before any layer is cut, so a failure here leaves the layers and the open edit as they
  // were.
  auto list = mvk::make_engine_unique<content::ContentDL>(std::move(record));
  list->set_cost_link(cache_entry_);
  // A new edit after undone ones discards them.
  const std::size_t boundary = nodes_[current_layer_].boundary;
  // Both lists are cut to the current layer before the new one is added. With boundaries 0, 2, 5
  // and layer 1 current, an edit hiding one entry cuts hidden_ to 2 and then grows it to 3; the
  // new layer gets boundary 3 and index 2.
  hidden_.resize(boundary);
  nodes_.resize(current_layer_ + 1);
  hidden_.insert(hidden_.end(), pending_hidden_.begin(), pending_hidden_.end());
  ContentNode node = std::move(*pending_);
  node.list = std::move(list);
  node.boundary = hidden_.size();
  if (nodes_.size() == nodes_.capacity()) nodes_.reserve(nodes_.size() + 11);
  nodes_.push_back(std::move(node));
  ++next_id_;
  // Makes the form ranges stale; UpdatePlayedHidden below needs the new version, the new current
  // layer and the closed edit to give the right result.
  ++layers_version_;
  current_layer_ = nodes_.size() - 1;
  pending_.reset();
  pending_hidden_.clear();
  edit_open_ = false;
  UpdatePlayedHidden();
  // Comes after current_layer_ has moved, since SetDirty ignores the flag at layer 0.
  SetDirty(true);
}

// The layers stay in nodes_, so an undone one can be redone until the next commit. The dirty state
// is not touched here; SetDirty goes by the layer current when it is called, so it belongs after
// the move.
bool PageDisplayList::MoveCurrentLayer(bool back) {
  if (edit_open_) return false;
  if (back ? current_layer_ == 0 : current_layer_ + 1 >= nodes_.size()) return false;
  current_layer_ = back ? current_layer_ - 1 : current_layer_ + 1;
  UpdatePlayedHidden();
  return true;
}

void PageDisplayList::SetDirty(bool flag) {
  // SetDirty(true) at layer 2 marks the page edited; at layer 0 it unmarks it and sets the store
  // modified. SetDirty(false) only unmarks it, at whatever layer.
  dirty_ = flag && current_layer_ != 0;
  if (!caches_ || !page_reference_) return;
  if (dirty_) {
    caches_->store().MarkPageEdited(*page_reference_);
  } else {
    caches_->store().UnmarkPageEdited(*page_reference_);
    // Undone to the page's own content after a save wrote an edit: the
    // file differs from memory, and the next save writes the page again
    // (its own Contents, which it kept in memory).
    if (flag) caches_->store().SetModified(true);
  }
}

LayerContentRecord::LayerContentRecord(store::Dictionary layer,
                                       std::optional<store::Dictionary> page_resources)
    : layer_(std::move(layer)), resources_(std::move(page_resources)) {}

mvk::owned_data_block_stream LayerContentRecord::OpenContentStream() const {
  // The layer's dictionary is read as if it were a page, so its Contents gets the same handling as
  // a page's.
  return PageContentRecord(layer_).OpenContentStream();
}

void PageDisplayListCache::KeepEdited(const std::shared_ptr<PageDisplayList>& list) {
  if (!list || !list->page_reference()) return;
  const store::ObjectReference page = *list->page_reference();
  const std::lock_guard<std::mutex> lock(mutex_);
  // try_emplace keeps the list already there; a second list for the same page is ignored.
  edited_.try_emplace({page.number, page.generation}, list);
}

std::shared_ptr<PageDisplayList> PageDisplayListCache::FindEdited(store::ObjectReference page) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto it = edited_.find({page.number, page.generation});
  // The shared pointer is copied under the lock, so the caller holds the list on its own.
  return it == edited_.end() ? nullptr : it->second;
}

// Returns a copy, so callers can go through the lists without holding the mutex.
std::vector<std::shared_ptr<PageDisplayList>> PageDisplayListCache::EditedLists() {
  const std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::shared_ptr<PageDisplayList>> lists;
  for (const auto& [page, list] : edited_) lists.push_back(list);
  return lists;
}

PageDisplayListCache& GetPageDisplayListCache(DocumentCaches& caches) {
  return caches.appendages().get_or_create<PageDisplayListCache>([&caches] {
    // The cache calls this lambda to build a list it lacks. It refers to caches, whose appendages
    // hold the cache.
    return std::make_unique<mvk::appendage_detail::node<PageDisplayListCache>>(
        [&caches](const store::Dictionary& page) { return MakePageDisplayList(page, &caches); });
  });
}

std::shared_ptr<PageDisplayList> GetRepresentation(PageDisplayListCache& cache,
                                                   const store::Dictionary& page) {
  if (const std::optional<store::ObjectReference> reference = store::GetObjectReference(page)) {
    // The edited list must win over the version lookup: changes to the page dictionary give it a
    // new identity, under which a fresh list without the edits would be built.
    if (std::shared_ptr<PageDisplayList> edited = cache.FindEdited(*reference)) return edited;
  }
  const store::IdentityRecord identity = store::ObjectImpl::CurrentVersionSlot(page.payload());
  return cache.GetRepresentation({identity.position, identity.tag}, page);
}

mvk::engine_unique_ptr<PageDisplayList> MakePageDisplayList(const store::Dictionary& page,
                                                            DocumentCaches* caches) {
  return mvk::make_engine_unique<PageDisplayList>(mvk::make_engine_unique<PageContentRecord>(page),
                                                  caches);
}

}  // namespace morvane::pdf::document

namespace morvane::pdf::textextract {

// The stop exception has no base class, so handlers for std::exception along the way do not catch
// it. Whatever the consumer gathered before the stop stays with it.
void EnumerateDisplayList(render::GStateConsumer& consumer, document::PageDisplayList& list) {
  GetMorvaneContext();
  try {
    consumer.PlayDisplayList(list);
  } catch (const StopEnumerateContentException&) {
  }
}

}  // namespace morvane::pdf::textextract
