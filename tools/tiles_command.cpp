// folivo tiles FILE --page N --zoom Z|fit -o DIR [--screen WxH] [--scale S]
// [--night] [--gpu] [--thumbnail] [--password PW]: the file opened as the
// viewer opens it, laid out continuous at zoom Z on a screen of W x H points
// at scale S (the page's fit zoom for "fit"), and every tile of page N painted by the
// viewer's tile manager and written as drawn (the overlay tile where the
// page has comments or fields there) to DIR/tile-X-Y.png, X and Y the
// tile's position in the page's pixels. Prints "dpi D" (D = 160 x S x Z,
// what `folivo render --dpi D` draws the page at), then "X Y W H FILE" a
// tile. With --thumbnail (--zoom not needed) page N's thumbnail instead, as
// the thumbnail manager paints it, to DIR/thumbnail.png; prints "thumbnail
// W H dpi D".
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/image/image_encoders.h"
#include "tools/cli.h"
#include "tools/command.h"
#include "tools/file_arguments.h"
#include "tools/viewer_tiles.h"

namespace folivo::cli {
namespace {

constexpr std::size_t kMaxTiles = 10000;

struct TilesOptions {
  FileArguments file;
  std::int32_t page = 1;
  std::string zoom;
  std::string output;
  std::string screen = "1920x1080";
  double scale = 1;
  bool night = false;
  bool gpu = false;
  bool thumbnail = false;
};

int RunTiles(const TilesOptions& options, std::ostream& out, std::ostream& err) {
  std::optional<double> zoom;
  if (options.zoom.empty() && !options.thumbnail)
    return UsageError(err, "tiles", "--zoom is required (unless --thumbnail)");
  if (!options.zoom.empty() && options.zoom != "fit") {
    std::size_t used = 0;
    double z = 0;
    try {
      z = std::stod(options.zoom, &used);
    } catch (...) {
      used = 0;
    }
    if (used != options.zoom.size() || !(z > 0) || !std::isfinite(z))
      return UsageError(err, "tiles", "--zoom must be a positive number or fit");
    zoom = z;
  }
  int width = 0, height = 0;
  char tail = 0;
  if (std::sscanf(options.screen.c_str(), "%dx%d%c", &width, &height, &tail) != 2 || width < 1 ||
      height < 1 || width > 16384 || height > 16384)
    return UsageError(err, "tiles", "--screen must be WxH, each from 1 to 16384");
  if (!(options.scale >= 0.25 && options.scale <= 8))
    return UsageError(err, "tiles", "--scale must be from 0.25 to 8");
  if (const std::string problem = PathProblem(options.file.file); !problem.empty())
    return Fail(err, options.file.file, problem);

  ViewerTilesOptions viewer;
  viewer.screenWidth = width;
  viewer.screenHeight = height;
  viewer.scale = options.scale;
  viewer.night = options.night;
  viewer.password = options.file.password;
  viewer.gpu = options.gpu;
  ViewerTiles tiles(viewer);
  if (!tiles.gpuNote().empty())
    err << "folivo: GPU not available: " << tiles.gpuNote() << "; tiles are painted on the CPU\n";
  switch (tiles.open(options.file.file)) {
    case ViewerTiles::Opened::kOk: break;
    case ViewerTiles::Opened::kPassword:
      return err << "folivo: " << options.file.file << ": "
                 << (options.file.password ? "the password is wrong" : "a password is required")
                 << "\n", kExitPassword;
    case ViewerTiles::Opened::kCannotOpen:
      return Fail(err, options.file.file, "not a PDF file, or damaged beyond repair");
  }
  if (options.page > tiles.pageCount())
    return UsageError(err, "tiles",
                      "page " + std::to_string(options.page) + " is outside 1.." +
                          std::to_string(tiles.pageCount()));
  std::error_code ignored;
  if (options.thumbnail) {
    const std::shared_ptr<KNTile> thumbnail = tiles.paintThumbnail(options.page - 1);
    if (!thumbnail) return Fail(err, options.file.file, "the thumbnail cannot be painted");
    std::filesystem::create_directories(options.output, ignored);
    const std::string path = (std::filesystem::path(options.output) / "thumbnail.png").string();
    const std::vector<std::uint8_t> rgb = ViewerTiles::rgbOf(thumbnail);
    if (rgb.empty() ||
        !platform::WriteFileBytes(path, platform::EncodePng(static_cast<std::uint32_t>(thumbnail->width()),
                                                            static_cast<std::uint32_t>(thumbnail->height()),
                                                            platform::PixelLayout::kRgb, rgb.data())))
      return Fail(err, path, "cannot be written");
    char dpi[64];
    std::snprintf(dpi, sizeof dpi, "%.17g", tiles.dpiOf(thumbnail->key()));
    out << "thumbnail " << thumbnail->width() << " " << thumbnail->height() << " dpi " << dpi << "\n";
    return kExitOk;
  }
  tiles.layOut(options.page - 1, zoom);
  const std::uint64_t count = tiles.tileCount();
  if (count > kMaxTiles)
    return UsageError(err, "tiles", std::to_string(count) + " tiles: more than 10000");
  const std::vector<KNTileKey> keys = tiles.tileKeys();
  std::filesystem::create_directories(options.output, ignored);
  char dpi[64];
  std::snprintf(dpi, sizeof dpi, "%.17g", tiles.dpi());
  out << "dpi " << dpi << "\n";
  for (const KNTileKey& key : keys) {
    const std::optional<DrawnTile> drawn = tiles.paintTile(key);
    if (!drawn) {
      char where[96];
      std::snprintf(where, sizeof where, "the tile at %d, %d cannot be painted", key.mPos.x, key.mPos.y);
      return Fail(err, options.file.file, where);
    }
    const std::string name = "tile-" + std::to_string(key.mPos.x) + "-" + std::to_string(key.mPos.y) + ".png";
    const std::string path = (std::filesystem::path(options.output) / name).string();
    const std::vector<std::uint8_t> rgb = ViewerTiles::rgbOf(drawn->tile);
    if (rgb.empty() ||
        !platform::WriteFileBytes(path, platform::EncodePng(static_cast<std::uint32_t>(key.mTileSize.width),
                                                            static_cast<std::uint32_t>(key.mTileSize.height),
                                                            platform::PixelLayout::kRgb, rgb.data())))
      return Fail(err, path, "cannot be written");
    out << key.mPos.x << " " << key.mPos.y << " " << key.mTileSize.width << " "
        << key.mTileSize.height << " " << path << "\n";
  }
  return kExitOk;
}

}  // namespace

CommandRun SetUpTilesCommand(CLI::App& command) {
  auto options = std::make_shared<TilesOptions>();
  AddFileArguments(command, options->file);
  AddPageOption(
      command, [options = options.get()](std::int32_t page) { options->page = page; },
      "the page, from 1 (default 1)");
  command.add_option("--zoom", options->zoom, "the viewer's zoom (1 is 160 x S dpi), or fit")
      ->type_name("Z|fit");
  command.add_option("-o,--output", options->output, "the folder the tiles go to (made when missing)")
      ->type_name("DIR")
      ->required();
  command.add_option("--screen", options->screen, "the screen in points (default 1920x1080)")
      ->type_name("WxH");
  command.add_option("--scale", options->scale, "pixels a point of the screen (default 1)")
      ->type_name("S");
  command.add_flag("--night", options->night, "night mode: inverted grey pixels");
  command.add_flag("--thumbnail", options->thumbnail,
                   "write the page's thumbnail as the thumbnail manager paints it (DIR/thumbnail.png) instead of its tiles");
  command.add_flag("--gpu", options->gpu, "paint the tiles through the GPU (OpenGL ES); on the CPU where no context can be had");
  return [options](std::ostream& out, std::ostream& err) { return RunTiles(*options, out, err); };
}

}  // namespace folivo::cli
