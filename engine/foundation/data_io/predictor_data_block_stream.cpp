/*
 * Turns predicted rows back into plain bytes, as a filter stage over another block stream. The
 * constructor checks the parameters and fixes the row and pixel sizes; filter() then passes each
 * output buffer to the PNG or the TIFF loop. Either loop can stop in the middle of a row when
 * input or room runs out, so the row position, filter type, running sums and half-read sample are
 * members that carry over to the next call. rewind() has to reset them together with the source,
 * or the restarted data would be predicted from old rows.
 */
#include "engine/foundation/data_io/predictor_data_block_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/exceptions.h"

namespace morvane::data_io {
namespace {

bool IsPng(int predictor) { return predictor >= 10 && predictor <= 15; }

// Returns the row length rounded up to whole bytes: 13 columns of three 1-bit colours are 39 bits,
// so 5 bytes. The sign checks come first because the casts below would turn negative values into
// huge ones.
std::uint32_t CheckedRowBytes(int predictor, int columns, int bits_per_component, int colors) {
  if (predictor != 2 && !IsPng(predictor)) throw mvk::corrupt_data();
  if (columns < 1) throw mvk::corrupt_data();
  // The TIFF predictor keeps a running sum per component, six at most; the
  // PNG predictors work on bytes and take any number of colours.
  if (colors < 1 || (predictor == 2 && colors > 6)) throw mvk::corrupt_data();
  switch (bits_per_component) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
      break;
    default:
      throw mvk::corrupt_data();
  }
  std::uint64_t bits;
  // Colours times bits stays below 2^35 and cannot overflow 64 bits; only the multiplication by
  // the columns can, and it is checked.
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(colors) * bits_per_component,
                             static_cast<std::uint64_t>(columns), &bits))
    throw mvk::corrupt_data();
  // Rounds up without adding 7 first, which could wrap for a bit count near 2^64.
  const std::uint64_t bytes = bits / 8 + (bits % 8 != 0);
  if (bytes > PredictorDataBlockStream::kMaxRowBytes) throw mvk::corrupt_data();
  return static_cast<std::uint32_t>(bytes);
}

// Picks the neighbour closest to a + b - c, where a is left, b above and c above left; ties go to
// a, then b. For a=5, b=8, c=6 the estimate is 7 and the distances are 2, 1 and 1, so b is taken.
std::uint8_t Paeth(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  if (pb <= pc) return static_cast<std::uint8_t>(b);
  return static_cast<std::uint8_t>(c);
}

// Bytes [start, end) of a row of filter type `type`: cur[p] from in[p -
// start], the row before (prev) and the bytes of this row already done. The
// bytes of the first pixel, which have no left neighbour, are taken apart,
// and each type has its own loop (the up filter's vectorises).
void UnfilterPngBytes(int type, std::uint32_t bpp, const std::uint8_t* in,
                      const std::uint8_t* __restrict prev, std::uint8_t* __restrict cur,
                      std::uint32_t start, std::uint32_t end) {
  // Clamping lets a call begin or end anywhere in the row. With bpp 3, bytes [1, 2) give split 2
  // and leave the second loop empty; bytes [5, 9) give split 5 and leave the first one empty.
  const std::uint32_t split = std::clamp(bpp, start, end);
  switch (type) {
    case 0:
      std::memcpy(cur + start, in, end - start);
      return;
    case 1:
      for (std::uint32_t p = start; p < split; ++p) cur[p] = in[p - start];
      // The left neighbour is read from cur, so bytes decoded by earlier calls for this row must
      // still be there.
      for (std::uint32_t p = split; p < end; ++p)
        cur[p] = static_cast<std::uint8_t>(in[p - start] + cur[p - bpp]);
      return;
    case 2:
      for (std::uint32_t p = start; p < end; ++p)
        cur[p] = static_cast<std::uint8_t>(in[p - start] + prev[p]);
      return;
    case 3:
      for (std::uint32_t p = start; p < split; ++p)
        cur[p] = static_cast<std::uint8_t>(in[p - start] + prev[p] / 2);
      // The sum is formed as int, so its ninth bit survives the halving: 200 and 100 give 150.
      for (std::uint32_t p = split; p < end; ++p)
        cur[p] = static_cast<std::uint8_t>(in[p - start] + (cur[p - bpp] + prev[p]) / 2);
      return;
    // Only type 4 gets here, since FilterPng turns larger values into 0.
    default:
      // With a and c both 0, Paeth returns the byte above, so the first pixel decodes as with the
      // up filter.
      for (std::uint32_t p = start; p < split; ++p)
        cur[p] = static_cast<std::uint8_t>(in[p - start] + Paeth(0, prev[p], 0));
      for (std::uint32_t p = split; p < end; ++p)
        cur[p] =
            static_cast<std::uint8_t>(in[p - start] + Paeth(cur[p - bpp], prev[p], prev[p - bpp]));
      return;
  }
}

}  // namespace

// Members are initialised in declaration order, so bytes_per_pixel_ is computed before
// CheckedRowBytes has seen the parameters. It uses unsigned arithmetic, where odd values merely
// wrap, and the check then throws before the object exists.
PredictorDataBlockStream::PredictorDataBlockStream(mvk::owned_data_block_stream source,
                                                   int predictor, int columns,
                                                   int bits_per_component, int colors)
    : filtered_data_block_stream(std::move(source)),
      png_(IsPng(predictor)),
      bits_per_component_(bits_per_component),
      colors_(colors),
      bytes_per_pixel_(std::max<std::uint32_t>(
          1, static_cast<std::uint32_t>(
                 (static_cast<std::uint64_t>(colors) * bits_per_component + 7) / 8))),
      row_bytes_(CheckedRowBytes(predictor, columns, bits_per_component, colors)) {}

