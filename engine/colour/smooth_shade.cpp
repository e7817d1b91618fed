#include "engine/colour/smooth_shade.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/colour/constant_painters.h"
#include "engine/colour/device_converters.h"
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

std::uint64_t SmoothShadeFunction::MemorySize() const {
  std::uint64_t bytes = sizeof(*this);
  for (std::uint64_t i = 0; i < count_; ++i) bytes += functions_[i]->GetMemorySize();
  return bytes;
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
                                        bool components_from_inputs, ShadingMemoEntry* memo) {
  SmoothShadeCommon common;
  common.memo = memo;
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
    const SmoothShadeFunction* f =
        memo && target.memo
            ? target.memo->FunctionOf(*memo, target.context, function, inputs)
            : color::CurrentHeap().create<SmoothShadeFunction>(target.context, function, inputs);
    if (common.space && f->OutputCount() != n) throw mvk::corrupt_data();
    common.function = f;
  } else if (components_from_inputs && n > inputs) {
    // The inputs stand for the components: a wider space would be read
    // past them.
    throw mvk::corrupt_data();
  }
  return common;
}

ShadeColorOutput::ShadeColorOutput(const SmoothShadeCommon& common,
                                   const color::ColorSpace& destination, std::int32_t intent)
    : function_(common.function), memo_(common.memo) {
  m_ = destination.ComponentCount();
  if (m_ == 0 || m_ > kMostShadeValues) throw mvk::unimplemented();
  if (!common.space) return;
  n_ = common.space->ComponentCount();
  converter_ = common.space->MakeDoubleConverter(destination, intent, color::kConstantColor, false);
  const auto* identity =
      dynamic_cast<const color::color_detail::IdentityConverter<imaging_model::DoubleSignal>*>(
          converter_);
  identity_ = identity && !identity->linear() && n_ == m_;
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

void ShadeColorOutput::WritePixel(std::uint8_t* out, std::ptrdiff_t stride,
                                  const double* in) const {
  double components[kMostShadeValues];
  const double* source = in;
  if (function_) {
    function_->Evaluate(components, in);
    source = components;
  }
  if (identity_) return WriteDestination(out, stride, source);
  double destination[kMostShadeValues];
  Convert(destination, source);
  WriteDestination(out, stride, destination);
}

void ShadeColorOutput::BuildTable(double t0, double t1) {
  table_.t0 = t0;
  table_.t1 = t1;
  table_.low = std::min(t0, t1);
  table_.high = std::max(t0, t1);
  // NaN or infinite when t0 = t1: every lookup then takes entry 0.
  table_.scale = 256 / (t1 - t0);
  // The memo's table when it was made over the same range (NaN ends are
  // never the same: such a table is made again).
  if (memo_ && memo_->has_table && memo_->t0 == t0 && memo_->t1 == t1) {
    table_.entries = memo_->table.data();
    return;
  }
  std::uint8_t* entries = color::CurrentHeap().allocate_array<std::uint8_t>(257 * m_);
  const double step = (t1 - t0) / 256;
  double t = t0;
  for (std::size_t i = 0; i <= 256; ++i, t += step) WritePixel(entries + i * m_, 1, &t);
  table_.entries = entries;
  if (memo_ && !memo_->has_table) {
    memo_->table.assign(entries, entries + 257 * m_);
    memo_->t0 = t0;
    memo_->t1 = t1;
    memo_->has_table = true;
  }
}

}  // namespace pdfssdetail

pdfssdetail::ShadingMemoEntry* ShadingMemo::Find(const SmoothShadeTarget& target,
                                                 const store::Dictionary& shading,
                                                 std::int32_t intent) {
  if (!shading.IsIndirect() || !target.space) return nullptr;
  const std::optional<store::ObjectReference> reference = store::GetObjectReference(shading);
  if (!reference) return nullptr;
  std::optional<store::ObjectReference> resources;
  if (target.resources) {
    // Resources stand in their owner's /Resources entry: the owner names them.
    resources = store::GetObjectReference(*target.resources);
    if (!resources) return nullptr;
  }
  for (const auto& entry : entries_)
    if (entry->shading == *reference && entry->resources == resources &&
        entry->destination == target.space && entry->intent == intent)
      return entry.get();
  if (entries_.size() >= kMostEntries) return nullptr;
  auto entry = std::make_unique<pdfssdetail::ShadingMemoEntry>();
  entry->shading = *reference;
  entry->resources = resources;
  entry->destination = target.space;
  entry->intent = intent;
  entries_.push_back(std::move(entry));
  return entries_.back().get();
}

