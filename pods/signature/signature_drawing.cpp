// Reading drawings from records with their numbers checked, and writing
// records and PDF content streams from them.
#include "pods/signature/signature_drawing.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace pods {

namespace {

using platform::settings::Array;
using platform::settings::Dictionary;
using platform::settings::Value;

// A number the way a content stream wants it: at most two decimals, no
// exponent, no locale.
void AppendNumber(std::string& out, double v) {
  // to_chars would write "nan" or "inf", which a content stream cannot hold as a number.
  if (!std::isfinite(v)) v = 0;
  v = std::round(v * 100) / 100;
  if (v == 0) v = 0;  // no "-0"
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 2);
  // Two decimals are always written, so the trimming of zeros stops at the point at the latest:
  // "12.50" becomes "12.5", and "100.00" becomes "100." and then "100".
  std::string_view text(buffer, result.ptr - buffer);
  while (text.size() > 1 && text.back() == '0') text.remove_suffix(1);
  if (text.back() == '.') text.remove_suffix(1);
  out.append(text);
}

// The finite test comes first because std::clamp hands a NaN back unchanged.
double Clamp01(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0; }

}  // namespace

bool SignatureDrawing::HasInk() const {
  for (const auto& stroke : strokes)
    if (!stroke.empty()) return true;
  return false;
}

std::size_t SignatureDrawing::PointCount() const {
  std::size_t n = 0;
  for (const auto& stroke : strokes) n += stroke.size();
  return n;
}

// A ratio of 0.02 at height 200 gives 4. The lower bound of 0.01 is also the smallest width that
// AppendNumber's two decimals can still show.
double SignatureDrawing::PenWidth() const { return std::max(0.01, pen_width_ratio * height); }

bool SignatureDrawing::InkBounds(double box[4]) const {
  bool any = false;
  for (const auto& stroke : strokes)
    for (const SignaturePoint& p : stroke) {
      // The first point starts the box; starting from zeros would pull the origin into it. Without
      // points the caller's box is left untouched.
      if (!any) {
        box[0] = box[2] = p.x;
        box[1] = box[3] = p.y;
        any = true;
      }
      box[0] = std::min(box[0], p.x);
      box[1] = std::min(box[1], p.y);
      box[2] = std::max(box[2], p.x);
      box[3] = std::max(box[3], p.y);
    }
  return any;
}

std::optional<SignatureDrawing> ReadSignatureDrawing(ZFSignatureVectorRenderData& render) {
  auto dimension = render.dimensionData();
  if (!dimension) return std::nullopt;
  const double width = static_cast<double>(dimension->width.get());
  const double height = static_cast<double>(dimension->height.get());
  // Both sides must be above zero and at most kMaxSide, otherwise there is no drawing at all. The
  // clamps of the points below rely on these bounds.
  if (!(width > 0 && height > 0 && width <= SignatureDrawing::kMaxSide && height <= SignatureDrawing::kMaxSide))
    return std::nullopt;
  SignatureDrawing drawing;
  drawing.width = width;
  drawing.height = height;
  const double baseline = dimension->baselineRatio.get();
  drawing.baseline_ratio = std::isfinite(baseline) && baseline > 0 && baseline <= 1 ? baseline
                                                                                    : SignatureDrawing::kBaselineRatio;
  auto vector = render.vectorData();
  // A record with an area but no vector part is a valid drawing without ink, not a failure.
  if (!vector) return drawing;
  if (auto type = StringOf(vector->type.get())) drawing.type = type->substr(0, 64);
  // A ratio outside the range above 0 up to 0.5 is replaced by the default, not moved to the
  // nearest bound.
  const double ratio = vector->penWidthRatio.get();
  drawing.pen_width_ratio = std::isfinite(ratio) && ratio > 0 && ratio <= 0.5 ? ratio
                                                                              : SignatureDrawing::kDefaultPenWidthRatio;
  // Counts kept points over all strokes. The outer loop checks it before opening another stroke,
  // the inner one before each point, so a long stroke is cut in the middle when the total is
  // reached.
  std::size_t total = 0;
  for (const auto& sequence : vector->sequenceList()) {
    if (drawing.strokes.size() >= SignatureDrawing::kMaxStrokes || total >= SignatureDrawing::kMaxPoints) break;
    std::vector<SignaturePoint> stroke;
    for (const auto& point : sequence->pointList()) {
      if (stroke.size() >= SignatureDrawing::kMaxPointsPerStroke || total >= SignatureDrawing::kMaxPoints) break;
      const double x = point->x.get(), y = point->y.get();
      // Skipped before the clamp, which would let a NaN through. Skipped points do not count
      // towards the limits.
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      stroke.push_back({std::clamp(x, 0.0, width), std::clamp(y, 0.0, height), point->t.get()});
      ++total;
    }
    // A stroke whose points were all dropped leaves no empty list behind.
    if (!stroke.empty()) drawing.strokes.push_back(std::move(stroke));
  }
  return drawing;
}

