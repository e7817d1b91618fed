// folivo render FILE [--page N] [--dpi D] -o OUT.png|OUT.ppm [--password PW]
// [--reflow W] [--reference-dpi R] [--max-operators N] [--verbose]: one page drawn through the document API, as the viewer draws
// it: the file opened through the provider registry by its file URL, the
// page painted (content and annotations) into an in-memory surface at D/72
// pixels a point (D may be a fraction), written as 8-bit RGB PNG or binary
// PPM by OUT's extension. What the document reports goes to stderr in words
// ("folivo: FILE: page 1: content damaged; drawn what could be read"; the
// coded texts too with --verbose); the image is still written. With --gpu
// the page is drawn through a GPU surface (OpenGL ES) and read back; where
// no context can be had "folivo: GPU not available: REASON" goes to stderr
// and the page is drawn on the CPU, and a page the GPU path hands back to
// the CPU is reported with the renderer's own text. With --reflow W the
// page is drawn as the viewer's reflow mode shows it: its text flowed into
// one column W points wide, the image as tall as the flowed page (a page
// too complex to flow is drawn whole, fitted to the width). With
// --reference-dpi R the page is drawn at D as the viewer draws it zoomed
// from a view of R dpi: annotations that keep their size when zoomed
// (NoZoom) have the size they have at R. With --max-operators N a page
// whose content, forms counted each time they play, runs past N operators
// ends there, reported as damaged or too complex.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "docapi/host/gles_surface.h"
#include "docapi/host/host.h"
#include "platform/image/image_encoders.h"
#include "tools/cli.h"
#include "tools/command.h"
#include "tools/document_open.h"
#include "tools/document_texts.h"
#include "tools/file_arguments.h"

