/*
 * Implements the pull-style stages that turn packed image samples into bytes, colours and smaller
 * images. A stage holds a reference to its source, checks sizes and allocates its buffers when
 * built, then does its work a row at a time in NextRow. Rows are returned by pointer into a buffer
 * that the next call overwrites, or straight from the source, so a caller must use one before
 * asking for the next. Sources must outlive the pipes over them, and rows come in order with no
 * way back. Bad geometry throws corrupt_data, and buffers beyond the heap's limit throw
 * unimplemented.
 */
#include "engine/render/image/image_pipes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/colour/device_converters.h"
#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/exceptions.h"

namespace morvane::pdf::render {

namespace image_pipes_detail {

std::uint64_t PipeWidth(const ImagePipe& pipe) {
  // The subtraction is done in 64 bits because x1 - x0 can overflow 32 bits when the two have
  // opposite signs. An empty pipe has width 0 and is accepted.
  const mvk::int_rectangle& bounds = *pipe.GetBounds();
  if (bounds.x1 < bounds.x0) throw mvk::corrupt_data();
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(bounds.x1) - bounds.x0);
}

// (count × bits + 7) / 8, checked.
std::uint64_t PackedBytes(std::uint64_t count, std::uint64_t bits) {
  // Adding 7 before the division rounds up to whole bytes: 9 samples of 1 bit give 16 / 8 = 2
  // bytes.
  return mvk::checked_offset_add(mvk::checked_size_multiply(count, bits), 7) / 8;
}

// A source whose rows are shorter than a pipe reads from them is corrupt,
// not a read past the row.
void RequireSourceRowBytes(const ImagePipe& source, std::uint64_t needed) {
  if (source.GetRowBytes() < needed) throw mvk::corrupt_data();
}

// A row buffer the engine heap could never give (an image of absurd
// declared size): the image is unsupported and skipped, not an allocation
// failure that stops the page.
std::uint8_t* AllocateRow(mvk::transient_heap& heap, std::uint64_t bytes) {
  if (bytes > mvk::kMaxAllocation) throw mvk::unimplemented();
  // An empty row still asks for one byte, so the heap is not asked for a block of size zero.
  return static_cast<std::uint8_t*>(heap.allocate_bytes(std::max<std::uint64_t>(bytes, 1)));
}

// Sample i of a row of packed samples of bpc bits.
std::uint32_t PackedSample(const std::uint8_t* row, std::uint64_t i, std::uint32_t bpc) {
  switch (bpc) {
    case 8:
      return row[i];
    case 16:
      return (static_cast<std::uint32_t>(row[2 * i]) << 8) | row[2 * i + 1];
    default: {
      // Samples run from the high bits down, and depths of 1, 2 and 4 divide 8, so none straddles
      // two bytes. For sample 5 at 2 bits: bit 10, byte 1, shift 8 - 2 - 2 = 4, mask 3.
      const std::uint64_t bit = i * bpc;
      const std::uint32_t shift = 8 - bpc - static_cast<std::uint32_t>(bit & 7);
      return (row[bit >> 3] >> shift) & ((1u << bpc) - 1);
    }
  }
}

// Sets sample i of a packed row to all ones.
void SetPackedSample(std::uint8_t* row, std::uint64_t i, std::uint32_t bpc) {
  switch (bpc) {
    case 8:
      row[i] = 0xFF;
      return;
    case 16:
      row[2 * i] = row[2 * i + 1] = 0xFF;
      return;
    default: {
      const std::uint64_t bit = i * bpc;
      const std::uint32_t shift = 8 - bpc - static_cast<std::uint32_t>(bit & 7);
      // The bits are only ORed in, so the row must be zeroed beforehand. Sample 1 at 4 bits has
      // shift 0 and sets 0x0F.
      row[bit >> 3] |= static_cast<std::uint8_t>(((1u << bpc) - 1) << shift);
    }
  }
}

bool IsSampleDepth(std::int64_t bpc) {
  return bpc == 1 || bpc == 2 || bpc == 4 || bpc == 8 || bpc == 16;
}

// A decoded value as a byte: below 0 (or not a number) 0, above 255 255.
std::uint8_t ClampToByte(double value) {
  // The test is written negated because a NaN fails every comparison; value < 0.0 would let it
  // through to the cast, which is undefined for it.
  if (!(value >= 0.0)) return 0;
  if (value >= 255.0) return 255;
  return static_cast<std::uint8_t>(value);
}

// Tables of every depth (1, 2, 4 bits) and scaling (0 palette indices, 1
// scaled to bytes, 2 scaled and inverted), made together on first use.
struct WideningTables {
  // Indexed by depth, scaling and source byte; the last index runs over the samples in that byte.
  // Only the first 8 / bits entries are filled, so 4-bit rows use 2 of the 8.
  std::uint8_t table[3][3][256][8] = {};

