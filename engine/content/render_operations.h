// The painting operations the render consumer hands to other parts of the
// renderer: stroking, clip paths, forms and pages played inside their clip
// and group, image and text painting, tiling patterns and smooth shadings.
// The content layer declares them here so that each can be supplied by its
// own owner in the renderer (and by tests) without the render consumer
// knowing who; the renderer installs what it has when the first render
// set-up is made (InstallRenderOperations in engine/render).
//
// An entry nobody has installed is null, and the render consumer does
// without: a paint or a clip answers mvk::unimplemented, which its
// recovery turns into one skipped paint (after a skipped clip the rest of
// the scope plays unclipped); the two nested plays play the content
// plainly, without clip or group.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/content/dl_consumer.h"
#include "engine/foundation/base/geometry.h"
#include "engine/store/dictionary.h"

namespace morvane::imaging_model {
class RasterPainter;
}

namespace morvane::pdf::document {
class PageDisplayList;
}

namespace morvane::pdf::render {
class RenderConsumer;
}

namespace morvane::pdf::content {

class ContentDL;
class InlineImageDLEntry;
struct PlaybackCursor;

struct RenderOperations {
  using Consumer = render::RenderConsumer;
  using Painter = imaging_model::RasterPainter;

  // Strokes the path [begin, end) with the state's stroke paint and alpha;
  // darken: text inside content ranges.
  void (*stroke_path)(Consumer&, PathIterator begin, PathIterator end, bool darken);
  // Makes the path a clip and plays the rest of the cursor's scope inside
  // it. wanted: the path's bounds meet the clip.
  void (*clip_and_play)(Consumer&, PlaybackCursor& cursor, bool wanted, PathIterator begin,
                        PathIterator end, int clip_rule);
  // A form's list inside its bounding box and, when it has one, its group.
  void (*render_content_record)(Consumer&, ContentDL& list,
                                const std::optional<store::Dictionary>& group,
                                const Rectangle& box);
  // A page's list.
  void (*render_display_list)(Consumer&, document::PageDisplayList& list);
  // An image XObject.
  void (*paint_image_xobject)(Consumer&, const store::Dictionary& image);
  // An inline image that is not a stencil mask.
  void (*paint_inline_image)(Consumer&, const InlineImageDLEntry& image);
  // The shape of a stencil-mask inline image under the matrix, for the
  // device rectangle.
  Painter* (*make_image_mask_painter)(Consumer&, const InlineImageDLEntry& image,
                                      const Matrix& matrix, const mvk::int_rectangle& area);
  void (*show_text)(Consumer&, const std::uint8_t* bytes, std::uint64_t length,
                    TextExtentCache& cache);
  void (*show_text_array)(Consumer&, const ParserOperand* elements, std::uint64_t count,
                          TextExtentCache& cache);
  // Takes the glyph outlines gathered by clipping text modes, clearing
  // them: false when there are none; else their mask painter and area.
  bool (*take_text_clip)(Consumer&, Painter*& mask, mvk::int_rectangle& area);
  // The paint source of a tiling pattern over the area.
  Painter* (*make_tiling_pattern_painter)(Consumer&, bool stroke,
                                          const store::Dictionary& pattern,
                                          const mvk::int_rectangle& area,
                                          const Matrix& default_space, Painter* shape);
  // The paint source of a shading over the area under the matrix, or null
  // when the shading gives none. by_sh: painted by sh, not as a pattern.
  Painter* (*make_shading_painter)(Consumer&, bool by_sh, const mvk::int_rectangle& area,
                                   const Matrix& matrix, const store::Dictionary& shading);
};

// The process-wide table, every entry null until installed. Installing
// happens before any rendering thread runs.
RenderOperations& GetRenderOperations();

}  // namespace morvane::pdf::content
