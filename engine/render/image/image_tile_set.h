// An image cut into GPU texture tiles: the rows its pipe chain delivers are
// copied into tiles of 2044 × 2044 pixels, each with a 2-pixel gutter of its
// neighbours' pixels (or of repeated edge pixels at the image's edge), and
// placed in the compositor's image tile cache. Rows are read lazily, tile
// row by tile row downwards, and only when a visible tile is missing from
// the cache; each row is read once, the four rows two tile rows share kept
// in a scratch.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/content/image_info.h"
#include "engine/content/image_pipe.h"
#include "engine/gpu/image_tile_cache.h"
#include "engine/render/image/image_decode_plan.h"

namespace morvane::pdf::render {

// The tiles' view of a plan: the image and the visible part after the
// thumbnail reduction, and the window of whole visible tiles with their
// gutters, in reduced pixels.
struct ImageTileWindow {
  std::int32_t width = 0, height = 0;
  mvk::int_rectangle visible;
  mvk::int_rectangle aligned;
};

// Computes the tile window of the plan and rewrites the plan's window to it
// in the image's own samples, so that the chain delivers exactly the rows
// and columns of the visible tiles. For samples under 8 bits the window's
// x0 stays on the plan's byte alignment (rows of the subsection start on a
// byte): the chain then starts a little left of the tiles, which the tiles
// skip.
ImageTileWindow TileWindow(ImageDecodePlan& plan, std::uint64_t bits_per_pixel);

// The texture kind (atlas pixel format) of a chain's output: one channel is
// alpha for masks, grey otherwise; three are RGB. Anything else is not
// drawn on the GPU (GLES2UnimplementedException).
std::int32_t TileTextureKind(std::uint64_t chain_bits_per_pixel, bool mask);

class PDFImageTileSet final : public gpu::ImageTileSet {
 public:
  // chain: the last pipe of the image's chain (delivering the plan's
  // window, reduced); kind: its texture kind.
  PDFImageTileSet(const ImageIdentity& identity, std::int32_t kind, const ImageDecodePlan& plan,
                  const ImageTileWindow& window, ImagePipe& chain, gpu::ImageTileSetCache& cache);

  void PrepareTile(std::int32_t column, std::int32_t row) override;
  gpu::ImageTileTexture CreateTileTexture(std::int32_t column, std::int32_t row) override;

  // Rows read from the chain so far.
  std::int64_t RowsRead() const { return rows_read_; }
  // Tile pixels of the current row (its rectangle with gutters, rows of
  // whole pixels), null for a tile without buffer.
  const std::uint8_t* TilePixels(std::int32_t column) const;
  mvk::int_rectangle TileRect(std::int32_t column, std::int32_t row) const;

 private:
  struct Tile {
    std::unique_ptr<std::uint8_t[]> pixels;
    mvk::int_rectangle rect;  // with gutters
    std::uint64_t row_bytes = 0;
    std::uint64_t cursor = 0;
  };
  void FillTileRow();
  const std::uint8_t* NextChainRow();
  void CopyRow(const std::uint8_t* row);

  ImagePipe& chain_;
  gpu::ImageTileSetCache& cache_;
  std::int32_t kind_;
  std::int32_t current_row_;
  bool rows_read_flag_ = true;
  std::uint64_t bytes_per_pixel_;
  std::int32_t chain_x0_, chain_x1_;
  std::int64_t chain_rows_;
  std::uint64_t row_bytes_;
  std::vector<std::uint8_t> scratch_;  // four rows
  std::vector<std::uint8_t> first_row_, last_row_;
  bool have_last_row_ = false;
  bool data_ended_ = false;
  std::vector<Tile> tiles_;
  std::int64_t rows_read_ = 0;
};

}  // namespace morvane::pdf::render
