// Ink comments: their ink lists, the smoothed stroked appearance drawn
// from them, and the ink that follows the comment's rectangle.
#include <algorithm>
#include <cmath>

#include "docapi/empdf/error_texts.h"
#include "docapi/empdf/ink_pictures.h"
#include "docapi/empdf/pdf_comment.h"
#include "docapi/uft/vector.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/store.h"

namespace empdf {

namespace store = morvane::pdf::store;

namespace {

// Coordinates past this are no page's: a point with one is left out, so
// that the fitting's arithmetic stays finite.
constexpr double kInkCoordinateLimit = 1e7;

// The limit is exclusive, and isfinite turns away NaN and infinity. Only drawing filters points
// this way; getInkList and setRect work on the stored numbers as they are.
bool usableInkPoint(double x, double y) {
  return std::isfinite(x) && std::isfinite(y) && std::abs(x) < kInkCoordinateLimit &&
         std::abs(y) < kInkCoordinateLimit;
}

APPoint inkSub(APPoint a, APPoint b) { return {a.x - b.x, a.y - b.y}; }
APPoint inkAdd(APPoint a, APPoint b) { return {a.x + b.x, a.y + b.y}; }
APPoint inkScale(APPoint a, double s) { return {a.x * s, a.y * s}; }
double inkDot(APPoint a, APPoint b) { return a.x * b.x + a.y * b.y; }
double inkDistance(APPoint a, APPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }
// A zero vector stays zero instead of becoming NaN, so coincident neighbours give a zero tangent,
// and a handle built on it falls on its own end point.
APPoint inkUnit(APPoint v) {
  const double length = std::hypot(v.x, v.y);
  return length > 0 ? APPoint{v.x / length, v.y / length} : APPoint{0, 0};
}

// The four weights add up to 1: u = 0 gives b[0], u = 1 gives b[3], and u = 0.5 weighs the points
// 1/8, 3/8, 3/8, 1/8.
APPoint bezierPoint(const APPoint* b, double u) {
  const double v = 1 - u;
  return inkAdd(inkAdd(inkScale(b[0], v * v * v), inkScale(b[1], 3 * u * v * v)),
                inkAdd(inkScale(b[2], 3 * u * u * v), inkScale(b[3], u * u * u)));
}

// One step of the fitting: the points [first, end) with the end tangents;
// appends Beziers to out.
void fitCubic(const std::vector<APPoint>& p, std::size_t first, std::size_t end, APPoint t1,
              APPoint t2, double error, std::vector<APPoint>& out) {
  // The range must hold at least two points. t1 leads from the first point into the curve, and t2
  // leads from the last point back into it, so both handles are added with positive lengths.
  const std::size_t last = end - 1;
  const double span = inkDistance(p[first], p[last]) / 3;
  // Two points leave nothing to fit, so the handles are a third of the chord long. From (0,0) to
  // (30,0) with tangents (1,0) and (-1,0), they fall at (10,0) and (20,0).
  if (end - first == 2) {
    out.insert(out.end(), {p[first], inkAdd(p[first], inkScale(t1, span)),
                           inkAdd(p[last], inkScale(t2, span)), p[last]});
    return;
  }
  // Parameters by chord length.
  std::vector<double> u(end - first, 0);
  for (std::size_t i = first + 1; i < end; ++i)
    u[i - first] = u[i - first - 1] + inkDistance(p[i], p[i - 1]);
  // The total is zero when the points all coincide; every parameter is then 0 rather than the
  // result of a division by zero.
  const double total = u.back();
  for (double& v : u) v = total > 0 ? v / total : 0;

  // These sums are the normal equations of a least-squares fit. The end points and tangent
  // directions are fixed, so the only unknowns are the two handle lengths, alpha1 and alpha2.
  double c11 = 0, c12 = 0, c22 = 0, x1 = 0, x2 = 0;
  for (std::size_t i = first; i < end; ++i) {
    const double t = u[i - first], s = 1 - t;
    const double b0 = s * s * s, b1 = 3 * t * s * s, b2 = 3 * t * t * s, b3 = t * t * t;
    const APPoint a1 = inkScale(t1, b1), a2 = inkScale(t2, b2);
    c11 += inkDot(a1, a1);
    c12 += inkDot(a1, a2);
    c22 += inkDot(a2, a2);
    // What remains of the point once a curve with both handles of zero length is taken away; the
    // handles have to account for this remainder.
    const APPoint d =
        inkSub(p[i], inkAdd(inkScale(p[first], b0 + b1), inkScale(p[last], b2 + b3)));
    x1 += inkDot(a1, d);
    x2 += inkDot(a2, d);
  }
  double det = c11 * c22 - c12 * c12;
  // With parallel tangents and a single interior point the two equations say the same thing and
  // det can be zero; a tiny substitute keeps the division defined. If a tangent is itself zero,
  // the product is zero too and both lengths become 0.
  if (det == 0) det = c11 * c22 * static_cast<double>(1e-11f);
  double alpha1 = det != 0 ? (x1 * c22 - x2 * c12) / det : 0;
  double alpha2 = det != 0 ? (c11 * x2 - c12 * x1) / det : 0;
  // Written as negated range tests so that NaN fails them too. One length outside 0 to 20 replaces
  // both with a third of the chord, because the two were solved together.
  if (!(alpha1 >= 0 && alpha1 <= 20) || !(alpha2 >= 0 && alpha2 <= 20)) alpha1 = alpha2 = span;
  const APPoint bezier[4] = {p[first], inkAdd(p[first], inkScale(t1, alpha1)),
                             inkAdd(p[last], inkScale(t2, alpha2)), p[last]};

  // Deviations are squared distances between a point and the curve at that point's own parameter,
  // so error is a squared distance as well. The end points are left out since the curve passes
  // through them.
  double worst = 0;
  std::size_t split = first + 1;
  for (std::size_t i = first + 1; i < last; ++i) {
    const APPoint q = bezierPoint(bezier, u[i - first]);
    const double e = (q.x - p[i].x) * (q.x - p[i].x) + (q.y - p[i].y) * (q.y - p[i].y);
    // On a tie the later point becomes the split.
    if (e >= worst) {
      worst = e;
      split = i;
    }
  }
  if (worst < error) {
    out.insert(out.end(), bezier, bezier + 4);
    return;
  }
  // The split point is interior, so both halves are smaller: the fitting
  // always ends.
  const APPoint centre = inkUnit(inkSub(p[split - 1], p[split + 1]));
  // Both halves include the split point. With ten points and split 4, they cover points 0 to 4 and
  // 4 to 9. The centre tangent points backwards, which suits the end of the first half; negated,
  // it starts the second half, so the two curves meet in one direction.
  fitCubic(p, first, split + 1, t1, centre, error, out);
  fitCubic(p, split, end, inkScale(centre, -1), t2, error, out);
}

}  // namespace

// The result holds four points for each Bezier, and each group starts at the point where the
// previous one ended. Fewer than two points give an empty result, so a caller must check before
// reading curve[0].
std::vector<APPoint> fitInkCurve(const std::vector<APPoint>& points, double error) {
  std::vector<APPoint> out;
  if (points.size() < 2) return out;
  const APPoint t1 = inkUnit(inkSub(points[1], points[0]));
  const APPoint t2 = inkUnit(inkSub(points[points.size() - 2], points.back()));
  fitCubic(points, 0, points.size(), t1, t2, error, out);
  return out;
}

// Only the picture sources read params. The ink list route draws from what the annotation already
// stores, so colour, ink and width must be written before this is called.
void PDFInkComment::generateAppearance(uft::Dict& params) {
  if (source_ == kBitmap) {
    generateBitmapInkAppearance(*this, params);
    return;
  }
  if (source_ == kVector) {
    generateVectorInkAppearance(*this, params);
    return;
  }
  generateInkListAppearance();
}

void PDFInkComment::generateInkListAppearance() {
  try {
    const Color colour = getColorRecord();
    // Without a colour there is nothing to stroke, and the present appearance and rectangle stay
    // as they are.
    if (colour.isKind(Color::kNone)) return;
    APContentStreamWriter writer;
    writer.setStrokeColor(colour);
    const BorderStyle border = getBorderStyle();
    writer.setLineWidth(border.width);
    writer.setDash(border.dashes, border.dashCount, border.dashPhase);
    // Cap style 1 is round. A path of one point depends on it, because a stroke of zero length
    // paints a dot only with a cap that reaches past its ends.
    writer.setLineCap(1);
    const double opacity = getOpacity();
    writer.setExtGState(0, true, opacity, opacity);
    const store::Array inkList = annotation_.GetArray("InkList");
    std::vector<APPoint> points;
    for (std::size_t path = 0; path < inkList.size(); ++path) {
      const store::Array numbers = inkList.GetArray(path);
      const std::size_t n = numbers.size();
      if (n == 0) continue;
      points.clear();
      points.reserve(n / 2);
      // Up to 1000 numbers, that is 500 points, are smoothed, which also bounds how deep fitCubic
      // can recurse. Longer paths are drawn as straight segments.
      const bool fitted = n < 1001;
      for (std::size_t i = 0; i < n; i += 2) {
        // An odd count, such as five numbers, leaves an x without its y. The throw gives up the
        // whole appearance, not just this path, and nothing has been installed by then.
        if (i + 1 >= n) throw mvk::corrupt_data();
        const APPoint point{numbers.GetNumber(i), numbers.GetNumber(i + 1)};
        if (!usableInkPoint(point.x, point.y)) continue;
        // Repeats are dropped only when they follow each other, so a path may still return to an
        // earlier point. A repeat at either end would leave the fitting with a zero tangent.
        if (fitted && !points.empty() && points.back().x == point.x && points.back().y == point.y)
          continue;
        points.push_back(point);
      }
      if (points.empty()) continue;
      if (points.size() == 1) {
        // One distinct point: a dot of the pen's round cap.
        writer.moveTo(points[0].x, points[0].y);
        writer.lineTo(points[0].x, points[0].y);
      } else if (fitted) {
        // The tolerance of 1 is squared, so the curve stays within one unit of each point at its
        // parameter. There are at least two points here, hence at least one full Bezier.
        const std::vector<APPoint> curve = fitInkCurve(points, 1);
        writer.moveTo(curve[0].x, curve[0].y);
        // The first point of each group is skipped, since the pen already stands there from moveTo
        // or the previous curve.
        for (std::size_t b = 0; b + 3 < curve.size(); b += 4)
          writer.curveTo(curve[b + 1].x, curve[b + 1].y, curve[b + 2].x, curve[b + 2].y,
                         curve[b + 3].x, curve[b + 3].y);
      } else {
        writer.moveTo(points[0].x, points[0].y);
        for (std::size_t i = 1; i < points.size(); ++i) writer.lineTo(points[i].x, points[i].y);
      }
      writer.stroke();
    }
    // If no path left a mark, the rectangle and the old appearance are kept.
    if (!writer.boxTouched()) return;
    const APBox box = writer.getBoundingBox();
    const store::ObjectReference form = writer.createFormXObject(store());
    // The rectangle is given from its other edge with a negative height: top 100 and height 20
    // become y 120 and height -20, the same extent. Calling the base directly bypasses the
    // override below, which would scale the ink list to the new rectangle.
    PDFComment::setRect({box.left, box.top + box.height, box.width, -box.height}, true);
    installNormalAppearance(annotation_, form);
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFInkComment::generateAppearance",
                           kSeverityWarning);
  }
}

