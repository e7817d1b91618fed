#include "engine/textextract/text_copy.h"

#include <algorithm>
#include <memory>

#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/text_context.h"
#include "engine/store/store.h"
#include "engine/textextract/mark_handler.h"
#include "engine/textextract/page_structure.h"
#include "engine/textextract/structure_enumerator.h"
#include "engine/textextract/text_dl_consumer.h"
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

class TextCopyMarkHandler final : public MarkHandler {
 public:
  TextCopyMarkHandler(const PageStructure* structure, const content::ContentRange& range,
                      std::vector<std::uint32_t>& out, bool contentOrder)
      : order_{contentOrder ? nullptr : structure}, range_(range), out_(out) {}

  void SetEnumerator(const StructureEnumerator* enumerator) { enumerator_ = enumerator; }

  bool BeginTextRun(const render::GState&, const ContentPoint& point, const LeafContent& leaf,
                    const NodeLayout&, const render::TextContext& text, bool,
                    bool visible) override {
    if (!visible) return false;
    if (!Before(point, range_.end)) {
      stopRequested = 1;
      return false;
    }
    const std::uint64_t strings = text.stringStarts.size();
    ContentPoint runEnd = PositionAfterString(point, text, strings ? strings - 1 : 0);
    if (content::ContentPointLessThan_DocumentOrder()(leaf.range.end, runEnd))
      runEnd = leaf.range.end;
    return !Before(runEnd, range_.start);
  }
  void EndTextRun(const LeafContent&) override {}
  bool BeginString(const ContentPoint& point, const LeafContent& leaf, const NodeLayout&,
                   const std::uint8_t*, const std::uint8_t*, const text::CharCodeMap*,
                   bool) override {
    breakBefore_ = std::find(leaf.lineStarts.begin(), leaf.lineStarts.end(), point) !=
                   leaf.lineStarts.end();
    return true;
  }
  void EndString(const ContentPoint&, const LeafContent&) override {}
  bool BeginGlyph(const ContentPoint&, const LeafContent&, const NodeLayout&, bool) override {
    return true;
  }
  void EndGlyph(const ContentPoint&, const LeafContent&) override { breakBefore_ = false; }

  void AddCharacter(const ContentPoint& point, std::uint32_t code, bool last) override {
    if (!Before(point, range_.end) || !Before(range_.start, After(point)) ||
        IsControlCharacter(code))
      return;
    // The break stands before the glyph's first character only.
    const bool breakBefore = breakBefore_;
    breakBefore_ = false;
    if (IsSearchHyphen(code)) {
      if (last && !heldHyphen_) {
        // Dropped if the next character starts a line.
        heldHyphen_ = true;
        heldCode_ = code;
        previous_ = code;
        return;
      }
      if (heldHyphen_) out_.push_back(heldCode_);
      out_.push_back(code);
      heldHyphen_ = false;
      previous_ = code;
      return;
    }
    if (heldHyphen_ && !breakBefore) {
      out_.push_back(heldCode_);
    } else if (!heldHyphen_ && breakBefore && previous_ > 0x20 &&
               !IsControlCharacter(previous_) && !IsSearchSpace(previous_) && code != 0x20 &&
               !IsSearchSpace(code) && !IsSearchCJK(previous_) && !IsSearchCJK(code)) {
      out_.push_back(0x20);
    }
    out_.push_back(code);
    heldHyphen_ = false;
    previous_ = code;
    if (After(point) == range_.end) return;
    if (InferredSpaceAfter(point) && code != 0x20 && !IsSearchSpace(code)) {
      out_.push_back(0x20);
      previous_ = 0x20;
    }
  }
  void Path(const ContentPoint&, const LeafContent&, const NodeLayout&, PathIterator,
            PathIterator, bool, int, int) override {}
  void Image(const Matrix&, const Matrix&, const ContentPoint&, const LeafContent&,
             const NodeLayout&) override {}
  void InlineImage(const Matrix&, const Matrix&, const ContentPoint&, const LeafContent&,
                   const NodeLayout&) override {}
  void BeginMarkedContent(const content::BeginMarkedContentDLEntry&) override {}
  void EndMarkedContent() override {}
  void EndOfLeaf(const LeafContent&) override {}

 private:
  bool Before(const ContentPoint& a, const ContentPoint& b) const { return order_(a, b); }
  // The structure reads a gap after the glyph's last character as a space.
  bool InferredSpaceAfter(const ContentPoint& point) const {
    if (point.count && point.character + 1 < point.count) return false;
    const StructureNode* node = enumerator_ ? enumerator_->currentLeaf : nullptr;
    if (!node || node->breaks.empty()) return false;
    ContentPoint after = point;
    after.character = 0;
    after.count = 0;
    after.after = 1;
    return std::find(node->breaks.begin(), node->breaks.end(), after) != node->breaks.end();
  }

  ContentPointLessThan_StructureOrder<PageStructure> order_;
  const content::ContentRange& range_;
  std::vector<std::uint32_t>& out_;
  const StructureEnumerator* enumerator_ = nullptr;
  std::uint32_t previous_ = 0;
  std::uint32_t heldCode_ = 0;
  bool heldHyphen_ = false;
  bool breakBefore_ = false;
};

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
  StructureCache& cache =
      tagged ? GetTaggedStructureCache(caches) : GetUntaggedStructureCache(caches);
  for (std::int32_t index = first; index <= last; ++index) {
    const document::PageID page = map.GetPageIDForIndex(index);
    document.store().PrefetchPageData(index);
    const std::shared_ptr<document::PageDisplayList> list = document::GetRepresentation(
        document::GetPageDisplayListCache(caches),
        document::GetPageDictionary(document.store(), page));
    const std::shared_ptr<PageStructure> structure = cache.GetPageStructure(document, page);
    if (!structure) continue;
    text_copy_detail::TextCopyMarkHandler handler(structure.get(), range, out, contentOrder);
    TextConsumerSetup setup(&caches);
    StructureEnumerator enumerator(setup, list, page, handler, *structure);
    handler.SetEnumerator(&enumerator);
    EnumerateLeaves(handler, enumerator, structure->ActiveRoot());
  }
}

}  // namespace morvane::pdf::textextract
