/*
 * Cuts the rows of an image pipe chain into tile buffers and hands them to a tile cache as
 * textures. TileWindow comes first, since it rewrites the plan window that the chain has to
 * deliver; the tile set is then built on that chain. Callers work down the tile rows: PrepareTile
 * for the columns wanted, then CreateTileTexture, whose first cache miss makes FillTileRow pull
 * the chain rows and copy them into the prepared buffers together. current_row_ and
 * rows_read_flag_ tie these steps, telling which tile row is open and whether its rows have been
 * consumed.
 */
#include "engine/render/image/image_tile_set.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/engine_heap.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/gpu/gpu_element.h"

namespace morvane::pdf::render {

namespace image_tile_set_detail {

constexpr std::int64_t kStride = gpu::kImageTileStride;
constexpr std::int64_t kGutter = gpu::kImageTileGutter;

// Rounds up for a non-negative a and a positive b: with b 2044, 2044 gives 1 and 2045 gives 2.
std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

// Coordinates are worked out in 64 bits and come back through here, so one out of range throws
// instead of wrapping.
std::int32_t Narrow(std::int64_t v) {
  if (v < INT32_MIN || v > INT32_MAX) mvk::throw_numeric_overflow();
  return static_cast<std::int32_t>(v);
}

}  // namespace image_tile_set_detail

using namespace image_tile_set_detail;

ImageTileWindow TileWindow(ImageDecodePlan& plan, std::uint64_t bits_per_pixel) {
  const std::int32_t s = plan.thumbnailShift;
  if (s < 0 || s > 5) throw mvk::corrupt_data();
  const std::int64_t m = (std::int64_t{1} << s) - 1;
  ImageTileWindow t;
  // Reduced sizes round up, so a partial block at the edge still yields a pixel: 101 columns at
  // shift 2 give (101 + 3) >> 2 = 26.
  t.width = Narrow((std::int64_t{plan.imageWidth} + m) >> s);
  t.height = Narrow((std::int64_t{plan.imageHeight} + m) >> s);
  const mvk::int_rectangle& w = plan.window;
  if (mvk::rectangle::is_empty(w)) {
    plan.window = {};
    return t;
  }
  t.visible = {w.x0 >> s, w.y0 >> s, Narrow((w.x1 + m) >> s), Narrow((w.y1 + m) >> s)};
  const mvk::int_rectangle& v = t.visible;
  // Whole tiles plus gutters, clipped to the image: visible columns 3000 to 5000 of 10000 become
  // 2042 (2044 - 2) to 6134 (3 * 2044 + 2). Gutter pixels clipped off here are made up by CopyRow
  // and FillTileRow.
  t.aligned = {Narrow(std::max<std::int64_t>(0, v.x0 / kStride * kStride - kGutter)),
               Narrow(std::max<std::int64_t>(0, v.y0 / kStride * kStride - kGutter)),
               Narrow(std::min<std::int64_t>(t.width, CeilDiv(v.x1, kStride) * kStride + kGutter)),
               Narrow(std::min<std::int64_t>(t.height, CeilDiv(v.y1, kStride) * kStride + kGutter))};
  const mvk::int_rectangle& a = t.aligned;
  std::int64_t x0 = std::int64_t{a.x0} << s;
  // The subsection reads rows from a byte: x0 keeps the plan's step (a
  // multiple of the reduction block, so reduced columns stay in place).
  if (bits_per_pixel == 0) throw mvk::corrupt_data();
  // The step is the fewest columns that fill both whole bytes and whole reduction blocks. At 1 bit
  // and shift 0 it is lcm(8, 1) / 1 = 8, so x0 2042 moves back to 2040; at 24 bits it is 1 and x0
  // stays.
  const std::uint64_t reduced_bits = mvk::checked_size_multiply(bits_per_pixel, m + 1);
  const auto step = static_cast<std::int64_t>(std::lcm<std::uint64_t>(8, reduced_bits) /
                                              bits_per_pixel);
  x0 = x0 / step * step;
  // The far edges need the clamp because reduced sizes were rounded up: 26 reduced columns at
  // shift 2 scale back to 104, past an image of 101.
  plan.window = {Narrow(std::max<std::int64_t>(0, x0)),
                 Narrow(std::max<std::int64_t>(0, std::int64_t{a.y0} << s)),
                 Narrow(std::min<std::int64_t>(plan.imageWidth, std::int64_t{a.x1} << s)),
                 Narrow(std::min<std::int64_t>(plan.imageHeight, std::int64_t{a.y1} << s))};
  return t;
}

// Goes by total bits, not channels, so a 16-bit grey chain is refused, and so is a 24-bit mask.
std::int32_t TileTextureKind(std::uint64_t chain_bits_per_pixel, bool mask) {
  if (chain_bits_per_pixel == 8) return mask ? gpu::kAlpha8Format : gpu::kGray8Format;
  if (chain_bits_per_pixel == 24 && !mask) return gpu::kRGB8Format;
  throw gpu::GLES2UnimplementedException("MakeImageTileSet - image samples not grey or RGB");
}

// The chain and the cache are held by reference and must outlive the set.
PDFImageTileSet::PDFImageTileSet(const ImageIdentity& identity, std::int32_t kind,
                                 const ImageDecodePlan& plan, const ImageTileWindow& window,
                                 ImagePipe& chain, gpu::ImageTileSetCache& cache)
    : chain_(chain), cache_(cache), kind_(kind) {
  key = {identity.source_kind, identity.object_position, identity.object_tag, identity.position,
         kind};
  level = -(plan.nativeReductionLevels + plan.thumbnailShift);
  width = window.width;
  height = window.height;
  visible = window.visible;
  if (mvk::rectangle::is_empty(visible)) {
    visible = {};
    tiles = {};
  } else {
    // Half-open tile range, taken from the visible pixels without gutters: columns 3000 to 5000
    // lie in tiles 1 and 2, giving 1 to 3.
    tiles = {Narrow(visible.x0 / kStride), Narrow(visible.y0 / kStride),
             Narrow(CeilDiv(visible.x1, kStride)), Narrow(CeilDiv(visible.y1, kStride))};
  }
  // Starts one above the first tile row, with rows_read_flag_ true, so the first PrepareTile steps
  // down without reading anything.
  current_row_ = tiles.y0 - 1;
  const std::uint64_t bits = chain.GetBitsPerPixel();
  if (bits == 0 || bits % 8 != 0)
    throw gpu::GLES2UnimplementedException("MakeImageTileSet - samples not whole bytes");
  bytes_per_pixel_ = bits / 8;
  const mvk::int_rectangle& bounds = *chain.GetBounds();
  if (bounds.x1 < bounds.x0 || bounds.y1 < bounds.y0) throw mvk::corrupt_data();
  chain_x0_ = bounds.x0;
  chain_x1_ = bounds.x1;
  chain_rows_ = std::int64_t{bounds.y1} - bounds.y0;
  row_bytes_ = chain.GetRowBytes();
  // Chain rows may carry padding but must hold all their columns, as CopyRow reads up to
  // chain_x1_.
  const std::uint64_t needed = mvk::checked_size_multiply(
      static_cast<std::uint64_t>(std::int64_t{chain_x1_} - chain_x0_), bytes_per_pixel_);
  if (row_bytes_ < needed) throw mvk::corrupt_data();
  scratch_.resize(mvk::checked_size_multiply(row_bytes_, 4));
  // Memory follows the device, as on the CPU: the buffers of one tile row
  // beyond the engine heap's largest allocation leave the image unsupported
  // (skipped), not an allocation that stops the page.
  const std::uint64_t tile_bytes = mvk::checked_size_multiply(
      bytes_per_pixel_, std::uint64_t{gpu::kImageTileTextureSize} * gpu::kImageTileTextureSize);
  const auto columns = static_cast<std::uint64_t>(std::max(tiles.x1 - tiles.x0, 0));
  if (mvk::checked_size_multiply(tile_bytes, columns) > mvk::kMaxAllocation)
    throw mvk::unimplemented();
}

// Not clipped to the image: at width 3000, tile 0 spans columns -2 to 2046 and tile 1 spans 2042
// to 3002.
mvk::int_rectangle PDFImageTileSet::TileRect(std::int32_t column, std::int32_t row) const {
  return {Narrow(column * kStride - kGutter), Narrow(row * kStride - kGutter),
          Narrow(std::min<std::int64_t>(width, (column + 1) * kStride) + kGutter),
          Narrow(std::min<std::int64_t>(height, (row + 1) * kStride) + kGutter)};
}

// The pointer lasts until PrepareTile moves to another tile row, which frees the buffers.
const std::uint8_t* PDFImageTileSet::TilePixels(std::int32_t column) const {
  const std::int64_t i = std::int64_t{column} - tiles.x0;
  if (i < 0 || i >= static_cast<std::int64_t>(tiles_.size())) return nullptr;
  return tiles_[static_cast<std::size_t>(i)].pixels.get();
}

// Prepare the wanted columns of a row before the first CreateTileTexture that misses the cache:
// the chain rows go by once, and only buffers existing then receive them.
void PDFImageTileSet::PrepareTile(std::int32_t column, std::int32_t row) {
  if (column < tiles.x0 || column >= tiles.x1 || row < tiles.y0 || row >= tiles.y1)
    throw std::out_of_range("PrepareTile - tile outside the set");
  if (row != current_row_) {
    // Tile rows only go downwards.
    if (row < current_row_) throw std::logic_error("PrepareTile - tile row above the current one");
    tiles_.clear();
    // The chain only runs forwards, so tile rows left unread are still pulled here. With tiles_
    // empty their pixels are dropped, but the scratch rows for the next tile row are kept.
    while (current_row_ != row) {
      if (!rows_read_flag_) FillTileRow();
      rows_read_flag_ = false;
      ++current_row_;
    }
    tiles_.resize(static_cast<std::size_t>(tiles.x1 - tiles.x0));
  }
  Tile& tile = tiles_[static_cast<std::size_t>(column - tiles.x0)];
  if (tile.pixels) return;
  tile.rect = TileRect(column, row);
  tile.row_bytes = mvk::checked_size_multiply(
      bytes_per_pixel_, static_cast<std::uint64_t>(tile.rect.x1 - tile.rect.x0));
  const std::uint64_t bytes = mvk::checked_size_multiply(
      tile.row_bytes, static_cast<std::uint64_t>(tile.rect.y1 - tile.rect.y0));
  tile.pixels = std::make_unique<std::uint8_t[]>(bytes);
  tile.cursor = 0;
}

const std::uint8_t* PDFImageTileSet::NextChainRow() {
  // A chain that ends early (it should not) repeats its last row rather
  // than reading past its end.
  if (rows_read_ >= chain_rows_) {
    // Reached only when the chain has no rows at all.
    if (!have_last_row_) throw mvk::corrupt_data();
    return last_row_.data();
  }
  const std::uint8_t* row = nullptr;
  if (!data_ended_) {
    try {
      row = chain_.NextRow();
    } catch (const mvk::corrupt_data&) {
      // A truncated image: what it has is drawn, zeros after (as on the
      // CPU), and the page goes on.
      if (rows_read_ == 0) throw;
      // The chain is not asked again after this; later rows are zeros but still count as read.
      data_ended_ = true;
    }
  }
  ++rows_read_;
  // Kept as a copy, so the result stays valid until the next call and can be repeated below the
  // image.
  if (row)
    last_row_.assign(row, row + row_bytes_);
  else
    last_row_.assign(row_bytes_, 0);
  have_last_row_ = true;
  return last_row_.data();
}

void PDFImageTileSet::CopyRow(const std::uint8_t* row) {
  const std::int64_t p = static_cast<std::int64_t>(bytes_per_pixel_);
  for (Tile& tile : tiles_) {
    if (!tile.pixels) continue;
    std::uint8_t* out = tile.pixels.get() + tile.cursor;
    const std::int64_t x0 = tile.rect.x0, x1 = tile.rect.x1;
    // The image's columns the chain has, within the tile.
    const std::int64_t first = std::max<std::int64_t>(0, chain_x0_);
    const std::int64_t last = std::min<std::int64_t>(width, chain_x1_);
    if (first >= last) throw mvk::corrupt_data();
    // Tile 1 of a 3000-wide image spans 2042 to 3002: lo is 2042 and hi 3000, so 958 pixels are
    // copied and column 2999 is repeated twice.
    const std::int64_t lo = std::clamp(x0, first, last - 1);
    const std::int64_t hi = std::clamp(x1, lo + 1, last);
    auto source = [&](std::int64_t x) { return row + (x - chain_x0_) * p; };
    std::uint8_t* at = out;
    // Columns left of the image (or of what the chain has) repeat its
    // first pixel, columns right of it its last.
    for (std::int64_t x = x0; x < std::min(lo, x1); ++x, at += p) std::memcpy(at, source(lo), p);
    if (lo < x1) {
      const std::int64_t n = std::min(hi, x1) - lo;
      std::memcpy(at, source(lo), static_cast<std::size_t>(n * p));
      at += n * p;
      for (std::int64_t x = lo + n; x < x1; ++x, at += p) std::memcpy(at, source(hi - 1), p);
    }
    // One call fills one buffer row, so FillTileRow must call exactly as many times as the tile
    // rectangle has rows.
    tile.cursor += tile.row_bytes;
  }
}

void PDFImageTileSet::FillTileRow() {
  const std::int64_t r = current_row_;
  const std::int64_t top = r * kStride;
  const std::int64_t bottom = std::min<std::int64_t>(height, top + kStride);
  const bool first_tile_row = r == tiles.y0;
  const bool last_tile_row = r == tiles.y1 - 1;
  for (std::int64_t y = top - kGutter; y < bottom + kGutter; ++y) {
    const std::uint8_t* row = nullptr;
    if (y <= 0) {
      // Rows above the image repeat its first.
      if (first_row_.empty()) {
        const std::uint8_t* read = NextChainRow();
        first_row_.assign(read, read + row_bytes_);
      }
      row = first_row_.data();
    } else if (!first_tile_row && y < top + kGutter) {
      // This must come before the chain read: the previous tile row already took these rows from
      // the chain.
      row = scratch_.data() + (y - top + kGutter) * row_bytes_;
    } else if (y < height) {
      row = NextChainRow();
      // Between tile rows 0 and 1 of a 3000-row image, rows 2042 to 2045 go to slots 0 to 3, where
      // the next pass looks them up from its own top, 2044.
      if (!last_tile_row && y >= bottom - kGutter)
        std::memcpy(scratch_.data() + (y - bottom + kGutter) * row_bytes_, row, row_bytes_);
    } else {
      // Rows below the image repeat its last.
      if (!have_last_row_) throw mvk::corrupt_data();
      row = last_row_.data();
    }
    CopyRow(row);
  }
  rows_read_flag_ = true;
}

gpu::ImageTileTexture PDFImageTileSet::CreateTileTexture(std::int32_t column, std::int32_t row) {
  if (row != current_row_ || column < tiles.x0 || column >= tiles.x1)
    throw std::logic_error("CreateTileTexture - tile not prepared");
  const Tile& tile = tiles_[static_cast<std::size_t>(column - tiles.x0)];
  gpu::ImageTileTexture result;
  gpu::ImageTileEntry* entry = cache_.Find(TileKey(column, row), false);
  const mvk::int_rectangle rect = TileRect(column, row);
  const std::int32_t w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
  // A tile the cache has reads no row.
  if (!entry->placement) {
    if (!tile.pixels) throw std::logic_error("CreateTileTexture - tile not prepared");
    if (!rows_read_flag_) FillTileRow();
    // On failure it returns before success is set; the filled buffer stays until the set moves to
    // another tile row.
    if (!cache_.PlaceTile(*entry, w, h, kind_, tile.pixels.get(), 1)) return result;
  }
  result.success = true;
  result.entry = entry;
  // Texture coordinates and inner both leave out the gutter, which is there for filtering across
  // tile edges. For columns 2042 to 3002, w is 960: texels 2 to 958 map to image columns 2044 to
  // 3000.
  result.texture = cache_.Coordinates(*entry, kGutter, kGutter, static_cast<float>(w - kGutter),
                                      static_cast<float>(h - kGutter));
  result.inner[0] = static_cast<float>(rect.x0 + kGutter);
  result.inner[1] = static_cast<float>(rect.y0 + kGutter);
  result.inner[2] = static_cast<float>(rect.x1 - kGutter);
  result.inner[3] = static_cast<float>(rect.y1 - kGutter);
  return result;
}

}  // namespace morvane::pdf::render
