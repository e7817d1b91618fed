#include "engine/textextract/page_characters.h"

#include <algorithm>
#include <boost/thread/exceptions.hpp>
#include <cstdint>
#include <new>
#include <numeric>
#include <stdexcept>

#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/document_caches.h"
#include "engine/document/page_map.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/text_context.h"
#include "engine/store/object_impl.h"
#include "engine/store/store.h"
#include "engine/textextract/bidi_order.h"
#include "engine/textextract/character_tables.h"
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
  // The glyph's start and the end of its advance along its run's writing
  // direction, in device space.
  double along;
  double alongEnd;
  // Its run's font size in device space.
  double size;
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
    direction_ = WritingDirection(*current_run());
    size_ = std::isfinite(current_run()->deviceScale) ? current_run()->deviceScale : 0;
    return true;
  }
  void EndTextRun() override { ++runs_; }
  bool BeginString(const std::uint8_t*, const std::uint8_t*, render::TextContext& run,
                   const text::CharCodeMap&, bool, bool) override {
    stringStart_ = run.stringStarts[current_position().string];
    return true;
  }
  void EndString(bool) override {}
  bool BeginGlyph(bool) override {
    const std::uint64_t glyph = stringStart_ + current_position().glyph;
    const Point p = current_run()->GetGlyphPointDevice(glyph, 0, 1);
    const Point q = current_run()->GetGlyphPointDevice(glyph, 1, 1);
    along_ = p.x * direction_.x + p.y * direction_.y;
    alongEnd_ = q.x * direction_.x + q.y * direction_.y;
    return true;
  }
  void EndGlyph() override {}
  void AddCharacter(std::uint32_t c, bool last) override {
    played_.push_back({current_position(), c, runs_, last, visible_, along_, alongEnd_, size_});
  }

 private:
  void Boundary() {
    ContentPoint p = current_position();
    p.string = p.glyph = 0;
    p.character = p.after = p.count = 0;
    played_.push_back({p, PageCharacter::kBoundaryCode, 0, false, false, 0, 0, 0});
  }

  PlayedList& played_;
  std::uint32_t runs_ = 0;
  bool visible_ = false;
  Point direction_{1, 0};
  std::uint64_t stringStart_ = 0;
  double along_ = 0;
  double alongEnd_ = 0;
  double size_ = 0;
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

// The block a leaf reads in: its nearest block, illustration or table-cell
// ancestor (the root when none), as a number no other node of any
// structure has. Cells are blocks of their own: a row's cells are never
// read as one word.
std::uintptr_t BlockOf(const StructureNode& node) {
  const StructureNode* block = node.parent;
  while (block && block->parent &&
         !(block->layout && (block->layout->layoutClass == kBlock ||
                             block->layout->layoutClass == kIllustration ||
                             block->layout->kind == kTablePart)))
    block = block->parent;
  return reinterpret_cast<std::uintptr_t>(block ? block : &node);
}