  WideningTables() {
    for (std::uint32_t depth = 0; depth < 3; ++depth)
      for (int scaling = 0; scaling < 3; ++scaling) {
        // Depth 0, 1, 2 means 1, 2, 4 bits, with largest samples 1, 3, 15 and 4, 2, 1 samples per
        // nibble.
        const std::uint32_t bits = 1u << depth, max = (1u << bits) - 1, per = 4 / bits;
        std::uint8_t nibbles[16][4] = {};
        for (std::uint32_t nibble = 0; nibble < 16; ++nibble)
          for (std::uint32_t k = 0; k < per; ++k) {
            const std::uint32_t v = (nibble >> (4 - bits * (k + 1))) & max;
            // 255 divides evenly by 1, 3 and 15, so the scaling is exact: the 2-bit sample 2
            // becomes 2 * 255 / 3 = 170, or 85 when inverted.
            const std::uint32_t byte =
                scaling == 0 ? v : scaling == 2 ? 255 - v * 255 / max : v * 255 / max;
            nibbles[nibble][k] = static_cast<std::uint8_t>(byte);
          }
        for (std::uint32_t b = 0; b < 256; ++b) {
          // The high nibble goes first because the leftmost sample sits in the high bits.
          std::memcpy(table[depth][scaling][b], nibbles[b >> 4], per);
          std::memcpy(table[depth][scaling][b] + per, nibbles[b & 0x0F], per);
        }
      }
  }
};

const std::uint8_t (*WideningTable(std::uint32_t bits, int scaling))[8] {
  // A function static is built once even when several threads arrive together, and it is only read
  // afterwards.
  static const WideningTables tables;
  return tables.table[bits == 1 ? 0 : bits == 2 ? 1 : 2][scaling];
}

}  // namespace image_pipes_detail

using image_pipes_detail::AllocateRow;
using image_pipes_detail::PackedBytes;
using image_pipes_detail::PipeWidth;
using image_pipes_detail::RequireSourceRowBytes;

// ---- SubsectionImagePipe

SubsectionImagePipe::SubsectionImagePipe(ImagePipe& source, std::uint64_t bits_per_pixel,
                                         const mvk::int_rectangle& window)
    : source_(source), bits_per_pixel_(bits_per_pixel), bounds_(window) {
  // With x0 not negative and x1 not below it, the 32-bit difference taken further down cannot
  // overflow.
  if (window.x0 < 0 || window.y0 < 0 || window.x1 < window.x0 || window.y1 < window.y0)
    throw mvk::corrupt_data();
  rows_to_skip_ = window.y0;
  // The division drops any remainder, so rows line up only if x0 times bits_per_pixel is a
  // multiple of 8. At 1 bit, x0 = 8 gives an offset of 1 byte.
  byte_offset_ =
      mvk::checked_size_multiply(static_cast<std::uint64_t>(window.x0), bits_per_pixel) / 8;
  row_bytes_ = PackedBytes(static_cast<std::uint64_t>(window.x1 - window.x0), bits_per_pixel);
  RequireSourceRowBytes(source, mvk::checked_offset_add(byte_offset_, row_bytes_));
}

// The first call also reads past the rows above the window: with y0 = 2 it pulls three rows and
// returns the third. Later calls pull one. Nothing is copied; the result points into the source's
// row, which is why this pipe has no buffer.
const std::uint8_t* SubsectionImagePipe::NextRow() {
  const std::uint8_t* row = source_.NextRow();
  for (; rows_to_skip_ > 0; --rows_to_skip_) row = source_.NextRow();
  return row + byte_offset_;
}

// ---- ColorKeyMaskImagePipe

