// Values the comment tools hand to comments and read from them: colours and
// rectangles packed into parameter dictionaries, a colour laid over white,
// and the quadrilaterals and bounds of a comment or of a text selection.
#pragma once

#include <array>

#include "docapi/nq/comment.h"
#include "docapi/nq/range_info.h"
#include "docapi/nq/utilities.h"
#include "docapi/uft/dict.h"
#include "docapi/uft/vector.h"

namespace folivo::utils {

// Red, green and blue as floats under the colour tokens (replacing earlier
// values).
void putColorIntoDict(uft::Dict& dict, float red, float green, float blue);

// A new dictionary of the four coordinates as floats (first x, first y,
// second x, second y: xMin, yMin, xMax, yMax as given, unsorted) under the
// rectangle token.
void putRectIntoDict(uft::Dict& dict, const nq::DocRect& rect);

// The colour laid with the given opacity over white: c becomes 1 - w + c w.
void blendColorWithWhite(std::array<float, 3>& color, float weight);

// The comment's quad points; empty when it has none.
uft::Vector getCommentQuadPoints(nqdoc::Comment& comment);

// The quad points of the range's boxes on its first page, eight numbers a
// box with its corners in the order markup comments store them: the top
// edge, then the foot, each from the text's left; a box without exactly
// eight numbers is left out.
uft::Vector getRangeQuadPoints(nqdoc::RangeInfo& range);

// The range's bounding rectangle on the page, smaller corner first; all 0
// when the range has no box there.
nq::DocRect getRangeBoundingRect(nqdoc::RangeInfo& range,
                                 const morvane::pdf::document::PageID& page);

}  // namespace folivo::utils
