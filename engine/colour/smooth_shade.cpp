#include "engine/colour/smooth_shade.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/colour/constant_painters.h"
#include "engine/colour/multiply_operation.h"
#include "engine/colour/shade_painters.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/raster/matrix_operations.h"
#include "engine/raster/operation_raster_painter.h"
#include "engine/raster/super_sampling_bezier_raster_painter.h"
#include "engine/store/array.h"

namespace morvane::pdf::render {

namespace pdfssdetail {

namespace {

content::FunctionRef MakeShadeFunction(MorvaneContext* context, const store::Object& value,
                                       std::uint64_t inputs) {
  if (value.GetKind() != store::ObjectKind::kDictionary) throw mvk::corrupt_data();
  content::FunctionRef function = content::MakeFunction(context, value, 0);
  // The samplers hand a function exactly the inputs of their type.
  if (function->InputCount() != inputs) throw mvk::corrupt_data();
  return function;
}

}  // namespace

SmoothShadeFunction::SmoothShadeFunction(MorvaneContext* context, const store::Object& value,
                                         std::uint64_t inputs) {
  if (value.GetKind() == store::ObjectKind::kArray) {
    const store::Array array = value.AsArray();
    if (array.size() == 0 || array.size() > kMostShadeValues) throw mvk::corrupt_data();
    for (std::size_t i = 0; i < array.size(); ++i) {
      functions_[i] = MakeShadeFunction(context, array.Get(i), inputs);
      if (functions_[i]->OutputCount() != 1) throw mvk::corrupt_data();
    }
    count_ = output_count_ = array.size();
    return;
  }
  functions_[0] = MakeShadeFunction(context, value, inputs);
  count_ = 1;
  output_count_ = functions_[0]->OutputCount();
  if (output_count_ == 0 || output_count_ > kMostShadeValues) throw mvk::corrupt_data();
}

void SmoothShadeFunction::Evaluate(double* out, const double* in) const {
  if (count_ == 1) {
    functions_[0]->Evaluate(in, out, false);
    return;
  }
  for (std::uint64_t i = 0; i < count_; ++i) functions_[i]->Evaluate(in, out + i, false);
}

bool ReadShadingBBox(const store::Dictionary& shading, double bbox[4]) {
  const std::optional<store::Array> box = shading.GetOptionalArray("BBox");
  if (!box) return false;
  double v[4];
  for (std::size_t i = 0; i < 4; ++i) v[i] = box->GetNumber(i);
  bbox[0] = std::min(v[0], v[2]);
  bbox[1] = std::min(v[1], v[3]);
  bbox[2] = std::max(v[0], v[2]);
  bbox[3] = std::max(v[1], v[3]);
  return true;
}

SmoothShadeCommon ReadSmoothShadeCommon(SmoothShadeTarget& target, const store::Dictionary& shading,
                                        bool ignore_background, std::uint64_t inputs,
                                        bool components_from_inputs) {
  SmoothShadeCommon common;
  common.space =
      pdfcolor::GetColorSpaceFromObject(shading.Get("ColorSpace"), target.resources, target.cache);
  const std::uint64_t n = common.space ? common.space->ComponentCount() : 0;
  if (n > kMostShadeValues) throw mvk::corrupt_data();
  if (!ignore_background && common.space) {
    if (std::optional<store::Array> background = shading.GetOptionalArray("Background")) {
      for (std::uint64_t i = 0; i < n; ++i) common.background[i] = background->GetNumber(i);
      common.background_count = n;
    }
  }
  common.has_bbox = ReadShadingBBox(shading, common.bbox);
  common.anti_alias = shading.GetBool("AntiAlias", false);
  const store::Object function = shading.Get("Function");
  if (!function.IsNull()) {
    mvk::transient_heap& heap = color::CurrentHeap();
    const SmoothShadeFunction* f =
        heap.create<SmoothShadeFunction>(target.context, function, inputs);
    if (common.space && f->OutputCount() != n) throw mvk::corrupt_data();
    common.function = f;
  } else if (components_from_inputs && n > inputs) {
    // The inputs stand for the components: a wider space would be read
    // past them.
    throw mvk::corrupt_data();
  }
  return common;
}

namespace {

std::uint8_t ShadeByte(double c) {
  return static_cast<std::uint8_t>(std::floor(color::Clamp01(c) * 255.0));
}

}  // namespace

ShadeColorOutput::ShadeColorOutput(const SmoothShadeCommon& common,
                                   const color::ColorSpace& destination, std::int32_t intent)
    : function_(common.function) {
  m_ = destination.ComponentCount();
  if (m_ == 0 || m_ > kMostShadeValues) throw mvk::unimplemented();
  if (!common.space) return;
  n_ = common.space->ComponentCount();
  converter_ = common.space->MakeDoubleConverter(destination, intent, color::kConstantColor, false);
  if (common.background_count > 0) {
    has_background_ = true;
    double out[kMostShadeValues];
    Convert(out, common.background);
    for (std::uint64_t i = 0; i < m_; ++i) background_[i] = ShadeByte(out[i]);
  }
}

void ShadeColorOutput::Convert(double* destination, const double* components) const {
  converter_->Convert(destination, sizeof(double), components, sizeof(double));
}

void ShadeColorOutput::WriteDestination(std::uint8_t* out, std::ptrdiff_t stride,
                                        const double* components) const {
  for (std::uint64_t i = 0; i < m_; ++i)
    out[static_cast<std::ptrdiff_t>(i) * stride] = ShadeByte(components[i]);
}

void ShadeColorOutput::WritePixel(std::uint8_t* out, std::ptrdiff_t stride,
                                  const double* in) const {
  double components[kMostShadeValues];
  const double* source = in;
  if (function_) {
    function_->Evaluate(components, in);
    source = components;
  }
  double destination[kMostShadeValues];
  Convert(destination, source);
  WriteDestination(out, stride, destination);
}

void ShadeColorOutput::BuildTable(double t0, double t1) {
  t0_ = t0;
  t1_ = t1;
  table_ = color::CurrentHeap().allocate_array<std::uint8_t>(257 * m_);
  const double step = (t1 - t0) / 256;
  double t = t0;
  for (std::size_t i = 0; i <= 256; ++i, t += step) WritePixel(table_ + i * m_, 1, &t);
}

std::size_t ShadeColorOutput::TableIndex(double t) const {
  if (!(t1_ != t0_) || std::isnan(t)) return 0;
  const double low = std::min(t0_, t1_), high = std::max(t0_, t1_);
  t = std::clamp(t, low, high);
  const double index = std::floor((t - t0_) * 256 / (t1_ - t0_) + 0.5);
  // Out of range only through rounding (or a non-finite span): clamped in
  // doubles before the conversion.
  if (!(index > 0)) return 0;
  return index < 256 ? static_cast<std::size_t>(index) : 256;
}

void ShadeColorOutput::WriteFromTable(std::uint8_t* out, std::ptrdiff_t stride, double t) const {
  const std::uint8_t* entry = table_ + TableIndex(t) * m_;
  for (std::uint64_t i = 0; i < m_; ++i) out[static_cast<std::ptrdiff_t>(i) * stride] = entry[i];
}

}  // namespace pdfssdetail

namespace shade_detail {

namespace {

using pdfssdetail::ShadeColorOutput;
using pdfssdetail::SmoothShadeCommon;

// [x0 x1 y0 y1] of Domain for type 1, [t0 t1] for the others.
void ReadDomain(const store::Dictionary& shading, double* out, std::size_t count) {
  if (std::optional<store::Array> domain = shading.GetOptionalArray("Domain"))
    for (std::size_t i = 0; i < count; ++i) out[i] = domain->GetNumber(i);
}

void ReadExtend(const store::Dictionary& shading, bool extend[2]) {
  extend[0] = extend[1] = false;
  if (std::optional<store::Array> e = shading.GetOptionalArray("Extend"))
    for (std::size_t i = 0; i < 2; ++i) extend[i] = e->Get(i).AsBool();
}

// Type 1: the function over its domain, mapped into shading space by Matrix.
class FunctionShadePainter final : public ShadeRowPainter {
 public:
  FunctionShadePainter(const ShadeRowSetup& setup, const double domain[4], const Matrix& inverse)
      : ShadeRowPainter(setup), inverse_(inverse) {
    std::copy(domain, domain + 4, domain_);
  }

