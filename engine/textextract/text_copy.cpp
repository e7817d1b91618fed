#include "engine/textextract/text_copy.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/textextract/mark_handler.h"
#include "engine/textextract/page_characters.h"
#include "engine/textextract/page_structure.h"
#include "engine/textextract/text_search.h"

namespace morvane::pdf::textextract {

namespace text_copy_detail {

ContentPoint After(ContentPoint p) {
  if (p.after)
    ++p.character;
  else
    p.after = 1;
  return p;
}

// Reading order between the page's characters and the range's two ends:
// positions in two different leaves order by the leaves' numbers, any
// other two by content order (as ContentPointLessThan_StructureOrder).
class RangeOrder {
 public:
  RangeOrder(const PageStructure* structure, const content::ContentRange& range)
      : range_(range), startLeaf_(LeafOf(structure, range.start)),
        endLeaf_(LeafOf(structure, range.end)) {}

  bool BeforeEnd(const ContentPoint& p, std::int64_t leaf) const {
    return endLeaf_ && *endLeaf_ != leaf ? leaf < *endLeaf_ : contentOrder_(p, range_.end);
  }
  bool StartBefore(const ContentPoint& p, std::int64_t leaf) const {
    return startLeaf_ && *startLeaf_ != leaf ? *startLeaf_ < leaf
                                             : contentOrder_(range_.start, p);
  }
  bool EndsAt(const ContentPoint& p) const { return p == range_.end; }
  // The page's characters are in reading order; against an end inside one
  // of its leaves the comparisons are monotone along them.
  bool StartInLeaf() const { return startLeaf_.has_value(); }
  bool EndInLeaf() const { return endLeaf_.has_value(); }

 private:
  static std::optional<std::int64_t> LeafOf(const PageStructure* structure,
                                            const ContentPoint& p) {
    if (!structure || !structure->ActiveRoot()) return std::nullopt;
    const StructureNode* leaf =
        ContentPointLessThan_StructureOrder<PageStructure>::FindLeaf(structure->ActiveRoot(), p);
    if (!leaf) return std::nullopt;
    return leaf->order();
  }