const pdfssdetail::SmoothShadeFunction* ShadingMemo::FunctionOf(
    pdfssdetail::ShadingMemoEntry& entry, MorvaneContext* context, const store::Object& value,
    std::uint64_t inputs) {
  using pdfssdetail::SmoothShadeFunction;
  if (entry.function) return entry.function.get();
  auto made = std::make_unique<SmoothShadeFunction>(context, value, inputs);
  const std::uint64_t bytes = made->MemorySize();
  if (bytes > kMostFunctionBytes - function_bytes_)
    return color::CurrentHeap().create<SmoothShadeFunction>(*made);
  function_bytes_ += bytes;
  entry.function = std::move(made);
  return entry.function.get();
}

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
      : ShadeRowPainter(setup) {
    Axis& a = axis_;
    a.x0 = coords[0];
    a.y0 = coords[1];
    a.dx = coords[2] - coords[0];
    a.dy = coords[3] - coords[1];
    a.length2 = a.dx * a.dx + a.dy * a.dy;
    a.t0 = t[0];
    a.t1 = t[1];
    a.extend_start = extend[0];
    a.extend_end = extend[1];
  }

  // The row painter's runs (each pixel sampled at its centre, a run as
  // long as its pixels are all painted or all not), with the loop made
  // for the common destination counts so that a pixel costs only its
  // arithmetic.
  std::int32_t SetXImpl(std::int32_t x, std::int32_t limit) override {
    const mvk::int_rectangle& d = setup().device;
    segmentKind = 0;
    if (y() < d.y0 || y() >= d.y1 || x >= d.x1) return limit;
    if (x < d.x0) return std::min(limit, d.x0);
    limit = std::min(limit, d.x1);
    switch (output().DestinationCount()) {
      case 1:
        return Run<1>(x, limit);
      case 3:
        return Run<3>(x, limit);
      case 4:
        return Run<4>(x, limit);
      default:
        return Run<0>(x, limit);
    }
  }

 private:
  // The axis as a plain value: a run holds a copy, kept in registers
  // while it writes bytes.
  struct Axis {
    double x0 = 0, y0 = 0, dx = 0, dy = 0, length2 = 0, t0 = 0, t1 = 0;
    bool extend_start = false, extend_end = false;

    // The axis parameter of (u, v): 0 at the start, 1 at the end.
    double Parameter(double u, double v) const {
      return ((u - x0) * dx + (v - y0) * dy) / length2;
    }
    // Whether parameter s is on the axis' painted part; t its Domain value.
    bool At(double s, double& t) const {
      if (s < 0 && !extend_start) return false;
      if (s > 1 && !extend_end) return false;
      if (!(s == s)) return false;
      const double clamped = std::clamp(s, 0.0, 1.0);
      t = t0 + clamped * (t1 - t0);
      return true;
    }
  };

  bool Shade(double u, double v, std::uint8_t* out, std::ptrdiff_t stride) override {
    double t;
    if (!axis_.At(axis_.Parameter(u, v), t)) return WriteBackground(out, stride);
    output().WriteFromTable(out, stride, t);
    return true;
  }

  static int Sign(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

  // M destination bytes a pixel, 0 for any count.
  template <std::uint64_t M>
  std::int32_t Run(std::int32_t x, std::int32_t limit) {
    const Axis axis = axis_;
    const Matrix m = setup().inverse;
    const pdfssdetail::ShadeTable table = output().table();
    const std::uint64_t count = M == 0 ? output().DestinationCount() : M;
    const bool background = output().HasBackground();
    const std::uint8_t* background_bytes = output().Background();
    imaging_model::PlaneCursor& row = *triples()[1].colour;
    const std::ptrdiff_t stride = row.descriptor->channelStep;
    const std::ptrdiff_t x_step = row.descriptor->xStep;
    std::uint8_t* const first = row.At(x);
    const double py = y() + 0.5;
    // What pixel i shows: whether it is painted, and its table entry.
    struct Key {
      bool painted = false;
      std::size_t index = 0;
      double s = 0;  // the axis parameter (NaN: no key)
      bool operator==(const Key& other) const {
        return painted == other.painted && index == other.index && Region() == other.Region();
      }
      int Region() const { return s < 0 ? 0 : s > 1 ? 2 : 1; }
    };
    auto key_at = [&](std::int32_t i) {
      const double px = i + 0.5;
      const double u = m.a * px + m.c * py + m.e, v = m.b * px + m.d * py + m.f;
      Key key;
      double t;
      key.s = axis.Parameter(u, v);
      key.painted = axis.At(key.s, t);
      if (key.painted) key.index = table.Index(t);
      return key;
    };
    auto write = [&](std::int32_t i, const Key& key) {
      const std::uint8_t* bytes = key.painted ? table.entries + key.index * count : background_bytes;
      std::uint8_t* out = first + static_cast<std::ptrdiff_t>(i - x) * x_step;
      for (std::uint64_t k = 0; k < count; ++k)
        out[static_cast<std::ptrdiff_t>(k) * stride] = bytes[k];
    };
    Key key = key_at(x);
    const bool opaque = key.painted || background;
    if (opaque) write(x, key);
    // Rounding keeps every step from a pixel's x to its key monotonic (u
    // and v, each term of the axis parameter's sum, the quotient, the
    // clamp, t, the table index, which rises with s whichever way the
    // Domain runs), and so the key, when the sum's two terms move the same
    // way along the row. Then two pixels of one key have it all between,
    // and a run of one colour is found from a few pixels: its predicted
    // end checked, or else searched for by halving.
    const double ds = (m.a * axis.dx + m.b * axis.dy) / axis.length2;
    const double per_step = 1 / ds;
    const bool monotonic = Sign(m.a) * Sign(axis.dx) * Sign(m.b) * Sign(axis.dy) >= 0 &&
                           std::isfinite(ds) && std::isfinite(per_step) && ds != 0;
    std::int32_t i = x;
    while (i + 1 < limit) {
      // The last pixel e of key's run, and the next pixel's key.
      std::int32_t e = i;
      Key next;
      bool known = false;
      std::int32_t ahead = 0;
      if (monotonic && key.s == key.s) {
        // Where s leaves key's region or table entry (whose entries fall
        // at s = (k ± 0.5) / 256).
        double boundary;
        const int region = key.Region();
        if (region == 0)
          boundary = ds > 0 ? 0 : HUGE_VAL;
        else if (region == 2)
          boundary = ds < 0 ? 1 : HUGE_VAL;
        else
          boundary = ds > 0 ? std::min(1.0, (key.index + 0.5) / 256)
                            : std::max(0.0, (key.index - 0.5) / 256);
        const double steps = (boundary - key.s) * per_step;
        const double room = limit - 1 - i;
        ahead = steps >= room ? static_cast<std::int32_t>(room)
                              : steps > 0 ? static_cast<std::int32_t>(steps) : 0;
      }
      if (ahead >= 2) {
        std::int32_t low = i, high;
        Key at = key_at(i + ahead);
        if (at == key) {
          low = i + ahead;
          // Past the prediction, by doubling steps.
          std::int32_t step = 1;
          for (;;) {
            high = std::min(low + step, limit);
            if (high == limit) break;
            at = key_at(high);
            if (!(at == key)) break;
            low = high;
            step *= 2;
          }
        } else {
          high = i + ahead;
        }
        // key at low, another at high (or the row's end).
        if (high < limit) {
          next = at;
          known = true;
        }
        while (high - low > 1) {
          const std::int32_t middle = low + (high - low) / 2;
          const Key here = key_at(middle);
          if (here == key) {
            low = middle;
          } else {
            high = middle;
            next = here;
            known = true;
          }
        }
        e = low;
      }
      if (opaque)
        for (std::int32_t j = i + 1; j <= e; ++j) write(j, key);
      if (e + 1 >= limit) {
        i = e;
        break;
      }
      if (!known) next = key_at(e + 1);
      if ((next.painted || background) != opaque) {
        segmentKind = opaque ? 1 : 0;
        return e + 1;
      }
      if (opaque) write(e + 1, next);
      key = next;
      i = e + 1;
    }
    segmentKind = opaque ? 1 : 0;
    return limit;
  }

  Axis axis_;
};

}  // namespace
}  // namespace shade_detail

