#include "engine/colour/shade_painters.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/colour/patch_mesh.h"
#include "engine/colour/stream_data.h"
#include "engine/foundation/data_io/bit_reader.h"
#include "engine/foundation/data_io/buffered_data_block_stream.h"
#include "engine/raster/fast_pixel_buffer_raster_painter.h"
#include "engine/raster/matrix_operations.h"
#include "engine/raster/operation_raster_painter.h"
#include "engine/store/array.h"

namespace morvane::pdf::render::shade_detail {

using pdfssdetail::kMostShadeValues;
using pdfssdetail::ShadeColorOutput;
using pdfssdetail::SmoothShadeCommon;

std::optional<ShadeRowSetup> MakeShadeRowSetup(SmoothShadeTarget& target,
                                               const mvk::int_rectangle& device,
                                               const Matrix& matrix, std::int32_t intent,
                                               const SmoothShadeCommon& common) {
  if (device.x1 <= device.x0 || device.y1 <= device.y0) return std::nullopt;
  ShadeRowSetup setup;
  if (!imaging_model::InvertMatrix(setup.inverse, matrix)) return std::nullopt;
  setup.context = target.context;
  setup.device = device;
  setup.output = color::CurrentHeap().create<ShadeColorOutput>(common, *target.space, intent);
  setup.budget = GetTimeSliceBudget();
  return setup;
}

// ---- Row painter.

ShadeRowPainter::ShadeRowPainter(const ShadeRowSetup& setup) : setup_(setup) {
  MorvaneContext& context = *setup.context;
  mvk::transient_heap& heap = color::CurrentHeap();
  const std::uint64_t m = setup.output->DestinationCount();
  const imaging_model::PaintArea area{setup.device, setup.device.x0, setup.device.x1};
  colour_ = imaging_model::MakeScratchRaster(
                heap, context, imaging_model::MakeRasterLayout(m, 0, 0, true, false, true), area)
                .colour;
  zero_colour_descriptor_ = {static_cast<std::int64_t>(m), 0, 0, 0, 0, 1};
  zero_sample_ = {imaging_model::ZeroSample(), &context.origin_rectangle(),
                  &context.constant_plane_descriptor(), imaging_model::ZeroSample(), 0};
  zero_colour_ = {imaging_model::ZeroSample(), &context.origin_rectangle(),
                  &zero_colour_descriptor_, imaging_model::ZeroSample(), 0};
  triples_[0] = {&zero_sample_, &zero_sample_, &zero_colour_};
  triples_[1] = {nullptr, nullptr, colour_};
  SetPlanes(2, triples_, setup.device, 0);
}

bool ShadeRowPainter::WriteBackground(std::uint8_t* out, std::ptrdiff_t stride) const {
  if (!setup_.output->HasBackground()) return false;
  const std::uint8_t* bytes = setup_.output->Background();
  for (std::uint64_t i = 0; i < setup_.output->DestinationCount(); ++i)
    out[static_cast<std::ptrdiff_t>(i) * stride] = bytes[i];
  return true;
}

bool ShadeRowPainter::ShadePixel(std::int32_t x) {
  const Matrix& m = setup_.inverse;
  const double px = x + 0.5, py = y_ + 0.5;
  const double u = m.a * px + m.c * py + m.e, v = m.b * px + m.d * py + m.f;
  return Shade(u, v, colour_->At(x), colour_->descriptor->channelStep);
}

std::int32_t ShadeRowPainter::SetXImpl(std::int32_t x, std::int32_t limit) {
  const mvk::int_rectangle& d = setup_.device;
  segmentKind = 0;
  if (y_ < d.y0 || y_ >= d.y1 || x >= d.x1) return limit;
  if (x < d.x0) return std::min(limit, d.x0);
  limit = std::min(limit, d.x1);
  const bool opaque = ShadePixel(x);
  std::int32_t end = x + 1;
  while (end < limit && ShadePixel(end) == opaque) ++end;
  segmentKind = opaque ? 1 : 0;
  return end;
}

// ---- The raster of a mesh or patch shading and its triangle filler.

GouraudPolygonSampler::GouraudPolygonSampler(MorvaneContext& context,
                                             const mvk::int_rectangle& device, const Matrix& matrix,
                                             const ShadeColorOutput& output, std::uint64_t values,
                                             bool destination_values)
    : context_(context),
      device_(device),
      matrix_(matrix),
      output_(output),
      k_(values),
      destination_values_(destination_values) {
  Matrix inverse;
  if (!imaging_model::InvertMatrix(inverse, matrix)) throw mvk::corrupt_data();
  mvk::transient_heap& heap = color::CurrentHeap();
  raster_ = heap.create<imaging_model::Raster>(
      context, heap, device,
      imaging_model::MakeRasterLayout(output.DestinationCount(), 2, 2, true, false, false), true);
  budget_ = GetTimeSliceBudget();
  const std::uint64_t area = static_cast<std::uint64_t>(device.x1 - device.x0) *
                             static_cast<std::uint64_t>(device.y1 - device.y0);
  work_limit_ = 64 * area + (std::uint64_t{1} << 20);
}

void GouraudPolygonSampler::Map(double& x, double& y) const {
  const double u = x, v = y;
  x = matrix_.a * u + matrix_.c * v + matrix_.e;
  y = matrix_.b * u + matrix_.d * v + matrix_.f;
}

void GouraudPolygonSampler::PaintPixel(std::int32_t x, std::int32_t y, const double* values) {
  std::uint8_t* colour = color::ViewPixel(*raster_->colour(), x, y);
  const std::ptrdiff_t stride = raster_->colour()->descriptor->channelStep;
  if (destination_values_)
    output_.WriteDestination(colour, stride, values);
  else
    output_.WritePixel(colour, stride, values);
  *color::ViewPixel(*raster_->shape(), x, y) = 255;
}

namespace {

// The bytes of M destination components over count + 1 pixels, for the
// M = 1, 3 and 4 of the device spaces: the values are held in locals,
// which the byte stores (that may alias anything) leave in registers.
template <std::uint64_t M>
void WriteDestinationRun(std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride,
                         std::ptrdiff_t colour_step, std::uint8_t* shape,
                         std::ptrdiff_t shape_step, const double* values, const double* step) {
  double v[M], d[M];
  std::copy(values, values + M, v);
  std::copy(step, step + M, d);
  for (std::int32_t x = 0;; ++x) {
    for (std::uint64_t i = 0; i < M; ++i)
      out[static_cast<std::ptrdiff_t>(i) * stride] = pdfssdetail::ShadeByte(v[i]);
    *shape = 255;
    if (x == count) break;
    for (std::uint64_t i = 0; i < M; ++i) v[i] += d[i];
    out += colour_step;
    shape += shape_step;
  }
}

}  // namespace

void GouraudPolygonSampler::PaintRun(std::int32_t x0, std::int32_t x1, std::int32_t row,
                                     double* values, const double* step) {
  const imaging_model::PlaneView& colour = *raster_->colour();
  const std::ptrdiff_t stride = colour.descriptor->channelStep;
  const std::ptrdiff_t colour_step = colour.descriptor->xStep;
  const std::ptrdiff_t shape_step = raster_->shape()->descriptor->xStep;
  std::uint8_t* out = color::ViewPixel(colour, x0, row);
  std::uint8_t* shape = color::ViewPixel(*raster_->shape(), x0, row);
  const std::int32_t count = x1 - x0;
  if (destination_values_ || output_.PassesInputsThrough()) {
    // The values are the destination components (k_ of them).
    switch (k_) {
      case 1:
        return WriteDestinationRun<1>(count, out, stride, colour_step, shape, shape_step, values,
                                      step);
      case 3:
        return WriteDestinationRun<3>(count, out, stride, colour_step, shape, shape_step, values,
                                      step);
      case 4:
        return WriteDestinationRun<4>(count, out, stride, colour_step, shape, shape_step, values,
                                      step);
      default:
        break;
    }
  }
  for (std::int32_t x = 0;; ++x) {
    if (destination_values_)
      output_.WriteDestination(out, stride, values);
    else
      output_.WritePixel(out, stride, values);
    *shape = 255;
    if (x == count) break;
    for (std::uint64_t i = 0; i < k_; ++i) values[i] += step[i];
    out += colour_step;
    shape += shape_step;
  }
}

void GouraudPolygonSampler::AttachDepthBuffer(const mvk::int_rectangle& area) {
  depth_area_ = mvk::rectangle::intersect(area, device_);
  const std::uint64_t size =
      MultiplyIntOrThrow(depth_area_.x1 - depth_area_.x0, depth_area_.y1 - depth_area_.y0);
  if (size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
    mvk::throw_overflow_error();
  if (depth_.size() < size) depth_.resize(size);
  std::fill(depth_.begin(), depth_.begin() + static_cast<std::ptrdiff_t>(size), 0);
  depth_attached_ = true;
}

bool GouraudPolygonSampler::PassDepth(std::int32_t x, std::int32_t y, std::uint16_t z) {
  const mvk::int_rectangle& d = depth_area_;
  if (x < d.x0 || x >= d.x1 || y < d.y0 || y >= d.y1) return true;
  std::uint16_t& stored =
      depth_[static_cast<std::size_t>(y - d.y0) * static_cast<std::size_t>(d.x1 - d.x0) +
             static_cast<std::size_t>(x - d.x0)];
  if (z < stored) return false;
  stored = z;
  return true;
}

void GouraudPolygonSampler::FillBackground() {
  const std::uint8_t* bytes = output_.Background();
  const std::ptrdiff_t stride = raster_->colour()->descriptor->channelStep;
  for (std::int32_t y = device_.y0; y < device_.y1; ++y) {
    for (std::int32_t x = device_.x0; x < device_.x1; ++x) {
      std::uint8_t* colour = color::ViewPixel(*raster_->colour(), x, y);
      for (std::uint64_t i = 0; i < output_.DestinationCount(); ++i)
        colour[static_cast<std::ptrdiff_t>(i) * stride] = bytes[i];
      *color::ViewPixel(*raster_->shape(), x, y) = 255;
    }
    ConsumeTimeSlice(budget_, 100 * (device_.x1 - device_.x0));
  }
}

// One side of a triangle from its top end P to its bottom end Q, walked
// row by row: the side evaluated at the top and the bottom of the current
// row, each the linear mix (1 − f)·P + f·Q, cut to the side's ends.
class GouraudPolygonSampler::EdgeWalker {
 public:
  EdgeWalker(const ShadeVertex& p, const ShadeVertex& q, std::uint64_t k, bool depth)
      : p_(p), q_(q), py_(p.y), qy_(q.y), k_(k), depth_(depth) {
    // A side less than an eighth of a pixel high (a horizontal one) is
    // stretched to 1/8 downwards, or, at the bottom of its row, so that it
    // ends on the row's bottom: it stays within its own row.
    if (qy_ - py_ < kLeast) {
      if (py_ - std::floor(py_) + kLeast < 1 || std::floor(py_) != std::floor(qy_)) {
        qy_ = py_ + kLeast;
      } else {
        const double bottom = std::ceil(py_);
        py_ = bottom - kLeast;
        qy_ = bottom;
      }
      height_ = kLeast;
    } else {
      height_ = qy_ - py_;
    }
  }

  void Start(std::int32_t row) {
    Evaluate(row, points_[0]);
    Evaluate(row + 1.0, points_[1]);
    top_ = 0;
    // x is linear along the side: whichever end of the row is leftmost
    // stays so on every row.
    min_is_top_ = points_[0].x <= points_[1].x;
  }
  void Step(std::int32_t row) {
    top_ ^= 1;
    Evaluate(row + 2.0, points_[top_ ^ 1]);
  }
  const EdgePoint& Min() const { return points_[min_is_top_ ? top_ : top_ ^ 1]; }
  const EdgePoint& Max() const { return points_[min_is_top_ ? top_ ^ 1 : top_]; }

 private:
  static constexpr double kLeast = 1.0 / 8;

  void Evaluate(double y, EdgePoint& out) const {
    const double f = (y - py_) / height_;
    if (!(f > 0) || f >= 1) {
      const bool top = !(f > 0);
      const ShadeVertex& end = top ? p_ : q_;
      out.x = end.x;
      out.depth = end.depth;
      std::copy(end.v, end.v + k_, out.v);
      return;
    }
    const double g = 1 - f;
    out.x = g * p_.x + f * q_.x;
    if (depth_) out.depth = g * p_.depth + f * q_.depth;
    for (std::uint64_t i = 0; i < k_; ++i) out.v[i] = g * p_.v[i] + f * q_.v[i];
  }

  // The ends, with their heights as stretched.
  const ShadeVertex& p_;
  const ShadeVertex& q_;
  double py_, qy_;
  std::uint64_t k_;
  bool depth_;
  double height_;
  EdgePoint points_[2];
  int top_ = 0;
  bool min_is_top_ = true;
};

void GouraudPolygonSampler::FillTriangle(const ShadeVertex& a, const ShadeVertex& b,
                                         const ShadeVertex& c) {
  ++triangles_;
  ++work_;
  for (const ShadeVertex* p : {&a, &b, &c})
    if (!std::isfinite(p->x) || !std::isfinite(p->y)) return;
  // Top to bottom; of corners at one height the one given first is higher.
  const ShadeVertex* top = &a;
  const ShadeVertex* middle = &b;
  const ShadeVertex* bottom = &c;
  if (middle->y < top->y) std::swap(top, middle);
  if (bottom->y < middle->y) {
    std::swap(middle, bottom);
    if (middle->y < top->y) std::swap(top, middle);
  }
  // The upper part ends on the row nearest the middle corner.
  const double split = std::floor(middle->y + 0.5);
  const double r0 = std::floor(top->y), r2 = std::ceil(bottom->y);
  const bool long_side_left =
      (bottom->y - top->y) * (middle->x - top->x) - (middle->y - top->y) * (bottom->x - top->x) >=
      0;
  if (long_side_left) {
    FillTrapezoid(r0, split, *top, *bottom, *top, *middle);
    FillTrapezoid(split, r2, *top, *bottom, *middle, *bottom);
  } else {
    FillTrapezoid(r0, split, *top, *middle, *top, *bottom);
    FillTrapezoid(split, r2, *middle, *bottom, *top, *bottom);
  }
}

void GouraudPolygonSampler::FillTrapezoid(double r0, double r1, const ShadeVertex& left_top,
                                          const ShadeVertex& left_bottom,
                                          const ShadeVertex& right_top,
                                          const ShadeVertex& right_bottom) {
  // Rows cut to the device in doubles, before they become ints.
  r0 = std::max(r0, static_cast<double>(device_.y0));
  r1 = std::min(r1, static_cast<double>(device_.y1));
  if (!(r0 < r1) || Spent()) return;
  const std::int32_t first = static_cast<std::int32_t>(r0), end = static_cast<std::int32_t>(r1);
  EdgeWalker left(left_top, left_bottom, k_, depth_attached_);
  EdgeWalker right(right_top, right_bottom, k_, depth_attached_);
  left.Start(first);
  right.Start(first);
  for (std::int32_t row = first;;) {
    FillSpan(row, left.Min(), right.Max());
    if (++row >= end || Spent()) break;
    left.Step(row - 1);
    right.Step(row - 1);
  }
}

void GouraudPolygonSampler::FillSpan(std::int32_t row, const EdgePoint& left,
                                     const EdgePoint& right) {
  // Pixels d to last, d the pixel of the left end and last the one before
  // the right end's ceiling; cut to the device in doubles.
  const double d = std::floor(left.x), e = std::ceil(right.x);
  const double last = d < e ? e - 1 : d;
  const double from = std::max(d, static_cast<double>(device_.x0));
  const double to = std::min(last, static_cast<double>(device_.x1) - 1);
  if (!(from <= to)) return;
  const double steps = last - d;
  double values[kMostShadeValues], step[kMostShadeValues];
  if (steps == 0) {
    for (std::uint64_t i = 0; i < k_; ++i) {
      values[i] = (left.v[i] + right.v[i]) / 2;
      step[i] = 0;
    }
  } else {
    const double t = (from - d) / steps;
    for (std::uint64_t i = 0; i < k_; ++i) {
      step[i] = (right.v[i] - left.v[i]) / steps;
      values[i] = t == 1 ? right.v[i] : left.v[i] + t * (right.v[i] - left.v[i]);
    }
  }
  // Depth in 16-bit steps: floor(65535 × depth) at each end, the step an
  // integer division.
  std::int64_t depth = 0, depth_step = 0;
  if (depth_attached_) {
    auto quantise = [](double z) -> std::int64_t {
      return static_cast<std::int64_t>(std::floor(65535 * std::clamp(z, 0.0, 1.0)));
    };
    const std::int64_t near = quantise(left.depth), far = quantise(right.depth);
    if (steps == 0) {
      depth = (near + far) / 2;
    } else {
      // Past 65535 steps the integer step is 0.
      if (steps <= 65535) {
        depth_step = (far - near) / static_cast<std::int64_t>(steps);
        depth = near + static_cast<std::int64_t>(from - d) * depth_step;
      } else {
        depth = near;
      }
    }
  }
  const std::int32_t x0 = static_cast<std::int32_t>(from), x1 = static_cast<std::int32_t>(to);
  std::int64_t painted = 0;
  bool flat = !depth_attached_;
  for (std::uint64_t i = 0; i < k_ && flat; ++i) flat = step[i] == 0;
  if (flat) {
    // One colour all along (a flat triangle, a patch piece of one colour):
    // worked out once and copied.
    PaintPixel(x0, row, values);
    const imaging_model::PlaneView& colour = *raster_->colour();
    const std::ptrdiff_t stride = colour.descriptor->channelStep;
    const std::ptrdiff_t colour_step = colour.descriptor->xStep;
    const std::ptrdiff_t shape_step = raster_->shape()->descriptor->xStep;
    const std::uint8_t* bytes = color::ViewPixel(colour, x0, row);
    std::uint8_t* out = color::ViewPixel(colour, x0, row);
    std::uint8_t* shape = color::ViewPixel(*raster_->shape(), x0, row);
    const std::uint64_t m = output_.DestinationCount();
    for (std::int32_t x = x0 + 1; x <= x1; ++x) {
      out += colour_step;
      shape += shape_step;
      for (std::uint64_t i = 0; i < m; ++i)
        out[static_cast<std::ptrdiff_t>(i) * stride] =
            bytes[static_cast<std::ptrdiff_t>(i) * stride];
      *shape = 255;
    }
    painted = std::int64_t{x1} - x0 + 1;
  } else if (!depth_attached_) {
    PaintRun(x0, x1, row, values, step);
    painted = std::int64_t{x1} - x0 + 1;
  } else {
    for (std::int32_t x = x0;; ++x) {
      if (PassDepth(x, row, static_cast<std::uint16_t>(depth))) {
        PaintPixel(x, row, values);
        ++painted;
      }
      if (x == x1) break;
      for (std::uint64_t i = 0; i < k_; ++i) values[i] += step[i];
      depth += depth_step;
    }
  }
  work_ += static_cast<std::uint64_t>(painted);
  if (painted > 1)
    ConsumeTimeSlice(budget_, static_cast<std::int32_t>(std::min<std::int64_t>(
                                  200 * (painted - 1), std::numeric_limits<std::int32_t>::max())));
}

imaging_model::RasterPainter* GouraudPolygonSampler::MakePainter() {
  return imaging_model::MakeFastPixelBufferRasterPainter(color::CurrentHeap(), context_, device_,
                                                         raster_->painterViews());
}

namespace {

// ---- Mesh and patch streams.

class MeshReader {
 public:
  MeshReader(const store::Dictionary& shading, std::uint64_t k, bool has_flags)
      : stream_(data_io::MakeBufferedDataBlockStreamInHeap(color::CurrentHeap(),
                                                           pdfcolor::OpenDecodedData(shading))),
        bits_(*stream_),
        k_(k) {
    coordinate_bits_ = Bits(shading, "BitsPerCoordinate");
    component_bits_ = Bits(shading, "BitsPerComponent");
    if (has_flags) flag_bits_ = Bits(shading, "BitsPerFlag");
    const store::Array decode = shading.GetArray("Decode");
    if (decode.size() < 4 + 2 * k) throw mvk::corrupt_data();
    for (std::size_t i = 0; i < 4 + 2 * k; ++i) decode_[i] = decode.GetNumber(i);
  }

  bool AtEnd() { return bits_.AtEnd(); }
  std::uint32_t ReadFlag() { return bits_.ReadBits(flag_bits_) & 0xFF; }
  void ReadPoint(double& x, double& y) {
    x = Value(coordinate_bits_, decode_[0], decode_[1]);
    y = Value(coordinate_bits_, decode_[2], decode_[3]);
  }
  void ReadValues(double* v) {
    for (std::uint64_t i = 0; i < k_; ++i)
      v[i] = Value(component_bits_, decode_[4 + 2 * i], decode_[5 + 2 * i]);
  }
  void Align() { bits_.AlignToByte(); }
  // The width of component i's Decode range (1 when it has none).
  double Range(std::uint64_t i) const {
    const double w = std::fabs(decode_[5 + 2 * i] - decode_[4 + 2 * i]);
    return w > 0 && std::isfinite(w) ? w : 1;
  }

 private:
  // 1 to 32 bits: 0 bits would read an endless mesh from no data.
  static unsigned Bits(const store::Dictionary& shading, std::string_view key) {
    const std::int32_t bits = shading.GetRequiredInteger(key);
    if (bits < 1 || bits > 32) throw mvk::corrupt_data();
    return static_cast<unsigned>(bits);
  }
  double Value(unsigned bits, double low, double high) {
    const double v = bits_.ReadBits(bits);
    const double w =
        v / (bits == 32 ? 4294967295.0 : static_cast<double>((std::uint64_t{1} << bits) - 1));
    return w * high + (1 - w) * low;
  }

  data_io::BufferedStream* stream_;
  data_io::BitReader bits_;
  std::uint64_t k_;
  unsigned coordinate_bits_ = 0, component_bits_ = 0, flag_bits_ = 0;
  double decode_[4 + 2 * kMostShadeValues] = {};
};

// How vertex values read from the stream become what the canvas
// interpolates: Indexed colours are converted to the destination first
// (an index cannot be interpolated), the index rounded to the nearest.
class VertexValues {
 public:
  VertexValues(const ShadeColorOutput& output, std::uint64_t k, bool convert)
      : output_(output), k_(k), convert_(convert) {}
  std::uint64_t Count() const { return convert_ ? output_.DestinationCount() : k_; }
  // The values are destination components.
  bool converts() const { return convert_; }
  void Finish(double* v) const {
    if (!convert_) return;
    double index[kMostShadeValues];
    for (std::uint64_t i = 0; i < k_; ++i) index[i] = std::floor(v[i] + 0.5);
    output_.Convert(v, index);
  }

 private:
  const ShadeColorOutput& output_;
  std::uint64_t k_;
  bool convert_;
};

// ---- Triangle meshes.

// Where the vertices of a triangle mesh come from.
class GouraudVertexStream {
 public:
  virtual ~GouraudVertexStream() = default;
  // The positions are in shading space: the shading matrix maps them to
  // the device.
  virtual bool UsesShadingSpace() const { return false; }
  // Fills the vertex's position and values and answers its edge flag (0,
  // 1 or 2 in valid data), or 255 at the end of the mesh.
  virtual std::uint32_t ReadVertex(ShadeVertex& vertex) = 0;
};

// The vertices of a mesh stream: position, then values, each vertex from
// a byte boundary.
class PDFGouraudVertexStream : public GouraudVertexStream {
 public:
  bool UsesShadingSpace() const override { return true; }

 protected:
  static void ReadData(MeshReader& reader, ShadeVertex& vertex) {
    reader.ReadPoint(vertex.x, vertex.y);
    reader.ReadValues(vertex.v);
    reader.Align();
  }
};

// Type 4: every vertex with its flag.
class FreeFormGouraudVertexStream final : public PDFGouraudVertexStream {
 public:
  explicit FreeFormGouraudVertexStream(MeshReader& reader) : reader_(reader) {}

  std::uint32_t ReadVertex(ShadeVertex& vertex) override {
    if (reader_.AtEnd()) return 255;
    // A flag of 255 ends the mesh as the end of the data does: whatever
    // follows it is not read.
    const std::uint32_t flag = reader_.ReadFlag();
    if (flag != 255) ReadData(reader_, vertex);
    return flag;
  }

 private:
  MeshReader& reader_;
};

// Type 5: rows of vertices, each pair of rows handed out as the strip
// u0 l0 u1 l1 ... (flag 0 first, then 1), which the free-form decoding
// turns into the two triangles of each cell. Two readers walk the data a
// row apart, one for the upper row and one for the lower, so no row is
// held: a row of millions of vertices from a little Flate costs no memory.
class LatticeFormGouraudVertexStream final : public PDFGouraudVertexStream {
 public:
  // upper and lower both at the start of the data.
  LatticeFormGouraudVertexStream(MeshReader& upper, MeshReader& lower, std::int32_t per_row)
      : upper_(upper), lower_(lower), per_row_(per_row) {
    if (per_row < 0) throw mvk::corrupt_data();
    ShadeVertex skipped;
    for (std::int32_t i = 0; i < per_row; ++i) ReadData(lower_, skipped);
  }

  std::uint32_t ReadVertex(ShadeVertex& vertex) override {
    if (per_row_ == 0) return 255;
    if (handed_ == 2 * std::int64_t{per_row_}) {
      // The upper reader is now where the lower one started: the next pair
      // begins with the row just handed out as the lower one.
      if (lower_.AtEnd()) return 255;
      handed_ = 0;
    }
    ReadData(handed_ % 2 == 0 ? upper_ : lower_, vertex);
    return handed_++ == 0 ? 0 : 1;
  }

 private:
  MeshReader& upper_;
  MeshReader& lower_;
  std::int32_t per_row_;
  std::int64_t handed_ = 0;
};

// The vertices of an Indexed mesh with their colours converted.
class ColorConverterVertexStream final : public GouraudVertexStream {
 public:
  ColorConverterVertexStream(GouraudVertexStream& wrapped, const VertexValues& values)
      : wrapped_(wrapped), values_(values) {}

  bool UsesShadingSpace() const override { return wrapped_.UsesShadingSpace(); }
  std::uint32_t ReadVertex(ShadeVertex& vertex) override {
    const std::uint32_t flag = wrapped_.ReadVertex(vertex);
    if (flag != 255) values_.Finish(vertex.v);
    return flag;
  }

 private:
  GouraudVertexStream& wrapped_;
  const VertexValues& values_;
};

// Free-form decoding of a vertex stream into triangles: flag 0 starts a
// triangle with the next two vertices; 1 continues from the last
// triangle's second and third corners, 2 from its first and third.
void PaintVertexStream(GouraudVertexStream& stream, GouraudPolygonSampler& sampler) {
  const bool map = stream.UsesShadingSpace();
  auto read = [&](ShadeVertex& vertex) {
    const std::uint32_t flag = stream.ReadVertex(vertex);
    if (map && flag != 255) sampler.Map(vertex.x, vertex.y);
    return flag;
  };
  // The last triangle (a, b, c) and a spare record for the next vertex.
  ShadeVertex records[4];
  ShadeVertex *a = &records[0], *b = &records[1], *c = &records[2], *spare = &records[3];
  bool first = true;
  while (!sampler.Spent()) {
    const std::uint32_t flag = read(*spare);
    if (flag == 255) break;
    // A first vertex that continues a triangle would take corners that
    // were never read.
    if (first && flag != 0) throw mvk::corrupt_data();
    first = false;
    switch (flag) {
      case 0:
        // The next two vertices complete the triangle whatever their flags,
        // but the end of the mesh cannot come between.
        std::swap(a, spare);
        if (read(*b) == 255 || read(*c) == 255) throw mvk::corrupt_data();
        break;
      case 1:  // (b, c, new)
        std::swap(a, spare);
        std::swap(a, b);
        std::swap(b, c);
        break;
      case 2:  // (a, c, new)
        std::swap(b, spare);
        std::swap(b, c);
        break;
      default:
        throw mvk::corrupt_data();
    }
    sampler.FillTriangle(*a, *b, *c);
  }
}

// A mesh stream painted, through a converting stream when its colours
// must be converted before they are interpolated.
void PaintMesh(PDFGouraudVertexStream& stream, GouraudPolygonSampler& canvas,
               const VertexValues& values) {
  if (!values.converts()) return PaintVertexStream(stream, canvas);
  ColorConverterVertexStream converted(stream, values);
  PaintVertexStream(converted, canvas);
}

void PaintFreeForm(MeshReader& reader, GouraudPolygonSampler& canvas, const VertexValues& values) {
  FreeFormGouraudVertexStream stream(reader);
  PaintMesh(stream, canvas, values);
}

void PaintLattice(MeshReader& upper, MeshReader& lower, GouraudPolygonSampler& canvas,
                  const VertexValues& values, std::int32_t per_row) {
  LatticeFormGouraudVertexStream stream(upper, lower, per_row);
  PaintMesh(stream, canvas, values);
}

// Answers whether painting stopped on a budget (pieces or pixels).
bool PaintPatches(MeshReader& reader, GouraudPolygonSampler& canvas, const VertexValues& values, bool tensor) {
  double ranges[kMostShadeValues];
  for (std::uint64_t i = 0; i < values.Count(); ++i)
    ranges[i] = values.converts() ? 1.0 : reader.Range(i);
  PatchPainter painter(canvas, values.Count(), ranges);
  // Points as read (device space): 12 of a Coons patch, 16 of a tensor
  // patch in stream order; colours c0 to c3.
  double px[16], py[16];
  double colours[4][kMostShadeValues];
  // Stream order of the tensor points as grid (i, j).
  static constexpr int kTensorOrder[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {2, 3},
                                              {3, 3}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0},
                                              {1, 1}, {1, 2}, {2, 2}, {2, 1}};
  // The edge points that become q0 ... q3 of the next patch, by flag.
  static constexpr int kCarried[4][4] = {{0, 1, 2, 3}, {3, 4, 5, 6}, {6, 7, 8, 9}, {9, 10, 11, 0}};
  const int points = tensor ? 16 : 12;
  bool first = true;
  while (!painter.Spent() && !reader.AtEnd()) {
    const std::uint32_t flag = reader.ReadFlag();
    if (flag > 3 || (first && flag != 0)) throw mvk::corrupt_data();
    first = false;
    int start = 0;
    if (flag != 0) {
      double cx[4], cy[4];
      for (int i = 0; i < 4; ++i) {
        cx[i] = px[kCarried[flag][i]];
        cy[i] = py[kCarried[flag][i]];
      }
      std::copy(cx, cx + 4, px);
      std::copy(cy, cy + 4, py);
      double c0[kMostShadeValues], c1[kMostShadeValues];
      const int from0 = flag, from1 = (flag + 1) % 4;
      std::copy(colours[from0], colours[from0] + kMostShadeValues, c0);
      std::copy(colours[from1], colours[from1] + kMostShadeValues, c1);
      std::copy(c0, c0 + kMostShadeValues, colours[0]);
      std::copy(c1, c1 + kMostShadeValues, colours[1]);
      start = 4;
    }
    for (int i = start; i < points; ++i) {
      reader.ReadPoint(px[i], py[i]);
      canvas.Map(px[i], py[i]);
    }
    for (int c = flag == 0 ? 0 : 2; c < 4; ++c) {
      reader.ReadValues(colours[c]);
      values.Finish(colours[c]);
    }
    reader.Align();
    Patch patch;
    if (tensor) {
      for (int i = 0; i < 16; ++i) {
        patch.x[kTensorOrder[i][0]][kTensorOrder[i][1]] = px[i];
        patch.y[kTensorOrder[i][0]][kTensorOrder[i][1]] = py[i];
      }
    } else {
      CoonsToTensor(px, py, patch);
    }
    // Stream colours c0 ... c3 sit at q0, q3, q6, q9: corners (0, 0),
    // (0, 1), (1, 1), (1, 0).
    for (int c = 0; c < 4; ++c) std::copy(colours[c], colours[c] + kMostShadeValues, patch.c[c]);
    painter.Paint(patch);
  }
  return painter.Spent();
}

}  // namespace

imaging_model::RasterPainter* CreateMeshShading(SmoothShadeTarget& target,
                                                const mvk::int_rectangle& device,
                                                const Matrix& matrix, std::int32_t intent,
                                                bool by_sh, const store::Dictionary& shading,
                                                std::int32_t type) {
  const SmoothShadeCommon common = pdfssdetail::ReadSmoothShadeCommon(
      target, shading, by_sh, 1, false,
      target.memo ? target.memo->Find(target, shading, intent) : nullptr);
  const std::uint64_t k = common.function ? 1 : (common.space ? common.space->ComponentCount() : 0);
  MeshReader reader(shading, k, type != 5);
  const std::int32_t per_row = type == 5 ? shading.GetRequiredInteger("VerticesPerRow") : 0;
  if (!common.space) return nullptr;
  if (device.x1 <= device.x0 || device.y1 <= device.y0) return nullptr;
  Matrix inverse;
  if (!imaging_model::InvertMatrix(inverse, matrix)) return nullptr;
  mvk::transient_heap& heap = color::CurrentHeap();
  const ShadeColorOutput* output = heap.create<ShadeColorOutput>(common, *target.space, intent);
  const VertexValues values(*output, k, !common.function && common.space->IsIndexed());
  GouraudPolygonSampler* canvas =
      heap.create<GouraudPolygonSampler>(*target.context, device, matrix, *output, values.Count(),
                              values.converts());
  if (output->HasBackground()) canvas->FillBackground();
  switch (type) {
    case 4:
      PaintFreeForm(reader, *canvas, values);
      break;
    case 5: {
      MeshReader lower(shading, k, false);
      PaintLattice(reader, lower, *canvas, values, per_row);
      break;
    }
    default:
      if (PaintPatches(reader, *canvas, values, type == 7)) target.stopped_early = true;
      break;
  }
  if (canvas->Spent()) target.stopped_early = true;
  target.triangles = canvas->triangles();
  return canvas->MakePainter();
}

}  // namespace morvane::pdf::render::shade_detail
