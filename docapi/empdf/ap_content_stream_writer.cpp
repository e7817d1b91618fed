/*
 * Writes the content stream of a form XObject as text and keeps track of what that text does. The
 * drawing methods append operators to content_, update the graphics state on top of states_ and
 * widen box_ by the points they place. The setters leave out an operator whose value is already in
 * force, so the tracked state has to follow the q and Q operators exactly. createFormXObject then
 * stores the text in a new stream object, and writeFormDictionary derives its BBox, Matrix and
 * Resources from what was collected. The functions at the end read a stream back, hang a form on
 * an annotation and wrap a form in a group with opacity and blend mode.
 */
#include "docapi/empdf/ap_content_stream_writer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/format_pdf_real.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/store/array.h"
#include "engine/store/container_impl.h"
#include "engine/store/store.h"

namespace empdf {

namespace store = morvane::pdf::store;

// Changes x and y in place. Without rotation or skew a zero coordinate gives the translation
// exactly, even for an infinite scale, where 0 times infinity would give NaN.
void transformPoint(const APMatrix& m, double& x, double& y) {
  if (m.b == 0 && m.c == 0) {
    x = x == 0 ? m.e : m.e + m.a * x;
    y = y == 0 ? m.f : m.f + m.d * y;
    return;
  }
  // Both results are worked out before either is stored, because ny still needs the old x.
  const double nx = m.a * x + m.c * y + m.e;
  const double ny = m.b * x + m.d * y + m.f;
  x = nx;
  y = ny;
}

// The result applies p first and q second. With p scaling by 2 and q moving by 10 to the right, x
// = 3 goes to 6 and then to 16. Swapping the arguments would give 26.
APMatrix concat(const APMatrix& p, const APMatrix& q) {
  return {p.a * q.a + p.b * q.c,       p.a * q.b + p.b * q.d,
          p.c * q.a + p.d * q.c,       p.c * q.b + p.d * q.d,
          p.e * q.a + p.f * q.c + q.e, p.e * q.b + p.f * q.d + q.f};
}

// The turn is applied after m, about the origin. The remainder of a negative number is negative in
// C++, so -90 stays -90 and is then raised to 270. Quarter turns use exact values, since std::sin
// of pi is about 1.2e-16 and not 0, and such a remnant would keep transformPoint from taking its
// branch without rotation.
APMatrix rotateMatrix(const APMatrix& m, int degrees) {
  int angle = degrees % 360;
  if (angle < 0) angle += 360;
  double cosine, sine;
  switch (angle) {
    case 0: cosine = 1, sine = 0; break;
    case 90: cosine = 0, sine = 1; break;
    case 180: cosine = -1, sine = 0; break;
    case 270: cosine = 0, sine = -1; break;
    default:
      cosine = std::cos(angle * std::numbers::pi / 180);
      sine = std::sin(angle * std::numbers::pi / 180);
  }
  return concat(m, {cosine, sine, -sine, cosine, 0, 0});
}

// Returns false and leaves out untouched when there is no usable inverse. For {2, 0, 0, 2, 20, 30}
// the determinant is 4 and the result is {0.5, 0, 0, 0.5, -10, -15}, which takes (20, 30) back to
// the origin.
bool invertMatrix(const APMatrix& m, APMatrix& out) {
  const double det = m.a * m.d - m.b * m.c;
  if (det == 0 || !std::isfinite(det)) return false;
  out = {m.d / det, -m.b / det, -m.c / det, m.a / det, (m.c * m.f - m.d * m.e) / det,
         (m.b * m.e - m.a * m.f) / det};
  return true;
}

// Maps all four corners and takes the box around them, as a turned rectangle is no longer upright.
// The result has top as its larger y and a height that is zero or negative, the form box_ is kept
// in. A quarter turn by {0, 1, -1, 0, 0, 0} takes {0, 10, 20, -10} to {-10, 20, 10, -20}.
APBox transformRect(const APMatrix& m, const APBox& box) {
  double xs[4] = {box.left, box.left + box.width, box.left, box.left + box.width};
  double ys[4] = {box.top, box.top, box.top + box.height, box.top + box.height};
  for (int i = 0; i < 4; ++i) transformPoint(m, xs[i], ys[i]);
  const auto [minX, maxX] = std::minmax_element(xs, xs + 4);
  const auto [minY, maxY] = std::minmax_element(ys, ys + 4);
  return {*minX, *maxY, *maxX - *minX, *minY - *maxY};
}

// Compares the components the kind uses and ignores leftovers in the rest of the array. Two
// colours of kind kNone are therefore equal whatever c holds.
bool Color::operator==(const Color& other) const {
  if (kind != other.kind) return false;
  const int n = kind == kGray ? 1 : kind == kRGB ? 3 : kind == kCMYK ? 4 : 0;
  for (int i = 0; i < n; ++i)
    if (c[i] != other.c[i]) return false;
  return true;
}

// The position in the table is the blend number used throughout this code, so the order must not
// change. A number outside 0 to 15 falls back to Normal.
const char* blendModeName(std::int32_t index) {
  static const char* const kNames[16] = {
      "Normal",  "Multiply",   "Screen",    "Overlay",    "Darken",     "Lighten",
      "ColorDodge", "ColorBurn", "HardLight", "SoftLight", "Difference", "Exclusion",
      "Hue",     "Saturation", "Color",     "Luminosity"};
  return index >= 0 && index < 16 ? kNames[index] : "Normal";
}

namespace {
// The reset box: the first point added makes a box of zero size there.
constexpr APBox kResetBox{32767, -32768, -65535, 65535};
}  // namespace

// The stack starts with one state, so the setters and path methods work before the first
// saveState.
APContentStreamWriter::APContentStreamWriter() : states_(1), box_(kResetBox) {}

// restoreState can pop the first state too when calls are unbalanced. From then on any method that
// needs the state throws, until saveState pushes a default one.
APContentStreamWriter::GState& APContentStreamWriter::state() {
  if (states_.empty()) throw mvk::corrupt_data();
  return states_.back();
}

void APContentStreamWriter::saveState() {
  content_ += "q\n";
  // The conditional yields a copy of the top state, so push_back is not given a reference into
  // storage it may be about to move.
  states_.push_back(states_.empty() ? GState() : states_.back());
}

void APContentStreamWriter::restoreState() {
  content_ += "Q\n";
  // Line width, dash, colours, alphas and matrix go back to their values at the matching q, as
  // they do for a reader of the stream. If they stayed, a setter could wrongly leave out an
  // operator.
  if (!states_.empty()) states_.pop_back();
}

void APContentStreamWriter::concatMatrix(const APMatrix& m) {
  for (const double v : {m.a, m.b, m.c, m.d, m.e, m.f}) appendNumber(v);
  content_ += "cm\n";
  GState& s = state();
  // The new matrix comes first in the product, since cm acts on coordinates before the matrix
  // already in force does.
  s.ctm = concat(m, s.ctm);
}

void APContentStreamWriter::setLineWidth(double w) {
  GState& s = state();
  if (w == s.lineWidth) return;
  appendNumber(w);
  content_ += "w\n";
  s.lineWidth = w;
}

void APContentStreamWriter::setDash(const double* lengths, std::size_t count, double phase) {
  GState& s = state();
  // Lengths beyond kMaxDashes are dropped before the comparison, so what is compared, written and
  // remembered is the same shortened pattern.
  count = std::min(count, kMaxDashes);
  bool same = phase == s.dashPhase && count == s.dashCount;
  for (std::size_t i = 0; same && i < count; ++i) same = lengths[i] == s.dashes[i];
  if (same) return;
  content_ += "[";
  for (std::size_t i = 0; i < count; ++i) appendNumber(lengths[i]);
  content_ += "]";
  appendNumber(phase);
  content_ += "d\n";
  std::copy(lengths, lengths + count, s.dashes);
  s.dashCount = count;
  s.dashPhase = phase;
}

void APContentStreamWriter::setLineCap(std::int32_t cap) {
  GState& s = state();
  if (cap == s.lineCap) return;
  content_ += std::to_string(cap) + " J\n";
  s.lineCap = cap;
}

// An RGB colour with three equal components is written as gray, so 0.5 0.5 0.5 takes one number
// and the operator g. The callers still remember the colour they were given, not the gray form.
void APContentStreamWriter::appendColor(const Color& color, bool stroking) {
  Color written = color;
  if (written.kind == Color::kRGB && written.c[0] == written.c[1] && written.c[1] == written.c[2])
    written = Color::gray(written.c[0]);
  const int n = written.kind == Color::kGray ? 1 : written.kind == Color::kRGB ? 3 : 4;
  for (int i = 0; i < n; ++i) {
    if (i) content_ += ' ';
    content_ += mvk::format_pdf_real(written.c[i]);
  }
  // Both tables are indexed by kind, so their order is tied to the values of kGray, kRGB and
  // kCMYK. kNone has no entry here, and the callers filter it out first.
  static const char* const kFill[] = {" g", " rg", " k"};
  static const char* const kStroke[] = {" G", " RG", " K"};
  content_ += (stroking ? kStroke : kFill)[written.kind];
  content_ += '\n';
}

// No operator stands for having no colour, so kNone writes nothing and is just remembered. fill()
// looks at it later and ends the path without painting.
void APContentStreamWriter::setFillColor(const Color& color) {
  GState& s = state();
  if (color == s.fill) return;
  if (!color.isKind(Color::kNone)) appendColor(color, false);
  s.fill = color;
}

void APContentStreamWriter::setStrokeColor(const Color& color) {
  GState& s = state();
  if (color == s.stroke) return;
  if (!color.isKind(Color::kNone)) appendColor(color, true);
  s.stroke = color;
}

// A negative alpha means that this alpha is left as it is, and keepBlend says the same for the
// blend mode. A call that changes nothing writes no operator and adds no entry.
void APContentStreamWriter::setExtGState(std::int32_t blend, bool keepBlend, double fillAlpha,
                                         double strokeAlpha) {
  GState& s = state();
  const bool change = (fillAlpha >= 0 && fillAlpha != s.fillAlpha) ||
                      (strokeAlpha >= 0 && strokeAlpha != s.strokeAlpha) ||
                      (!keepBlend && blend != s.blend);
  if (!change) return;
  // The name is made before the entry is added, so the size is the index the entry will get: the
  // first is R0. writeFormDictionary builds its keys from the same indices, so entries must not be
  // removed or reordered.
  appendName("R" + std::to_string(extGStates_.size()));
  content_ += "gs\n";
  extGStates_.push_back({fillAlpha, strokeAlpha, blend});
  if (fillAlpha >= 0) s.fillAlpha = fillAlpha;
  if (strokeAlpha >= 0) s.strokeAlpha = strokeAlpha;
  if (!keepBlend) s.blend = blend;
}

void APContentStreamWriter::moveTo(double x, double y) {
  appendNumber(x);
  appendNumber(y);
  content_ += "m\n";
  GState& s = state();
  // The start point is kept apart from the current point because closing the subpath returns
  // there.
  s.currentX = s.startX = x;
  s.currentY = s.startY = y;
  // The padding uses the line width in force now, so setLineWidth has to come before the path's
  // points for the box to allow for it.
  extendBounds(true, x, y);
}

void APContentStreamWriter::lineTo(double x, double y) {
  appendNumber(x);
  appendNumber(y);
  content_ += "l\n";
  GState& s = state();
  s.currentX = x;
  s.currentY = y;
  extendBounds(true, x, y);
}

void APContentStreamWriter::curveTo(double x1, double y1, double x2, double y2, double x3,
                                    double y3) {
  for (const double v : {x1, y1, x2, y2, x3, y3}) appendNumber(v);
  content_ += "c\n";
  GState& s = state();
  s.currentX = x3;
  s.currentY = y3;
  // A Bézier curve stays within the hull of its end points and control points, so counting the
  // controls encloses it without solving for its extremes. The box can be larger than the curve.
  extendBounds(true, x1, y1);
  extendBounds(true, x2, y2);
  extendBounds(true, x3, y3);
}

// Finds the two control points of a curve that bulges away from the line between a and b. Each
// lies k times the line's length from its own end, turned by angle off the line, and the opposite
// signs put both on the same side. From (0, 0) to (10, 0) with k = 0.5 and a right angle they are
// (0, 5) and (10, 5). If a and b coincide, so do the controls.
void APContentStreamWriter::bulgeControls(double ax, double ay, double bx, double by, double k,
                                          double angle, APPoint& c1, APPoint& c2) const {
  const double length = std::hypot(bx - ax, by - ay) * k;
  const double u = std::atan2(by - ay, bx - ax);
  const double v = std::atan2(ay - by, ax - bx);
  c1 = {ax + length * std::cos(u + angle), ay + length * std::sin(u + angle)};
  c2 = {bx + length * std::cos(v - angle), by + length * std::sin(v - angle)};
}

void APContentStreamWriter::bulgeTo(double x, double y, double k, double angle) {
  const GState& s = state();
  APPoint c1, c2;
  bulgeControls(s.currentX, s.currentY, x, y, k, angle, c1, c2);
  curveTo(c1.x, c1.y, c2.x, c2.y, x, y);
}

// Widens the box for a curve as bulgeTo would draw it, without writing anything or moving the
// current point.
void APContentStreamWriter::addBulgeBounds(double ax, double ay, double bx, double by, double k,
                                           double angle) {
  APPoint c1, c2;
  bulgeControls(ax, ay, bx, by, k, angle, c1, c2);
  extendBounds(true, c1.x, c1.y);
  extendBounds(true, c2.x, c2.y);
  extendBounds(true, bx, by);
  extendBounds(true, ax, ay);
}

void APContentStreamWriter::rectangle(double x, double y, double width, double height) {
  // A negative width or height is turned into a positive one from the opposite corner: x = 10 with
  // width -4 is written as 6 and 4.
  const double X = std::min(x, x + width), Y = std::min(y, y + height);
  for (const double v : {X, Y, std::abs(width), std::abs(height)}) appendNumber(v);
  content_ += "re\n";
  GState& s = state();
  s.currentX = s.startX = X;
  s.currentY = s.startY = Y;
  extendBounds(true, x, y + height);
  extendBounds(true, x + width, y);
}

void APContentStreamWriter::fill() {
  // The path has to be ended even when there is no colour, or its segments would run on into the
  // next path.
  content_ += state().fill.isKind(Color::kNone) ? "n\n" : "f\n";
}

void APContentStreamWriter::stroke() {
  GState& s = state();
  if (s.stroke.isKind(Color::kNone)) {
    content_ += "n\n";
    return;
  }
  content_ += "S\n";
  // Counted here and not in setLineWidth, so a width that is set but strokes nothing does not
  // enlarge the bounding box.
  maxStrokeWidth_ = std::max(maxStrokeWidth_, s.lineWidth);
}

void APContentStreamWriter::closeAndStroke() {
  GState& s = state();
  s.currentX = s.startX;
  s.currentY = s.startY;
  if (s.stroke.isKind(Color::kNone)) {
    // Without a stroke colour this closes the subpath but does not end the path, so a later
    // operator still has to paint or end it.
    content_ += "h\n";
    return;
  }
  content_ += "s\n";
  maxStrokeWidth_ = std::max(maxStrokeWidth_, s.lineWidth);
}

// W takes effect with the operator that ends the path, so a fill, a stroke or endPath must follow
// before the clip holds.
void APContentStreamWriter::clip() { content_ += "W\n"; }
void APContentStreamWriter::endPath() { content_ += "n\n"; }

void APContentStreamWriter::beginText() {
  content_ += "BT\n";
  inText_ = true;
  lineStartX_ = lineStartY_ = 0;
}

void APContentStreamWriter::endText() {
  content_ += "ET\n";
  inText_ = false;
}

void APContentStreamWriter::moveTextPosition(double tx, double ty) {
  // Td is allowed between BT and ET alone, so outside a text object the call is ignored without an
  // error.
  if (!inText_) return;
  appendNumber(tx);
  appendNumber(ty);
  content_ += "Td\n";
  lineStartX_ += tx;
  lineStartY_ += ty;
}

void APContentStreamWriter::showText(std::string_view bytes, bool hex) {
  if (!inText_) return;
  appendString(bytes, hex);
  content_ += "Tj\n";
}

// One method serves both ends: a tag opens the sequence and null closes it. The caller has to keep
// the two in pairs.
void APContentStreamWriter::markedContent(const char* tag) {
  if (!tag) {
    content_ += "EMC\n";
    return;
  }
  appendName(tag);
  content_ += "BMC \n";
}

// Puts ready-made operators into the content. The tracked state and the box do not see what they
// do, so a value set this way is unknown to the setters that come later. Text made up of white
// space alone leaves an empty line.
void APContentStreamWriter::appendTrimmedLine(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' ||
                                         c == '\f' || c == '\v'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  content_.append(text);
  content_ += '\n';
}

void APContentStreamWriter::appendNumber(double value) {
  content_ += mvk::format_pdf_real(value);
  content_ += ' ';
}

// Writes "A B" as /A#20B. The # itself is escaped as #23, since a reader would otherwise take it
// for the start of an escape.
void APContentStreamWriter::appendName(std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  content_ += '/';
  for (const char ch : name) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Every byte a name cannot hold as it is goes as #xx, so that a name
    // in the content is the key its resource was entered under.
    if (c <= 0x20 || c >= 0x7F || std::string_view("%()<>[]{}/#").find(ch) != std::string_view::npos) {
      content_ += '#';
      content_ += kHex[c >> 4];
      content_ += kHex[c & 15];
    } else {
      content_ += ch;
    }
  }
  content_ += ' ';
}