// One line of a leaf, [begin, end) of out's characters (source in step),
// when it holds right-to-left letters: put in logical order when it was
// not drawn so, its glyphs (each with its characters in their order)
// reordered as the bidirectional algorithm orders them (bidi_order.h),
// each marked kReordered, the line start going to the new first character;
// and read with a space where its glyphs stand apart, left to right,
// before the one of the two read later (such a line need not be drawn left
// to right: the gaps the structure measured in drawing order are put
// aside).
void ReorderLine(const PlayedList& played, PageCharacters& out, std::vector<std::size_t>& source,
                 std::size_t begin, std::size_t end) {
  auto& characters = out.characters;
  bool any = false;
  for (std::size_t i = begin; i < end && !any; ++i)
    any = !(characters[i].flags & PageCharacter::kBoundary) &&
          IsRightToLeftLetter(characters[i].code);
  if (!any) return;
  // The glyphs as drawn: [first, last) each.
  struct Unit {
    std::size_t first, last;
  };
  std::vector<Unit> units;
  std::vector<DrawnUnit> drawn;
  std::vector<std::uint32_t> codes;
  double size = 0;
  for (std::size_t i = begin; i < end;) {
    const PageCharacter& c = characters[i];
    std::size_t j = i + 1;
    if (!(c.flags & PageCharacter::kBoundary))
      while (j < end && !(characters[j].flags & PageCharacter::kBoundary) &&
             characters[j].entry == c.entry && characters[j].string == c.string &&
             characters[j].glyph == c.glyph)
        ++j;
    codes.clear();
    for (std::size_t k = i; k < j; ++k)
      if (!(characters[k].flags & PageCharacter::kBoundary)) codes.push_back(characters[k].code);
    units.push_back({i, j});
    // A boundary stands where the glyph before it ends.
    if (c.flags & PageCharacter::kBoundary) {
      const double at = drawn.empty() ? 0 : drawn.back().end;
      drawn.push_back({UnitCharacter(nullptr, 0), at, at});
    } else {
      const Played& glyph = played[source[i]];
      drawn.push_back({UnitCharacter(codes.data(), codes.size()), glyph.along, glyph.alongEnd});
      size = std::max(size, glyph.size);
    }
    i = j;
  }
  const std::vector<std::size_t> order = LogicalOrderOfDrawnLine(drawn.data(), drawn.size());
  std::vector<std::size_t> sequence = order;
  if (sequence.empty()) {
    sequence.resize(units.size());
    std::iota(sequence.begin(), sequence.end(), std::size_t{0});
  }
  std::vector<std::size_t> logical(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) logical[sequence[i]] = i;
  // As page text reads gaps: wider than a fifth of the font size. The
  // space goes after the unit read just before the later of the two.
  std::vector<char> spaceAfter(units.size(), 0);
  for (const ShownGap& gap : GapsOfShownLine(drawn.data(), drawn.size(), size / 5)) {
    const std::size_t later = std::max(logical[gap.left], logical[gap.right]);
    if (later > 0) spaceAfter[sequence[later - 1]] = 1;
  }
  for (std::size_t i = begin; i < end; ++i) characters[i].flags &= ~PageCharacter::kSpaceAfter;
  if (order.empty()) {
    for (std::size_t d = 0; d < units.size(); ++d)
      if (spaceAfter[d]) characters[units[d].last - 1].flags |= PageCharacter::kSpaceAfter;
    return;
  }
  const bool lineStart = characters[begin].flags & PageCharacter::kLineStart;
  std::vector<PageCharacter> moved;
  std::vector<std::size_t> movedSource;
  moved.reserve(end - begin);
  movedSource.reserve(end - begin);
  for (std::size_t v : order) {
    for (std::size_t k = units[v].first; k < units[v].last; ++k) {
      PageCharacter c = characters[k];
      c.flags = (c.flags & ~PageCharacter::kLineStart) | PageCharacter::kReordered;
      if (k + 1 == units[v].last && spaceAfter[v]) c.flags |= PageCharacter::kSpaceAfter;
      moved.push_back(c);
      movedSource.push_back(source[k]);
    }
  }
  if (lineStart)
    for (PageCharacter& c : moved)
      if (!(c.flags & PageCharacter::kBoundary)) {
        c.flags |= PageCharacter::kLineStart;
        break;
      }
  std::copy(moved.begin(), moved.end(), characters.begin() + begin);
  std::copy(movedSource.begin(), movedSource.end(), source.begin() + begin);
}

// The lines of out's characters from begin (a leaf's), each a run from one
// line start to the next, put in logical order.
void ReorderLines(const PlayedList& played, PageCharacters& out, std::vector<std::size_t>& source,
                  std::size_t begin) {
  const std::size_t end = out.characters.size();
  for (std::size_t a = begin; a < end;) {
    std::size_t b = a + 1;
    while (b < end && !(out.characters[b].flags & PageCharacter::kLineStart)) ++b;
    ReorderLine(played, out, source, a, b);
    a = b;
  }
}