void PDFInkComment::getInkList(uft::Dict& out) {
  try {
    const store::Array inkList = annotation_.GetArray("InkList");
    uft::Vector paths = uft::Vector::create(0, inkList.size());
    for (std::size_t i = 0; i < inkList.size(); ++i) {
      const store::Array numbers = inkList.GetArray(i);
      uft::Vector path = uft::Vector::create(0, numbers.size());
      for (std::size_t k = 0; k < numbers.size(); ++k)
        path.append(uft::Value::fromFloat(static_cast<float>(numbers.GetNumber(k))));
      paths.append(path);
    }
    // The list is handed over only once every path has been read, so a failure part way leaves the
    // entry in out untouched.
    out.set(uft::Value::fromInt(nqdoc::prop::kInkList), paths);
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFInkComment::getInkList", kSeverityWarning);
  }
}

// Replaces the whole list. Params without an ink list vector change nothing, and an annotation
// without an InkList gets one only when create is set.
void PDFInkComment::setInkList(uft::Dict& params, bool create) {
  try {
    uft::Vector paths;
    if (params.isNull() ||
        !uft::Vector::fromValue(params.get(uft::Value::fromInt(nqdoc::prop::kInkList)), paths))
      return;
    std::optional<store::Array> inkList = annotation_.GetOptionalArray("InkList");
    if (!inkList) {
      if (!create) return;
      inkList = annotation_.GetOrCreateArray("InkList");
    }
    while (inkList->size() > 0) inkList->Remove(inkList->size() - 1);
    for (std::size_t i = 0; i < paths.length(); ++i) {
      // The array is inserted before its values are checked, so an entry that is no vector becomes
      // an empty path and later paths keep their index. Drawing skips empty paths.
      const store::Array path = inkList->InsertNewArray(i);
      uft::Vector values;
      if (!uft::Vector::fromValue(paths[i], values)) continue;
      // A value that is no number is stored as 0 instead of being left out, which would shift
      // every later x and y in the path.
      for (std::size_t k = 0; k < values.length(); ++k)
        path.SetReal(path.size(), numberOfValue(values[k]).value_or(0));
    }
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFInkComment::setInkList", kSeverityWarning);
  }
}

