// Every entry of a name tree in key order, at every depth: what the
// embedded-files listing and the document scripts read. The walk visits
// each node once (Kids shared between parents, or leading back to an
// ancestor, are not walked again) and is bounded in depth and entries.
#pragma once

#include <cstddef>
#include <functional>

#include "engine/store/dictionary.h"

namespace empdf {

inline constexpr int kNameTreeDepthLimit = 64;
inline constexpr std::size_t kNameTreeEntryLimit = std::size_t{1} << 20;

// Calls visit(key, value) for each pair of each Names array, the root's
// first, then each kid's subtree in order, until visit answers false. A
// Kids or Names of the wrong kind is mvk::corrupt_data.
void forEachNameTreeEntry(
    const morvane::pdf::store::Dictionary& root,
    const std::function<bool(const morvane::pdf::store::Object& key,
                             const morvane::pdf::store::Object& value)>& visit);

}  // namespace empdf
