// Painting images on the CPU: image XObjects drawn by Do and inline images,
// through the render consumer. A sampled image is resampled (its colour),
// shaped by the anti-aliased edge of its device quadrilateral (or, for an
// axis-aligned image one sample wide or high, by hard pixel edges) and
// made transparent by its mask: a Mask stencil image, a colour-key Mask,
// an SMask or the opacity channel of its own JPEG 2000 data. A stencil
// image mask is coverage for the fill paint. Constant alpha applies to
// both; the graphics state's soft mask too, except to an image that brings
// its own soft mask.
//
// Unsupported images (a filter the engine lacks, samples beyond the engine
// heap's largest allocation) report the rendering event (0, 1, 2) and are
// skipped; the page goes on.
#pragma once

#include <cstdint>

#include "engine/content/image_info.h"
#include "engine/content/image_pipe.h"
#include "engine/content/inline_image_dl_entry.h"
#include "engine/foundation/base/geometry.h"
#include "engine/foundation/data_io/image_stream.h"
#include "engine/raster/raster_painter.h"
#include "engine/render/render_consumer.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::render {

// Do of an image XObject, with the consumer's current state; the painted
// rectangle joins the dirty rectangle.
void PaintImageXObject(RenderConsumer& consumer, const store::Dictionary& image);

// An inline image that is not a stencil mask.
void PaintInlineImage(RenderConsumer& consumer, const content::InlineImageDLEntry& image);

// The coverage of an inline stencil mask drawn by matrix, over the area.
imaging_model::RasterPainter* MakeInlineImageMaskPainter(RenderConsumer& consumer,
                                                         const content::InlineImageDLEntry& image,
                                                         const Matrix& matrix,
                                                         const mvk::int_rectangle& area);

// The coverage of a stencil image mask whose rows pipe gives, drawn by
// ctm over the area: its sampled samples times its anti-aliased edge. A
// painter over nothing (bounds empty) when no sample is visible.
imaging_model::RasterPainter* MakeStencilMaskRasterPainter(RenderConsumer& consumer,
                                                           const ImageInfo& info, ImagePipe& pipe,
                                                           const Matrix& ctm,
                                                           const mvk::int_rectangle& area);

// Paints a sampled image from its pipe, with its mask when mask_info and
// mask_pipe are given (a stencil, colour-key or soft mask, already read),
// into the consumer's current group; answers the rectangle composited
// (empty when nothing was). codec and jpx: the image's decoder, for native
// reduction.
mvk::int_rectangle PaintImageOnCPU(RenderConsumer& consumer, const ImageInfo& info, ImagePipe& pipe,
                                   ImageStream* codec, bool jpx, const ImageInfo* mask_info,
                                   ImagePipe* mask_pipe);

// The same through the GPU render context of the consumer: the image's
// tiles (and its mask's) are queued in its compositor and sampled there.
mvk::int_rectangle PaintImageOnGPU(RenderConsumer& consumer, const ImageInfo& info, ImagePipe& pipe,
                                   ImageStream* codec, bool jpx, const ImageInfo* mask_info,
                                   ImagePipe* mask_pipe);

// An inline image on the GPU; a stencil mask here is mvk::corrupt_data (it
// is drawn as the fill paint's mask instead).
mvk::int_rectangle PaintInlineImageOnGPU(RenderConsumer& consumer, const ImageInfo& info,
                                         ImagePipe& pipe);

}  // namespace morvane::pdf::render
