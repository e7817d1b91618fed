// Page attributes that a page may leave to the Pages nodes above it
// (MediaBox, CropBox, Rotate, Resources), found through the Parent chain
// with a loop guard, and the visible box and quarter-turn rotation of a
// page computed from them: what the page geometry map keeps per page and
// what rendering, text extraction and the document layer place pages by.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/foundation/base/rectangle.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::document {

// The page size used when no dictionary of the chain has a MediaBox: US
// Letter in points.
inline constexpr Rectangle kDefaultMediaBox{0, 0, 612, 792};

// The value of key in the nearest dictionary of the chain page, parent,
// grandparent...; the null object when none has it. With keep_references a
// reference comes back unresolved (so a caller can copy it without copying
// the object). The walk stops at a Parent that is not a dictionary; more
// than 999 dictionaries (any chain that loops) is mvk::corrupt_data. The
// handle passed in is advanced up the chain: pass a copy.
store::Object GetInheritedAttribute(store::Dictionary& page, std::string_view key,
                                    bool keep_references);

// The page's MediaBox read as a rectangle (the default when inherited from
// nowhere, or when it has no area), and the box clipped to CropBox when it
// has one (the MediaBox itself when the two do not overlap): a page whose
// boxes leave nothing to show is shown at a sensible size instead.
Rectangle GetPageMediaBox(const store::Dictionary& page);
Rectangle GetPageCropBox(const store::Dictionary& page);

// Rotate as quarter turns 0 to 3 (0 when absent). A Rotate that is a real
// number or not a multiple of 90 is rounded to the nearest multiple of 90;
// one that is not a number at all, or not finite, counts as 0: a page with
// a bad Rotate is still shown.
std::int32_t GetPageRotation(const store::Dictionary& page);

// The visible box (MediaBox clipped to CropBox) and the rotation. A box that
// is not an array of at least four numbers is mvk::corrupt_data.
void GetPageBoxAndRotation(const store::Dictionary& page, Rectangle& box, std::int32_t& rotation);

}  // namespace morvane::pdf::document