ColorKeyMaskImagePipe::ColorKeyMaskImagePipe(mvk::transient_heap& heap, ImagePipe& source,
                                             const ImageInfo& info)
    : source_(source),
      bits_per_component_(static_cast<std::uint32_t>(info.bits_per_component)),
      components_(static_cast<std::uint32_t>(info.components)),
      ranges_(info.color_key_ranges),
      pixels_(PipeWidth(source)) {
  // ranges_ is kept as a pointer, not copied, and must hold two values for each component for as
  // long as the pipe is used.
  if (!image_pipes_detail::IsSampleDepth(info.bits_per_component) || info.components == 0 ||
      info.components > 32 || ranges_ == nullptr)
    throw mvk::corrupt_data();
  RequireSourceRowBytes(
      source, PackedBytes(mvk::checked_size_multiply(pixels_, components_), bits_per_component_));
  // The output has one sample per pixel at the source's own depth: 3 pixels of 8-bit RGB shrink
  // from 9 bytes to 3. A later DecoderImagePipe can therefore widen it with the same
  // bits_per_component.
  row_bytes_ = PackedBytes(pixels_, bits_per_component_);
  row_ = AllocateRow(heap, row_bytes_);
}

const std::uint8_t* ColorKeyMaskImagePipe::NextRow() {
  const std::uint8_t* source = source_.NextRow();
  // SetPackedSample only adds bits, so what the previous row left must be cleared first.
  std::memset(row_, 0, row_bytes_);
  std::uint64_t sample = 0;
  for (std::uint64_t pixel = 0; pixel < pixels_; ++pixel) {
    bool painted = false;
    // The sample index runs on across pixels, so the loop must pass over all components even once
    // painted is true; leaving early would misplace the next pixel.
    for (std::uint32_t c = 0; c < components_; ++c, ++sample) {
      const auto value = static_cast<std::int64_t>(
          image_pipes_detail::PackedSample(source, sample, bits_per_component_));
      // Both ends of a range belong to it, and one component outside is enough. With 10 to 20 for
      // all of RGB, (15, 15, 21) is painted and (10, 15, 20) is not.
      painted |= value < ranges_[2 * c] || value > ranges_[2 * c + 1];
    }
    if (painted) image_pipes_detail::SetPackedSample(row_, pixel, bits_per_component_);
  }
  return row_;
}

// ---- DecoderImagePipe

DecoderImagePipe::DecoderImagePipe(mvk::transient_heap& heap, ImagePipe& source,
                                   const ImageInfo& info, std::uint64_t samples_per_pixel)
    : source_(source),
      samples_per_pixel_(samples_per_pixel),
      row_bytes_(mvk::checked_size_multiply(samples_per_pixel, PipeWidth(source))),
      bytes_per_nibble_(0),
      inverted_(!info.indexed && info.inverted) {
  // A depth of 8 is refused along with the unknown ones, as there is nothing to widen.
  // bytes_per_nibble_ stays 0 for 16 bits, and NextRow uses that to pick its path.
  const std::int64_t bpc = info.bits_per_component;
  std::uint64_t buffer_bytes = 0;
  if (bpc == 16) {
    buffer_bytes = source.GetRowBytes() / 2;
  } else if (bpc == 1 || bpc == 2 || bpc == 4) {
    const auto bits = static_cast<std::uint32_t>(bpc);
    bytes_per_nibble_ = 4 / bits;
    // Indexed samples are spread to bytes without scaling, because the byte must still be a
    // palette index; inverted_ is already false for them.
    byte_table_ = image_pipes_detail::WideningTable(bits, info.indexed ? 0 : inverted_ ? 2 : 1);
    // The buffer is sized by the source row, not by row_bytes_, because NextRow widens whole bytes
    // including the padding. Three 1-bit gray samples need 3 bytes, but their one source byte
    // writes 8.
    buffer_bytes = mvk::checked_size_multiply(source.GetRowBytes(), 8 / bits);
  } else {
    throw mvk::corrupt_data();
  }
  if (buffer_bytes < row_bytes_) throw mvk::corrupt_data();
  row_ = AllocateRow(heap, buffer_bytes);
}

namespace {

// Each source byte widened through the table to 2 x Bytes bytes: a size
// known when compiling, so the copy is one plain store per source byte.
template <std::size_t Bytes>
void WidenBytes(const std::uint8_t* source, std::uint64_t count,
                const std::uint8_t (*table)[8], std::uint8_t* out) {
  for (std::uint64_t i = 0; i < count; ++i, out += 2 * Bytes)
    std::memcpy(out, table[source[i]], 2 * Bytes);
}

}  // namespace