void PDFInkComment::setRect(uft::Dict& params, bool create) {
  try {
    // The old rectangle must be read before the base overwrites it, as it is the frame the ink is
    // measured in.
    const bool hadRect = annotation_.GetOptionalArray("Rect").has_value();
    const CommentRect old = hadRect ? getRect() : CommentRect{};
    PDFComment::setRect(params, create);
    if (source_ != kInkList || !hadRect) return;
    const CommentRect now = readRectParameter(params, nqdoc::prop::kRect);
    // No rectangle asked for moves nothing (the base wrote nothing either).
    if (now.x == 0 && now.y == 0 && now.width == 0 && now.height == 0) return;
    if (now == old) return;
    // An axis the old rectangle has no extent along is moved, not scaled.
    const double sx = old.width != 0 ? std::abs(now.width) / std::abs(old.width) : 1;
    // Absolute values keep the scale positive, so a rectangle written with a negative height does
    // not mirror the ink.
    const double sy = old.height != 0 ? std::abs(now.height) / std::abs(old.height) : 1;
    const std::optional<store::Array> inkList = annotation_.GetOptionalArray("InkList");
    if (!inkList) return;
    uft::Vector paths = uft::Vector::create(0, inkList->size());
    for (std::size_t i = 0; i < inkList->size(); ++i) {
      const store::Array numbers = inkList->GetArray(i);
      uft::Vector path = uft::Vector::create(0, numbers.size());
      // Even positions are x and odd ones y. With the old x at 10, the new x at 50 and the width
      // doubled, an x of 60 moves to 50 + 2 * (60 - 10) = 150.
      for (std::size_t k = 0; k < numbers.size(); ++k) {
        const double v = numbers.GetNumber(k);
        path.append(uft::Value::fromDouble(k % 2 == 0 ? now.x + sx * (v - old.x)
                                                      : now.y + sy * (v - old.y)));
      }
      paths.append(path);
    }
    // The moved list travels through params because setInkList reads it there. It takes the place
    // of any ink list the caller passed in.
    params.set(uft::Value::fromInt(nqdoc::prop::kInkList), paths);
    setInkList(params, create);
  } catch (...) {
    reportCurrentException(document_, nullptr, "PDFInkComment::setRect", kSeverityWarning);
  }
}

