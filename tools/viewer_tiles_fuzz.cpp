// libFuzzer harness of the viewer's tiles: the input's first two bytes
// choose the zoom (0.1 to 4.1) and the screen (64 to 1084 points wide, 3/4
// as high), the rest is a file opened through the viewer core, and page 1's
// tiles are painted by the tile manager (at most 64 of them). Any input
// must end in painted tiles or a reported failure, never a crash, a hang
// or unbounded memory.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "tools/viewer_tiles.h"

namespace {

const std::string& TilesFuzzPath() {
  static const std::string path = [] {
    char name[] = "/tmp/folivo-tiles-fuzz-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) __builtin_trap();
    ::close(fd);
    return std::string(name);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  const double zoom = 0.1 + data[0] / 64.0;
  const int width = 64 + data[1] * 4;
  std::ofstream(TilesFuzzPath(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 2), static_cast<std::streamsize>(size - 2));
  folivo::cli::ViewerTilesOptions options;
  options.screenWidth = width;
  options.screenHeight = width * 3 / 4;
  folivo::cli::ViewerTiles tiles(options);
  if (tiles.open(TilesFuzzPath()) != folivo::cli::ViewerTiles::Opened::kOk) return 0;
  tiles.layOut(0, zoom);
  if (tiles.tileCount() > 64) return 0;
  for (const folivo::KNTileKey& key : tiles.tileKeys()) {
    const auto drawn = tiles.paintTile(key);
    if (drawn && drawn->tile->width() != key.mTileSize.width) __builtin_trap();
  }
  return 0;
}