const std::uint8_t* DecoderImagePipe::NextRow() {
  const std::uint8_t* source = source_.NextRow();
  const std::uint64_t source_bytes = source_.GetRowBytes();
  std::uint8_t* out = row_;
  switch (bytes_per_nibble_) {
    // For 16 bits only the high byte is kept, and the XOR with 0xFF is 255 minus the value: 0x12
    // 0x34 gives 0x12, or 0xED when inverted. The chain adds no Decode pipe for an inverted 16-bit
    // image, so the flip happens here.
    case 0: {
      const std::uint8_t flip = inverted_ ? 0xFF : 0x00;
      for (std::uint64_t i = 0; i + 1 < source_bytes; i += 2) *out++ = source[i] ^ flip;
      break;
    }
    // The case is the number of samples in a nibble: 1 is 4-bit data, 2 is 2-bit and the default
    // is 1-bit, writing 2, 4 and 8 bytes per source byte.
    case 1: WidenBytes<1>(source, source_bytes, byte_table_, out); break;
    case 2: WidenBytes<2>(source, source_bytes, byte_table_, out); break;
    default: WidenBytes<4>(source, source_bytes, byte_table_, out); break;
  }
  return row_;
}

namespace {

// Each one-channel sample through the table to kChannels bytes.
template <std::size_t kChannels>
void LookUp(const std::uint8_t* source, std::uint64_t width, const std::uint8_t* table,
            std::uint8_t* out) {
  // The table holds kChannels bytes for each of the 256 values, one entry after another, so value
  // v starts at v * kChannels.
  for (std::uint64_t x = 0; x < width; ++x, out += kChannels)
    std::memcpy(out, table + source[x] * kChannels, kChannels);
}

}  // namespace

// ---- DecodeArrayImagePipe

DecodeArrayImagePipe::DecodeArrayImagePipe(mvk::transient_heap& heap, ImagePipe& source,
                                           const ImageInfo& info)
    : source_(source), components_(info.components), decode_(info.decode), uniform_(true) {
  if (decode_ == nullptr || components_ == 0) throw mvk::corrupt_data();
  // When all components share the first pair, one table of 256 bytes serves the whole row and
  // NextRow needs no arithmetic. One component is always uniform.
  for (std::uint64_t c = 1; c < components_; ++c)
    uniform_ &= decode_[2 * c] == decode_[0] && decode_[2 * c + 1] == decode_[1];
  if (uniform_) {
    const double low = decode_[0];
    const double high = decode_[1];
    // Palette indices are not scaled to bytes: an index of a b-bit image
    // maps within 0 .. 2^b - 1 (the Decode pair was divided by that).
    const double top = info.indexed && info.bits_per_component < 8
                           ? static_cast<double>((1 << info.bits_per_component) - 1)
                           : 255.0;
    // Pages of many small images repeat one Decode pair: its table is kept
    // for the next pipe (a pair that is not a number is never matched).
    thread_local struct {
      // The cache is per thread, so it needs no lock. A top of -1 matches no real value, so the
      // first pipe on a thread fills the table.
      double low = 0, high = 0, top = -1;
      std::uint8_t table[256];
    } last;
    if (!(last.low == low && last.high == high && last.top == top)) {
      // The Decode pair is scaled by top and 0.5 rounds to the nearest byte. With [1 0] and top
      // 255, v becomes 255 - v; with [0.2 0.8], 100 becomes 51 + 60 = 111. For 2-bit indices top
      // is 3, so [1 0] turns index 1 into 2.
      for (int v = 0; v < 256; ++v)
        last.table[v] =
            image_pipes_detail::ClampToByte(std::floor(top * low + v * (high - low) + 0.5));
      last.low = low, last.high = high, last.top = top;
    }
    // The pipe keeps its own copy because another pipe made on this thread may refill the cache
    // while this one is still giving rows.
    std::memcpy(table_, last.table, sizeof table_);
  }
  row_ = AllocateRow(heap, source.GetRowBytes());
}

