/*
 * Records what a page shows as a TextInfo: text runs and images in playing order, each with its
 * geometry. GetTextInfo looks the result up by the page's identity and content, with BuildTextInfo
 * as the function that makes a new entry. BuildTextInfo plays the page's display list through a
 * TextInfoBuilder, which collects characters while a run is open and turns them into one
 * TextInfoRun when it ends. The items list keeps the order across both kinds by indexing into runs
 * and images.
 */
#include "engine/textextract/text_info.h"

#include <new>
#include <stdexcept>

#include "engine/content/page_display_list.h"
#include "engine/document/document_caches.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/text_context.h"
#include "engine/store/object_impl.h"
#include "engine/store/store.h"
#include "engine/textextract/text_dl_consumer.h"

namespace morvane::pdf::textextract {

namespace text_info_detail {

// Applies a matrix without its translation, for offsets rather than points: with a = d = 2 and b =
// c = 0, (0, 9) gives (0, 18) wherever the matrix would place the origin.
Point LinearImage(const Matrix& m, Point p) { return {m.a * p.x + m.c * p.y, m.b * p.x + m.d * p.y}; }

class TextInfoBuilder : public TextDLConsumer {
 public:
  TextInfoBuilder(TextConsumerSetup& setup, const content::ContentRecord* record,
                  document::PageID page, TextInfo& info)
      : TextDLConsumer(setup, record, page), info_(info) {}

  void DoImage(std::string_view) override {
    // The size before the push is the index the image is about to get, so this line must come
    // before the next.
    info_.items.push_back({TextInfoItem::kImage, info_.images.size()});
    info_.images.push_back({GetCTM(), current_position(), 1});
  }

 protected:
  // Invisible runs are accepted too and only marked, so their text is still recorded.
  bool BeginTextRun(bool unicode, bool visible) override {
    unicode_ = unicode ? 1 : 0;
    visible_ = visible ? 1 : 0;
    characters_.clear();
    return true;
  }
  bool BeginString(const std::uint8_t*, const std::uint8_t*, render::TextContext&,
                   const text::CharCodeMap&, bool, bool) override {
    return true;
  }
  void EndString(bool) override {}
  bool BeginGlyph(bool) override { return true; }
  void EndGlyph() override {}
  void AddCharacter(std::uint32_t c, bool) override {
    characters_.push_back({current_position(), c});
  }
  void EndTextRun() override;

 private:
  struct Character {
    ContentPoint position;
    std::uint32_t code;
  };

