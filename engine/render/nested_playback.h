// Nested content played by the render consumer: a form XObject's list, or
// a page's whole display list, clipped to its bounding box and, when its
// group or the graphics state asks for it, drawn into a transparency group
// of its own that is composited back when the content ends; and clip paths,
// under which the rest of the save level plays. These are the painting
// operations the render consumer reaches through the content layer's table
// (content::GetRenderOperations), installed by InstallRenderOperations.
#pragma once

#include <exception>
#include <optional>

#include "engine/content/content_dl.h"
#include "engine/content/page_display_list.h"
#include "engine/foundation/base/geometry.h"
#include "engine/raster/raster_painter.h"
#include "engine/raster/scanline_region.h"
#include "engine/raster/transparency_group.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::render {

class RenderConsumer;

// The clip of a bounding box in user space: the clip region to play under,
// and, when the box is not an axis-aligned rectangle in device space, the
// coverage painter of its outline (painter; else null). A box with
// non-finite device coordinates clips everything away.
imaging_model::ScanlineRegion* ClipToBoundingBox(RenderConsumer& consumer, const Rectangle& box,
                                                 imaging_model::RasterPainter*& painter);

// The group nested content is drawn into: the current group, or a new one
// over the area (cut to the current group, the region and the painter)
// when the content has a clip painter, an isolated group, a knockout flag
// other than the current group's, or the state has a constant alpha other
// than 1, a blend mode other than Normal or a soft mask.
imaging_model::TransparencyGroup* BeginGroupIfNeeded(
    RenderConsumer& consumer, mvk::int_rectangle& area,
    const std::optional<store::Dictionary>& group, imaging_model::RasterPainter* painter,
    imaging_model::ScanlineRegion& region);

// A form's list (or any nested content record) inside its box and group.
void RenderContentRecord(RenderConsumer& consumer, content::ContentDL& list,
                         const std::optional<store::Dictionary>& group, const Rectangle& box);

// A page's whole display list inside its box and group.
void RenderDisplayList(RenderConsumer& consumer, document::PageDisplayList& list,
                       const std::optional<store::Dictionary>& group, const Rectangle& box);

// The clip path [begin, end) by the rule (0 nonzero winding, 1 even-odd)
// with the clip-only paths that follow it; then the rest of the cursor's
// save level plays under the clip. wanted: the consumer's WantsPath answer
// for the path (a culled path clips everything away).
void ApplyClipPath(RenderConsumer& consumer, content::PlaybackCursor& cursor, bool wanted,
                   PathIterator begin, PathIterator end, int clip_rule);

// What a clip's level end does with a failure in the rest of its level:
// a damaged or unsupported entry loses that rest, not the page (the
// failure is kept for the page's report); any other goes on out.
bool KeepFailureInClipLevel(RenderConsumer& consumer, const std::exception_ptr& failure);

}  // namespace morvane::pdf::render