namespace pdfssdetail {

RadialShadeParams ReadRadialShadeParams(const store::Dictionary& shading) {
  RadialShadeParams p;
  const store::Array c = shading.GetArray("Coords");
  double* const circles[6] = {&p.x0, &p.y0, &p.r0, &p.x1, &p.y1, &p.r1};
  for (std::size_t i = 0; i < 6; ++i) *circles[i] = c.GetNumber(i);
  double domain[2] = {0, 1};
  shade_detail::ReadDomain(shading, domain, 2);
  p.t0 = domain[0];
  p.t1 = domain[1];
  bool extend[2];
  shade_detail::ReadExtend(shading, extend);
  p.extend_start = extend[0];
  p.extend_end = extend[1];
  return p;
}

bool RadialRegionShape::Inside(double u, double v, double& distance) const {
  switch (kind) {
    case kHalfPlane: {
      const double side = (u - x) * nx + (v - y) * ny;
      distance = std::min(std::fabs(side), 128.0);
      return side >= 0;
    }
    case kDisc: {
      const double h = std::sqrt((u - x) * (u - x) + (v - y) * (v - y));
      distance = std::fabs(h - r);
      return h <= r;
    }
    case kNone:
      break;
  }
  distance = 128;
  return true;
}

namespace {

RadialRegionShape RadialHalfPlane(double x, double y, double nx, double ny) {
  const double length = std::sqrt(nx * nx + ny * ny);
  return {RadialRegionShape::kHalfPlane, x, y, nx / length, ny / length, 0};
}

RadialRegionShape RadialDisc(double x, double y, double r) {
  return {RadialRegionShape::kDisc, x, y, 0, 0, r};
}

}  // namespace

RadialShadeGeometry::RadialShadeGeometry(const RadialShadeParams& params) : p_(params) {
  // r0 + r1 = 0: circles of no size, through which no circle of the
  // family passes, whatever Extend says.
  const double sum = p_.r0 + p_.r1;
  background_only_ = sum == 0;
  for (double v : {p_.x0, p_.y0, p_.r0, p_.x1, p_.y1, p_.r1})
    if (!std::isfinite(v)) background_only_ = true;
  if (background_only_) return;
  const double d = std::hypot(p_.x1 - p_.x0, p_.y1 - p_.y0);
  nested_ = std::min(p_.r0, p_.r1) + d <= std::max(p_.r0, p_.r1);
  if (nested_ && p_.r0 < p_.r1) {
    // Circle 0 is the larger one from here on; its t and Extend go with it.
    std::swap(p_.x0, p_.x1);
    std::swap(p_.y0, p_.y1);
    std::swap(p_.r0, p_.r1);
    std::swap(p_.t0, p_.t1);
    std::swap(p_.extend_start, p_.extend_end);
  }
  k0_ = RadialDisc(p_.x0, p_.y0, p_.r0);
  k1_ = RadialDisc(p_.x1, p_.y1, p_.r1);
  if (nested_ && p_.r1 + d == p_.r0) {
    // Circles that touch inside: every circle of the family passes through
    // the touching point, so the plane beyond the tangent there is never
    // reached, however far Extend takes them; one circle twice reaches
    // nothing off its own outline.
    if (d == 0) {
      background_only_ = true;
      return;
    }
    const double ux = (p_.x1 - p_.x0) / d, uy = (p_.y1 - p_.y0) / d;
    tangent1_ = RadialHalfPlane(p_.x0 + p_.r0 * ux, p_.y0 + p_.r0 * uy, -ux, -uy);
  }
  if (!nested_) {
    // The common outer tangents touch circle 0 at x0 + r0·m1 and x0 + r0·m2
    // (m1, m2 the unit normals there); the gradient lies between them,
    // the lines through the touching points across the axis cut off what
    // lies behind circle 0 and beyond circle 1.
    const double ux = (p_.x1 - p_.x0) / d, uy = (p_.y1 - p_.y0) / d;
    const double kappa = (p_.r0 - p_.r1) / d;
    const double sigma = std::sqrt(std::max(0.0, 1 - kappa * kappa));
    const double m1x = ux * kappa - uy * sigma, m1y = ux * sigma + uy * kappa;
    const double m2x = ux * kappa + uy * sigma, m2y = uy * kappa - ux * sigma;
    tangent1_ = RadialHalfPlane(p_.x0 + p_.r0 * m1x, p_.y0 + p_.r0 * m1y, -m1x, -m1y);
    tangent2_ = RadialHalfPlane(p_.x0 + p_.r0 * m2x, p_.y0 + p_.r0 * m2y, -m2x, -m2y);
    cut0_ = RadialHalfPlane(p_.x0 + p_.r0 * m1x, p_.y0 + p_.r0 * m1y, ux, uy);
    cut1_ = RadialHalfPlane(p_.x1 + p_.r1 * m1x, p_.y1 + p_.r1 * m1y, -ux, -uy);
  }
  // The solver's constants, scaled by the length of (r0 + r1, dx, dy)
  // taken without overflow.
  radius_ = sum / 2;
  RadialSolver& q = solver_;
  q.t0 = p_.t0;
  q.t1 = p_.t1;
  q.tau = (p_.r1 - p_.r0) / sum;
  const double dx = p_.x0 - p_.x1, dy = p_.y0 - p_.y1;
  const double w = std::fabs(sum) + std::fabs(dy) + std::fabs(dx);
  const double h = w * std::sqrt((sum / w) * (sum / w) + (dx / w) * (dx / w) + (dy / w) * (dy / w));
  q.alpha = dx / h;
  q.beta = dy / h;
  q.gamma = sum / h;
  q.delta = q.alpha * q.alpha + q.beta * q.beta - (q.gamma * q.tau) * (q.gamma * q.tau);
  for (double v : {radius_, q.tau, q.alpha, q.beta, q.gamma, q.delta, 1 / radius_})
    if (!std::isfinite(v)) background_only_ = true;
}

RadialShadeGeometry::Region RadialShadeGeometry::Classify(double u, double v,
                                                          double& distance) const {
  double dk0, dk1;
  const bool k0 = k0_.Inside(u, v, dk0);
  const bool k1 = k1_.Inside(u, v, dk1);
  if (nested_) {
    if (!k0) {
      distance = dk0;
      if (tangent1_.kind == RadialRegionShape::kNone) return kBeforeStart;
      double dtangent1;
      const bool in_tangent1 = tangent1_.Inside(u, v, dtangent1);
      distance = std::min(distance, dtangent1);
      return in_tangent1 ? kBeforeStart : kOutsideTangents;
    }
    distance = std::min(dk0, dk1);
    return k1 ? kInsideBoth : kBetween;
  }
  double dtangent1, dtangent2, dcut0, dcut1;
  const bool in_tangent1 = tangent1_.Inside(u, v, dtangent1);
  const bool in_tangent2 = tangent2_.Inside(u, v, dtangent2);
  const double tangents = std::min(dtangent1, dtangent2);
  if (!in_tangent1 || !in_tangent2) {
    distance = tangents;
    return kOutsideTangents;
  }
  const bool in_cut0 = cut0_.Inside(u, v, dcut0);
  const bool in_cut1 = cut1_.Inside(u, v, dcut1);
  if (!k0 && !in_cut0) {
    distance = std::min(tangents, dk0);
    return kBeforeStart;
  }
  if (!k1 && !in_cut1) {
    distance = std::min(tangents, dk1);
    return kAfterEnd;
  }
  if (k1) {
    distance = std::min(dk0, dk1);
    return k0 ? kInsideBoth : kInsideEndOnly;
  }
  distance = std::min({tangents, dk0, dk1});
  return kBetween;
}

RadialShadeGeometry::Action RadialShadeGeometry::ActionOf(Region region) const {
  switch (region) {
    case kOutsideTangents:
      return kBackground;
    case kBetween:
      return kGradient;
    case kInsideEndOnly:
      return p_.extend_end ? kEndColour : kGradientOtherRoot;
    case kInsideBoth:
      // Inside both circles no circle between them passes through the
      // point; those beyond pass through it only outside nested circles.
      if (p_.extend_end) return kEndColour;
      return !nested_ && p_.extend_start ? kStartColour : kBackground;
    case kBeforeStart:
      return p_.extend_start ? kStartColour : kBackground;
    case kAfterEnd:
      return p_.extend_end ? kEndColour : kBackground;
  }
  return kBackground;
}

void RadialShadeGeometry::Normalise(double u, double v, double& px, double& py) const {
  px = (u - (p_.x0 + p_.x1) / 2) / radius_;
  py = (v - (p_.y0 + p_.y1) / 2) / radius_;
}

}  // namespace pdfssdetail

