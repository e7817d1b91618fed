#include "engine/textextract/page_characters.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/document_caches.h"
#include "engine/document/page_map.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/object_impl.h"
#include "engine/store/store.h"
#include "engine/textextract/page_structure.h"
#include "engine/textextract/text_dl_consumer.h"

namespace morvane::pdf::textextract {

namespace page_characters_detail {

const content::ContentPointLessThan_DocumentOrder kContentOrder;

// One played character (or marked-content boundary), in content order.
struct Played {
  ContentPoint position;
  std::uint32_t code;
  std::uint32_t run;
  bool last;
  bool visible;
};
// The recording of a page as it plays: counted like what is built from it.
using PlayedList = std::vector<Played, mvk::allocator<Played>>;

class CharacterRecorder final : public TextDLConsumer {
 public:
  CharacterRecorder(TextConsumerSetup& setup, const content::ContentRecord* record,
                    document::PageID page, PlayedList& played)
      : TextDLConsumer(setup, record, page), played_(played) {}

  void BeginMarkedContent(const content::BeginMarkedContentDLEntry& entry) override {
    Boundary();
    TextDLConsumer::BeginMarkedContent(entry);
  }
  void EndMarkedContent() override {
    Boundary();
    TextDLConsumer::EndMarkedContent();
  }

 protected:
  bool BeginTextRun(bool, bool visible) override {
    visible_ = visible;
    return true;
  }
  void EndTextRun() override { ++runs_; }
  bool BeginString(const std::uint8_t*, const std::uint8_t*, render::TextContext&,
                   const text::CharCodeMap&, bool, bool) override {
    return true;
  }
  void EndString(bool) override {}
  bool BeginGlyph(bool) override { return true; }
  void EndGlyph() override {}
  void AddCharacter(std::uint32_t c, bool last) override {
    played_.push_back({current_position(), c, runs_, last, visible_});
  }

 private:
  void Boundary() {
    ContentPoint p = current_position();
    p.string = p.glyph = 0;
    p.character = p.after = p.count = 0;
    played_.push_back({p, PageCharacter::kBoundaryCode, 0, false, false});
  }