void PDFInkComment::initializeNewComment(uft::Dict& params) {
  // The source is settled first because generateAppearance branches on it. A bitmap wins over a
  // vector, and with neither source_ keeps its value.
  if (!params.get(uft::Value::fromInt(nqdoc::prop::kBitmap)).isNull())
    source_ = kBitmap;
  else if (!params.get(uft::Value::fromInt(nqdoc::prop::kVector)).isNull())
    source_ = kVector;
  PDFComment::initializeNewComment(params);
  setColor(params, true);
  setInkList(params, true);
  setStrokeWidth(params, true);
  // Must follow the setters above, since the generators read the colour, ink and width back from
  // the annotation.
  generateAppearance(params);
  const uft::Value& marker = params.get(uft::Value::fromInt(nqdoc::prop::kInkMarker));
  marker_ = marker.isInt() && marker.asInt() == 1 ? 1 : 0;
}

void PDFInkComment::loadProperties(uft::Dict& out) {
  using namespace nqdoc::prop;
  loadCommonProperties(out);
  out.set(uft::Value::fromInt(kOpacity), uft::Value::fromFloat(static_cast<float>(getOpacity())));
  out.set(uft::Value::fromInt(kAppearanceSource), uft::Value::fromInt(source_));
  out.set(uft::Value::fromInt(kRotation), uft::Value::fromInt(getInt("Rotate", 0)));
  if (source_ == kInkList) {
    getInkList(out);
    getStrokeWidth(out);
  } else if (source_ == kBitmap) {
    // Has its own handler so that a damaged image costs only the bitmap entry; the properties set
    // above remain in out.
    try {
      loadBitmapAppearance(out);
    } catch (...) {
      reportCurrentException(document_, nullptr, "PDFInkComment::loadBitmapAppearance",
                             kSeverityWarning);
    }
  }
}

// Stores the page's rotation as it is now. The picture generators call this just before they read
// Rotate back.
void PDFInkComment::setRotateFromPage() { setInt("Rotate", pageRotation()); }

void PDFInkComment::loadBitmapAppearance(uft::Dict& out) { loadBitmapInkAppearance(*this, out); }

}  // namespace empdf