void APContentStreamWriter::appendString(std::string_view bytes, bool hex) {
  static const char kHex[] = "0123456789ABCDEF";
  if (hex) {
    content_ += '<';
    for (const char ch : bytes) {
      const unsigned char c = static_cast<unsigned char>(ch);
      content_ += kHex[c >> 4];
      content_ += kHex[c & 15];
    }
    content_ += "> ";
    return;
  }
  content_ += '(';
  for (const char ch : bytes) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Such a byte is written as a backslash and exactly three octal digits: a line feed as \012,
    // an opening parenthesis as \050. With fewer digits, a digit that follows in the text could be
    // read as part of the escape.
    if (c < 0x20 || c >= 0x7F || ch == '\\' || ch == '(' || ch == ')') {
      content_ += '\\';
      content_ += static_cast<char>('0' + (c >> 6));
      content_ += static_cast<char>('0' + ((c >> 3) & 7));
      content_ += static_cast<char>('0' + (c & 7));
    } else {
      content_ += ch;
    }
  }
  content_ += ") ";
}

// Takes a point in the current coordinates and widens the box, which is kept in the form's own. A
// first point such as (3, 4) without padding moves the left edge to 3 and then finds the right
// edge still at -32768, which sets the width to 0; top and bottom go the same way. That is why the
// four tests are independent and not an else chain.
void APContentStreamWriter::extendBounds(bool pad, double x, double y) {
  const GState& s = state();
  const double p =
      pad ? s.lineWidth / 2 * std::max(std::abs(s.ctm.a), std::abs(s.ctm.b)) : 0;
  transformPoint(s.ctm, x, y);
  // A point that is not finite would make the box meaningless: it draws
  // nothing a viewer can place, so it does not count.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(p)) return;
  if (x - p < box_.left) {
    // The width grows by as much as the left edge moves, so the right edge stays. With left 10 and
    // width 5, a point at 7 gives left 7 and width 8, and the right edge is still 15. The top edge
    // does the same with its negative height.
    box_.width += box_.left - (x - p);
    box_.left = x - p;
    boxTouched_ = true;
  }
  if (y + p > box_.top) {
    box_.height -= (y + p) - box_.top;
    box_.top = y + p;
    boxTouched_ = true;
  }
  if (x + p > box_.left + box_.width) {
    box_.width = x + p - box_.left;
    boxTouched_ = true;
  }
  if (y - p < box_.top + box_.height) {
    box_.height = (y - p) - box_.top;
    boxTouched_ = true;
  }
}

