// The accessibility records of one page of a tagged document, read from
// the page's part of its logical structure: text runs (static text, with
// their area), figures (one record each, with their alternate text and the
// area of all they draw in the marked content where they are first met)
// and form fields (by kind, without text or area). Records come in the
// order the structure lists them.
//
// The walk keeps its own stack, remembers the elements it entered and goes
// no deeper than kAccessibleWalkDepthLimit levels, so a structure that
// leads back into itself, or one of any depth, ends the walk instead of
// the engine thread's stack. A kid that cannot be read is passed over; a
// marked content whose items cannot be read ends at that item.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/document/accessible.h"
#include "engine/document/structure_element.h"

namespace mvk::pdf {
class document;
}

namespace folivo {

inline constexpr std::uint64_t kAccessibleWalkDepthLimit = 100000;

// The records below root (a page's view of the tree, or the whole tree),
// entering elements no deeper than depth_limit levels.
std::vector<mvk::aaa::accessible> walkAccessibleStructure(
    const mvk::pdf::structure_tree_root& root, const mvk::aaa::make_accessible& context,
    std::uint64_t depth_limit = kAccessibleWalkDepthLimit);

// The records of the page at the zero-based index when the document is
// tagged; has_structure says whether it is (false: nothing was walked).
// Engine thread, under the context lock. Throws what reading the page's
// structure throws.
std::vector<mvk::aaa::accessible> tryPageAccessibleStructure(mvk::pdf::document& document,
                                                             std::int32_t page_index,
                                                             bool& has_structure);

}  // namespace folivo
