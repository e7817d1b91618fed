// The painters behind the smooth shadings: the row painter of the
// one-line types (function-based, axial, radial), which samples each run
// the compositor asks for at the pixel centres, and the mesh canvas the
// triangle and patch types paint into, with its watertight triangle
// filler. Internal to the shading code; tests reach the pieces here.
#pragma once

#include <cstdint>
#include <optional>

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

// A vertex of a mesh or a corner of a patch: its position and its values
// (function input, shading components, or destination components).
struct ShadeVertex {
  double x = 0, y = 0;
  double v[pdfssdetail::kMostShadeValues] = {};
};

// The raster a mesh or patch shading is painted into: colour and a
// coverage byte (255 where painted) over the device rectangle.
class MeshCanvas {
 public:
  MeshCanvas(MorvaneContext& context, const mvk::int_rectangle& device, const Matrix& matrix,
             const pdfssdetail::ShadeColorOutput& output, std::uint64_t values,
             bool destination_values);

  // Every pixel gets the background.
  void FillBackground();
  // One triangle in device space: the pixels whose centres lie inside (an
  // edge shared by two triangles gives each pixel to exactly one of them),
  // each with the values interpolated linearly (barycentric) at its centre.
  // Triangles with a non-finite corner are skipped.
  void FillTriangle(const ShadeVertex& a, const ShadeVertex& b, const ShadeVertex& c);
  // A point of shading space in device space.
  void Map(double& x, double& y) const;

  // Painting stops once painted pixels and triangles pass a multiple of
  // the device area: a hostile mesh cannot run without end.
  bool Spent() const { return work_ > work_limit_; }
  std::uint64_t triangles() const { return triangles_; }
  const mvk::int_rectangle& device() const { return device_; }
  const imaging_model::Raster& raster() const { return *raster_; }
  imaging_model::RasterPainter* MakePainter();

 private:
  void PaintPixel(std::int32_t x, std::int32_t y, const double* values);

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
};

}  // namespace morvane::pdf::render::shade_detail