// Adds half of the widest stroke on each side, on top of the padding the points received. With a
// width of 2 the box {10, 20, 5, -5} becomes {9, 21, 7, -7}. box_ itself is not changed, so asking
// twice gives the same answer.
APBox APContentStreamWriter::getBoundingBox() const {
  const double m = maxStrokeWidth_;
  if (boxTouched_ && m > 0) return {box_.left - m / 2, box_.top + m / 2, box_.width + m, box_.height - m};
  return box_;
}

void APContentStreamWriter::addResource(const std::string& category, const std::string& name,
                                        const std::string& alias,
                                        store::ObjectReference reference) {
  // Repeating the same category, name and alias is harmless, and the reference given first stays.
  for (const Resource& r : resources_)
    if (r.category == category && r.name == name && r.alias == alias) return;
  resources_.push_back({category, name, alias, reference});
}

// With extend the form is looked up among the resources by name, so addResource has to come first.
// If no XObject of that name is found, the operator is written but the box does not grow.
void APContentStreamWriter::drawXObject(store::Store& store, const std::string& name,
                                        bool extend) {
  appendName(name);
  content_ += "Do\n";
  if (!extend) return;
  for (const Resource& r : resources_) {
    if (r.category != "XObject" || r.name != name) continue;
    const store::Object object = store.GetObject(r.reference);
    APBox box;
    APMatrix matrix;
    if (object.GetKind() == store::ObjectKind::kDictionary) {
      const store::Dictionary form = object.AsDictionary();
      if (const auto bbox = form.GetOptionalArray("BBox")) {
        const morvane::Rectangle rect = store::RectangleFromArray(*bbox);
        // Changes from a lower-left corner with positive height to a top edge with negative
        // height, so a BBox of [0 0 40 20] becomes {0, 20, 40, -20}.
        box = {rect.x, rect.y + rect.height, rect.width, -rect.height};
      }
      if (const auto m = form.GetOptionalArray("Matrix")) {
        const morvane::Matrix mm = store::MatrixFromArray(*m);
        matrix = {mm.a, mm.b, mm.c, mm.d, mm.e, mm.f};
      }
    }
    // The form's Matrix takes its BBox to the space it is drawn in, and extendBounds then applies
    // the current matrix. No padding is wanted, as the line width here has no effect on the form.
    const APBox mapped = transformRect(matrix, box);
    extendBounds(false, mapped.left, mapped.top);
    extendBounds(false, mapped.left + mapped.width, mapped.top + mapped.height);
    return;
  }
}

