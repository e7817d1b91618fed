// TextInfo: the device-space geometry of a page's text, recorded once so
// that highlights, hit tests and word boundaries, asked for again and again
// while the user drags, need not play the page each time. Every text run
// with its glyphs' origins and advance ends and its characters, and every
// image placement, each with its ContentPoint, in playback order. Kept per
// page in a document cache keyed like the page structure; a TextInfo is
// never changed once built and may be read by several threads.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/content/content_point.h"
#include "engine/document/page_id.h"
#include "engine/foundation/base/cache_map.h"
#include "engine/foundation/base/engine_pointers.h"
#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/matrix.h"

namespace mvk::pdf {
class document;
}

namespace morvane::pdf::document {
class DocumentCaches;
}

namespace morvane::pdf::textextract {

struct TextInfoImage {
  // The placement of the image's unit square.
  Matrix matrix;
  ContentPoint position;
  std::uint8_t visible = 1;
};

struct TextInfoRun {
  // The transformation at the run's end.
  Matrix matrix;
  // At the end of the run: its entry identifies it.
  ContentPoint position;
  std::uint8_t visible = 0;
  std::uint8_t unicodeFlag = 0;
  // The first glyph's origin and the end of the last glyph's full
  // advance, and the run's descent and ascent vectors, in device space.
  Point start, end, descent, ascent;
  // Two per glyph: its origin and the end of its full advance.
  std::vector<Point> glyphPoints;
  // Per string of the run, the index of its first glyph.
  std::vector<std::uint64_t> stringGlyphs;
  // The characters, and per character the index of its glyph (-1: none).
  std::vector<std::uint32_t> charCodes;
  std::vector<std::int64_t> charGlyphs;

  std::uint64_t glyphCount() const { return glyphPoints.size() / 2; }
};

struct TextInfoItem {
  enum Kind : std::int32_t { kTextRun = 0, kImage = 1 };
  Kind kind;
  std::uint64_t index;  // into runs or images
};

class TextInfo {
 public:
  explicit TextInfo(document::PageID page) : page(page) {}

  document::PageID page;
  std::vector<TextInfoItem> items;
  std::vector<TextInfoRun> runs;
  std::vector<TextInfoImage> images;
};

// Plays the page once (normalisation off, characters collected).
mvk::engine_unique_ptr<TextInfo> BuildTextInfo(document::DocumentCaches& caches,
                                               document::PageID page);

struct TextInfoCacheKey {
  std::uint64_t position = 0;
  std::int32_t tag = 0;
  std::uint32_t content = 0;
  auto operator<=>(const TextInfoCacheKey&) const = default;
};

struct text_info_cache_traits {
  using key_type = TextInfoCacheKey;
  using value_type = mvk::engine_unique_ptr<TextInfo>;
  static std::uint64_t size_of(const value_type& value) { return value ? 248 : 8; }
};

class TextInfoRepresentationCache {
 public:
  // The page's text information, built on a miss (outside the map's lock;
  // the first of two racing insertions wins). A failing build caches
  // nothing.
  std::shared_ptr<const TextInfo> GetTextInfo(document::DocumentCaches& caches,
                                              document::PageID page);
  std::size_t size() { return map_->size(); }

 private:
  mvk::cache_detail::cache_map_owner<text_info_cache_traits> map_;
};

// The document's cache, made on first use.
TextInfoRepresentationCache& GetTextInfoCache(document::DocumentCaches& caches);

}  // namespace morvane::pdf::textextract