namespace folivo::cli {
namespace {

constexpr int kMaxDpi = 2400;

struct RenderOptions {
  FileArguments file;
  std::int32_t page = 1;
  double dpi = 72;
  std::string output;
  bool gpu = false;
  // The reflowed column's width in points; 0: not reflowed.
  double reflow = 0;
  // The resolution at which annotations that do not zoom show at their own
  // size; 0: the drawing's own dpi.
  double referenceDpi = 0;
  std::int64_t maxOperators = 0;
};

constexpr double kMaxReflowWidth = 14400;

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
  // A PPM goes out in bands of rows, each converted into one buffer (which
  // stays in the processor's cache) and written whole, not through stdio's
  // own buffer: the header and one write a band.
  const std::string header = "P6\n" + std::to_string(surface.width()) + " " +
                             std::to_string(surface.height()) + "\n255\n";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  std::setvbuf(file, nullptr, _IONBF, 0);
  const std::uint32_t band = static_cast<std::uint32_t>(std::max<std::size_t>(1, 262144 / row));
  std::unique_ptr<std::uint8_t[]> rgb(new std::uint8_t[row * band]);
  bool written = std::fwrite(header.data(), 1, header.size(), file) == header.size();
  for (std::uint32_t y = 0; written && y < surface.height(); y += band) {
    const std::size_t rows = std::min(band, surface.height() - y);
    surface.rgbInto(rgb.get(), y, band);
    written = std::fwrite(rgb.get(), row, rows, file) == rows;
  }
  return std::fclose(file) == 0 && written;
}

// The GPU surface's pixels (BGRA) into the memory surface of its size.
bool CopyGpuPixels(nqhost::GlesSurface& from, nqhost::MemorySurface& to) {
  std::size_t stride = 0;
  const std::uint8_t* pixels = from.checkOut(0, 0, static_cast<std::int32_t>(from.width()),
                                             static_cast<std::int32_t>(from.height()), &stride);
  if (!pixels) return false;
  for (std::uint32_t y = 0; y < to.height(); ++y)
    std::copy_n(pixels + y * stride, to.stride(), to.data() + y * to.stride());
  from.checkIn(nullptr);
  return true;
}

int RunRender(const RenderOptions& options, std::ostream&, std::ostream& err) {
  const OperatorBudgetScope budget(options.maxOperators);
  const std::string& file = options.file.file;
  const std::string extension = LowerExtension(options.output);
  if (extension != "png" && extension != "ppm")
    return UsageError(err, "render", "OUT must end in .png or .ppm");
  // Written so that NaN is refused too.
  if (!(options.dpi >= 1 && options.dpi <= kMaxDpi))
    return UsageError(err, "render", "--dpi must be from 1 to " + std::to_string(kMaxDpi));
  if (!(options.referenceDpi == 0 ||
        (options.referenceDpi >= 1 && options.referenceDpi <= kMaxDpi)))
    return UsageError(err, "render",
                      "--reference-dpi must be from 1 to " + std::to_string(kMaxDpi));
  if (options.referenceDpi > 0 && options.reflow > 0)
    return UsageError(err, "render", "--reference-dpi and --reflow cannot be combined");
  if (!(options.reflow == 0 || (options.reflow >= 20 && options.reflow <= kMaxReflowWidth)))
    return UsageError(err, "render", "--reflow must be from 20 to 14400 points");
  if (const std::string problem = PathProblem(file); !problem.empty())
    return Fail(err, file, problem);

  nqhost::HostClient client(options.file.password);
  DocumentTexts texts(file, options.file.verbose, err);
  nqhost::DocumentPointer document = nqhost::openDocument(client, file);
  if (!document || client.loadingState() != nqdoc::kLoadingStateLoaded)
    return OpenFailed(options.file, client, err);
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
    texts.Say(client.takeTexts(), options.page);
    return Fail(err, file, "the page cannot be drawn");
  }
  const double s = options.dpi / 72.0;
  const nqdoc::PageID page = document->getPageIDForIndex(options.page - 1);
  // The resolution is the renderer's matrix, not a zoom of the paint: an
  // annotation that does not zoom keeps its size in inches at every dpi.
  // With a reference the renderer's matrix is the reference and the rest is
  // the paint's zoom, as in the viewer.
  const double reference = options.referenceDpi > 0 ? options.referenceDpi / 72.0 : s;
  const double zoom = options.dpi / 72.0 / reference;
  const nqdoc::Matrix paintMatrix =
      options.referenceDpi > 0 ? nqdoc::Matrix{zoom, 0, 0, zoom, 0, 0} : nqdoc::Matrix{};
  renderer->setMatrix(nqdoc::Matrix{reference, 0, 0, reference, 0, 0});
  if (options.reflow > 0) {
    // The viewer's reflow mode: the viewport is the column.
    renderer->setViewportSize(0, options.reflow, 0);
    renderer->setReflowMode(1);
    width = std::ceil(options.reflow * s - 1e-6);
    height = std::ceil(renderer->getReflowPageHeight({page, s, options.reflow * s}).height - 1e-6);
    if (!(height >= 1)) height = 1;
  }
  if (!nqhost::MemorySurface::sizeAllowed(width, height)) {
    texts.Say(client.takeTexts(), options.page);
    char detail[160];
    std::snprintf(detail, sizeof detail,
                  "page %d is too large to draw at %g dpi (%.0f x %.0f pixels)", options.page,
                  options.dpi, width, height);
    return Fail(err, file, detail);
  }
  // BGRA: the engine's own pixel order, which its painters have fast paths
  // for (an RGBA surface draws the same pixels, slower).
  std::unique_ptr<nqhost::MemorySurface> surface =
      nqhost::MemorySurface::make(static_cast<std::uint32_t>(width),
                                  static_cast<std::uint32_t>(height), nqdoc::kPixelLayoutBGRA);
  if (!surface) return Fail(err, file, "out of memory");
  std::unique_ptr<nqhost::GlesSurface> gpuSurface;
  if (options.gpu) {
    std::string why;
    if (nqhost::GlesDevice* device = nqhost::GlesDevice::shared(&why)) {
      gpuSurface = nqhost::GlesSurface::make(*device, surface->width(), surface->height());
      if (!gpuSurface) why = "the GPU cannot hold a surface of this size";
    }
    if (!gpuSurface) err << "folivo: GPU not available: " << why << "\n";
  }
  nqdoc::Surface* target = gpuSurface ? static_cast<nqdoc::Surface*>(gpuSurface.get())
                                       : static_cast<nqdoc::Surface*>(surface.get());
  renderer->paintWithMatrix(target, nqdoc::makeDevicePoint(0, 0),
                               nqdoc::makeDevicePoint(static_cast<std::int32_t>(width),
                                                      static_cast<std::int32_t>(height)),
                               page, info, paintMatrix,
                               nqdoc::kPaintPageContent | nqdoc::kPaintOverlay);
  std::vector<std::string> reported = client.takeTexts();
  // The renderer's own words for a page the GPU handed back to the CPU.
  std::erase_if(reported, [&](const std::string& text) {
    if (!text.starts_with("CPU fallback triggered")) return false;
    err << "folivo: " << file << ": " << text << "\n";
    return true;
  });
  texts.Say(reported, options.page);
  if (texts.PaintFailed()) return kExitFailure;
  if (gpuSurface && !CopyGpuPixels(*gpuSurface, *surface))
    return Fail(err, file, "the GPU surface cannot be read back");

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
  AddPageOption(
      command, [options = options.get()](std::int32_t page) { options->page = page; },
      "the page, from 1 (default 1)");
  command
      .add_option("--dpi", options->dpi, "pixels per inch, 1 to 2400, fractions too (default 72)")
      ->type_name("D");
  command.add_option("-o,--output", options->output, "the image to write: OUT.png or OUT.ppm")
      ->type_name("OUT")
      ->required();
  command.add_flag("--gpu", options->gpu,
                   "draw through a GPU surface (OpenGL ES) and read it back; the CPU draws "
                   "where no GPU can be had");
  command
      .add_option("--reflow", options->reflow,
                  "draw the page reflowed into a column W points wide (20 to 14400), as the "
                  "viewer's reflow mode shows it")
      ->type_name("W");
  command
      .add_option("--reference-dpi", options->referenceDpi,
                  "draw as the viewer zoomed from a view of R dpi: annotations that keep their "
                  "size when zoomed have the size they have at R (default: D)")
      ->type_name("R");
  AddOperatorBudgetOption(command, options->maxOperators);
  return [options](std::ostream& out, std::ostream& err) { return RunRender(*options, out, err); };
}

}  // namespace folivo::cli
