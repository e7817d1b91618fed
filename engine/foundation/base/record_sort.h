// Sorting and searching arrays of raw fixed-size records with a caller's
// comparator, for tables whose record layout is known only to the caller
// (font and CMap ranges, code point sets). Records of any size are moved
// whole.
#pragma once

#include <cstddef>

namespace mvk {

// compare(a, b, context): negative, zero or positive as a sorts before, with
// or after b.
using record_compare_with_context = int (*)(const void* a, const void* b, void* context);

// compare(key, element): negative, zero or positive as the key sorts before,
// at or after the element.
using record_compare = int (*)(const void* key, const void* element);

// Sorts count records of element_size bytes in place. Not stable. The
// recursion depth stays logarithmic in count.
void quick_sort(void* base, std::size_t count, std::size_t element_size, void* context,
                record_compare_with_context compare);

// A matching record of a sorted array, or null.
const void* binary_search(const void* key, const void* base, std::size_t count,
                          std::size_t element_size, record_compare compare);

}  // namespace mvk
