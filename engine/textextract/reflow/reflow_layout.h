// Building a page's reflow layout (reflow_region.h holds the record): the
// page's inferred structure is walked twice through the structure
// enumerator, first to cut the content into regions, then to flow every
// glyph and figure into a column of the key's width; the flow's lines are
// then cut into pages when the key asks for pages, the run lists finished,
// and the regions sorted by where they start in the content.
//
// Lengths are points of the reflowed column, whose y axis points up: the
// flow starts at y = 0 and runs downwards, so content lies at negative y
// and the height is the depth of the lowest item.
#pragma once

#include <memory>

#include "engine/textextract/reflow/flow_layout_engine.h"
#include "engine/textextract/reflow/reflow_region.h"

namespace mvk::pdf {
class document;
}

namespace morvane::pdf::textextract {
class PageStructure;
}

namespace morvane::pdf::reflow {

// mvk::corrupt_data for a key whose width, pageHeight or firstPageOffset is
// not finite or whose rotations lie outside 0 to 3: such a key can neither
// be laid out nor ordered among others.
void CheckReflowLayoutKey(const ReflowLayoutKey& key);

// The layout of the key's page. Throws what the structure, the display
// list, the enumerator and the flow throw; nothing partial survives.
std::unique_ptr<ReflowLayout> BuildReflowLayout(mvk::pdf::document& document,
                                                const ReflowLayoutKey& key);

// The same over a given structure, flowed by the given engine (tests watch
// what reaches the flow through it).
std::unique_ptr<ReflowLayout> BuildReflowLayoutFrom(mvk::pdf::document& document,
                                                    const ReflowLayoutKey& key,
                                                    const textextract::PageStructure& structure,
                                                    reflow_detail::LayoutEngine& engine);

// The last steps of a build: the engine flushed (its depth becomes the
// height), the lines cut into pages when the key asks for them, the run
// lists finished and resolved, the regions sorted by start, the builders
// and line records dropped.
void FinishReflowLayout(ReflowLayout& layout, reflow_detail::LayoutEngine* engine);

// Pagination of the line records (a key with pageHeight not 0): each
// record's shift, the height, pageBodyHeight and lastPageFill, and the
// shifts applied to the builders' runs.
void PaginateReflowLayout(ReflowLayout& layout);

}  // namespace morvane::pdf::reflow