// previous_ and current_ point into rows_ and trade places, so rows_ alone identifies the
// allocation.
PredictorDataBlockStream::~PredictorDataBlockStream() { mvk::deallocate(rows_); }

// The row buffers are kept for reuse. Only the previous row needs clearing, because the first row
// predicts from zeros and current_ is written before it is read.
void PredictorDataBlockStream::Restart() {
  row_position_ = 0;
  pixel_position_ = 0;
  type_read_ = false;
  std::fill(std::begin(tiff_sums_), std::end(tiff_sums_), 0);
  pending_high_ = -1;
  if (rows_) std::memset(previous_, 0, row_bytes_);
}

void PredictorDataBlockStream::rewind() {
  filtered_data_block_stream::rewind();
  Restart();
}

std::uint64_t PredictorDataBlockStream::filter(std::uint8_t* destination, std::uint64_t capacity) {
  return png_ ? FilterPng(destination, capacity) : FilterTiff(destination, capacity);
}

std::uint64_t PredictorDataBlockStream::FilterTiff(std::uint8_t* destination,
                                                   std::uint64_t capacity) {
  std::uint64_t written = 0;
  // A 16-bit sample writes two bytes at once, so the loop stops when fewer than two fit; one byte
  // of room may stay unused.
  while (capacity - written >= 2) {
    if (input_cursor_ == input_end_) {
      refill_input();
      if (end_) break;
    }
    const std::uint8_t x = *input_cursor_++;
    if (bits_per_component_ == 8) {
      // The cast makes the sum wrap modulo 256: 250 + 10 gives 4. pixel_position_ counts
      // components within a pixel, so each colour has its own sum.
      const auto sum = static_cast<std::uint8_t>(tiff_sums_[pixel_position_] + x);
      tiff_sums_[pixel_position_] = sum;
      destination[written++] = sum;
      if (++pixel_position_ == static_cast<std::uint32_t>(colors_)) pixel_position_ = 0;
      ++row_position_;
    } else if (bits_per_component_ == 16) {
      // Samples arrive high byte first and may be split between input blocks. The high byte waits
      // in pending_high_, where -1 means none; if the data ends there, it is not output.
      if (pending_high_ < 0) {
        pending_high_ = x;
        continue;
      }
      const auto sum =
          static_cast<std::uint16_t>(tiff_sums_[pixel_position_] + (pending_high_ << 8 | x));
      pending_high_ = -1;
      tiff_sums_[pixel_position_] = sum;
      destination[written++] = static_cast<std::uint8_t>(sum >> 8);
      destination[written++] = static_cast<std::uint8_t>(sum);
      if (++pixel_position_ == static_cast<std::uint32_t>(colors_)) pixel_position_ = 0;
      row_position_ += 2;
    } else {
      // Raised only once a byte arrives: the constructor accepts these depths, and a stream
      // without data ends normally.
      throw mvk::unimplemented();
    }
    if (row_position_ >= row_bytes_) {
      // Differencing starts afresh in each row, so no sum may carry over.
      std::fill(std::begin(tiff_sums_), std::end(tiff_sums_), 0);
      row_position_ = 0;
      pixel_position_ = 0;
    }
  }
  return written;
}

std::uint64_t PredictorDataBlockStream::FilterPng(std::uint8_t* destination,
                                                  std::uint64_t capacity) {
  std::uint64_t written = 0;
  while (capacity - written >= 2) {
    if (input_cursor_ == input_end_) {
      refill_input();
      if (end_) break;
    }
    // Reached only when input is at hand. The previous row starts as zeros, which is what the
    // first row predicts from.
    if (!rows_) {
      rows_ = static_cast<std::uint8_t*>(mvk::allocate(2 * static_cast<std::size_t>(row_bytes_)));
      previous_ = rows_;
      current_ = rows_ + row_bytes_;
      std::memset(previous_, 0, row_bytes_);
    }
    if (!type_read_) {
      png_type_ = *input_cursor_++;
      // An unknown filter type copies its row, as other readers take it.
      if (png_type_ > 4) png_type_ = 0;
      type_read_ = true;
      // The type byte may have been the last of its input block, so the loop tests for input again
      // before decoding.
      continue;
    }
    // As many bytes of this row as the input and the room allow, in one go.
    const std::uint32_t start = row_position_;
    // With 1000 bytes left in the row, room for 600 and 4096 bytes of input, count is 600. The
    // cast loses nothing, as a row is at most 2^24 bytes.
    const std::uint32_t count = static_cast<std::uint32_t>(
        std::min<std::uint64_t>({row_bytes_ - start, capacity - written,
                                 static_cast<std::uint64_t>(input_end_ - input_cursor_)}));
    UnfilterPngBytes(png_type_, bytes_per_pixel_, input_cursor_, previous_, current_, start,
                     start + count);
    // The output is a copy because the decoded row must stay in current_ to predict the next one.
    std::memcpy(destination + written, current_ + start, count);
    written += count;
    input_cursor_ += count;
    row_position_ += count;
    if (row_position_ == row_bytes_) {
      // The finished row becomes the previous one without copying; the older row is overwritten
      // next.
      std::swap(previous_, current_);
      row_position_ = 0;
      type_read_ = false;
    }
  }
  return written;
}

mvk::owned_data_block_stream MakePredictorDataBlockStream(mvk::owned_data_block_stream source,
                                                          int predictor, int columns,
                                                          int bits_per_component, int colors) {
  return mvk::make_engine_unique<PredictorDataBlockStream>(std::move(source), predictor, columns,
                                                           bits_per_component, colors);
}

}  // namespace morvane::data_io
