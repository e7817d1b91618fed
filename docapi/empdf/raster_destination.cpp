/*
 * Describes a surface's memory to the engine as colour and alpha planes, and finishes gray pixels
 * afterwards. A factory creates a destination on the transient heap, has parseChannelFormat turn
 * the layout code into plane descriptions, then calls makeViews to build the engine's views from
 * them; that order matters, since the views copy the parsed offsets and strides. A
 * DestinationBackdrop later reads the surface through the same views. Tone mapping and dithering
 * work separately, directly on bytes.
 */
#include "docapi/empdf/raster_destination.h"

#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/raster/converted_raster_painter.h"
#include "engine/raster/fast_pixel_buffer_raster_painter.h"
#include "engine/render/page_group.h"

namespace empdf {

namespace {

using morvane::imaging_model::PlaneView;

// Ordered-dither thresholds, rows by device y, columns by device x.
constexpr std::uint8_t kDither6[6][6] = {
    {71, 184, 99, 64, 177, 92},  {156, 14, 241, 149, 7, 234}, {43, 213, 128, 35, 205, 120},
    {57, 170, 85, 78, 191, 106}, {142, 0, 227, 163, 21, 248}, {28, 198, 113, 50, 220, 135}};
// The largest threshold, 80, is below the 85 between two output levels, so a value already on a
// level stays there: 85 + 80 = 165 still quantises to 85.
constexpr std::uint8_t kDither4[4][4] = {
    {53, 32, 48, 27}, {11, 74, 5, 69}, {43, 21, 58, 37}, {0, 64, 16, 80}};
// The same holds here: 32 is below the smallest gap of the eight levels, 36.
constexpr std::uint8_t kDither3[3][3] = {{8, 24, 12}, {20, 0, 32}, {4, 28, 16}};

// Lets dithering without a tone table share the lookup loop. The static is filled once, on first
// use, and initialised thread-safely.
const std::uint8_t* identityToneTable() {
  static const auto table = [] {
    struct Table {
      std::uint8_t v[256];
    } t;
    for (int i = 0; i < 256; ++i) t.v[i] = static_cast<std::uint8_t>(i);
    return t;
  }();
  return table.v;
}

// Rounds down to the highest step not above s. steps must hold count + 1 ascending entries, as the
// loop reads steps[i + 1]; a sum at or past the last one gives 255. With four levels, 100 + 53 =
// 153 gives 85, while 100 + 74 = 174 gives 170.
std::uint8_t quantise(int s, const int* steps, int count) {
  for (int i = 0; i < count; ++i)
    if (s < steps[i + 1]) return static_cast<std::uint8_t>(steps[i]);
  return 255;
}

}  // namespace

const char* channelFormat(std::int32_t layout) {
  switch (layout) {
    case 0: return "L";
    case 1: return "RGB";
    case 2: return "BGR";
    case 0x10: return "AL";
    case 0x11: return "ARGB";
    case 0x12: return "ABGR";
    case 0x20: return "LA";
    case 0x21: return "RGBA";
    case 0x22: return "BGRA";
    case 0x101: return "XRGB";
    case 0x102: return "XBGR";
    case 0x201: return "RGBX";
    case 0x202: return "BGRX";
    // "N" is no channel letter, so parseChannelFormat throws for an unknown code.
    default: return "N";
  }
}

// Walks the format one channel group at a time, each letter's index being its byte offset in the
// pixel. For "BGRA" the colours start at offset 2 (R) with step -1, alpha is at 3 and a pixel
// takes 4 bytes. The destination must be freshly made: the alpha and padding flags are set here
// but not cleared first.
void parseChannelFormat(RasterDestination& d, std::int32_t layout, std::int64_t rowBytes,
                        const mvk::int_rectangle& rect, std::int32_t flags) {
  const std::string format = channelFormat(layout);
  const int size = static_cast<int>(format.size());
  bool colourSet = false;
  int colours = 0, colourOffset = 0, step = 0, paddingOffset = -1;
  d.layout_ = layout;
  d.rect_ = rect;
  for (int i = 0; i < size;) {
    const char c = format[i];
    if (c == 'R' || c == 'B') {
      if (colourSet) throw std::invalid_argument("Multiple color channel sets in channel format.");
      const char last = c == 'R' ? 'B' : 'R';
      // The length test comes first, so a truncated triple throws before its missing letters are
      // compared.
      if (i + 2 >= size || format[i + 1] != 'G' || format[i + 2] != last)
        throw std::invalid_argument("Unexpected color channel order in channel format.");
      colourSet = true;
      colours = 3;
      colourOffset = c == 'R' ? i : i + 2;
      step = c == 'R' ? 1 : -1;
      // Set for either byte order; the order itself is kept in the step. Gray leaves it false.
      d.coloursAreRGB_ = true;
      i += 3;
    } else if (c == 'L') {
      if (colourSet) throw std::invalid_argument("Multiple color channels in channel format.");
      // Gray is accepted only as the whole format, so "AL" and "LA" throw here.
      if (size != 1) throw std::invalid_argument("Unsupported monocrhome channel format.");
      colourSet = true;
      colours = 1;
      colourOffset = 0;
      step = 1;
      ++i;
    } else if (c == 'A') {
      if (d.hasAlpha_) throw std::invalid_argument("Multiple alpha channels in channel format.");
      d.hasAlpha_ = true;
      d.alphaOffset_ = i;
      ++i;
    } else if (c == 'X') {
      d.hasPadding_ = true;
      paddingOffset = i;
      ++i;
    } else {
      throw std::invalid_argument("Unrecognized channel in channel format.");
    }
  }
  if (!colourSet) throw std::invalid_argument("No color channel(s) specified in channel format.");
  d.colour_ = {colours, colourOffset, step, size, rowBytes, d.hasPadding_};
  // Picks where alpha lives. A real A byte wins even when flag bit 0 asks for no alpha plane; the
  // flag only stops the X byte or a separate plane from being used.
  if (d.hasAlpha_) {
    d.alpha_ = {-1, d.alphaOffset_, 0, size, rowBytes, false};
    d.hasAlphaPlane_ = true;
  } else if (flags & 1) {
    d.hasAlphaPlane_ = false;
  } else if (d.hasPadding_) {
    // The padding byte holds the alpha.
    d.alphaOffset_ = paddingOffset;
    d.alpha_ = {-1, paddingOffset, 0, size, rowBytes, false};
    // The byte now carries alpha, so the colour plane must stop calling it padding.
    d.colour_.padding = false;
    d.hasAlphaPlane_ = true;
  } else {
    // A plane of its own has one byte per pixel and rows packed to the rectangle's width, whatever
    // the surface's row stride.
    d.alpha_ = {-1, 0, 0, 1, rect.x1 - rect.x0, false};
    d.hasAlphaPlane_ = true;
  }
}

PlaneLayoutRecord RasterDestination::GetPlaneLayout() const {
  PlaneLayoutRecord record;
  record.colours = colour_.channels;
  record.pixelBytes = colour_.pixelBytes;
  record.reversed = colour_.channelStep == -1;
  record.separateAlpha = !hasAlpha_ && !hasPadding_;
  return record;
}

PlaneLayoutRecord RasterDestinationAccelerated::GetPlaneLayout() const {
  PlaneLayoutRecord record = RasterDestination::GetPlaneLayout();
  // Padding does not count as alpha here: "BGRX" reports separate alpha on this destination but
  // not on the CPU one.
  record.separateAlpha = !hasAlpha_;
  return record;
}

// The views point at this object's own rectangle and descriptors, so it must stay at its address
// while they are in use. Slot 0, the shape, stays null, and slot 1 does too without an alpha
// plane.
void RasterDestination::makeViews(std::uint8_t* buffer, std::uint8_t* alphaBuffer,
                                  std::int64_t alphaRowBytes, std::int32_t noData) {
  colourDescriptor_.channelCount = colour_.channels;
  colourDescriptor_.firstOffset = colour_.firstOffset;
  colourDescriptor_.channelStep = colour_.channelStep;
  colourDescriptor_.xStep = colour_.pixelBytes;
  colourDescriptor_.yStep = colour_.rowBytes;
  colourView_ = {&rect_, &colourDescriptor_, buffer, noData};
  views_[0] = nullptr;
  views_[2] = &colourView_;
  views_[1] = nullptr;
  if (hasAlphaPlane_) {
    alphaDescriptor_.channelCount = -1;
    alphaDescriptor_.firstOffset = alpha_.firstOffset;
    alphaDescriptor_.xStep = alpha_.pixelBytes;
    alphaDescriptor_.yStep = alphaRowBytes;
    alphaView_ = {&rect_, &alphaDescriptor_, alphaBuffer, noData};
    views_[1] = &alphaView_;
  }
}

RasterDestinationCPU* makeRasterDestinationCPU(mvk::transient_heap& heap, std::int32_t layout,
                                               std::uint8_t* pixels, std::int64_t rowBytes,
                                               const mvk::int_rectangle& rect) {
  RasterDestinationCPU* d = heap.create<RasterDestinationCPU>();
  parseChannelFormat(*d, layout, rowBytes, rect, 0);
  d->pixels_ = pixels;
  // Alpha inside the pixel uses the same buffer and stride as colour; the plane's first offset
  // picks out the byte.
  d->alphaBuffer_ = pixels;
  std::int64_t alphaRowBytes = rowBytes;
  // Only "L", "RGB" and "BGR" get here. A 100 by 50 RGB surface gets 5000 alpha bytes in rows of
  // 100, while its colour rows keep rowBytes.
  if (d->hasAlphaPlane_ && !d->hasAlpha_ && !d->hasPadding_) {
    const std::uint64_t width = static_cast<std::uint64_t>(rect.x1 - rect.x0);
    const std::uint64_t height = static_cast<std::uint64_t>(rect.y1 - rect.y0);
    const std::uint64_t bytes = mvk::checked_size_multiply(width, height);
    if (bytes > std::numeric_limits<std::size_t>::max() / 2) throw std::bad_alloc();
    // An empty rectangle still asks for one byte, so the heap is not asked for a zero-sized block.
    d->alphaBuffer_ = static_cast<std::uint8_t*>(heap.allocate(bytes ? bytes : 1, 8));
    std::memset(d->alphaBuffer_, 0, bytes);
    alphaRowBytes = static_cast<std::int64_t>(width);
  }
  d->makeViews(pixels, d->alphaBuffer_, alphaRowBytes, 0);
  return d;
}

RasterDestinationAccelerated* makeRasterDestinationAccelerated(mvk::transient_heap& heap,
                                                               std::int32_t layout,
                                                               gpu::gpuRenderContext* context,
                                                               std::int64_t rowBytes,
                                                               const mvk::int_rectangle& rect) {
  RasterDestinationAccelerated* d = heap.create<RasterDestinationAccelerated>();
  parseChannelFormat(*d, layout, rowBytes, rect, 0);
  d->context_ = context;
  // The frame buffer has no memory pixels: the views say so.
  d->makeViews(nullptr, nullptr, rowBytes, 1);
  return d;
}

// Only a reference to the destination is kept, so it must outlive the backdrop.
DestinationBackdrop::DestinationBackdrop(morvane::MorvaneContext& context,
                                         mvk::transient_heap& heap,
                                         morvane::color::ColorSpaceRef space,
                                         const RasterDestination& destination)
    : TransparencyBackdrop(context, heap, std::move(space)), destination_(destination) {}

morvane::imaging_model::RasterPainter* DestinationBackdrop::MakeBackdropPainter(
    const morvane::imaging_model::PaintArea& area, const morvane::color::ColorSpace& space,
    bool) {
  return MakeContentPainter(area, space);
}

// Paints the destination's pixels within the area's bounds, adapted between the backdrop's colour
// space and the one requested. The initial backdrop is the same painter, which is why
// MakeBackdropPainter ignores its flag.
morvane::imaging_model::RasterPainter* DestinationBackdrop::MakeContentPainter(
    const morvane::imaging_model::PaintArea& area, const morvane::color::ColorSpace& space) {
  morvane::imaging_model::RasterPainter* present =
      morvane::imaging_model::MakeFastPixelBufferRasterPainter(*heap_, *context_, area.bounds,
                                                               destination_.GetPlaneViews());
  return morvane::imaging_model::AdaptPainterColorSpace(*heap_, *context_, *present, area,
                                                        *space_, space);
}

morvane::imaging_model::TransparencyBackdrop* makeDestinationBackdrop(
    mvk::transient_heap& heap, morvane::MorvaneContext& context, std::int32_t flags,
    std::int32_t paintOptions, const RasterDestination& destination,
    morvane::color::ColorSpaceRef space) {
  // Paint option 0x10 has a say only when bit 0 is set; an overlay alone ignores it.
  if (flags & 1) {
    if (paintOptions & 0x10) return morvane::imaging_model::IsolatedBackdrop::Create(heap, context, space);
    return morvane::imaging_model::MakePageBackdrop(heap, context, space);
  }
  return heap.create<DestinationBackdrop>(context, heap, space, destination);
}

// Rewrites the bytes in place, tone table first and threshold second, so dithering acts on the
// toned value.
void applyToneAndDither(std::uint8_t* pixels, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height, std::int64_t rowBytes, const std::uint8_t* table,
                        std::int32_t mode) {
  if (!table) {
    if (mode < 1 || mode > 3) return;
    table = identityToneTable();
  }
  static constexpr int kFour[] = {0, 85, 170, 255};
  static constexpr int kEight[] = {0, 36, 73, 109, 146, 182, 219, 255};
  for (std::int32_t r = 0; r < height; ++r) {
    std::uint8_t* row = pixels + r * rowBytes;
    // Counting from device coordinates keeps the pattern continuous when neighbouring rectangles
    // are processed separately. The unsigned cast keeps the remainder a valid index for negative
    // coordinates too.
    const std::uint32_t j = static_cast<std::uint32_t>(y + r);
    for (std::int32_t col = 0; col < width; ++col) {
      const std::uint32_t i = static_cast<std::uint32_t>(x + col);
      const int v = table[row[col]];
      switch (mode) {
        // Black stays black, as 0 + 248 is not above 254, and 255 turns white at every threshold.
        // A value of 128 turns white where the threshold is at least 127, which is 18 of the 36
        // cells.
        case 1: row[col] = v + kDither6[j % 6][i % 6] > 254 ? 255 : 0; break;
        case 2: row[col] = quantise(v + kDither4[j % 4][i % 4], kFour, 3); break;
        // For example, 100 + 8 = 108 falls to 73, while 100 + 12 = 112 reaches 109.
        case 3: row[col] = quantise(v + kDither3[j % 3][i % 3], kEight, 7); break;
        default: row[col] = static_cast<std::uint8_t>(v); break;
      }
    }
  }
}

// Null is tested before length, so a null pointer gives -1 even for a zero-length copy. The two
// ranges must not overlap, as memcpy requires.
std::int32_t safeMemcpy(void* destination, std::size_t destinationLength, const void* source,
                        std::size_t sourceLength) {
  if (!destination || !source) return -1;
  if (destinationLength < sourceLength) return -2;
  if (sourceLength) std::memcpy(destination, source, sourceLength);
  return 0;
}

}  // namespace empdf