namespace shade_detail {
namespace {

using pdfssdetail::RadialShadeGeometry;

// The smaller factor by which the linear part of m scales a length (its
// smaller singular value): no point moves less under it.
double SmallerScale(const Matrix& m) {
  return std::fabs(std::hypot(m.a + m.d, m.b - m.c) - std::hypot(m.a - m.d, m.b + m.c)) / 2;
}

// Type 3. Each run starts with its first pixel classified: the run goes on
// as long as the pixels are sure to stay in that pixel's region, so that
// the areas of one colour (background, extensions) are computed once and
// copied, and inside the gradient only the circle parameter is solved.
class RadialShadeSampler final : public ShadeRowPainter {
 public:
  RadialShadeSampler(const ShadeRowSetup& setup, const Matrix& matrix,
                     const pdfssdetail::RadialShadeParams& params)
      : ShadeRowPainter(setup),
        geometry_(params),
        device_(setup.device),
        inverse_(setup.inverse),
        scale_(SmallerScale(matrix)) {
    setup.output->BuildTable(geometry_.params().t0, geometry_.params().t1);
  }

  void SetYImpl(std::int32_t y) override {
    ShadeRowPainter::SetYImpl(y);
    y_ = y;
  }
  void IncrementYImpl() override {
    ShadeRowPainter::IncrementYImpl();
    ++y_;
  }