// The BBox is written as left, bottom, right, top, and the Matrix moves its lower-left corner to
// the origin. A box of {30, 70, 40, -20} gives [30 50 70 70] and [1 0 0 1 -30 -50].
void APContentStreamWriter::writeFormDictionary(const store::Dictionary& form,
                                                store::Store& store) {
  form.SetName("Type", "XObject");
  form.SetName("Subtype", "Form");
  form.SetInteger("FormType", 1);
  const APBox box = getBoundingBox();
  const double bottom = std::min(box.top, box.top + box.height);
  // Values are appended at the array's present size, so the form has to be a fresh one. An array
  // that already had entries would keep them in front.
  const store::Array bbox = form.GetOrCreateArray("BBox");
  for (const double v : {box.left, box.top + box.height, box.left + box.width, box.top})
    bbox.SetReal(bbox.size(), v);
  const store::Array matrix = form.GetOrCreateArray("Matrix");
  for (const double v : {1.0, 0.0, 0.0, 1.0, -box.left, -bottom}) matrix.SetReal(matrix.size(), v);

  const store::Dictionary resources = form.GetOrCreateDictionary("Resources");
  const store::Array procSet = resources.GetOrCreateArray("ProcSet");
  procSet.SetName(0, "PDF", true);
  // An alias, where given, is the key in the resource dictionary in place of the name.
  for (const Resource& r : resources_)
    resources.GetOrCreateDictionary(r.category)
        .SetReference(r.alias.empty() ? r.name : r.alias, r.reference);
  if (!extGStates_.empty()) {
    const store::Dictionary states = resources.GetOrCreateDictionary("ExtGState");
    for (std::size_t i = 0; i < extGStates_.size(); ++i) {
      const ExtGStateEntry& e = extGStates_[i];
      const store::ObjectReference reference = store.AddNewDictionaryObject();
      const store::Dictionary gs = store.GetObject(reference).AsDictionary();
      gs.SetName("Type", "ExtGState");
      gs.SetBoolean("AIS", false);
      gs.SetName("BM", blendModeName(e.blend));
      // A negative alpha leaves its key out, so the alpha already in force goes on when the state
      // is applied.
      if (e.fillAlpha >= 0) gs.SetReal("ca", e.fillAlpha);
      if (e.strokeAlpha >= 0) gs.SetReal("CA", e.strokeAlpha);
      states.SetReference("R" + std::to_string(i), reference);
    }
  }
  if (group_) {
    const store::Dictionary group = form.GetOrCreateDictionary("Group");
    group.SetName("S", "Transparency");
    if (isolated_) group.SetBoolean("I", true);
    if (knockout_) group.SetBoolean("K", true);
  }
}

