// Text access of the PDF document: the range and all-occurrences searches,
// text between two positions and of a page, the accessible content of a
// page and the statistics of its inferred structure. These operations turn
// document positions into content positions and pick the structure cache;
// the searching and the text copying themselves are the search, copy and
// selection services, reached through TextAccessServices (installed by
// whoever provides them; without them the operations find and copy
// nothing and report it).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/content/content_point.h"
#include "engine/document/page_id.h"

namespace mvk::pdf {
class document;
}

namespace empdf {

using morvane::pdf::content::ContentRange;
using morvane::pdf::textextract::ContentPoint;

// The point before everything on a page, the point past everything on it,
// and the order of points through the document.
inline ContentPoint PageStartPoint(const morvane::pdf::document::PageID& page) {
  ContentPoint p;
  p.page = page;
  return p;
}
inline ContentPoint PageEndPoint(const morvane::pdf::document::PageID& page) {
  ContentPoint p;
  p.page = page;
  p.entry = p.string = p.glyph = std::numeric_limits<std::uint64_t>::max();
  p.after = 1;
  return p;
}
inline bool BeforeInDocument(const ContentPoint& a, const ContentPoint& b) {
  return morvane::pdf::content::ContentPointLessThan_DocumentOrder()(a, b);
}

struct SearchOptions {
  bool matchCase = false;
  bool wholeWords = false;
  bool foldLatin = false;
  bool backward = false;
};

struct SearchMatch {
  ContentPoint start;
  ContentPoint end;
};

// A range search hands control back to its caller through this between
// pages, so that the caller can ask whether to go on.
class SearchTurn {
 public:
  virtual ~SearchTurn() = default;
  virtual void Yield() = 0;
};

class TextAccessServices {
 public:
  virtual ~TextAccessServices() = default;
  // On the search thread: from one position towards the other (around the
  // document's end when wrap), the pattern's UTF-16 units; nothing when no
  // match. An empty pattern is mvk::corrupt_data.
  virtual std::optional<SearchMatch> SearchRange(mvk::pdf::document& document,
                                                 const ContentPoint& from, const ContentPoint& to,
                                                 bool wrap, const std::vector<std::uint32_t>& pattern,
                                                 const SearchOptions& options, SearchTurn& turn) = 0;
  // On the calling thread: every match in the range, grouped by page in
  // the searcher's own order; a failure of the search goes into failure
  // (the groups found before it stay). shouldContinue is asked at each
  // page; false stops the search (a failure).
  virtual std::vector<std::pair<morvane::pdf::document::PageID, std::vector<SearchMatch>>> FindAll(
      mvk::pdf::document& document, const ContentRange& range,
      const std::vector<std::uint32_t>& pattern, const SearchOptions& options,
      std::exception_ptr& failure, const std::function<bool()>& shouldContinue) = 0;
  // The range's text as UTF-16 units, in the reading order of the tagged
  // structure (tagged) or the inferred one.
  virtual std::vector<std::uint32_t> CopyText(mvk::pdf::document& document,
                                              const ContentRange& range, bool tagged) = 0;
};

// The process's services (not owned); null removes them.
void setTextAccessServices(TextAccessServices* services);
TextAccessServices* textAccessServices();

// UTF-16 units of UTF-8 text, one per unit in 32 bits, a NUL after the
// last (not counted in count). A sequence cut short, or any byte that
// starts none, is U+FFFD; nothing past the text is read.
std::vector<std::uint32_t> utf8ToCodeUnits(std::string_view utf8, std::size_t* count = nullptr);
// UTF-8 of UTF-16 units: a high surrogate before a low one is the
// supplementary character, any other surrogate "?".
std::string codeUnitsToUTF8(const std::vector<std::uint32_t>& units);

// The search flags of findText.
inline constexpr std::int32_t kFindMatchCase = 1;
inline constexpr std::int32_t kFindBackward = 2;
inline constexpr std::int32_t kFindWholeWords = 4;
inline constexpr std::int32_t kFindWrap = 8;
inline constexpr std::int32_t kFindFoldLatin = 16;

}  // namespace empdf