// The played items of one leaf, in content order, into the list: as the
// structure enumerator delivers a leaf, every glyph meeting its range with
// all its characters, and the marked-content boundaries inside it. source
// gets the played index of each item taken. pageLineStarts (sorted): where
// the page's lines start, for a leaf that knows none of its own (a tagged
// one).
void TakeLeaf(const PlayedList& played, const StructureNode& node, PageCharacters& out,
              std::vector<std::size_t>& source, const std::vector<ContentPoint>* pageLineStarts) {
  const LeafContent& leaf = *node.content;
  const NodeLayout* layout = node.layout;
  // Repeated drawings (indirect content) are read at their first place.
  if (layout && layout->indirectContent) return;
  const bool layoutVisible = !layout || layout->visible;
  const bool pageLines = leaf.lineStarts.empty() && pageLineStarts;
  const std::vector<ContentPoint> own = pageLines ? std::vector<ContentPoint>() : Sorted(leaf.lineStarts);
  const std::vector<ContentPoint>& lineStarts = pageLines ? *pageLineStarts : own;
  const std::vector<ContentPoint> breaks = Sorted(node.breaks);
  // The first item whose glyph ends at or after the leaf's start.
  auto item = std::lower_bound(played.begin(), played.end(), leaf.range.start,
                               [](const Played& p, const ContentPoint& start) {
                                 return kContentOrder(GlyphPoint(p.position, true), start);
                               });
  bool first = true;
  const std::size_t leafBegin = out.characters.size();
  const std::uint32_t leafIndex = static_cast<std::uint32_t>(out.leafOrders.size());
  out.leafOrders.push_back(node.order());
  out.leafBlocks.push_back(BlockOf(node));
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
      source.push_back(static_cast<std::size_t>(item - played.begin()));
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
    source.push_back(static_cast<std::size_t>(item - played.begin()));
  }
  ReorderLines(played, out, source, leafBegin);
}

// Every leaf of the structure, depth first, children in key order (as
// EnumerateLeaves), into the list.
void TakeLeaves(const PlayedList& played, const PageStructure& structure, PageCharacters& out,
                std::vector<std::size_t>& source, const std::vector<ContentPoint>* pageLineStarts = nullptr) {
  VisitLeaves(structure.ActiveRoot(), [&](const StructureNode& node) {
    if (node.content) TakeLeaf(played, node, out, source, pageLineStarts);
    return true;
  });
}

// Where the inferred structure finds the page's lines start (each leaf's
// own line starts and its first string), sorted: a tagged tree marks no
// lines, yet a leaf's text that goes on to a new line reads a space there.
std::vector<ContentPoint> InferredLineStarts(const PageStructure& inferred, document::PageID page) {
  std::vector<ContentPoint> starts;
  VisitLeaves(inferred.ActiveRoot(), [&](const StructureNode& node) {
    if (!node.content) return true;
    starts.push_back(StringStart(node.content->range.start));
    for (const ContentPoint& start : node.content->lineStarts) starts.push_back(StringStart(start));
    return true;
  });
  // Looked up against the page's own positions.
  for (ContentPoint& start : starts) start.page = page;
  std::sort(starts.begin(), starts.end(), kContentOrder);
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  return starts;
}

// The characters no leaf of the structure took (text a tagged tree does
// not mark: artifacts, content left out of every element), each put where
// the inferred structure reads it: after the taken character that comes
// before it in the inferred reading order. Each stretch so put is a leaf
// of its own, ordered as the leaf it follows.
void AddUntakenCharacters(const PlayedList& played, const PageStructure& inferred,
                          PageCharacters& out, const std::vector<std::size_t>& source) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> at(played.size(), kNone);
  for (std::size_t k = 0; k < source.size(); ++k) at[source[k]] = k;
  bool untaken = false;
  for (std::size_t i = 0; i < played.size() && !untaken; ++i)
    untaken = at[i] == kNone && played[i].code != PageCharacter::kBoundaryCode;
  if (!untaken) return;
  PageCharacters others(out.page);
  std::vector<std::size_t> otherSource;
  TakeLeaves(played, inferred, others, otherSource);
  // Each untaken character with its slot: k goes before out's k-th
  // character (the last slot: after them all).
  std::vector<std::pair<std::size_t, PageCharacter>> untakenAt;
  std::size_t anchor = kNone, lastSlot = kNone;
  std::uint32_t lastLeaf = 0;
  std::vector<char> placed(played.size(), 0);
  for (std::size_t j = 0; j < others.characters.size(); ++j) {
    PageCharacter c = others.characters[j];
    const std::size_t i = otherSource[j];
    if (at[i] != kNone) {
      anchor = at[i];
      continue;
    }
    if (c.flags & PageCharacter::kBoundary || placed[i]) continue;
    placed[i] = 1;
    const std::size_t slot = anchor == kNone ? 0 : anchor + 1;
    if (slot != lastSlot || c.leaf != lastLeaf) {
      out.leafOrders.push_back(anchor == kNone ? -1 : out.leafOrders[out.characters[anchor].leaf]);
      out.leafBlocks.push_back(others.leafBlocks[c.leaf]);
      c.flags |= PageCharacter::kRunStart;
      lastSlot = slot;
      lastLeaf = c.leaf;
    }
    c.leaf = static_cast<std::uint32_t>(out.leafOrders.size() - 1);
    untakenAt.emplace_back(slot, c);
  }
  std::stable_sort(untakenAt.begin(), untakenAt.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  decltype(out.characters) merged(out.characters.get_allocator());
  merged.reserve(out.characters.size() + untakenAt.size());
  auto next = untakenAt.begin();
  for (std::size_t k = 0; k <= out.characters.size(); ++k) {
    for (; next != untakenAt.end() && next->first == k; ++next) merged.push_back(next->second);
    if (k < out.characters.size()) merged.push_back(out.characters[k]);
  }
  out.characters = std::move(merged);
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
                                                           std::uint32_t flags,
                                                           const PageStructure* inferred) {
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
  std::vector<std::size_t> source;
  const std::vector<ContentPoint> lineStarts = inferred ? pcd::InferredLineStarts(*inferred, page) : std::vector<ContentPoint>();
  pcd::TakeLeaves(played, structure, *out, source, inferred ? &lineStarts : nullptr);
  if (inferred) pcd::AddUntakenCharacters(played, *inferred, *out, source);
  out->characters.shrink_to_fit();
  return out;
}