  PlayedList& played_;
  std::uint32_t runs_ = 0;
  bool visible_ = false;
};

ContentPoint GlyphPoint(ContentPoint p, bool after) {
  p.character = 0;
  p.count = 0;
  p.after = after ? 1 : 0;
  return p;
}

ContentPoint StringStart(ContentPoint p) {
  p.glyph = 0;
  return GlyphPoint(p, false);
}

// Positions of one leaf (its line starts or its gaps), for look-ups in
// content order.
std::vector<ContentPoint> Sorted(const std::vector<ContentPoint>& points) {
  std::vector<ContentPoint> sorted = points;
  std::sort(sorted.begin(), sorted.end(), kContentOrder);
  return sorted;
}

bool Holds(const std::vector<ContentPoint>& sorted, const ContentPoint& p) {
  auto at = std::lower_bound(sorted.begin(), sorted.end(), p, kContentOrder);
  return at != sorted.end() && *at == p;
}

// The played items of one leaf, in content order, into the list: as the
// structure enumerator delivers a leaf, every glyph meeting its range with
// all its characters, and the marked-content boundaries inside it.
void TakeLeaf(const PlayedList& played, const StructureNode& node, PageCharacters& out) {
  const LeafContent& leaf = *node.content;
  const NodeLayout* layout = node.layout;
  // Repeated drawings (indirect content) are read at their first place.
  if (layout && layout->indirectContent) return;
  const bool layoutVisible = !layout || layout->visible;
  const std::vector<ContentPoint> lineStarts = Sorted(leaf.lineStarts);
  const std::vector<ContentPoint> breaks = Sorted(node.breaks);
  // The first item whose glyph ends at or after the leaf's start.
  auto item = std::lower_bound(played.begin(), played.end(), leaf.range.start,
                               [](const Played& p, const ContentPoint& start) {
                                 return kContentOrder(GlyphPoint(p.position, true), start);
                               });
  bool first = true;
  const std::uint32_t leafIndex = static_cast<std::uint32_t>(out.leafOrders.size());
  out.leafOrders.push_back(node.order());
  std::uint64_t entry = 0, string = 0;
  std::uint32_t run = 0;
  for (; item != played.end(); ++item) {
    const ContentPoint& p = item->position;
    PageCharacter c;
    c.entry = p.entry;
    c.string = static_cast<std::uint32_t>(p.string);
    c.glyph = static_cast<std::uint32_t>(p.glyph);
    c.code = item->code;
    c.leaf = leafIndex;
    if (item->code == PageCharacter::kBoundaryCode) {
      if (kContentOrder(leaf.range.end, p)) break;
      if (!content::ContentPointInRange(p, leaf.range)) continue;
      c.flags = PageCharacter::kBoundary;
      out.characters.push_back(c);
      continue;
    }
    if (kContentOrder(leaf.range.end, GlyphPoint(p, false))) break;
    c.character = p.character;
    c.count = p.count;
    if (item->last) c.flags |= PageCharacter::kLastOfRun;
    if (item->visible && layoutVisible) c.flags |= PageCharacter::kVisible;
    const bool newString = first || p.entry != entry || p.string != string;
    if (newString && Holds(lineStarts, StringStart(p))) c.flags |= PageCharacter::kLineStart;
    if (first || item->run != run) c.flags |= PageCharacter::kRunStart;
    if ((p.count == 0 || p.character + 1 >= p.count) && !breaks.empty() &&
        Holds(breaks, GlyphPoint(p, true)))
      c.flags |= PageCharacter::kSpaceAfter;
    first = false;
    entry = p.entry;
    string = p.string;
    run = item->run;
    out.characters.push_back(c);
  }
}

}  // namespace page_characters_detail

namespace pcd = page_characters_detail;

ContentPoint PageCharacters::Position(const PageCharacter& c) const {
  ContentPoint p;
  p.page = page;
  p.entry = c.entry;
  p.string = c.string;
  p.glyph = c.glyph;
  p.character = c.character;
  p.count = c.count;
  return p;
}

std::uint64_t PageCharacters::byte_size() const {
  return sizeof(*this) + characters.capacity() * sizeof(PageCharacter) +
         leafOrders.capacity() * sizeof(std::int64_t);
}

mvk::engine_unique_ptr<PageCharacters> BuildPageCharacters(mvk::pdf::document& document,
                                                           document::PageID page,
                                                           const PageStructure& structure,
                                                           std::uint32_t flags) {
  render::InstallDocumentFonts();
  auto out = mvk::make_engine_unique<PageCharacters>(page);
  document::DocumentCaches& caches = document.caches();
  const std::int32_t index = page.empty() ? document::kNoPageIndex : page.m_map->GetPageIndex(page);
  if (index >= 0) document.store().PrefetchPageData(index);
  const std::shared_ptr<document::PageDisplayList> list = document::GetRepresentation(
      document::GetPageDisplayListCache(caches), document::GetPageDictionary(document.store(), page));
  pcd::PlayedList played;
  {
    TextConsumerSetup setup(&caches, flags);
    pcd::CharacterRecorder recorder(setup, &list->content_record(), page, played);
    // Content that cannot be read to its end: what played is read.
    try {
      EnumerateDisplayList(recorder, *list);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
    }
  }
  // Play order is content order; a recording out of it (damage) is put in
  // order rather than read wrongly.
  const auto before = [](const pcd::Played& a, const pcd::Played& b) {
    return pcd::kContentOrder(a.position, b.position);
  };
  if (!std::is_sorted(played.begin(), played.end(), before))
    std::stable_sort(played.begin(), played.end(), before);
  out->played = played.size();
  // The leaves depth first, children in key order (as EnumerateLeaves).
  const StructureNode* root = structure.ActiveRoot();
  std::vector<const StructureNode*> pending;
  if (root) pending.push_back(root);
  while (!pending.empty()) {
    const StructureNode* node = pending.back();
    pending.pop_back();
    const auto& children = node->children();
    if (!children.empty()) {
      for (auto child = children.rbegin(); child != children.rend(); ++child)
        pending.push_back(*child);
      continue;
    }
    if (!node->content) continue;
    pcd::TakeLeaf(played, *node, *out);
  }
  out->characters.shrink_to_fit();
  return out;
}

std::shared_ptr<const PageCharacters> PageCharactersCache::Get(mvk::pdf::document& document,
                                                               document::PageID page,
                                                               std::uint32_t flags, bool tagged) {
  document::DocumentCaches& caches = document.caches();
  StructureCache& structures =
      tagged ? GetTaggedStructureCache(caches) : GetUntaggedStructureCache(caches);
  const std::shared_ptr<PageStructure> structure = structures.GetPageStructure(document, page);
  if (!structure) return nullptr;
  const store::Dictionary dictionary = document::GetPageDictionary(document.store(), page);
  const std::shared_ptr<document::PageDisplayList> list =
      document::GetRepresentation(document::GetPageDisplayListCache(caches), dictionary);
  const store::IdentityRecord identity =
      store::ObjectImpl::CurrentVersionSlot(dictionary.payload());
  const PageCharactersCacheKey key{identity.position, identity.tag, list->content_id(), flags,
                                   static_cast<std::uint8_t>(tagged ? 1 : 0)};
  auto entry = map_->get_entry(key, [&](const PageCharactersCacheKey&) {
    return BuildPageCharacters(document, page, *structure, flags);
  });
  const PageCharacters* characters = entry->value().get();
  return std::shared_ptr<const PageCharacters>(std::move(entry), characters);
}

PageCharactersCache& GetPageCharactersCache(document::DocumentCaches& caches) {
  return caches.appendages().get_or_create<PageCharactersCache>([] {
    return std::make_unique<mvk::appendage_detail::node<PageCharactersCache>>();
  });
}

}  // namespace morvane::pdf::textextract
