/*
 * Searches byte text by linear scan, forwards or backwards, for a whole pattern or for bytes in or
 * outside a set. Each search first brings its range within the text, then scans with signed
 * indices, so a backward loop can step below zero and stop.
 */
#include "docapi/uft/text_search.h"

#include <cstring>

namespace uft::detail {
namespace {

// Normalises [start, end) over a text of the length; false when empty.
bool searchRange(std::ptrdiff_t length, std::ptrdiff_t& start, std::ptrdiff_t& end) {
  if (start < 0) start = 0;
  // An end before the start widens to the length: for length 10, start 6 and end 4 search [6, 10).
  // An end equal to the start stays and gives an empty range.
  if (end < 0 || end > length || end < start) end = length;
  return start < end;
}

// strchr also finds the terminator, so without the first test a zero byte would belong to every
// set.
bool inSet(const char* set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; }

}  // namespace

std::ptrdiff_t findBytes(std::string_view text, std::string_view pattern, std::ptrdiff_t start,
                         std::ptrdiff_t end) {
  if (!searchRange(static_cast<std::ptrdiff_t>(text.size()), start, end)) return -1;
  const auto m = static_cast<std::ptrdiff_t>(pattern.size());
  // A pattern longer than the range never enters the loop; an empty one matches at start.
  for (std::ptrdiff_t i = start; i + m <= end; ++i)
    if (text.compare(static_cast<std::size_t>(i), pattern.size(), pattern) == 0) return i;
  return -1;
}

std::ptrdiff_t rfindBytes(std::string_view text, std::string_view pattern, std::ptrdiff_t end,
                          std::ptrdiff_t limit) {
  if (!searchRange(static_cast<std::ptrdiff_t>(text.size()), limit, end)) return -1;
  // Starts at the last place the pattern fits: "abc" in "abcabc" with end 5 tries 2, 1, then 0 and
  // returns 0. An empty pattern returns end.
  for (std::ptrdiff_t i = end - static_cast<std::ptrdiff_t>(pattern.size()); i >= limit; --i)
    if (text.compare(static_cast<std::size_t>(i), pattern.size(), pattern) == 0) return i;
  return -1;
}

std::ptrdiff_t findFirstOfBytes(std::string_view text, const char* set, std::ptrdiff_t start,
                                std::ptrdiff_t end) {
  if (!searchRange(static_cast<std::ptrdiff_t>(text.size()), start, end)) return -1;
  for (std::ptrdiff_t i = start; i < end; ++i)
    if (inSet(set, text[static_cast<std::size_t>(i)])) return i;
  return -1;
}

std::ptrdiff_t findLastOfBytes(std::string_view text, const char* set, std::ptrdiff_t start,
                               std::ptrdiff_t end) {
  if (!searchRange(static_cast<std::ptrdiff_t>(text.size()), start, end)) return -1;
  for (std::ptrdiff_t i = end - 1; i >= start; --i)
    if (inSet(set, text[static_cast<std::size_t>(i)])) return i;
  return -1;
}

std::ptrdiff_t findFirstNotOfBytes(std::string_view text, const char* set, std::ptrdiff_t start,
                                   std::ptrdiff_t end) {
  const auto n = static_cast<std::ptrdiff_t>(text.size());
  if (start < 0) start = 0;
  if (end < 0 || end > n) end = n;
  // Does not use searchRange, which would widen an end before the start to the length.
  if (end <= start) return -1;
  for (std::ptrdiff_t i = start; i < end; ++i)
    if (!inSet(set, text[static_cast<std::size_t>(i)])) return i;
  return -1;
}

}  // namespace uft::detail