  const content::ContentRange& range_;
  content::ContentPointLessThan_DocumentOrder contentOrder_;
  std::optional<std::int64_t> startLeaf_, endLeaf_;
};

// Whether the character is of the glyph the point names.
bool OfGlyph(const PageCharacter& c, const ContentPoint& p) {
  return !(c.flags & PageCharacter::kBoundary) && c.entry == p.entry && c.string == p.string &&
         c.glyph == p.glyph;
}

// Of each line put in logical order (its characters not in content order)
// that holds an end of the range, the characters the range covers: those
// read between the glyphs at its two ends, whichever comes first in
// content order (a word found or selected across runs drawn out of order),
// or from the glyph at one end to the line's start or end when the other
// end lies before or after all of it. 1: covered, 0: not, absent (-1):
// the line is read as any other.
std::vector<signed char> CoveredInReorderedLines(const PageCharacters& page,
                                                 const content::ContentRange& range) {
  const auto& characters = page.characters;
  std::vector<signed char> covered;
  const content::ContentPointLessThan_DocumentOrder before;
  for (std::size_t b = 0; b < characters.size();) {
    if (!(characters[b].flags & PageCharacter::kReordered)) {
      ++b;
      continue;
    }
    std::size_t e = b + 1;
    while (e < characters.size() && (characters[e].flags & PageCharacter::kReordered) &&
           !(characters[e].flags & PageCharacter::kLineStart))
      ++e;
    std::optional<std::size_t> first, last;
    bool beforeAll = true, afterAll = true;
    for (std::size_t i = b; i < e; ++i) {
      const PageCharacter& c = characters[i];
      if (!first && OfGlyph(c, range.start)) first = i;
      if (OfGlyph(c, range.end)) last = i;
      if (c.flags & PageCharacter::kBoundary) continue;
      const ContentPoint p = page.Position(c);
      beforeAll = beforeAll && before(range.start, p);
      afterAll = afterAll && before(p, range.end);
    }
    if (first || last) {
      std::size_t lo = b, hi = e - 1;
      if (first && last) {
        lo = std::min(*first, *last);
        hi = std::max(*first, *last);
        // The end's glyph whole: its characters after the one named.
        while (hi + 1 < e && OfGlyph(characters[hi + 1], range.end)) ++hi;
      } else if (first) {
        lo = *first;
        if (!afterAll) hi = *first;
      } else {
        hi = *last;
        if (!beforeAll) lo = *last;
      }
      if (covered.empty()) covered.assign(characters.size(), -1);
      for (std::size_t i = b; i < e; ++i) covered[i] = i >= lo && i <= hi ? 1 : 0;
    }
    b = e;
  }
  return covered;
}

// The page's part of the range, as a reader copies it: a space where a
// line of a leaf breaks or the structure reads a gap as one, a hyphen
// ending a line dropped, controls left out.
void CopyPage(const PageCharacters& page, const RangeOrder& order,
              const content::ContentRange& range, std::vector<std::uint32_t>& out) {
  const std::vector<signed char> covered = CoveredInReorderedLines(page, range);
  std::uint32_t previous = 0, heldCode = 0;
  bool heldHyphen = false, breakBefore = false;
  // The block of the last character copied: the next block starts a line.
  std::optional<std::uintptr_t> block;
  auto from = page.characters.begin();
  // Nothing before the first character ending after the range's start is
  // copied, nor changes what is (many hits on one long page are each
  // copied without reading it from its top).
  if (order.StartInLeaf()) {
    from = std::partition_point(from, page.characters.end(), [&](const PageCharacter& c) {
      return !order.StartBefore(After(page.Position(c)), page.leafOrders[c.leaf]);
    });
    // A line put in logical order is not in content order: it is read from
    // its start.
    while (from != page.characters.begin() && ((from - 1)->flags & PageCharacter::kReordered)) {
      --from;
      if (from->flags & PageCharacter::kLineStart) break;
    }
  }
  for (auto it = from; it != page.characters.end(); ++it) {
    const PageCharacter& c = *it;
    if ((c.flags & PageCharacter::kBoundary) || !(c.flags & PageCharacter::kVisible)) continue;
    const ContentPoint point = page.Position(c);
    const std::int64_t leaf = page.leafOrders[c.leaf];
    const std::size_t index = static_cast<std::size_t>(it - page.characters.begin());
    const signed char inLine = covered.empty() ? -1 : covered[index];
    // A run beginning at or after the range's end ends the page's part
    // (in a line put in logical order, only the characters past it are
    // left out).
    const bool reordered = c.flags & PageCharacter::kReordered;
    if (!reordered && (c.flags & PageCharacter::kRunStart) && !order.BeforeEnd(point, leaf))
      return;
    if (!reordered && order.EndInLeaf() && !order.BeforeEnd(point, leaf)) return;
    if (c.flags & PageCharacter::kLineStart) breakBefore = true;
    const bool glyphEnds = c.character + 1 >= c.count;
    const auto next = [&] {
      if (glyphEnds) breakBefore = false;
    };
    const bool outside = inLine >= 0 ? inLine == 0
                                     : !order.BeforeEnd(point, leaf) || !order.StartBefore(After(point), leaf);
    if (outside || IsControlCharacter(c.code)) {
      next();
      continue;
    }
    // The break stands before the glyph's first character only.
    const bool lineBreak = breakBefore;
    breakBefore = false;
    next();
    const std::uint32_t code = c.code;
    const std::uintptr_t leafBlock = c.leaf < page.leafBlocks.size() ? page.leafBlocks[c.leaf] : 0;
    // A word hyphenated across two blocks (its halves read as two short
    // paragraphs) stays one word.
    if (block && *block != leafBlock && !heldHyphen) {
      if (!out.empty() && out.back() == 0x20) out.pop_back();
      if (!out.empty() && out.back() != '\n') out.push_back('\n');
      previous = '\n';
    }
    block = leafBlock;
    if (IsSearchHyphen(code)) {
      if ((c.flags & PageCharacter::kLastOfRun) && !heldHyphen) {
        // Dropped if the next character starts a line.
        heldHyphen = true;
        heldCode = code;
        previous = code;
        continue;
      }
      if (heldHyphen) out.push_back(heldCode);
      out.push_back(code);
      heldHyphen = false;
      previous = code;
      continue;
    }
    if (heldHyphen && !lineBreak) {
      out.push_back(heldCode);
    } else if (!heldHyphen && lineBreak && previous > 0x20 && !IsControlCharacter(previous) &&
               !IsSearchSpace(previous) && code != 0x20 && !IsSearchSpace(code) &&
               !IsSearchCJK(previous) && !IsSearchCJK(code)) {
      out.push_back(0x20);
    }
    out.push_back(code);
    heldHyphen = false;
    previous = code;
    if (order.EndsAt(After(point))) continue;
    // The last character a line put in logical order has covered.
    if (inLine == 1 && (index + 1 == covered.size() || covered[index + 1] != 1)) continue;
    if (glyphEnds && (c.flags & PageCharacter::kSpaceAfter) && code != 0x20 &&
        !IsSearchSpace(code)) {
      out.push_back(0x20);
      previous = 0x20;
    }
  }
}

}  // namespace text_copy_detail

void CopyTextInRange(mvk::pdf::document& document, const content::ContentRange& range,
                     bool tagged, std::vector<std::uint32_t>& out, bool contentOrder) {
  std::int32_t first = range.start.PageIndex();
  std::int32_t last = range.end.PageIndex();
  if (first < 0 || last < 0) return;
  render::InstallDocumentFonts();
  document::DocumentCaches& caches = document.caches();
  const document::PageMap& map = document::GetPageMap(caches, document.store());
  last = std::min(last, map.GetPageCount() - 1);
  for (std::int32_t index = first; index <= last; ++index) {
    const document::PageID page = map.GetPageIDForIndex(index);
    std::shared_ptr<PageStructure> structure;
    const std::shared_ptr<const PageCharacters> characters =
        GetPageCharactersCache(caches).Get(document, page, 0, tagged, &structure);
    if (!characters) continue;
    const text_copy_detail::RangeOrder order(contentOrder ? nullptr : structure.get(), range);
    text_copy_detail::CopyPage(*characters, order, range, out);
  }
}

}  // namespace morvane::pdf::textextract
