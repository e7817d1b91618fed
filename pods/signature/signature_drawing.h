// A drawing in plain numbers: the drawing area, the pen width as a ratio of
// its height, and the strokes as point lists with times. Records from the
// outside (a profile's render part, an archive, a fuzzed file) become a
// drawing only through ReadSignatureDrawing, which keeps finite numbers in
// range and bounds the counts, so everything written from a drawing (the
// vector records, the PDF content stream, the pixels) is sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pods/signature/signature_vector_data.h"

namespace pods {

struct SignaturePoint {
  double x = 0, y = 0;
  long long t = 0;
};

struct SignatureDrawing {
  // The largest drawing area side, the most strokes and points read.
  static constexpr double kMaxSide = 20000;
  static constexpr std::size_t kMaxStrokes = 2000;
  static constexpr std::size_t kMaxPointsPerStroke = 20000;
  static constexpr std::size_t kMaxPoints = 200000;
  static constexpr double kDefaultPenWidthRatio = 0.02;
  static constexpr double kBaselineRatio = 0.64;

  double width = 0, height = 0;
  double pen_width_ratio = kDefaultPenWidthRatio;
  double baseline_ratio = kBaselineRatio;
  std::string type = "SMOOTHED";
  std::vector<std::vector<SignaturePoint>> strokes;

  bool HasInk() const;
  std::size_t PointCount() const;
  // The pen's width in drawing units (a ratio of the height, at least a
  // hundredth of a unit).
  double PenWidth() const;
  // The box of all points, {x0, y0, x1, y1}; false without points.
  bool InkBounds(double box[4]) const;
};

// The render part's drawing; nothing when the record has no usable area.
// Points outside the area are moved onto its edge; non-finite points are
// dropped; counts beyond the bounds above are cut off.
std::optional<SignatureDrawing> ReadSignatureDrawing(ZFSignatureVectorRenderData& render);

// The render part of a drawing (dimension and vector) and the whole record
// with intent "SIGNATURE" and the pen colour text.
std::shared_ptr<ZFSignatureVectorRenderData> WriteSignatureRender(const SignatureDrawing& drawing);
std::shared_ptr<ZFSignatureVectorData> WriteSignatureVectorData(const SignatureDrawing& drawing,
                                                                const std::string& pen_color);

// The drawing as PDF content-stream text for a box of its size (rounded up
// to whole units), y turned upwards, round caps and joins, the ink colour
// given from 0 to 1; numbers written in the C locale's form.
std::string SignatureContentStream(const SignatureDrawing& drawing, double red, double green, double blue);
std::shared_ptr<ZFSignaturePDFStreamData> WriteSignaturePDFStream(const SignatureDrawing& drawing, double red,
                                                                  double green, double blue);

// The colour of a "#rrggbb" text (a leading '#' optional), components from
// 0 to 1; black for anything else.
void SignatureColorFromText(const std::string& text, double rgb[3]);

}  // namespace pods