const std::uint8_t* DecodeArrayImagePipe::NextRow() {
  const std::uint8_t* source = source_.NextRow();
  const std::uint64_t bytes = source_.GetRowBytes();
  if (uniform_) {
    for (std::uint64_t i = 0; i < bytes; ++i) row_[i] = table_[source[i]];
    return row_;
  }
  // Without a shared pair, c steps through the components along with the bytes and starts at 0 on
  // each row, so a row must begin with a pixel's first component.
  std::uint64_t c = 0;
  for (std::uint64_t i = 0; i < bytes; ++i) {
    const double low = decode_[2 * c];
    const double high = decode_[2 * c + 1];
    double value = low + (high - low) / 255.0 * source[i];
    // Rounding must never carry a value past the end of its range.
    value = high >= low ? std::min(value, high) : std::max(value, high);
    // This path truncates where the table path rounds: with [0 0.5], 201 gives 100.5 and is stored
    // as 100.
    row_[i] = image_pipes_detail::ClampToByte(std::floor(255.0 * value));
    if (++c == components_) c = 0;
  }
  return row_;
}

// ---- ColorConverterImagePipe

ColorConverterImagePipe::ColorConverterImagePipe(mvk::transient_heap& heap, ImagePipe& source,
                                                 const color::ColorSpace& from,
                                                 const color::ColorSpace& to, std::int32_t intent)
    : source_(source),
      converter_(from.MakeByteConverter(to, intent, color::kCompositedPainter, false)),
      components_(to.ComponentCount()) {
  const std::uint64_t width = PipeWidth(source);
  const std::uint64_t from_components = from.ComponentCount();
  RequireSourceRowBytes(source, mvk::checked_size_multiply(width, from_components));
  row_bytes_ = mvk::checked_size_multiply(width, components_);
  const mvk::int_rectangle& bounds = *source.GetBounds();
  // Each row is converted alone from the start of its buffer, so the rectangle keeps the source's
  // x range but always spans y 0 to 1.
  row_bounds_ = {bounds.x0, 0, bounds.x1, 1};
  source_descriptor_ = {static_cast<std::int64_t>(from_components), 0, 1,
                        static_cast<std::int64_t>(from_components), 0, 1};
  row_descriptor_ = {static_cast<std::int64_t>(components_), 0, 1,
                     static_cast<std::int64_t>(components_), 0, 1};
  row_ = AllocateRow(heap, row_bytes_);
  const auto* identity =
      dynamic_cast<const color::color_detail::IdentityConverter<imaging_model::ByteSignal>*>(
          converter_);
  // If the conversion changes nothing and the channel counts agree, NextRow can hand on the
  // source's rows untouched.
  pass_through_ = identity && !identity->linear() && from_components == components_;
  // A conversion maps each pixel by its own value alone: for a one-channel
  // source the 256 values are converted once, where an image has more
  // pixels than that.
  constexpr std::uint64_t kLeastPixelsForTable = 1024;
  // A reversed height counts as 0 rows, which simply means that no table is made.
  const std::uint64_t height =
      static_cast<std::uint64_t>(std::max<std::int64_t>(std::int64_t{bounds.y1} - bounds.y0, 0));
  // A 32 x 32 image has 1024 pixels and gets a table; 31 x 33 has 1023 and is converted row by
  // row. Refusing 0 components here also keeps NextRow from dividing by zero when it works out the
  // width.
  if (pass_through_ || from_components != 1 || components_ == 0 ||
      mvk::checked_size_multiply(width, height) < kLeastPixelsForTable)
    return;
  table_ = AllocateRow(heap, mvk::checked_size_multiply(256, components_));
  std::uint8_t values[256];
  // The 256 possible samples are laid out as a row 256 pixels wide and converted in a single call,
  // so the table agrees with what the converter gives for real rows.
  for (int v = 0; v < 256; ++v) values[v] = static_cast<std::uint8_t>(v);
  const mvk::int_rectangle all{0, 0, 256, 1};
  const imaging_model::PlaneDescriptor one{1, 0, 1, 1, 0, 1};
  converter_->ConvertRect({&all, &row_descriptor_, table_, 0}, {&all, &one, values, 0}, all);
  // Stays true only if each entry repeats its first channel, as gray turned into RGB usually does.
  // A one-channel destination passes without a comparison.
  equal_channels_ = true;
  for (std::uint64_t i = 0; i < 256 && equal_channels_; ++i)
    for (std::uint64_t c = 1; c < components_; ++c)
      equal_channels_ = equal_channels_ && table_[i * components_ + c] == table_[i * components_];
  if (!equal_channels_) return;
  first_channel_ = AllocateRow(heap, 256);
  // One byte per value, so that NextRowOfOneChannel can write a single plane without the repeated
  // channels.
  for (std::uint64_t i = 0; i < 256; ++i) first_channel_[i] = table_[i * components_];
}

