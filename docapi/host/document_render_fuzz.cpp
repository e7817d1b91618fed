// libFuzzer harness of the document API's page painting: the input is a
// whole file, opened through the provider registry from memory; page 1 is
// painted with flags 3 at 18 dpi into an RGBA memory surface, as `folivo
// render` paints it, then its text is extracted, as `folivo text` extracts
// it. Any input must end in a painted page and text, a coded error text, an
// engine exception or a refused open, never a crash, a hang or unbounded
// memory. With FOLIVO_FUZZ_GPU=1 in the environment the page is painted
// through the host's GPU surface instead (Mesa's llvmpipe where there is no
// GPU), so that the GPU back end and its fallback to the CPU see the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "docapi/host/gles_surface.h"
#include "docapi/host/host.h"
#include "engine/document/document.h"
#include "engine/textextract/page_text.h"

// Fontconfig itself leaks a pattern (288 bytes) on some look-ups of
// platform fonts; only leaks whose allocation is inside it are passed over.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  nqhost::HostClient client;
  client.setBytes(std::string(reinterpret_cast<const char*>(data), size));
  nqhost::DocumentPointer document = nqhost::openDocument(client, "fuzz.pdf");
  if (!document || client.loadingState() != nqdoc::kLoadingStateLoaded) return 0;
  nqhost::RendererPointer renderer(document->createRenderer(&client));
  double width = 0, height = 0;
  nqdoc::PageInfo info;
  if (!renderer || !nqhost::pageFrame(*renderer, 0, 18, width, height, info) ||
      !nqhost::MemorySurface::sizeAllowed(width, height) || width * height > (1u << 22))
    return 0;
  static const bool gpu = [] {
    const char* asked = std::getenv("FOLIVO_FUZZ_GPU");
    if (!asked || std::string(asked) != "1") return false;
    setenv("LIBGL_ALWAYS_SOFTWARE", "true", 0);
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    return true;
  }();
  const nqdoc::DevicePoint end = nqdoc::makeDevicePoint(static_cast<std::int32_t>(width),
                                                       static_cast<std::int32_t>(height));
  const nqdoc::Matrix matrix{18.0 / 72, 0, 0, 18.0 / 72, 0, 0};
  if (gpu) {
    std::unique_ptr<nqdoc::Surface> surface = nqhost::makePageSurface(
        static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), true, nullptr);
    renderer->paintWithMatrix(surface.get(), nqdoc::makeDevicePoint(0, 0), end,
                              document->getPageIDForIndex(0), info, matrix, 3);
    std::size_t stride = 0;
    surface->checkIn(surface->checkOut(0, 0, static_cast<std::int32_t>(width),
                                       static_cast<std::int32_t>(height), &stride));
  } else {
    std::unique_ptr<nqhost::MemorySurface> surface = nqhost::MemorySurface::make(
        static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    renderer->paintWithMatrix(surface.get(), nqdoc::makeDevicePoint(0, 0), end,
                              document->getPageIDForIndex(0), info, matrix, 3);
    if (surface->checkOuts() != surface->checkIns()) __builtin_trap();
  }
  try {
    std::exception_ptr failure;
    morvane::pdf::textextract::ExtractPageText((*document->getEngineDocument())->caches(),
                                               document->getPageIDForIndex(0), &failure);
  } catch (const std::exception&) {
    // A page that cannot be read at all: the engine says so.
  }
  return 0;
}