// Builds the nested dictionaries from the inside out, with the keys ReadSignatureDrawing's
// accessors go by. Coordinates are rounded to two decimals, so 10.126 is stored as 10.13.
std::shared_ptr<ZFSignatureVectorRenderData> WriteSignatureRender(const SignatureDrawing& drawing) {
  Array sequences;
  for (const auto& stroke : drawing.strokes) {
    Array points;
    points.reserve(stroke.size());
    for (const SignaturePoint& p : stroke)
      points.push_back(Value(Dictionary{{"x", Value(std::round(p.x * 100) / 100)},
                                        {"y", Value(std::round(p.y * 100) / 100)},
                                        {"t", Value(static_cast<std::int64_t>(p.t))}}));
    sequences.push_back(Value(Dictionary{{"points", Value(std::move(points))}}));
  }
  // The sides are stored as whole numbers, rounded up so that points on the far edge stay inside
  // when read back: 99.2 becomes 100.
  Dictionary dimension{{"width", Value(static_cast<std::int64_t>(std::ceil(drawing.width)))},
                       {"height", Value(static_cast<std::int64_t>(std::ceil(drawing.height)))},
                       {"baselineRatio", Value(drawing.baseline_ratio)}};
  Dictionary vector{{"type", Value(drawing.type)},
                    {"penWidthRatio", Value(drawing.pen_width_ratio)},
                    {"sequences", Value(std::move(sequences))}};
  Dictionary render{{"dimension", Value(std::move(dimension))}, {"vector", Value(std::move(vector))}};
  return BBDictionaryBackedProperties::Make<ZFSignatureVectorRenderData>(render);
}

std::shared_ptr<ZFSignatureVectorData> WriteSignatureVectorData(const SignatureDrawing& drawing,
                                                                const std::string& pen_color) {
  auto data = BBDictionaryBackedProperties::Make<ZFSignatureVectorData>();
  data->intent.set(BBObject(Value("SIGNATURE")));
  data->penColor.set(BBObject(Value(pen_color)));
  data->render.set(BBObject(BBModelPtr(WriteSignatureRender(drawing))));
  return data;
}

std::string SignatureContentStream(const SignatureDrawing& drawing, double red, double green, double blue) {
  // q saves the graphics state and the Q at the end restores it, so pen width, caps, joins and
  // colour do not carry over to content that follows.
  std::string out = "q\n1 J\n1 j\n";
  AppendNumber(out, drawing.PenWidth());
  out += " w\n";
  AppendNumber(out, Clamp01(red));
  out += ' ';
  AppendNumber(out, Clamp01(green));
  out += ' ';
  AppendNumber(out, Clamp01(blue));
  out += " RG\n";
  // PDF's y axis points up while the drawing's points down, so each y is taken from the box
  // height. At height 99.2 the box is 100, and y 30 is written as 70.
  const double box_height = std::ceil(drawing.height);
  for (const auto& stroke : drawing.strokes) {
    if (stroke.empty()) continue;
    // The first point moves the pen, and each further one adds a line to the same path.
    for (std::size_t i = 0; i < stroke.size(); ++i) {
      AppendNumber(out, stroke[i].x);
      out += ' ';
      AppendNumber(out, box_height - stroke[i].y);
      out += i == 0 ? " m\n" : " l\n";
    }
    // A single tap is a dot: a line of no length drawn with round caps.
    if (stroke.size() == 1) {
      AppendNumber(out, stroke[0].x);
      out += ' ';
      AppendNumber(out, box_height - stroke[0].y);
      out += " l\n";
    }
    // Painting ends the path, so the next stroke starts on its own with no line joining the two.
    out += "S\n";
  }
  out += "Q\n";
  return out;
}

std::shared_ptr<ZFSignaturePDFStreamData> WriteSignaturePDFStream(const SignatureDrawing& drawing, double red,
                                                                  double green, double blue) {
  auto data = BBDictionaryBackedProperties::Make<ZFSignaturePDFStreamData>();
  // Rounded up just as in SignatureContentStream, whose flipped y values count from this same
  // height; change both together.
  data->width.set(static_cast<long long>(std::ceil(drawing.width)));
  data->height.set(static_cast<long long>(std::ceil(drawing.height)));
  data->baselineRatio.set(drawing.baseline_ratio);
  data->data.set(BBObject(Value(SignatureContentStream(drawing, red, green, blue))));
  return data;
}

void SignatureColorFromText(const std::string& text, double rgb[3]) {
  // Black is set first, so each early return below leaves a complete colour.
  rgb[0] = rgb[1] = rgb[2] = 0;
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  if (digits.size() != 6) return;
  unsigned value = 0;
  auto result = std::from_chars(digits.data(), digits.data() + 6, value, 16);
  // from_chars stops at the first character that is not a hex digit and still reports success. The
  // pointer check refuses "12g456", which would otherwise be read as 0x12.
  if (result.ec != std::errc() || result.ptr != digits.data() + 6) return;
  // Red is in the top byte, blue in the lowest: "#3366cc" gives 0.2, 0.4 and 0.8.
  rgb[0] = ((value >> 16) & 0xff) / 255.0;
  rgb[1] = ((value >> 8) & 0xff) / 255.0;
  rgb[2] = (value & 0xff) / 255.0;
}

}  // namespace pods
