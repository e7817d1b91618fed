// Look-up in PDF name trees (byte-string keys, such as named destinations)
// and number trees (integer keys, such as the structure tree's ParentTree).
// One search serves both: a depth-first descent into every child whose
// Limits hold the key, ended as soon as the first leaf is reached, with a
// binary search of that leaf. It only reads; a malformed tree is
// mvk::corrupt_data, a key that is not there an empty answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/store/array.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::document {
namespace detail {

// The position of a key in a tree: the Kids arrays from the root down with
// the child taken in each, and the leaf array with the key's index (the
// value follows it).
template <class Traits>
struct tree_pos {
  struct step {
    store::Array kids;
    std::optional<std::size_t> index;
  };
  struct leaf_pos {
    store::Array entries;
    std::optional<std::size_t> index;
  };
  std::vector<step> path;
  std::optional<leaf_pos> leaf;
};

struct StandardNameTreeLookup {
  struct tree_traits {
    static constexpr std::string_view kLeafKey = "Names";
    // The key's bytes; any byte, not NUL-terminated.
    using param_key_type = std::string_view;
    // Unsigned bytes, lexicographic; a prefix sorts first. The element must
    // be a string.
    static int Compare(const store::Array& array, std::size_t index, const param_key_type& key);
  };
};

struct NumberTreeLookup {
  struct tree_traits {
    static constexpr std::string_view kLeafKey = "Nums";
    using param_key_type = std::int32_t;
    // Signed 32-bit order. The element must be an integer.
    static int Compare(const store::Array& array, std::size_t index, const param_key_type& key);
  };
};

// The position of the key, or empty when it is not in the tree. The first
// leaf the descent reaches decides, even when a later child's range holds
// the key too. A node met a second time (Kids shared between parents, or
// leading back to an ancestor) is not searched again, so every search ends
// after at most one visit of each node; depth is bounded by
// mvk::check_stack_depth.
template <class Lookup>
std::optional<tree_pos<typename Lookup::tree_traits>> TreeFindFast(
    const store::Dictionary& root, const typename Lookup::tree_traits::param_key_type& key);

extern template std::optional<tree_pos<StandardNameTreeLookup::tree_traits>>
TreeFindFast<StandardNameTreeLookup>(const store::Dictionary&, const std::string_view&);
extern template std::optional<tree_pos<NumberTreeLookup::tree_traits>>
TreeFindFast<NumberTreeLookup>(const store::Dictionary&, const std::int32_t&);

}  // namespace detail

// The value stored for the key (references resolved), or empty.
std::optional<store::Object> NameTreeFind(const store::Dictionary& root, std::string_view key);
std::optional<store::Object> NumberTreeFind(const store::Dictionary& root, std::int32_t key);

}  // namespace morvane::pdf::document