const std::uint8_t* ColorConverterImagePipe::NextRow() {
  if (pass_through_) return source_.NextRow();
  // The converter only reads the source view.
  auto* source = const_cast<std::uint8_t*>(source_.NextRow());
  if (table_) {
    // A null row is handed on before the lookup would read through it.
    if (!source) return nullptr;
    const std::uint64_t width = row_bytes_ / components_;
    switch (components_) {
      case 1: LookUp<1>(source, width, table_, row_); break;
      case 3: LookUp<3>(source, width, table_, row_); break;
      case 4: LookUp<4>(source, width, table_, row_); break;
      default:
        for (std::uint64_t x = 0; x < width; ++x)
          std::memcpy(row_ + x * components_, table_ + source[x] * components_, components_);
    }
    return row_;
  }
  converter_->ConvertRect({&row_bounds_, &row_descriptor_, row_, 0},
                          {&row_bounds_, &source_descriptor_, source, 0}, row_bounds_);
  return row_;
}

// Takes the place of NextRow for a row: both advance the source, so calling both would skip one.
// It needs first_channel_, which exists only when a table was made and equal_channels_ is true. At
// most count bytes are written, fewer if the row is narrower, and the rest of out is left as it
// was.
bool ColorConverterImagePipe::NextRowOfOneChannel(std::uint8_t* out, std::uint64_t count) {
  const std::uint8_t* source = source_.NextRow();
  if (!source) return false;
  const std::uint64_t width = std::min(count, row_bytes_ / components_);
  for (std::uint64_t x = 0; x < width; ++x) out[x] = first_channel_[source[x]];
  return true;
}

// ---- HorizThumbnailImagePipe

HorizThumbnailImagePipe::HorizThumbnailImagePipe(mvk::transient_heap& heap, ImagePipe& source,
                                                 std::uint64_t samples_per_pixel,
                                                 std::int32_t shift)
    : source_(source),
      samples_per_pixel_(samples_per_pixel),
      shift_(shift),
      source_width_(PipeWidth(source)) {
  // Blocks are thus 1 to 32 pixels wide, the sizes the unrolled loops cover from shift 1 up.
  if (shift < 0 || shift > 5) throw mvk::corrupt_data();
  // Rounds up so that a partial block at the right still gives a pixel: width 5 at shift 1 gives
  // (5 + 1) >> 1 = 3.
  const std::uint64_t width = (source_width_ + (std::uint64_t{1} << shift) - 1) >> shift;
  const mvk::int_rectangle& from = *source.GetBounds();
  // The right edge is the shifted left edge plus the new width. Shifting x1 itself would turn 0..5
  // into 0..2 and lose the partial block.
  bounds_ = {from.x0 >> shift, from.y0, (from.x0 >> shift) + static_cast<std::int32_t>(width),
             from.y1};
  row_bytes_ = mvk::checked_size_multiply(samples_per_pixel, width);
  RequireSourceRowBytes(source, mvk::checked_size_multiply(samples_per_pixel, source_width_));
  row_ = AllocateRow(heap, row_bytes_);
}

namespace {

// The means of whole blocks of kBlock pixels of kSamples samples each, for
// count blocks: the reductions of gray, RGB and CMYK images (by 2 to 32)
// with their loops unrolled.
template <std::uint64_t kSamples, std::uint64_t kBlock>
std::uint8_t* ThumbnailWholeBlocks(const std::uint8_t* source, std::uint64_t count,
                                   std::int32_t shift, std::uint8_t* out) {
  for (std::uint64_t k = 0; k < count; ++k, source += kSamples * kBlock) {
    for (std::uint64_t b = 0; b < kSamples; ++b) {
      // The sum is at most 32 * 255 = 8160, far inside 32 bits, and the shift that follows drops
      // the fraction.
      std::uint32_t sum = 0;
      for (std::uint64_t i = 0; i < kBlock; ++i) sum += source[i * kSamples + b];
      *out++ = static_cast<std::uint8_t>(sum >> shift);
    }
  }
  return out;
}

template <std::uint64_t kSamples>
std::uint8_t* ThumbnailWholeBlocksOf(const std::uint8_t* source, std::uint64_t count,
                                     std::int32_t shift, std::uint8_t* out) {
  switch (shift) {
    case 1:
      return ThumbnailWholeBlocks<kSamples, 2>(source, count, shift, out);
    case 2:
      return ThumbnailWholeBlocks<kSamples, 4>(source, count, shift, out);
    case 3:
      return ThumbnailWholeBlocks<kSamples, 8>(source, count, shift, out);
    case 4:
      return ThumbnailWholeBlocks<kSamples, 16>(source, count, shift, out);
    case 5:
      return ThumbnailWholeBlocks<kSamples, 32>(source, count, shift, out);
    default:
      // Null tells the caller that nothing was written; for shift 0 its general loop then does the
      // whole row.
      return nullptr;
  }
}

}  // namespace