std::shared_ptr<const PageCharacters> PageCharactersCache::Get(
    mvk::pdf::document& document, document::PageID page, std::uint32_t flags, bool tagged,
    std::shared_ptr<PageStructure>* read) {
  document::DocumentCaches& caches = document.caches();
  bool taggedRead = false;
  const std::shared_ptr<PageStructure> structure =
      GetReadingStructure(document, page, tagged, &taggedRead);
  if (read) *read = structure;
  if (!structure) return nullptr;
  const store::Dictionary dictionary = document::GetPageDictionary(document.store(), page);
  const std::shared_ptr<document::PageDisplayList> list =
      document::GetRepresentation(document::GetPageDisplayListCache(caches), dictionary);
  const store::IdentityRecord identity =
      store::ObjectImpl::CurrentVersionSlot(dictionary.payload());
  const PageCharactersCacheKey key{identity.position, identity.tag, list->content_id(), flags,
                                   static_cast<std::uint8_t>(tagged ? 1 : 0)};
  auto entry = map_->get_entry(key, [&](const PageCharactersCacheKey&) {
    // What the tagged tree leaves out is read where the inferred order has
    // it (taken only to build: a cached page needs no inference).
    std::shared_ptr<PageStructure> inferred;
    if (taggedRead) inferred = GetUntaggedStructureCache(caches).GetPageStructure(document, page);
    return BuildPageCharacters(document, page, *structure, flags, inferred.get());
  });
  const PageCharacters* characters = entry->value().get();
  return std::shared_ptr<const PageCharacters>(std::move(entry), characters);
}

std::shared_ptr<PageStructure> GetReadingStructure(mvk::pdf::document& document,
                                                   document::PageID page, bool tagged,
                                                   bool* taggedRead) {
  if (taggedRead) *taggedRead = false;
  if (tagged) {
    std::shared_ptr<PageStructure> structure;
    try {
      structure = GetTaggedStructureCache(document.caches()).GetPageStructure(document, page);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const boost::thread_interrupted&) {
      throw;
    } catch (...) {
      // A tree that cannot be read: the page is read as if untagged.
    }
    if (structure && structure->ActiveRoot() && !structure->ActiveRoot()->children().empty()) {
      if (taggedRead) *taggedRead = true;
      return structure;
    }
  }
  return GetUntaggedStructureCache(document.caches()).GetPageStructure(document, page);
}

PageCharactersCache& GetPageCharactersCache(document::DocumentCaches& caches) {
  return caches.appendages().get_or_create<PageCharactersCache>([] {
    return std::make_unique<mvk::appendage_detail::node<PageCharactersCache>>();
  });
}

}  // namespace morvane::pdf::textextract
