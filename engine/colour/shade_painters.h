// The painters behind the smooth shadings: the row painter of the
// one-line types (function-based, axial, radial), which samples each run
// the compositor asks for at the pixel centres, and the raster the
// triangle and patch types paint into, with its triangle filler.
// Internal to the shading code; tests reach the pieces here.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/colour/smooth_shade.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/raster/raster.h"

namespace morvane::pdf::render::shade_detail {

// What every row painter is made from.
struct ShadeRowSetup {
  MorvaneContext* context = nullptr;
  mvk::int_rectangle device;
  Matrix inverse;  // device space to shading space
  pdfssdetail::ShadeColorOutput* output = nullptr;
  TimeSliceBudget* budget = nullptr;
};

// Null when the device rectangle is empty or the matrix singular.
std::optional<ShadeRowSetup> MakeShadeRowSetup(SmoothShadeTarget& target,
                                               const mvk::int_rectangle& device,
                                               const Matrix& matrix, std::int32_t intent,
                                               const pdfssdetail::SmoothShadeCommon& common);

// Runs of one opacity: segment kind 0 paints nothing, kind 1 is opaque
// colour from a one-row buffer.
class ShadeRowPainter : public imaging_model::RasterPainter {
 public:
  explicit ShadeRowPainter(const ShadeRowSetup& setup);

  void SetYImpl(std::int32_t y) override { y_ = y; }
  void IncrementYImpl() override { ++y_; }
  std::int32_t SetXImpl(std::int32_t x, std::int32_t limit) override;

 protected:
  // Writes the colour of shading-space point (u, v); false when the point
  // paints nothing.
  virtual bool Shade(double u, double v, std::uint8_t* out, std::ptrdiff_t stride) = 0;
  // The background's bytes when there is one (true), else false.
  bool WriteBackground(std::uint8_t* out, std::ptrdiff_t stride) const;
  const pdfssdetail::ShadeColorOutput& output() const { return *setup_.output; }
  TimeSliceBudget* budget() const { return setup_.budget; }
  const ShadeRowSetup& setup() const { return setup_; }
  std::int32_t y() const { return y_; }

 private:
  bool ShadePixel(std::int32_t x);

  ShadeRowSetup setup_;
  std::int32_t y_ = 0;
  imaging_model::PlaneCursor* colour_ = nullptr;
  imaging_model::PlaneDescriptor zero_colour_descriptor_;
  imaging_model::PlaneCursor zero_sample_, zero_colour_;
  imaging_model::WalkerTriple triples_[2];
};

imaging_model::RasterPainter* CreateRowShading(SmoothShadeTarget& target,
                                               const mvk::int_rectangle& device,
                                               const Matrix& matrix, std::int32_t intent,
                                               bool by_sh, const store::Dictionary& shading,
                                               std::int32_t type);
imaging_model::RasterPainter* CreateMeshShading(SmoothShadeTarget& target,
                                                const mvk::int_rectangle& device,
                                                const Matrix& matrix, std::int32_t intent,
                                                bool by_sh, const store::Dictionary& shading,
                                                std::int32_t type);

// A vertex of a mesh or a corner of a patch: its position, its values
// (function input, shading components, or destination components) and its
// depth in [0, 1] (read only while a depth buffer is attached).
struct ShadeVertex {
  double x = 0, y = 0;
  double v[pdfssdetail::kMostShadeValues] = {};
  double depth = 0;
};

// The raster a mesh or patch shading is painted into: colour and a
// coverage byte (255 where painted) over the device rectangle, with the
// triangle filler both paint through.
class GouraudPolygonSampler {
 public:
  GouraudPolygonSampler(MorvaneContext& context, const mvk::int_rectangle& device,
                        const Matrix& matrix, const pdfssdetail::ShadeColorOutput& output,
                        std::uint64_t values, bool destination_values);

  // Every pixel gets the background.
  void FillBackground();
  // One triangle in device space, walked row by row down its two sides:
  // each row from the leftmost point of its left side within the row to
  // the rightmost of its right side (so a sliver still paints the pixels
  // its rows touch, all or nothing), the values interpolated along the
  // sides and then across the span. Triangles with a non-finite corner
  // are skipped.
  void FillTriangle(const ShadeVertex& a, const ShadeVertex& b, const ShadeVertex& c);
  // A point of shading space in device space.
  void Map(double& x, double& y) const;

  // The depth buffer, for a patch folded over itself: 16-bit depths over
  // `area` cut to the device rectangle, all 0 when attached. While it is
  // attached a triangle's pixel is painted only where its depth,
  // floor(65535 × depth) interpolated from the vertices, is not below the
  // stored one, which it then replaces. Detaching keeps the storage, which
  // a later attach reuses (grown when it needs more). An area whose size
  // passes the int32 range is an overflow error.
  void AttachDepthBuffer(const mvk::int_rectangle& area);
  void DetachDepthBuffer() { depth_attached_ = false; }
  bool HasDepthBuffer() const { return depth_attached_; }

  // Painting stops once painted pixels and triangles pass a multiple of
  // the device area: a hostile mesh cannot run without end.
  bool Spent() const { return work_ > work_limit_; }
  std::uint64_t triangles() const { return triangles_; }
  const mvk::int_rectangle& device() const { return device_; }
  const imaging_model::Raster& raster() const { return *raster_; }
  imaging_model::RasterPainter* MakePainter();

 private:
  // A side of a triangle at the top or bottom of a row: its x, values and
  // depth there.
  struct EdgePoint {
    double x = 0, depth = 0;
    double v[pdfssdetail::kMostShadeValues];
  };
  class EdgeWalker;

  // Rows [r0, r1) between two sides, each given top end first.
  void FillTrapezoid(double r0, double r1, const ShadeVertex& left_top,
                     const ShadeVertex& left_bottom, const ShadeVertex& right_top,
                     const ShadeVertex& right_bottom);
  void FillSpan(std::int32_t row, const EdgePoint& left, const EdgePoint& right);
  void PaintPixel(std::int32_t x, std::int32_t y, const double* values);
  // Pixels x0 to x1 of a row, the values stepped by step from each to the
  // next (values left at x1's).
  void PaintRun(std::int32_t x0, std::int32_t x1, std::int32_t row, double* values,
                const double* step);
  // The depth test and update of pixel (x, y) at depth z: true to paint.
  bool PassDepth(std::int32_t x, std::int32_t y, std::uint16_t z);

  MorvaneContext& context_;
  mvk::int_rectangle device_;
  Matrix matrix_;
  const pdfssdetail::ShadeColorOutput& output_;
  std::uint64_t k_;
  bool destination_values_;
  imaging_model::Raster* raster_;
  TimeSliceBudget* budget_;
  std::uint64_t work_ = 0;
  std::uint64_t work_limit_ = 0;
  std::uint64_t triangles_ = 0;
  std::vector<std::uint16_t> depth_;
  mvk::int_rectangle depth_area_;
  bool depth_attached_ = false;
};

}  // namespace morvane::pdf::render::shade_detail