 private:
  bool Shade(double u, double v, std::uint8_t* out, std::ptrdiff_t stride) override {
    ConsumeTimeSlice(budget(), 10000);
    const double in[2] = {inverse_.a * u + inverse_.c * v + inverse_.e,
                          inverse_.b * u + inverse_.d * v + inverse_.f};
    if (in[0] >= domain_[0] && in[0] <= domain_[1] && in[1] >= domain_[2] && in[1] <= domain_[3]) {
      output().WritePixel(out, stride, in);
      return true;
    }
    return WriteBackground(out, stride);
  }

  double domain_[4];
  Matrix inverse_;
};

// Type 2: t along the axis, constant across it.
class AxialShadePainter final : public ShadeRowPainter {
 public:
  AxialShadePainter(const ShadeRowSetup& setup, const double coords[4], const double t[2],
                    const bool extend[2])
      : ShadeRowPainter(setup), x0_(coords[0]), y0_(coords[1]) {
    dx_ = coords[2] - coords[0];
    dy_ = coords[3] - coords[1];
    length2_ = dx_ * dx_ + dy_ * dy_;
    t0_ = t[0];
    t1_ = t[1];
    extend_[0] = extend[0];
    extend_[1] = extend[1];
  }

 private:
  bool Shade(double u, double v, std::uint8_t* out, std::ptrdiff_t stride) override {
    const double s = ((u - x0_) * dx_ + (v - y0_) * dy_) / length2_;
    if (s < 0 && !extend_[0]) return WriteBackground(out, stride);
    if (s > 1 && !extend_[1]) return WriteBackground(out, stride);
    if (!(s == s)) return WriteBackground(out, stride);
    const double clamped = std::clamp(s, 0.0, 1.0);
    output().WriteFromTable(out, stride, t0_ + clamped * (t1_ - t0_));
    return true;
  }

