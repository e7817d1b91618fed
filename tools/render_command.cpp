// folivo render FILE [--page N] [--dpi D] -o OUT.png|OUT.ppm [--password PW]:
// one page drawn through the document API, as the viewer draws it: the file
// opened through the provider registry by its file URL, the page painted
// (content and annotations) into an in-memory surface at D/72 pixels a
// point, written as 8-bit RGB PNG or binary PPM by OUT's extension. The
// document's error texts go to stderr; the image is still written.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docapi/host/host.h"
#include "platform/image/image_encoders.h"
#include "tools/cli.h"
#include "tools/command.h"
#include "tools/file_arguments.h"

namespace folivo::cli {
namespace {

constexpr int kMaxDpi = 2400;

struct RenderOptions {
  FileArguments file;
  std::int32_t page = 1;
  std::int32_t dpi = 72;
  std::string output;
};

std::string LowerExtension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string extension = path.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}

// Writes the surface as an 8-bit RGB PNG or binary PPM; false when the
// file cannot be written whole.
bool WriteImage(const nqhost::MemorySurface& surface, const std::string& path, bool png) {
  const std::size_t row = std::size_t{3} * surface.width();
  if (png) {
    // Left uninitialised: every byte is written from the surface.
    std::unique_ptr<std::uint8_t[]> rgb(new std::uint8_t[row * surface.height()]);
    surface.rgbInto(rgb.get());
    return platform::WriteFileBytes(path, platform::EncodePng(surface.width(), surface.height(),
                                                              platform::PixelLayout::kRgb,
                                                              rgb.get()));
  }
  // A PPM goes out in bands of rows, through one small buffer.
  const std::string header = "P6\n" + std::to_string(surface.width()) + " " +
                             std::to_string(surface.height()) + "\n255\n";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const std::uint32_t band = static_cast<std::uint32_t>(std::max<std::size_t>(1, 65536 / row));
  std::unique_ptr<std::uint8_t[]> rgb(new std::uint8_t[row * band]);
  bool written = std::fwrite(header.data(), 1, header.size(), file) == header.size();
  for (std::uint32_t y = 0; written && y < surface.height(); y += band) {
    const std::size_t rows = std::min(band, surface.height() - y);
    surface.rgbInto(rgb.get(), y, band);
    written = std::fwrite(rgb.get(), row, rows, file) == rows;
  }
  return std::fclose(file) == 0 && written;
}

int RunRender(const RenderOptions& options, std::ostream&, std::ostream& err) {
  const std::string& file = options.file.file;
  const std::string extension = LowerExtension(options.output);
  if (extension != "png" && extension != "ppm")
    return UsageError(err, "render", "OUT must end in .png or .ppm");
  if (options.dpi < 1 || options.dpi > kMaxDpi)
    return UsageError(err, "render", "--dpi must be from 1 to " + std::to_string(kMaxDpi));
  if (options.page < 1) return UsageError(err, "render", "--page must be 1 or more");
  if (const std::string problem = PathProblem(file); !problem.empty())
    return Fail(err, file, problem);

  nqhost::HostClient client(options.file.password);
  const auto reportTexts = [&] {
    for (const std::string& text : client.takeTexts()) err << "folivo: " << file << ": " << text << "\n";
  };
  nqhost::DocumentPointer document = nqhost::openDocument(client, file);
  if (!document || client.loadingState() != nqdoc::kLoadingStateLoaded) {
    reportTexts();
    if (client.passwordRequests() > 0) {
      err << "folivo: " << file << ": "
          << (options.file.password ? "the password is wrong" : "a password is required")
          << "\n";
      return kExitPassword;
    }
    return Fail(err, file, "not a PDF file, or damaged beyond repair");
  }
  const std::int32_t pages = document->getPageCount();
  if (options.page > pages)
    return UsageError(err, "render",
                      "page " + std::to_string(options.page) + " is outside 1.." +
                          std::to_string(pages));
  nqhost::RendererPointer renderer(document->createRenderer(&client));
  double width = 0, height = 0;
  nqdoc::PageInfo info;
  if (!renderer ||
      !nqhost::pageFrame(*renderer, options.page - 1, options.dpi, width, height, info)) {
    reportTexts();
    return Fail(err, file, "the page cannot be drawn");
  }
  if (!nqhost::MemorySurface::sizeAllowed(width, height)) {
    reportTexts();
    char detail[160];
    std::snprintf(detail, sizeof detail,
                  "page %d is too large to draw at %d dpi (%.0f x %.0f pixels)", options.page,
                  options.dpi, width, height);
    return Fail(err, file, detail);
  }
  // BGRA: the engine's own pixel order, which its painters have fast paths
  // for (an RGBA surface draws the same pixels, slower).
  std::unique_ptr<nqhost::MemorySurface> surface =
      nqhost::MemorySurface::make(static_cast<std::uint32_t>(width),
                                  static_cast<std::uint32_t>(height), nqdoc::kPixelLayoutBGRA);
  if (!surface) return Fail(err, file, "out of memory");
  const double s = options.dpi / 72.0;
  const nqdoc::PageID page = document->getPageIDForIndex(options.page - 1);
  // The resolution is the renderer's matrix, not a zoom of the paint: an
  // annotation that does not zoom keeps its size in inches at every dpi.
  renderer->setMatrix(nqdoc::Matrix{s, 0, 0, s, 0, 0});
  renderer->paintWithMatrix(surface.get(), nqdoc::makeDevicePoint(0, 0),
                               nqdoc::makeDevicePoint(static_cast<std::int32_t>(width),
                                                      static_cast<std::int32_t>(height)),
                               page, info, nqdoc::Matrix{},
                               nqdoc::kPaintPageContent | nqdoc::kPaintOverlay);
  std::vector<std::string> texts = client.takeTexts();
  bool failed = false;
  for (const std::string& text : texts) {
    err << "folivo: " << file << ": " << text << "\n";
    if (text.find("PDFRenderer::paint") != std::string::npos) failed = true;
  }
  if (failed) return Fail(err, file, "the page cannot be drawn");

  bool written = false;
  try {
    written = WriteImage(*surface, options.output, extension == "png");
  } catch (...) {
    return Fail(err, file, "the image cannot be encoded");
  }
  if (!written) return Fail(err, options.output, "cannot be written");
  return kExitOk;
}

}  // namespace

CommandRun SetUpRenderCommand(CLI::App& command) {
  auto options = std::make_shared<RenderOptions>();
  AddFileArguments(command, options->file);
  command.add_option("--page", options->page, "the page, from 1 (default 1)")->type_name("N");
  command.add_option("--dpi", options->dpi, "pixels per inch, 1 to 2400 (default 72)")
      ->type_name("D");
  command.add_option("-o,--output", options->output, "the image to write: OUT.png or OUT.ppm")
      ->type_name("OUT")
      ->required();
  return [options](std::ostream& out, std::ostream& err) { return RunRender(*options, out, err); };
}

}  // namespace folivo::cli
