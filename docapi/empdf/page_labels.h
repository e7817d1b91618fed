// Page labels: the catalog's PageLabels number tree, whose keys are the
// page indexes where a labelling range starts and whose values are label
// dictionaries (S the numbering style, P a prefix, St the first number).
// Both directions walk the tree with a guard: a node met twice (Kids that
// loop) is mvk::corrupt_data and a deep tree ends in
// mvk::stack_too_deep_exception, never a hang.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/store/dictionary.h"

namespace empdf {

// The number text of k in a style, the first byte of S ('\0' when S is
// absent): D decimal, R and r Roman numerals from 1 to 3888 ("?" above, ""
// below 1), A and a letters from 1 to 390 ("?" above, "" below 1), "" without
// style and "?" for any other style.
std::string pageLabelNumberText(char style, std::int64_t k);

// The number a number text stands for in a style, when it is one: D a
// whole decimal integer (saturating at 32 bits), r a Roman numeral read
// leniently ("iiii" is 4), R the same in at most 16 capitals, a one letter
// repeated, A the same in at most 16 capitals; nothing for other styles.
std::optional<std::int64_t> pageLabelNumberValue(char style, std::string_view text);

// The labelling range holding a page: the key where it starts and its
// value (normally the label dictionary).
struct PageLabelRange {
  std::int32_t start = 0;
  morvane::pdf::store::Object value;
};

// The range of page n: in a node with Nums, the pair with the greatest key
// not above n (none when n is below the first key); in a node without
// Nums, the first kid whose Limits hold n, searched the same way, or else
// the last kid whose Limits lie before n.
std::optional<PageLabelRange> findPageLabelRange(const morvane::pdf::store::Dictionary& tree,
                                                 std::int32_t page);

// The label of page n: prefix and number text of its range, or the
// decimal text of n + 1 when no range (or a value that is no dictionary)
// covers it. Damage throws.
std::string pageLabel(const std::optional<morvane::pdf::store::Dictionary>& tree,
                      std::int32_t page);

// The page whose label is the text, -1 when none of the first pageCount
// pages has it: ranges are tried in key order and a range only covers
// pages before the next range's key. Damage throws.
std::int64_t pageIndexForLabel(const morvane::pdf::store::Dictionary& tree, std::string_view label,
                               std::int64_t pageCount);

}  // namespace empdf