  double x0_, y0_, dx_, dy_, length2_, t0_, t1_;
  bool extend_[2];
};

}  // namespace

// Type 3: the largest s whose circle, centre and radius interpolated
// between the two circles, passes through the point, within [0, 1] widened
// by the Extend flags, with a radius not below 0.
// Two circles of no size (r0 + r1 = 0) give no parameter anywhere.
bool RadialParameter(const double c[6], const bool extend[2], double u, double v, double& s) {
  if (c[2] + c[5] == 0) return false;
  const double cdx = c[3] - c[0], cdy = c[4] - c[1], dr = c[5] - c[2];
  const double pdx = u - c[0], pdy = v - c[1];
  const double a = cdx * cdx + cdy * cdy - dr * dr;
  const double b = pdx * cdx + pdy * cdy + c[2] * dr;
  const double q = pdx * pdx + pdy * pdy - c[2] * c[2];
  // a·s² − 2·b·s + q = 0, its roots taken in the stable form.
  double roots[2];
  int count = 0;
  if (a == 0) {
    if (b != 0) roots[count++] = q / (2 * b);
  } else {
    const double discriminant = b * b - a * q;
    if (!(discriminant >= 0)) return false;
    const double root = std::sqrt(discriminant);
    const double k = b >= 0 ? b + root : b - root;
    roots[count++] = k / a;
    if (k != 0) roots[count++] = q / k;
  }
  if (count == 2 && roots[1] > roots[0]) std::swap(roots[0], roots[1]);
  for (int i = 0; i < count; ++i) {
    const double r = roots[i];
    if (!std::isfinite(r)) continue;
    if ((r < 0 && !extend[0]) || (r > 1 && !extend[1])) continue;
    if (c[2] + r * dr < 0) continue;
    s = r;
    return true;
  }
  return false;
}

namespace {

class RadialShadePainter final : public ShadeRowPainter {
 public:
  RadialShadePainter(const ShadeRowSetup& setup, const double coords[6], const double t[2],
                     const bool extend[2])
      : ShadeRowPainter(setup) {
    std::copy(coords, coords + 6, coords_);
    t0_ = t[0];
    t1_ = t[1];
    extend_[0] = extend[0];
    extend_[1] = extend[1];
  }

 private:
  bool Shade(double u, double v, std::uint8_t* out, std::ptrdiff_t stride) override {
    double s;
    if (!RadialParameter(coords_, extend_, u, v, s)) return WriteBackground(out, stride);
    output().WriteFromTable(out, stride, t0_ + std::clamp(s, 0.0, 1.0) * (t1_ - t0_));
    return true;
  }