const std::uint8_t* HorizThumbnailImagePipe::NextRow() {
  const std::uint8_t* source = source_.NextRow();
  const std::uint64_t p = samples_per_pixel_;
  const std::uint64_t block = std::uint64_t{1} << shift_;
  std::uint8_t* out = row_;
  std::uint64_t x = 0;
  // Whole blocks first, by the unrolled loops where there is one.
  const std::uint64_t whole = source_width_ / block;
  // Stays null for other sample counts, such as 2, and the loop below then handles the whole
  // blocks too.
  std::uint8_t* done = nullptr;
  if (p == 1) done = ThumbnailWholeBlocksOf<1>(source, whole, shift_, out);
  if (p == 3) done = ThumbnailWholeBlocksOf<3>(source, whole, shift_, out);
  if (p == 4) done = ThumbnailWholeBlocksOf<4>(source, whole, shift_, out);
  if (done) {
    out = done;
    // Only the partial block, if there is one, is left for the loop below.
    x = whole * block;
  }
  for (; x < source_width_; x += block) {
    // Repeating the last pixel keeps the divisor a power of two and avoids darkening the edge. At
    // shift 2, a tail of 10 20 40 sums to 70 + 40 = 110, and 110 >> 2 = 27.
    const std::uint64_t have = std::min(block, source_width_ - x);
    for (std::uint64_t b = 0; b < p; ++b) {
      const std::uint8_t* first = source + x * p + b;
      std::uint32_t sum = 0;
      for (std::uint64_t i = 0; i < have; ++i) sum += first[i * p];
      // A short last block counts its last pixel for the missing ones.
      sum += static_cast<std::uint32_t>(block - have) * first[(have - 1) * p];
      *out++ = static_cast<std::uint8_t>(sum >> shift_);
    }
  }
  return row_;
}

// ---- VertThumbnailImagePipe

VertThumbnailImagePipe::VertThumbnailImagePipe(mvk::transient_heap& heap, ImagePipe& source,
                                               std::uint64_t samples_per_pixel, std::int32_t shift)
    : source_(source), samples_per_pixel_(samples_per_pixel), shift_(shift) {
  if (shift < 0 || shift > 5) throw mvk::corrupt_data();
  const mvk::int_rectangle& from = *source.GetBounds();
  if (from.y1 < from.y0) throw mvk::corrupt_data();
  // Rows are counted in the source's own coordinates, from y0, because NextRow compares this with
  // the source's y1.
  next_source_row_ = from.y0;
  const std::int64_t height = static_cast<std::int64_t>(from.y1) - from.y0;
  const std::int32_t y0 = from.y0 >> shift;
  // The height is rounded up as the width is in the horizontal pipe: 3 rows at shift 1 give 2.
  bounds_ = {from.x0, y0, from.x1,
             y0 + static_cast<std::int32_t>((height + (std::int64_t{1} << shift) - 1) >> shift)};
  row_bytes_ = mvk::checked_size_multiply(samples_per_pixel, PipeWidth(source));
  RequireSourceRowBytes(source, row_bytes_);
  if (mvk::checked_size_multiply(row_bytes_, sizeof(std::uint16_t)) > mvk::kMaxAllocation)
    throw mvk::unimplemented();
  // 16 bits are enough for a column: the shift limit allows 32 rows, and 32 * 255 = 8160.
  sums_ = heap.allocate_array<std::uint16_t>(std::max<std::uint64_t>(row_bytes_, 1));
  row_ = AllocateRow(heap, row_bytes_);
}

