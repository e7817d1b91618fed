// Highlight, strike-out and underline comments: their quadrilaterals, the
// appearance drawn from them, and the hit test against them.
#include <cmath>
#include <numbers>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/pdf_comment.h"
#include "docapi/uft/date.h"
#include "docapi/uft/vector.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/render/annotation_marks.h"
#include "engine/store/array.h"
#include "engine/store/store.h"

namespace empdf {

namespace store = morvane::pdf::store;

// Keeps an annotation's QuadPoints array in step with property dictionaries and draws the visible
// mark from it. A stamped change stores the array, sets the date and then redraws, and a new
// comment stores and draws at once. Drawing and hit testing read the numbers back from the
// annotation, eight per quadrilateral, so the array has to be written first. Drawing also resets
// the annotation's rectangle to the bounds of the mark.
void PDFHighlightComment::getProperty(uft::Dict& out, std::int32_t code) {
  if (code == nqdoc::prop::kQuadPoints) getQuadPoints(out);
  PDFComment::getProperty(out, code);
}

void PDFHighlightComment::setProperty(uft::Dict& params, std::int32_t code, bool stamp) {
  if (code == nqdoc::prop::kQuadPoints) {
    setQuadPoints(params, true);
    if (stamp) {
      uft::Dict now = uft::Dict::create(1);
      now.set(uft::Value::fromInt(nqdoc::prop::kModDate), uft::Date::nowISOString());
      setModificationDateFromParameters(now);
      generateAppearance(params);
    }
    annotationChanged();
    return;
  }
  PDFComment::setProperty(params, code, stamp);
}

void PDFHighlightComment::getQuadPoints(uft::Dict& out) {
  try {
    const std::optional<std::vector<float>> quads = readQuadPoints();
    if (!quads) return;
    uft::Vector vector = uft::Vector::create(0, quads->size());
    for (const float v : *quads) vector.append(uft::Value::fromFloat(v));
    out.set(uft::Value::fromInt(nqdoc::prop::kQuadPoints), vector);
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFHighlightComment::getQuadPoints",
                           kSeverityWarning);
  }
}

void PDFHighlightComment::setQuadPoints(uft::Dict& params, bool recreate) {
  try {
    std::optional<store::Array> array = annotation_.GetOptionalArray("QuadPoints");
    if (recreate) {
      // Removing the array first makes new values replace the old ones. Without recreate, values
      // are appended to the existing array, and nothing happens if there is none.
      annotation_.Remove("QuadPoints");
      array = annotation_.GetOrCreateArray("QuadPoints");
    }
    if (!array) return;
    uft::Vector values;
    if (params.isNull() ||
        !uft::Vector::fromValue(params.get(uft::Value::fromInt(nqdoc::prop::kQuadPoints)), values))
      return;
    // A value that is not a number is stored as 0 rather than skipped, since a gap would shift the
    // later coordinates out of their groups of eight.
    for (std::size_t i = 0; i < values.length(); ++i)
      array->SetReal(array->size(), numberOfValue(values[i]).value_or(0));
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFHighlightComment::setQuadPoints",
                           kSeverityWarning);
  }
}

void PDFHighlightComment::initializeNewComment(uft::Dict& params) {
  PDFComment::initializeNewComment(params);
  setQuadPoints(params, true);
  uft::Dict none = uft::Dict::create(1);
  generateAppearance(none);
}