  std::int32_t SetXImpl(std::int32_t x, std::int32_t limit) override {
    segmentKind = 0;
    if (y_ < device_.y0 || y_ >= device_.y1 || x >= device_.x1) return limit;
    if (x < device_.x0) return std::min(limit, device_.x0);
    const double cx = x + 0.5, cy = y_ + 0.5;
    const double u = inverse_.a * cx + inverse_.c * cy + inverse_.e;
    const double v = inverse_.b * cx + inverse_.d * cy + inverse_.f;
    RadialShadeGeometry::Action action = RadialShadeGeometry::kBackground;
    std::int32_t end = device_.x1;
    if (!geometry_.background_only()) {
      double distance;
      action = geometry_.ActionOf(geometry_.Classify(u, v, distance));
      end = RunEnd(x, scale_ * distance);
    }
    end = std::min(end, limit);
    imaging_model::PlaneCursor& row = *triples()[1].colour;
    const std::ptrdiff_t stride = row.descriptor->channelStep;
    std::uint8_t* first = row.At(x);
    if (!WritePoint(u, v, action, first, stride)) return end;
    segmentKind = 1;
    const std::uint64_t m = output().DestinationCount();
    if (action == RadialShadeGeometry::kGradient ||
        action == RadialShadeGeometry::kGradientOtherRoot) {
      FillGradient(action == RadialShadeGeometry::kGradient, m, u, v, first,
                   row.descriptor->xStep, stride, end - x - 1);
      return end;
    }
    for (std::int32_t i = x + 1; i < end; ++i) {
      std::uint8_t* out = row.At(i);
      for (std::uint64_t k = 0; k < m; ++k)
        out[static_cast<std::ptrdiff_t>(k) * stride] = first[static_cast<std::ptrdiff_t>(k) * stride];
    }
    return end;
  }

