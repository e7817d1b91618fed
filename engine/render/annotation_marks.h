// The marks the engine paints for annotations itself, with fixed shapes
// and colours, instead of playing an appearance stream: the note icon of a
// Text annotation and the highlight, underline and strike-out of markup
// without an appearance, the comment marker of annotated markup and ink,
// link borders, the combo-box arrow and the form-field frame. Shapes are
// paths in the thread's transient heap, filled by the exact-area painter or
// stroked by the stroke painter, and composited in a solid RGB colour into
// the destination group. Coordinates are in page space (an icon's in its
// own box), mapped by a matrix that ends with the page matrix.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/raster/blender.h"
#include "engine/raster/path_point.h"
#include "engine/raster/raster_painter.h"
#include "engine/raster/stroke_params.h"
#include "engine/raster/transparency_group.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::render {

// An RGB colour of a mark; components are clamped to [0, 1] (NaN to 0)
// before they become bytes floor(255 v).
struct MarkColor {
  double r = 0, g = 0, b = 0;
};

// The stroke every mark starts from: width 1, miter limit 10, miter joins,
// butt caps, no dash.
imaging_model::stroker::LineStyle MarkLineStyle(double width);

// Composites the colour through the shape painter into the group over the
// rectangle cut to the shape's bounds, at the constant opacity; blender
// none: Normal.
void FillShapeWithColor(MorvaneContext& context, const mvk::int_rectangle& rect,
                        imaging_model::TransparencyGroup& group,
                        imaging_model::RasterPainter& shape, const imaging_model::Blender* blender,
                        const MarkColor& colour, double opacity = 1);

// The path written in PDF path operators ("x y m", "x y l", "x1 y1 x2 y2 x3
// y3 c", "h") as a new path in the thread's transient heap.
TransientPathStack& PathFromOperators(std::string_view operators);
// moveto (x, y), lineto (x, y + h), (x + w, y + h), (x + w, y), closepath.
TransientPathStack& MakeRectanglePath(const Rectangle& rect);

// The path filled (exact areas) under the matrix into the group.
void FillPathWithColor(MorvaneContext& context, const TransientPathStack& path,
                       const Matrix& matrix, bool even_odd, imaging_model::TransparencyGroup& group,
                       const imaging_model::Blender* blender, const MarkColor& colour,
                       double opacity = 1);
// The path stroked with the style under the matrix into the group.
void StrokePathWithColor(MorvaneContext& context, const TransientPathStack& path,
                         const imaging_model::stroker::LineStyle& style,
                         imaging_model::TransparencyGroup& group, const Matrix& matrix,
                         const MarkColor& colour, double opacity = 1);
void StrokeRectangle(MorvaneContext& context, const Rectangle& rect,
                     const imaging_model::stroker::LineStyle& style,
                     imaging_model::TransparencyGroup& group, const Matrix& matrix,
                     const MarkColor& colour);
void StrokeLine(MorvaneContext& context, const Point& from, const Point& to,
                const imaging_model::stroker::LineStyle& style, imaging_model::TransparencyGroup& group,
                const Matrix& matrix, const MarkColor& colour);

// The array's elements as numbers (anything else is mvk::corrupt_data).
std::vector<double> ReadDashArray(const store::Array& array);

// Whether the rectangle's corners stay finite under the matrix: marks whose
// geometry would reach infinity are not painted.
bool IsFiniteUnder(const Rectangle& rect, const Matrix& matrix);

// The comment marker (a speech bubble with two text lines, in the box
// {0, 0, 8, 6}) under the matrix: filled in the annotation's C when that
// has exactly three numbers, else yellow; outlined in black.
void PaintCommentMarker(const store::Dictionary& annotation, const Matrix& matrix,
                        imaging_model::TransparencyGroup& group);
// The note icon of a Text annotation (in the box {0, 0, 18, 18}).
void PaintNoteIcon(const Matrix& matrix, imaging_model::TransparencyGroup& group);
// Highlight, StrikeOut and Underline without an appearance: the
// quadrilaterals of QuadPoints multiplied in C (black without one), or the
// lines through them, then the comment marker.
void DrawMarkupWithoutAppearance(const store::Dictionary& annotation, const Matrix& reference,
                                 const Matrix& page_matrix,
                                 imaging_model::TransparencyGroup& group);
// The quadrilateral x1 y1 ... x4 y4 of markup put top edge first (x1 y1 x2
// y2 the top, x3 y3 x4 y4 the bottom, both edges the same way), whatever
// order a file lists its corners in. The first two corners make an edge
// along the text, whose glyphs stand to its left (counterclockwise, as the
// format has it); the other edge is turned the same way, and is the top
// when it lies on that side. Writers list the top first, but some list the
// bottom first, or go round the corners; drawn as listed, those underlines
// stand over their text.
void OrderMarkupQuadTopEdgeFirst(double quad[8]);
// The line of an Underline (a seventh of the way up from the lower edge) or
// StrikeOut (three sevenths) through the quadrilateral x1 y1 ... x4 y4, in
// whatever order its corners come.
std::pair<Point, Point> ComputeMarkupLine(std::string_view subtype, const double quad[8]);
// The border of a link around the rectangle {x, y, w, h} in page space:
// nothing without a C of three numbers; BS, else Border, else a solid
// 1-unit frame, inset by half the width.
void DrawLinkBorder(const store::Dictionary& annotation, imaging_model::TransparencyGroup& group,
                    const Matrix& page_matrix, const Rectangle& rect);
// Square, Circle, Line, Polygon, PolyLine and Ink without an appearance:
// the shape in page space (Rect less RD and half the border for Square and
// Circle, L, Vertices, each path of InkList) filled in IC where it has an
// inside and stroked in C (black without C, nothing for an empty one), with
// the border of BS or Border (width 1 by default, ink with round caps and
// joins), both at the opacity CA.
void DrawShapeWithoutAppearance(const store::Dictionary& annotation, const Matrix& page_matrix,
                                imaging_model::TransparencyGroup& group);
// Whether the subtype is one DrawShapeWithoutAppearance draws.
bool IsShapeSubtype(std::string_view subtype);
// By Subtype: Text gets the note icon, Highlight, StrikeOut and Underline
// their markup, the shapes above their outline; any other subtype nothing.
void DrawAnnotationWithoutAppearance(const store::Dictionary& annotation, const Matrix& reference,
                                     const Matrix& page_matrix,
                                     imaging_model::TransparencyGroup& group);

}  // namespace morvane::pdf::render