const std::uint8_t* VertThumbnailImagePipe::NextRow() {
  const std::uint64_t block = std::uint64_t{1} << shift_;
  const std::int32_t end = source_.GetBounds()->y1;
  // Rows beyond those in bounds_ are refused before the source is asked for more than it has.
  if (next_source_row_ >= end) throw mvk::corrupt_data();
  // __restrict promises the compiler that sums, output and source row do not overlap, which lets
  // it process many bytes at once. A source that returned one of these buffers would break the
  // promise.
  std::uint16_t* __restrict sums = sums_;
  std::uint8_t* __restrict out = row_;
  std::uint64_t have = 0;
  for (; have < block && next_source_row_ < end; ++have, ++next_source_row_) {
    const std::uint8_t* __restrict row = source_.NextRow();
    const std::uint64_t bytes = row_bytes_;
    if (have == 0) {
      // The first row of a block overwrites the sums, so they need no clearing between blocks.
      for (std::uint64_t i = 0; i < bytes; ++i) sums[i] = row[i];
    } else {
      for (std::uint64_t i = 0; i < bytes; ++i)
        sums[i] = static_cast<std::uint16_t>(sums[i] + row[i]);
    }
    // next_source_row_ still names the row just read, so adding 1 and reaching end means it was
    // the last. With 5 rows at shift 2, the second block holds only row 4: repeats is 3, the sum
    // is 4 times the row, and the mean is the row itself.
    if (have + 1 < block && next_source_row_ + 1 == end) {
      // The bottom block counts its last row for the missing ones.
      const auto repeats = static_cast<std::uint16_t>(block - have - 1);
      for (std::uint64_t i = 0; i < bytes; ++i)
        sums[i] = static_cast<std::uint16_t>(sums[i] + repeats * row[i]);
    }
  }
  const std::uint64_t bytes = row_bytes_;
  const std::int32_t shift = shift_;
  for (std::uint64_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(sums[i] >> shift);
  return row_;
}

// ---- makers

SubsectionImagePipe* MakeSubsectionImagePipe(mvk::transient_heap& heap, ImagePipe& source,
                                             std::uint64_t bits_per_pixel,
                                             const mvk::int_rectangle& window) {
  // The heap is not passed on to the pipe, which allocates nothing of its own.
  return heap.create<SubsectionImagePipe>(source, bits_per_pixel, window);
}

ColorKeyMaskImagePipe* MakeColorKeyMaskImagePipe(mvk::transient_heap& heap, const ImageInfo& info,
                                                 ImagePipe& source) {
  // The heap appears twice because it holds the pipe and also gives it its row buffer. The
  // constructor takes source before info, the reverse of this function.
  return heap.create<ColorKeyMaskImagePipe>(heap, source, info);
}

DecoderImagePipe* MakeDecoderImagePipe(mvk::transient_heap& heap, const ImageInfo& info,
                                       std::uint64_t samples_per_pixel, ImagePipe& source) {
  return heap.create<DecoderImagePipe>(heap, source, info, samples_per_pixel);
}

DecodeArrayImagePipe* MakeDecodeArrayImagePipe(mvk::transient_heap& heap, const ImageInfo& info,
                                               ImagePipe& source) {
  return heap.create<DecodeArrayImagePipe>(heap, source, info);
}

ColorConverterImagePipe* MakeColorConverterImagePipe(mvk::transient_heap& heap, ImagePipe& source,
                                                     const color::ColorSpace& from,
                                                     const color::ColorSpace& to,
                                                     std::int32_t intent) {
  // The pipe does not keep the two spaces themselves; they are used only while it is built, to
  // make the converter and count channels.
  return heap.create<ColorConverterImagePipe>(heap, source, from, to, intent);
}

HorizThumbnailImagePipe* MakeHorizThumbnailImagePipe(mvk::transient_heap& heap,
                                                     std::uint64_t samples_per_pixel,
                                                     ImagePipe& source, std::int32_t shift) {
  return heap.create<HorizThumbnailImagePipe>(heap, source, samples_per_pixel, shift);
}

VertThumbnailImagePipe* MakeVertThumbnailImagePipe(mvk::transient_heap& heap,
                                                   std::uint64_t samples_per_pixel,
                                                   ImagePipe& source, std::int32_t shift) {
  // In the chain this pipe reads from the horizontal one, so its sums are already only as wide as
  // the reduced row.
  return heap.create<VertThumbnailImagePipe>(heap, source, samples_per_pixel, shift);
}

}  // namespace morvane::pdf::render