  TextInfo& info_;
  std::vector<Character> characters_;
  std::uint8_t unicode_ = 0;
  std::uint8_t visible_ = 0;
};

// Matches characters, which carry a string index and a glyph index within that string, with the
// run's glyphs, which are numbered across all strings. With strings of one and two glyphs,
// stringStarts is 0, 1, and the character at string 1, glyph 1 gets run glyph 2. A ligature's
// characters all share one glyph number, and a glyph without characters still adds its two points.
void TextInfoBuilder::EndTextRun() {
  render::TextContext& run = *current_run();
  TextInfoRun item;
  item.matrix = run.ctm;
  item.position = current_position();
  item.visible = visible_;
  item.unicodeFlag = unicode_;
  const std::uint64_t glyphs = run.glyphs.size();
  // A run without glyphs has no first glyph to measure, so start and end keep their initial
  // values.
  if (glyphs > 0) {
    item.start = run.GetGlyphPointDevice(0, 0, 1);
    item.end = run.GetEndPoint();
  }
  item.descent = LinearImage(run.ctm, run.lineBottom);
  item.ascent = LinearImage(run.ctm, run.lineTop);
  item.charCodes.reserve(characters_.size());
  item.charGlyphs.reserve(characters_.size());
  item.glyphPoints.reserve(2 * glyphs);
  const std::uint64_t strings = run.stringStarts.size();
  std::size_t w = 0;
  for (std::uint64_t s = 0; s < strings; ++s) {
    const std::uint64_t first = run.stringStarts[s];
    const std::uint64_t next = s + 1 < strings ? run.stringStarts[s + 1] : glyphs;
    item.stringGlyphs.push_back(first);
    for (std::uint64_t k = first; k < next && k < glyphs; ++k) {
      // Every character not yet placed up to this glyph takes its points.
      const std::uint64_t g = k - first;
      while (w < characters_.size() &&
             (characters_[w].position.string < s ||
              (characters_[w].position.string == s && characters_[w].position.glyph <= g))) {
        item.charCodes.push_back(characters_[w].code);
        item.charGlyphs.push_back(static_cast<std::int64_t>(k));
        ++w;
      }
      item.glyphPoints.push_back(run.GetGlyphPointDevice(k, 0, 1));
      item.glyphPoints.push_back(run.GetGlyphPointDevice(k, 1, 1));
    }
  }
  // Characters beyond the last glyph get -1, which keeps charGlyphs as long as charCodes.
  for (; w < characters_.size(); ++w) {
    item.charCodes.push_back(characters_[w].code);
    item.charGlyphs.push_back(-1);
  }
  characters_.clear();
  info_.items.push_back({TextInfoItem::kTextRun, info_.runs.size()});
  info_.runs.push_back(std::move(item));
}

}  // namespace text_info_detail

mvk::engine_unique_ptr<TextInfo> BuildTextInfo(document::DocumentCaches& caches,
                                               document::PageID page) {
  render::InstallDocumentFonts();
  auto info = mvk::make_engine_unique<TextInfo>(page);
  const std::int32_t index = page.empty() ? document::kNoPageIndex : page.m_map->GetPageIndex(page);
  if (index >= 0) caches.store().PrefetchPageData(index);
  const store::Dictionary dictionary = document::GetPageDictionary(caches.store(), page);
  const std::shared_ptr<document::PageDisplayList> list =
      document::GetRepresentation(document::GetPageDisplayListCache(caches), dictionary);
  TextConsumerSetup setup(&caches);
  text_info_detail::TextInfoBuilder builder(setup, &list->content_record(), page, *info);
  // Content that cannot be read to its end: what played is recorded.
  try {
    EnumerateDisplayList(builder, *list);
  } catch (const std::bad_alloc&) {
    // Running out of memory must reach the caller rather than pass for a short page; this handler
    // has to precede the std::exception one, which would also match.
    throw;
  } catch (const std::exception&) {
  }
  return info;
}

std::shared_ptr<const TextInfo> TextInfoRepresentationCache::GetTextInfo(
    document::DocumentCaches& caches, document::PageID page) {
  const store::Dictionary dictionary = document::GetPageDictionary(caches.store(), page);
  const std::shared_ptr<document::PageDisplayList> list =
      document::GetRepresentation(document::GetPageDisplayListCache(caches), dictionary);
  const store::IdentityRecord identity =
      store::ObjectImpl::CurrentVersionSlot(dictionary.payload());
  // The content id is part of the key, so a display list with a different id does not find the
  // older text.
  const TextInfoCacheKey key{identity.position, identity.tag, list->content_id()};
  auto entry = map_->get_entry(key, [&](const TextInfoCacheKey&) { return BuildTextInfo(caches, page); });
  const TextInfo* info = entry->value().get();
  // The returned pointer shares ownership of the cache entry while pointing at the TextInfo inside
  // it; the raw pointer is read first because entry is moved from here.
  return std::shared_ptr<const TextInfo>(std::move(entry), info);
}

TextInfoRepresentationCache& GetTextInfoCache(document::DocumentCaches& caches) {
  return caches.appendages().get_or_create<TextInfoRepresentationCache>([] {
    return std::make_unique<mvk::appendage_detail::node<TextInfoRepresentationCache>>();
  });
}

}  // namespace morvane::pdf::textextract