 private:
  // The row painter's per-pixel hook: one point alone (SetXImpl above
  // fills whole runs instead).
  bool Shade(double u, double v, std::uint8_t* out, std::ptrdiff_t stride) override {
    if (geometry_.background_only()) return WriteBackground(out, stride);
    double distance;
    return WritePoint(u, v, geometry_.ActionOf(geometry_.Classify(u, v, distance)), out, stride);
  }

  // The count pixels after the one at first, whose shading-space point is
  // (u, v), in the gradient by the root kGradient (or the other) names.
  // The loop is made for each root and the common destination counts, so
  // that a pixel costs only its arithmetic.
  void FillGradient(bool gradient_root, std::uint64_t m, double u, double v, std::uint8_t* first,
                    std::ptrdiff_t x_step, std::ptrdiff_t stride, std::int32_t count) const {
    if (gradient_root) return FillGradientOf<true>(m, u, v, first, x_step, stride, count);
    FillGradientOf<false>(m, u, v, first, x_step, stride, count);
  }
  template <bool kGradientRoot>
  void FillGradientOf(std::uint64_t m, double u, double v, std::uint8_t* first,
                      std::ptrdiff_t x_step, std::ptrdiff_t stride, std::int32_t count) const {
    switch (m) {
      case 1:
        return FillGradientRun<kGradientRoot, 1>(u, v, first, x_step, stride, count);
      case 3:
        return FillGradientRun<kGradientRoot, 3>(u, v, first, x_step, stride, count);
      case 4:
        return FillGradientRun<kGradientRoot, 4>(u, v, first, x_step, stride, count);
      default:
        return FillGradientRun<kGradientRoot, 0>(u, v, first, x_step, stride, count);
    }
  }
  // M 0: any destination count.
  template <bool kGradientRoot, std::uint64_t M>
  void FillGradientRun(double u, double v, std::uint8_t* first, std::ptrdiff_t x_step,
                       std::ptrdiff_t stride, std::int32_t count) const {
    double px, py;
    geometry_.Normalise(u, v, px, py);
    const double step_x = inverse_.a * geometry_.NormalisedScale();
    const double step_y = inverse_.b * geometry_.NormalisedScale();
    const pdfssdetail::RadialSolver solver = geometry_.solver();
    const pdfssdetail::ShadeTable table = output().table();
    const std::uint64_t m = output().DestinationCount();
    std::uint8_t* out = first;
    for (std::int32_t i = 0; i < count; ++i) {
      px += step_x;
      py += step_y;
      out += x_step;
      const double t = solver.T(solver.Solve<kGradientRoot>(px, py));
      if constexpr (M == 0) {
        const std::uint8_t* entry = table.entries + table.Index(t) * m;
        for (std::uint64_t k = 0; k < m; ++k) out[static_cast<std::ptrdiff_t>(k) * stride] = entry[k];
      } else {
        table.Write<M>(out, stride, t);
      }
    }
  }