// Each call makes a new stream object, and new objects for the graphics states as well, so it is
// meant to be called once when the content is complete.
store::ObjectReference APContentStreamWriter::createFormXObject(store::Store& store) {
  const store::ObjectReference reference{store.NewStreamObject(), 0};
  const store::Dictionary form = store.GetObject(reference).AsDictionary();
  // Plain bytes: the writer encodes them by Filter when the file is saved.
  form.SetStreamData(content_.data(), content_.size());
  if (content_.size() > 256) form.SetName("Filter", "FlateDecode");
  writeFormDictionary(form, store);
  return reference;
}

// Returns the whole data of a stream, or throws mvk::corrupt_data when it cannot be opened or is
// longer than limit.
std::string readStreamAsString(const store::Dictionary& stream, std::size_t limit) {
  mvk::transient_heap_scope scope;
  const mvk::owned_data_block_stream data = stream.payload().HasReplacedData()
                                                ? stream.OpenReplacedStream()
                                                : stream.OpenStream(true, nullptr);
  if (!data) throw mvk::corrupt_data();
  std::string text;
  for (mvk::data_block block = data->next_block(); !block.empty(); block = data->next_block()) {
    // text.size() does not exceed limit, so the subtraction cannot wrap round, which adding the
    // two lengths could. With a limit of 100 and 90 bytes held, a block of 10 still fits and one
    // of 11 throws.
    if (block.length > limit - text.size()) throw mvk::corrupt_data();
    text.append(reinterpret_cast<const char*>(block.data), block.length);
  }
  return text;
}

