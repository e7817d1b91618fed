// Draws what a DrawContext recorded through the engine: the drawing
// becomes a one-page document in memory (its content, images with their
// alpha as soft masks, the glyphs as forms) which the document API draws
// at the scale asked. The one path from views to pixels every back end
// takes.
#pragma once

#include <string>

#include "platform/image/image.h"
#include "platform/ui/draw_context.h"

namespace platform::ui {

// The document the drawing becomes (y down through the page's base
// transform).
std::string DrawingToDocument(const Drawing& drawing);

// The drawing at scale pixels a point: ⌈width · scale⌉ × ⌈height · scale⌉
// RGBA pixels, opaque over white, or (not opaque) with the drawing's own
// coverage as alpha, premultiplied. Throws std::runtime_error when the
// engine cannot draw it.
platform::Image RenderDrawing(const Drawing& drawing, double scale, bool opaque = true);

}  // namespace platform::ui