  // The colour of point (u, v) under action; false when it paints nothing.
  bool WritePoint(double u, double v, RadialShadeGeometry::Action action, std::uint8_t* out,
                  std::ptrdiff_t stride) const {
    const pdfssdetail::RadialShadeParams& p = geometry_.params();
    switch (action) {
      case RadialShadeGeometry::kBackground:
        return WriteBackground(out, stride);
      case RadialShadeGeometry::kStartColour:
        output().WriteFromTable(out, stride, p.t0);
        return true;
      case RadialShadeGeometry::kEndColour:
        output().WriteFromTable(out, stride, p.t1);
        return true;
      case RadialShadeGeometry::kGradient:
      case RadialShadeGeometry::kGradientOtherRoot: {
        double px, py;
        geometry_.Normalise(u, v, px, py);
        output().WriteFromTable(out, stride, geometry_.T(geometry_.Solve(px, py, action)));
        return true;
      }
    }
    return false;
  }

  // The end of a run that may take pixels up to `pixels` device pixels
  // from x: at least the one pixel, at most the device rectangle.
  std::int32_t RunEnd(std::int32_t x, double pixels) const {
    if (!(pixels >= 1)) return x + 1;  // also NaN
    const double end = x + std::floor(pixels);
    return end < device_.x1 ? static_cast<std::int32_t>(end) : device_.x1;
  }

  RadialShadeGeometry geometry_;
  mvk::int_rectangle device_;
  Matrix inverse_;
  double scale_;
  std::int32_t y_ = 0;
};

}  // namespace

imaging_model::RasterPainter* CreateRowShading(SmoothShadeTarget& target,
                                               const mvk::int_rectangle& device,
                                               const Matrix& matrix, std::int32_t intent,
                                               bool by_sh, const store::Dictionary& shading,
                                               std::int32_t type) {
  const std::uint64_t inputs = type == 1 ? 2 : 1;
  const SmoothShadeCommon common = pdfssdetail::ReadSmoothShadeCommon(
      target, shading, by_sh, inputs, true,
      target.memo ? target.memo->Find(target, shading, intent) : nullptr);
  double domain[4] = {0, 1, 0, 1};
  Matrix function_matrix;
  double coords[4] = {};
  bool extend[2] = {false, false};
  pdfssdetail::RadialShadeParams radial;
  if (type == 1) {
    ReadDomain(shading, domain, 4);
    if (std::optional<store::Array> m = shading.GetOptionalArray("Matrix")) {
      double v[6];
      for (std::size_t i = 0; i < 6; ++i) v[i] = m->GetNumber(i);
      function_matrix = {v[0], v[1], v[2], v[3], v[4], v[5]};
    }
  } else if (type == 2) {
    const store::Array c = shading.GetArray("Coords");
    for (std::size_t i = 0; i < 4; ++i) coords[i] = c.GetNumber(i);
    ReadDomain(shading, domain, 2);
    ReadExtend(shading, extend);
  } else {
    radial = pdfssdetail::ReadRadialShadeParams(shading);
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
    default:
      return heap.create<RadialShadeSampler>(*setup, matrix, radial);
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
