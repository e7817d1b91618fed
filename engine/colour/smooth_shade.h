// Smooth shadings (PDF shading types 1 to 7) as raster painters over a
// device rectangle. Types 1 to 3 are sampled row by row as the compositor
// asks for runs; types 4 to 7 (triangle meshes and patches) are painted
// whole into a raster while the painter is made, and the painter reads it.
// The colour of a shading is computed in doubles (function, then the
// converter to the destination space) and quantised to bytes last; the
// one-input types look their colours up in a 257-entry table made once.
// Everything lives on the calling thread's transient heap, but for what a
// painting's ShadingMemo keeps for the next painting of a shading.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/colour/color_converter_base.h"
#include "engine/colour/color_space_construction.h"
#include "engine/colour/function.h"
#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/matrix.h"
#include "engine/raster/raster_painter.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::render {

class ShadingMemo;

// What a shading is painted into, and what it reports back.
struct SmoothShadeTarget {
  MorvaneContext* context = nullptr;
  // The destination's colour space: its component count is the number of
  // colour bytes a pixel gets.
  color::ColorSpaceRef space;
  pdfcolor::ColorSpaceCache* cache = nullptr;
  // The resources a named colour space is looked up in.
  std::optional<store::Dictionary> resources;
  // Out: a mesh or patch shading stopped at its painting budget, so part
  // of it was not drawn.
  bool stopped_early = false;
  // Out: the triangles a mesh or patch shading filled (for measurements).
  std::uint64_t triangles = 0;
  // What the painting keeps of the shadings it has painted; null: nothing.
  ShadingMemo* memo = nullptr;
};

// The painter of the shading over the device rectangle, shading space
// mapped to device space by matrix; null when nothing is to be painted (a
// pattern colour space without base, a singular matrix, a degenerate
// geometry). by_sh: painted by the sh operator, which ignores Background.
// mvk::corrupt_data for malformed dictionaries and data.
imaging_model::RasterPainter* CreateSmoothShadeRP(SmoothShadeTarget& target,
                                                  const mvk::int_rectangle& device,
                                                  const Matrix& matrix, std::int32_t intent,
                                                  bool by_sh, const store::Dictionary& shading);

namespace pdfssdetail {

// Components of a colour the shading code carries: the widest DeviceN.
inline constexpr std::size_t kMostShadeValues = 32;

// The Function entry: one function of all outputs, or an array of
// one-output functions, each taking `inputs` inputs.
class SmoothShadeFunction {
 public:
  SmoothShadeFunction(MorvaneContext* context, const store::Object& value, std::uint64_t inputs);
  void Evaluate(double* out, const double* in) const;
  std::uint64_t OutputCount() const { return output_count_; }
  // The memory its functions hold.
  std::uint64_t MemorySize() const;

 private:
  content::FunctionRef functions_[kMostShadeValues];
  std::uint64_t count_ = 0;
  std::uint64_t output_count_ = 0;
};

// What a painting keeps of one shading painted into one destination: its
// function, and the colour table of its one-input types.
struct ShadingMemoEntry {
  store::ObjectReference shading;
  std::optional<store::ObjectReference> resources;
  // Held, so that no other space takes its address while the memo lives.
  color::ColorSpaceRef destination;
  std::int32_t intent = 0;
  std::unique_ptr<SmoothShadeFunction> function;  // null: not built, or not kept
  bool has_table = false;
  double t0 = 0, t1 = 0;
  std::vector<std::uint8_t> table;
};

// The entries every shading dictionary shares.
struct SmoothShadeCommon {
  color::ColorSpaceRef space;  // empty for a pattern space without base
  std::uint64_t background_count = 0;
  double background[kMostShadeValues] = {};
  bool has_bbox = false;
  double bbox[4] = {};  // x0, y0, x1, y1, normalised
  bool anti_alias = false;
  const SmoothShadeFunction* function = nullptr;  // on the transient heap, or the memo's
  ShadingMemoEntry* memo = nullptr;  // where the function and colour table are kept, or null
};

// inputs: what the type's function takes (2 for type 1, else 1). Without
// a function, types 1 to 3 take their components straight from those
// inputs, so a colour space of more components is refused.
// The shading's BBox normalised (x0, y0, x1, y1); false without one.
// mvk::corrupt_data for one that is not an array of four numbers.
bool ReadShadingBBox(const store::Dictionary& shading, double bbox[4]);

// memo: where the function is kept (or found) for the next painting of
// the shading, or null.
SmoothShadeCommon ReadSmoothShadeCommon(SmoothShadeTarget& target, const store::Dictionary& shading,
                                        bool ignore_background, std::uint64_t inputs,
                                        bool components_from_inputs,
                                        ShadingMemoEntry* memo = nullptr);

// A destination component as a byte: floor(255 × c) of c clamped to [0,
// 1], NaN giving 0. The clamped product is never negative, so truncation
// is its floor.
inline std::uint8_t ShadeByte(double c) {
  return static_cast<std::uint8_t>(static_cast<int>(color::Clamp01(c) * 255.0));
}

// The 257 colours of a one-input shading over [t0, t1], m bytes each. A
// plain value: the loops over a run hold a copy, whose numbers then stay
// in registers while the loop writes bytes (which may alias anything).
struct ShadeTable {
  const std::uint8_t* entries = nullptr;
  double t0 = 0, t1 = 0, low = 0, high = 0, scale = 0;