void installNormalAppearance(const store::Dictionary& annotation,
                             store::ObjectReference form) {
  const store::Dictionary ap = annotation.GetOrCreateDictionary("AP");
  ap.SetReference("N", form);
  // R and D are the rollover and down appearances. Left in place, they would still show the old
  // drawing in those states; without them a viewer falls back to N.
  ap.Remove("R");
  ap.Remove("D");
}

// Returns the form itself when there is nothing to apply: blend 0 and an opacity that is negative
// or at least 1. Otherwise it nests two new forms around it. The middle one makes the drawing a
// single group, and the outer one applies opacity and blend mode to that group as a whole, so
// overlapping parts do not show through one another.
store::ObjectReference wrapWithOpacityGroup(store::Store& store, store::ObjectReference form,
                                            std::int32_t blend, double opacity) {
  if (blend == 0 && (opacity < 0 || opacity >= 1)) return form;
  APContentStreamWriter middle;
  const store::Object inner = store.GetObject(form);
  // A form that brings its own Group is already composited as a unit, so the middle form is not
  // made a group as well.
  if (inner.GetKind() == store::ObjectKind::kDictionary &&
      inner.AsDictionary().Get("Group").IsNull())
    middle.setGroup(true, false, false);
  middle.addResource("XObject", "Form", "", form);
  // This sizes the middle form. A form with BBox [30 50 70 70] and Matrix [1 0 0 1 -30 -50] maps
  // to the origin, so the middle BBox is [0 0 40 20].
  middle.drawXObject(store, "Form", true);
  APContentStreamWriter outer;
  // Opacity and blend mode are set in two calls: the first keeps the blend mode, and the second
  // passes -1 to keep both alphas. They must come before the Do operator they are to act on.
  outer.setExtGState(0, true, opacity, opacity);
  outer.setExtGState(blend, false, -1, -1);
  outer.addResource("XObject", "MWFOForm", "", middle.createFormXObject(store));
  outer.drawXObject(store, "MWFOForm", true);
  return outer.createFormXObject(store);
}

}  // namespace empdf
