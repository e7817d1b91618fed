/*
 * Turns a typed list of page ranges into page numbers in two steps. Parse checks only the form and
 * keeps each item's text and two bounds, as the page count is not yet known. Resolve then maps the
 * bounds onto a document of count pages and expands them in order. Each step stops at the first
 * bad item, quotes it in error and returns empty.
 */
#include "tools/page_ranges.h"

#include <charconv>
#include <limits>
#include <sstream>

namespace folivo::cli {
namespace {

// Numbers beyond this are no page of any document (page counts are 32-bit).
constexpr std::int64_t kMaxPageNumber = std::numeric_limits<std::int32_t>::max();

// "7", "z" or "r2"; empty for anything else.
using Bound = PageRanges::Bound;

std::optional<Bound> ParseBound(std::string_view text) {
  // "z" is stored as "r1" would be, so Resolve needs no case for it.
  if (text == "z") return Bound{1, true};
  const bool from_end = text.starts_with('r');
  if (from_end) text.remove_prefix(1);
  std::int64_t number = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
  // The end pointer test refuses text that merely starts with a number: "2.5" stops at the point.
  // A number too large for 64 bits sets ec, a smaller one fails against kMaxPageNumber.
  if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() ||
      number < 1 || number > kMaxPageNumber)
    return std::nullopt;
  return Bound{number, from_end};
}

}  // namespace

std::optional<PageRanges> PageRanges::Parse(std::string_view text, std::string& error) {
  PageRanges parsed;
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item =
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // Only the first dash splits: "1-2-3" gives "1" and "2-3", and the second is refused. "-3"
    // leaves an empty first bound, refused too.
    const std::size_t dash = item.find('-');
    const std::optional<Bound> first = ParseBound(item.substr(0, dash));
    const std::optional<Bound> last =
        dash == std::string_view::npos ? first : ParseBound(item.substr(dash + 1));
    if (!first || !last) {
      std::ostringstream text;
      text << '\'' << item
           << "' is no page range (ranges are like 2-4,7; z is the last page, r1 the last, r2 "
              "the one before)";
      error = text.str();
      return std::nullopt;
    }
    parsed.ranges_.push_back({std::string(item), *first, *last});
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return parsed;
}

std::optional<std::vector<std::int32_t>> PageRanges::Resolve(std::int32_t count,
                                                             std::string& error) const {
  std::vector<std::int32_t> pages;
  for (const Range& range : ranges_) {
    std::int64_t ends[2];
    const Bound* bounds[2] = {&range.first, &range.last};
    for (int i = 0; i < 2; ++i) {
      const Bound& bound = *bounds[i];
      // In 10 pages r3 is 10 + 1 - 3 = 8, and r11 is 0, which the next test refuses.
      ends[i] = bound.from_end ? count + 1 - bound.number : bound.number;
      if (ends[i] < 1 || ends[i] > count) {
        std::ostringstream text;
        text << '\'' << range.text << "' is outside the document (" << count
             << (count == 1 ? " page)" : " pages)");
        error = text.str();
        return std::nullopt;
      }
    }
    const int step = ends[0] <= ends[1] ? 1 : -1;
    // The end is tested after the push, so both ends are included and a single page is listed
    // once; "4-2" steps down through 4, 3, 2.
    for (std::int64_t page = ends[0];; page += step) {
      pages.push_back(static_cast<std::int32_t>(page));
      if (page == ends[1]) break;
    }
  }
  return pages;
}

}  // namespace folivo::cli