void PDFHighlightComment::generateTextMarkupAppearance(uft::Dict&) {
  try {
    const Color colour = getColorRecord();
    if (colour.isKind(Color::kNone)) return;
    const double opacity = getOpacity();
    const bool highlight = annotation_.GetName("Subtype").GetBytes() == "Highlight";
    const bool strikeOut = annotation_.GetName("Subtype").GetBytes() == "StrikeOut";
    APContentStreamWriter writer;
    // Strokes take their opacity from the graphics state here. A highlight is filled without it,
    // and its finished form is wrapped in an opacity group below.
    if (highlight) {
      writer.setFillColor(colour);
    } else {
      writer.setStrokeColor(colour);
      writer.setExtGState(0, true, opacity, opacity);
    }
    constexpr double k = 1.0 / 3;
    constexpr double angle = std::numbers::pi / 4;
    if (const std::optional<store::Array> quads = annotation_.GetOptionalArray("QuadPoints")) {
      const std::size_t n = quads->size();
      for (std::size_t at = 0; at < n; at += 8) {
        double q[8];
        for (int i = 0; i < 8; ++i) q[i] = quads->GetNumber(at + static_cast<std::size_t>(i));
        bool finite = true;
        // Coordinates of ten million or more are refused too. One bad value drops only its own
        // quadrilateral.
        for (const double v : q) finite = finite && std::isfinite(v) && std::abs(v) < 1e7;
        // A quadrilateral that is not finite marks nothing.
        if (!finite) continue;
        // The line goes by the quadrilateral's own lower edge, whichever
        // edge the file lists first.
        morvane::pdf::render::OrderMarkupQuadTopEdgeFirst(q);
        // Points 1 and 2 now end the upper edge, 3 and 4 the lower one, with 1 opposite 3 and 2
        // opposite 4.
        const double x1 = q[0], y1 = q[1], x2 = q[2], y2 = q[3], x3 = q[4], y3 = q[5], x4 = q[6],
                     y4 = q[7];
        // A sixteenth of the side from corner 2 to corner 4. Adding both differences also serves
        // text turned by 90 degrees: a side of 16 gives width 1 either way.
        writer.setLineWidth((std::abs(y2 - y4) + std::abs(x2 - x4)) * 0.0625);
        if (highlight) {
          writer.moveTo(x3, y3);
          writer.bulgeTo(x1, y1, k, angle);
          writer.lineTo(x2, y2);
          writer.bulgeTo(x4, y4, k, angle);
          writer.fill();
          continue;
        }
        // Weights out of seven place the line. With edges at y 114 and 100, a strike-out lies at
        // (3*114 + 4*100)/7 = 106, otherwise the line lies at (114 + 6*100)/7 = 102.
        const double top = strikeOut ? 3 : 1, bottom = strikeOut ? 4 : 6;
        writer.moveTo((top * x1 + bottom * x3) / 7, (top * y1 + bottom * y3) / 7);
        writer.lineTo((top * x2 + bottom * x4) / 7, (top * y2 + bottom * y4) / 7);
        writer.stroke();
        // The sides are not stroked, but counting their bulges makes the rectangle take in the
        // whole quadrilateral, not just the thin line.
        writer.addBulgeBounds(x3, y3, x1, y1, k, angle);
        writer.addBulgeBounds(x2, y2, x4, y4, k, angle);
      }
    }
    // Nothing drawn: the comment keeps the appearance and rectangle it has.
    if (!writer.boxTouched()) return;
    const APBox box = writer.getBoundingBox();
    store::Store& s = store();
    store::ObjectReference form = writer.createFormXObject(s);
    if (highlight) form = wrapWithOpacityGroup(s, form, 1, opacity);
    // The same box told from its opposite edge: top 100 and height 14 become y 114 and height -14.
    PDFComment::setRect({box.left, box.top + box.height, box.width, -box.height}, true);
    installNormalAppearance(annotation_, form);
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFHighlightComment::generateTextMarkupAppearance",
                           kSeverityWarning);
  }
}

bool PDFHighlightComment::hitTest(double x, double y, double zoom) {
  if (!PDFComment::hitTest(x, y, zoom)) return false;
  try {
    const std::optional<store::Array> quads = annotation_.GetOptionalArray("QuadPoints");
    if (!quads) return false;
    const double t = 5 / zoom;
    // An incomplete last group is ignored: 20 numbers give two quadrilaterals to test.
    for (std::size_t at = 0; at + 8 <= quads->size(); at += 8) {
      double q[8];
      for (int i = 0; i < 8; ++i) q[i] = quads->GetNumber(at + static_cast<std::size_t>(i));
      // Opposite corners, whichever order the file lists them in.
      morvane::pdf::render::OrderMarkupQuadTopEdgeFirst(q);
      const double x2 = q[2], y2 = q[3], x3 = q[4], y3 = q[5];
      const CommentRect r = getScreenRect(
          {std::min(x2, x3), std::min(y2, y3), std::abs(x2 - x3), std::abs(y2 - y3)}, zoom);
      if (r.x - t < x && x < r.x + r.width + t && r.y - t < y && y < r.y + r.height + t)
        return true;
    }
    return false;
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFHighlightComment::hitTest", kSeverityWarning);
    return false;
  }
}

}  // namespace empdf