  double coords_[6];
  double t0_, t1_;
  bool extend_[2];
};

}  // namespace

imaging_model::RasterPainter* CreateRowShading(SmoothShadeTarget& target,
                                               const mvk::int_rectangle& device,
                                               const Matrix& matrix, std::int32_t intent,
                                               bool by_sh, const store::Dictionary& shading,
                                               std::int32_t type) {
  const std::uint64_t inputs = type == 1 ? 2 : 1;
  const SmoothShadeCommon common =
      pdfssdetail::ReadSmoothShadeCommon(target, shading, by_sh, inputs, true);
  double domain[4] = {0, 1, 0, 1};
  Matrix function_matrix;
  double coords[6] = {};
  bool extend[2] = {false, false};
  if (type == 1) {
    ReadDomain(shading, domain, 4);
    if (std::optional<store::Array> m = shading.GetOptionalArray("Matrix")) {
      double v[6];
      for (std::size_t i = 0; i < 6; ++i) v[i] = m->GetNumber(i);
      function_matrix = {v[0], v[1], v[2], v[3], v[4], v[5]};
    }
  } else {
    const store::Array c = shading.GetArray("Coords");
    for (std::size_t i = 0; i < (type == 2 ? 4u : 6u); ++i) coords[i] = c.GetNumber(i);
    ReadDomain(shading, domain, 2);
    ReadExtend(shading, extend);
  }
  if (!common.space) return nullptr;
  std::optional<ShadeRowSetup> setup = MakeShadeRowSetup(target, device, matrix, intent, common);
  if (!setup) return nullptr;
  mvk::transient_heap& heap = color::CurrentHeap();
  switch (type) {
    case 1: {
      Matrix inverse;
      if (!imaging_model::InvertMatrix(inverse, function_matrix)) return nullptr;
      return heap.create<FunctionShadePainter>(*setup, domain, inverse);
    }
    case 2: {
      if (!std::isfinite(coords[0]) || !std::isfinite(coords[1]) || !std::isfinite(coords[2]) ||
          !std::isfinite(coords[3]))
        return nullptr;
      const double dx = coords[2] - coords[0], dy = coords[3] - coords[1];
      if (!(dx * dx + dy * dy > 0)) return nullptr;  // equal end points
      setup->output->BuildTable(domain[0], domain[1]);
      return heap.create<AxialShadePainter>(*setup, coords, domain, extend);
    }
    default: {
      setup->output->BuildTable(domain[0], domain[1]);
      return heap.create<RadialShadePainter>(*setup, coords, domain, extend);
    }
  }
}

// The shading limited to its BBox with anti-aliased edges: the BBox, cut
// to the device rectangle grown by 2 pixels (so that its outline stays
// within reach of the scan converter), filled with 4 x 4 sub-samples a
// pixel and multiplied with the shading's painter.
imaging_model::RasterPainter* ClipToBBox(MorvaneContext& context, const color::ColorSpace& space,
                                         const mvk::int_rectangle& device, const Matrix& matrix,
                                         const double bbox[4],
                                         imaging_model::RasterPainter& painter) {
  double x0 = bbox[0], y0 = bbox[1], x1 = bbox[2], y1 = bbox[3];
  Matrix inverse;
  if (imaging_model::InvertMatrix(inverse, matrix)) {
    const Rectangle grown{device.x0 - 2.0, device.y0 - 2.0, device.x1 - device.x0 + 4.0,
                          device.y1 - device.y0 + 4.0};
    const Rectangle r = TransformRectBounds(grown, inverse);
    x0 = std::max(x0, r.x);
    y0 = std::max(y0, r.y);
    x1 = std::max(x0, std::min(x1, r.x + r.width));
    y1 = std::max(y0, std::min(y1, r.y + r.height));
  }
  mvk::transient_heap& heap = color::CurrentHeap();
  TransientPathStack outline(TransientAllocator{&heap});
  outline.Push(PathPoint{x0, y0, PathPoint::kMove});
  outline.Push(PathPoint{x1, y0, PathPoint::kLine});
  outline.Push(PathPoint{x1, y1, PathPoint::kLine});
  outline.Push(PathPoint{x0, y1, PathPoint::kLine});
  const imaging_model::PaintArea area{device, device.x0, device.x1};
  auto* coverage = heap.create<imaging_model::FillPathPainter>(
      context, heap, nullptr, area, outline.begin(), outline.end(), matrix, nullptr, false);
  // A BBox that misses the device rectangle paints nothing.
  if (mvk::rectangle::is_empty(coverage->bounds())) return MakeClearRasterPainter(heap, context, device);
  const std::uint64_t n = space.ComponentCount();
  const imaging_model::WalkerTriple scratch = imaging_model::MakeScratchRaster(
      heap, context, imaging_model::MakeRasterLayout(n, 2, 3, true, false, false), area);
  return imaging_model::MakeMultiplyOperationRasterPainter(heap, context, nullptr, device, 0,
                                                           scratch, *coverage, painter);
}

}  // namespace shade_detail

imaging_model::RasterPainter* CreateSmoothShadeRP(SmoothShadeTarget& target,
                                                  const mvk::int_rectangle& device,
                                                  const Matrix& matrix, std::int32_t intent,
                                                  bool by_sh, const store::Dictionary& shading) {
  const std::int32_t type = shading.GetRequiredInteger("ShadingType");
  if (type < 1 || type > 7) throw mvk::corrupt_data();
  imaging_model::RasterPainter* painter =
      type <= 3
          ? shade_detail::CreateRowShading(target, device, matrix, intent, by_sh, shading, type)
          : shade_detail::CreateMeshShading(target, device, matrix, intent, by_sh, shading, type);
  double bbox[4];
  if (!painter || !pdfssdetail::ReadShadingBBox(shading, bbox)) return painter;
  return shade_detail::ClipToBBox(*target.context, *target.space, device, matrix, bbox, *painter);
}

}  // namespace morvane::pdf::render