  // Entry index of t: t clamped to the table's range; t0 = t1 and NaN
  // give entry 0. Inline: the one-input shadings look up every pixel.
  std::size_t Index(double t) const {
    if (!(t1 != t0) || std::isnan(t)) return 0;
    const double index = (std::clamp(t, low, high) - t0) * scale + 0.5;
    // Out of range only through rounding (or a non-finite span): clamped
    // in doubles before the conversion, which truncates to the floor.
    if (!(index > 0)) return 0;
    return index < 256 ? static_cast<std::size_t>(index) : 256;
  }
  // Entry of t for a destination count M known to the compiler.
  template <std::uint64_t M>
  void Write(std::uint8_t* out, std::ptrdiff_t stride, double t) const {
    const std::uint8_t* entry = entries + Index(t) * M;
    for (std::uint64_t i = 0; i < M; ++i) out[static_cast<std::ptrdiff_t>(i) * stride] = entry[i];
  }
};

// The colour stage: inputs (function inputs, or shading components) to
// destination bytes, ShadeByte of each destination component.
class ShadeColorOutput {
 public:
  ShadeColorOutput(const SmoothShadeCommon& common, const color::ColorSpace& destination,
                   std::int32_t intent);

  std::uint64_t DestinationCount() const { return m_; }
  bool HasBackground() const { return has_background_; }
  const std::uint8_t* Background() const { return background_; }

  void WritePixel(std::uint8_t* out, std::ptrdiff_t stride, const double* in) const;
  // Destination components already computed.
  void WriteDestination(std::uint8_t* out, std::ptrdiff_t stride, const double* components) const {
    for (std::uint64_t i = 0; i < m_; ++i)
      out[static_cast<std::ptrdiff_t>(i) * stride] = ShadeByte(components[i]);
  }
  // The inputs are the destination components themselves (no function, a
  // converter that only clamps): WritePixel is WriteDestination.
  bool PassesInputsThrough() const { return !function_ && identity_; }
  // Converts shading components to destination components.
  void Convert(double* destination, const double* components) const;

  // The table of one-input colours over [t0, t1]: 257 entries.
  void BuildTable(double t0, double t1);
  const ShadeTable& table() const { return table_; }
  std::size_t TableIndex(double t) const { return table_.Index(t); }
  void WriteFromTable(std::uint8_t* out, std::ptrdiff_t stride, double t) const {
    const std::uint8_t* entry = table_.entries + TableIndex(t) * m_;
    for (std::uint64_t i = 0; i < m_; ++i) out[static_cast<std::ptrdiff_t>(i) * stride] = entry[i];
  }

 private:
  const SmoothShadeFunction* function_;
  ShadingMemoEntry* memo_;
  color::DoubleColorConverter* converter_ = nullptr;
  // The converter only clamps (the same device family, not linear), which
  // writing the bytes does too: pixels skip it.
  bool identity_ = false;
  std::uint64_t n_ = 0;
  std::uint64_t m_ = 0;
  bool has_background_ = false;
  std::uint8_t background_[kMostShadeValues] = {};
  ShadeTable table_;
};

// The entries of a radial shading (type 3): the two circles [x0 y0 r0 x1
// y1 r1] of Coords, Domain [t0 t1] and Extend.
struct RadialShadeParams {
  double x0 = 0, y0 = 0, r0 = 0, x1 = 0, y1 = 0, r1 = 0;
  double t0 = 0, t1 = 1;
  bool extend_start = false, extend_end = false;
};

// mvk::corrupt_data for Coords missing or short, or Domain or Extend of the
// wrong kind.
RadialShadeParams ReadRadialShadeParams(const store::Dictionary& shading);

// A region border of a radial shading: a half-plane through (x, y) with
// unit normal (nx, ny), inside where (p - (x, y))·n >= 0; or a disc of
// centre (x, y) and radius r; or nothing (everything inside).
struct RadialRegionShape {
  enum Kind { kNone, kHalfPlane, kDisc };
  Kind kind = kNone;
  double x = 0, y = 0, nx = 0, ny = 0, r = 0;

  // Whether (u, v) is inside; distance gets how far the border is. A
  // half-plane answers at most 128 (and kNone always 128): a run is
  // never taken further than that on one classification.
  bool Inside(double u, double v, double& distance) const;
};

// The circle parameter of a radial shading at a normalised point, as a
// plain value (loops over a run hold a copy, kept in registers).
struct RadialSolver {
  double tau = 0, alpha = 0, beta = 0, gamma = 0, delta = 0;
  // Domain's ends after the swap of nested circles.
  double t0 = 0, t1 = 1;

  // Clamped to [-1, 1]; kGradientRoot: the root RadialShadeGeometry's
  // kGradient takes, else the other.
  template <bool kGradientRoot>
  double Solve(double px, double py) const {
    // delta·s² + gamma·e·s + gamma²·g = 0: the point on the circle of
    // parameter s, all in units of the mean radius.
    const double e = 2 * (alpha * px + beta * py - tau * gamma);
    const double g = px * px + py * py - 1;
    double s;
    if (std::fabs(delta) <= std::fabs(e / 256)) {
      s = -gamma * g / e;  // as good as linear: the other root is far out
    } else {
      const double root = std::sqrt(std::max(e * e - 4 * delta * g, 0.0));
      s = gamma * ((kGradientRoot ? root : -root) - e) / (2 * delta);
    }
    return std::clamp(s, -1.0, 1.0);
  }
  // Domain's t of circle parameter s.
  double T(double s) const { return (t1 + t0 + s * (t1 - t0)) / 2; }
};

// Where a point of a radial shading falls, and what is painted there.
// The plane is cut into regions by the two discs and, for circles that do
// not nest, the two common outer tangents and the lines through their
// touching points, so that a whole run of pixels is known to fall in one
// region and uniform runs are filled from one computed pixel. Inside the
// gradient, the circle parameter is solved per pixel in a normalised
// space: -1 on circle 0, +1 on circle 1.
class RadialShadeGeometry {
 public:
  enum Region { kOutsideTangents, kBetween, kInsideEndOnly, kInsideBoth, kBeforeStart, kAfterEnd };
  // What a region paints: nothing (or the background), the gradient by
  // one root or the other, the colour of t0 or of t1.
  enum Action { kBackground = 0, kGradient = 1, kGradientOtherRoot = 2, kStartColour = 4,
                kEndColour = 5 };

  explicit RadialShadeGeometry(const RadialShadeParams& params);

  // The circles, Domain and Extend after the swap that makes circle 0 the
  // larger of nested circles.
  const RadialShadeParams& params() const { return p_; }
  bool nested() const { return nested_; }
  // Circles of no size (r0 + r1 = 0), one circle given twice, or numbers
  // too large to work with: every point gets the background.
  bool background_only() const { return background_only_; }

  // The region of shading-space point (u, v); distance gets a lower bound
  // (shading units) on the distance to any other region.
  Region Classify(double u, double v, double& distance) const;
  Action ActionOf(Region region) const;

  // The normalised point of (u, v), and how far one shading unit moves it.
  void Normalise(double u, double v, double& px, double& py) const;
  double NormalisedScale() const { return 1 / radius_; }
  // The circle parameter at normalised point (px, py), clamped to
  // [-1, 1]: for kGradient the root that lies between the circles (the
  // larger of two for circles apart), for kGradientOtherRoot the other.
  double Solve(double px, double py, Action action) const {
    return action == kGradient ? solver_.Solve<true>(px, py) : solver_.Solve<false>(px, py);
  }
  const RadialSolver& solver() const { return solver_; }
  // Domain's t of circle parameter s.
  double T(double s) const { return solver_.T(s); }

 private:
  RadialShadeParams p_;
  bool nested_ = false;
  bool background_only_ = false;
  RadialRegionShape k0_, k1_, tangent1_, tangent2_, cut0_, cut1_;
  double radius_ = 0;
  RadialSolver solver_;
};

}  // namespace pdfssdetail

// What one painting keeps of the shadings it paints, so that a shading
// painted again (a `sh` under each of thousands of clips) takes its
// function and its colour table from the first time instead of building
// them anew: the same inputs give the same bytes. A shading is kept only
// when it is an indirect object: its reference, with the resources it is
// painted under (they resolve a named colour space), the destination
// space and the rendering intent, names what was built. At most
// kMostEntries shadings, whose kept functions hold at most
// kMostFunctionBytes; past that a painting builds its own as without a
// memo. One painting, one thread.
class ShadingMemo {
 public:
  static constexpr std::size_t kMostEntries = 32;
  static constexpr std::uint64_t kMostFunctionBytes = std::uint64_t{16} << 20;

  // The entry of the shading painted into target, made when missing; null
  // when the shading is not kept.
  pdfssdetail::ShadingMemoEntry* Find(const SmoothShadeTarget& target,
                                      const store::Dictionary& shading, std::int32_t intent);
  // The entry's function, built the first time; kept there when the
  // budget allows, else made on the transient heap.
  const pdfssdetail::SmoothShadeFunction* FunctionOf(pdfssdetail::ShadingMemoEntry& entry,
                                                     MorvaneContext* context,
                                                     const store::Object& value,
                                                     std::uint64_t inputs);

 private:
  std::vector<std::unique_ptr<pdfssdetail::ShadingMemoEntry>> entries_;
  std::uint64_t function_bytes_ = 0;
};

}  // namespace morvane::pdf::render
