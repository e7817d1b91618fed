#include "docapi/host/gles_surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "docapi/host/host.h"
#include "docapi/host/testing_documents.h"
#include "engine/gpu/image_tile_cache.h"
#include "engine/render/image/pdf_image_cache.h"
#include "platform/gles/gles_test_support.h"
#include "tests/support/gpu_leak_check.h"

namespace nqhost {
namespace {

using testing::OpenedPdf;
using testing::PdfOfPages;

constexpr char kRedSquare[] = "1 0 0 rg 10 10 20 20 re f";

// The page of 100 × 50 painted into the surface; its BGRA rows read back.
std::vector<std::uint8_t> PaintPage(OpenedPdf& pdf, nqdoc::Surface& surface) {
  const nqdoc::PageInfo info{0, 0, 100, 50, 0};
  pdf.renderer().paintWithMatrix(&surface, nqdoc::makeDevicePoint(0, 0),
                                 nqdoc::makeDevicePoint(100, 50), pdf.page(0), info,
                                 nqdoc::Matrix{}, 1);
  std::size_t stride = 0;
  std::uint8_t* pixels = surface.checkOut(0, 0, 100, 50, &stride);
  std::vector<std::uint8_t> rows;
  if (!pixels) return rows;
  for (int y = 0; y < 50; ++y) rows.insert(rows.end(), pixels + y * stride, pixels + y * stride + 400);
  surface.checkIn(pixels);
  return rows;
}

std::vector<int> Bgr(const std::vector<std::uint8_t>& rows, int x, int y) {
  const std::uint8_t* p = &rows[(y * 100 + x) * 4];
  return {p[0], p[1], p[2]};
}

TEST(GlesSurfaceSwitch, WithoutContextsPagesGoToTheCpuWithOneNote) {
  platform::gles::setContextsEnabled(false);
  std::string note;
  auto surface = makePageSurface(100, 50, true, &note);
  platform::gles::setContextsEnabled(true);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->getSurfaceKind(), nqdoc::kSurfaceMemory);
  EXPECT_EQ(note, "GPU unavailable (GPU switched off): pages are drawn on the CPU");
  HostClient client;
  OpenedPdf pdf(PdfOfPages({{"/MediaBox [0 0 100 50]", kRedSquare}}), client);
  ASSERT_TRUE(pdf.ok());
  const std::vector<std::uint8_t> rows = PaintPage(pdf, *surface);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(Bgr(rows, 20, 30), (std::vector<int>{0, 0, 255}));  // y up in the page
  EXPECT_EQ(Bgr(rows, 60, 10), (std::vector<int>{255, 255, 255}));
  EXPECT_TRUE(client.texts().empty());
  // Not asked for the GPU: no note.
  note.clear();
  EXPECT_EQ(makePageSurface(10, 10, false, &note)->getSurfaceKind(), nqdoc::kSurfaceMemory);
  EXPECT_TRUE(note.empty());
}

using GlesSurfaceTest = platform::gles::GlesTest;

// A knockout group (a form with /K true), a soft mask and text used as a
// clip: what the GPU path hands back to the CPU.
constexpr char kKnockoutForm[] =
    "<< /Type /XObject /Subtype /Form /BBox [0 0 100 50] /Group << /S /Transparency /K true >> "
    "/Length 23 >>\nstream\n0 0 1 rg 5 5 30 30 re f\nendstream";
constexpr char kSoftMaskState[] =
    "<< /Type /ExtGState /SMask << /S /Luminosity /G 6 0 R >> >>";
constexpr char kSoftMaskGroup[] =
    "<< /Type /XObject /Subtype /Form /BBox [0 0 100 50] /Group << /S /Transparency /CS "
    "/DeviceGray >> /Length 21 >>\nstream\n0.5 g 0 0 100 50 re f\nendstream";

std::string PageResources(const std::string& resources) {
  return "/MediaBox [0 0 100 50] /Resources << " + resources + " >>";
}

// Pages the GPU path draws itself match the memory surface's pixels within
// a level or two at the anti-aliased edges; pages it refuses are drawn on
// the CPU, reported once with the renderer's text, blitted pixel for pixel,
// and their second paint goes straight to the CPU.
TEST_F(GlesSurfaceTest, PagesDrawOnTheGpuOrFallBackToTheSameCpuPixels) {
  std::string why;
  GlesDevice* device = GlesDevice::shared(&why);
  ASSERT_NE(device, nullptr) << why;
  std::string note;
  auto surface = makePageSurface(100, 50, true, &note);
  ASSERT_EQ(surface->getSurfaceKind(), nqdoc::kSurfaceGpu) << note;
  EXPECT_TRUE(note.empty());
  const std::string font = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";
  struct PageCase {
    const char* name;
    std::string entries, content;
    std::vector<std::string> extra;
    const char* fallback;  // the reason, or null when the GPU draws the page
    double minimumPsnr = 0;
  };
  const std::vector<PageCase> cases = {
      {"paper", "/MediaBox [0 0 100 50]", "", {}, nullptr, 99},
      {"red square", "/MediaBox [0 0 100 50]", kRedSquare, {}, nullptr, 99},
      {"triangle, stroke and clip", "/MediaBox [0 0 100 50]",
       "q 10 5 m 90 5 l 50 45 l h W n 0 0 1 rg 0 0 100 50 re f Q 1 0 0 RG 3 w 5 45 m 95 30 l S",
       {}, nullptr, 25},
      {"text", PageResources(font), "BT /F1 18 Tf 8 18 Td (Folivo) Tj ET", {}, nullptr, 99},
      // Images are sampled on the GPU from their tiles: the same colours
      // within a few levels inside, but the quad's edges are not
      // anti-aliased (a tenth of this small page's pixels lie on them).
      {"image, scaled and rotated", "/MediaBox [0 0 100 50]",
       "q 60 20 -20 35 20 5 cm BI /W 3 /H 2 /BPC 8 /CS /RGB /F /AHx ID "
       "ff000000ff000000ffffff0000ffff808080> EI Q q 30 0 0 20 60 25 cm BI /W 2 /H 2 /BPC 1 "
       "/IM true /F /AHx ID 40c0> EI Q",
       {}, nullptr, 26},
      {"knockout group", PageResources("/XObject << /K 5 0 R >>"), "/K Do", {kKnockoutForm},
       "AcceleratedTransparencyGroup - knockout group"},
      {"soft mask", PageResources("/ExtGState << /M 5 0 R >>"), "/M gs 1 0 0 rg 0 0 60 40 re f",
       {kSoftMaskState, kSoftMaskGroup}, "MakeRasterPainter - Soft Mask"},
      {"text clip", PageResources(font),
       "BT 7 Tr /F1 30 Tf 5 12 Td (Clip) Tj ET 0 1 0 rg 0 0 100 50 re f", {},
       "DoTextBegin_AfterConsumeTextContext - Text being used as clip"},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    HostClient client;
    OpenedPdf pdf(PdfOfPages({{c.entries, c.content}}, c.extra), client);
    ASSERT_TRUE(pdf.ok());
    const std::vector<std::uint8_t> gpuRows = PaintPage(pdf, *surface);
    auto memory = MemorySurface::make(100, 50, nqdoc::kPixelLayoutBGRA);
    const std::vector<std::uint8_t> cpuRows = PaintPage(pdf, *memory);
    ASSERT_EQ(gpuRows.size(), cpuRows.size());
    int differing = 0;
    double squares = 0;
    for (std::size_t i = 0; i < gpuRows.size(); i += 4) {
      for (int k = 0; k < 3; ++k) {
        const int d = gpuRows[i + k] - cpuRows[i + k];
        differing += d != 0;
        squares += d * d;
      }
    }
    if (!c.fallback) {
      EXPECT_TRUE(client.texts().empty()) << client.texts()[0];
      // Only anti-aliased edges may differ.
      const double psnr =
          squares == 0 ? 99 : 10 * std::log10(255.0 * 255 * 100 * 50 * 3 / squares);
      EXPECT_GE(psnr, c.minimumPsnr);
      continue;
    }
    ASSERT_EQ(client.texts().size(), 1u);
    EXPECT_EQ(client.texts()[0], std::string("CPU fallback triggered for page 1 (page fallback) "
                                             "due to - ") + c.fallback + ".");
    EXPECT_EQ(differing, 0);
    // Painted again: straight to the CPU, without a second report.
    client.takeTexts();
    EXPECT_EQ(PaintPage(pdf, *surface), cpuRows);
    EXPECT_TRUE(client.texts().empty());
  }
}

// An image XObject of width × height samples of bpc bits and the colour
// space (none for an image mask), the samples from f(x, y) per component.
std::string ImageObject(int width, int height, int bpc, const std::string& space,
                        int components, int (*f)(int x, int y, int c)) {
  std::string data;
  for (int y = 0; y < height; ++y) {
    int bits = 0, byte = 0;
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < components; ++c) {
        byte = (byte << bpc) | (f(x, y, c) & ((1 << bpc) - 1));
        bits += bpc;
        if (bits == 8) {
          data.push_back(static_cast<char>(byte));
          bits = byte = 0;
        }
      }
    }
    if (bits) data.push_back(static_cast<char>(byte << (8 - bits)));
  }
  const std::string kind = space.empty() ? "/ImageMask true" : "/ColorSpace " + space;
  return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
         std::to_string(height) + " /BitsPerComponent " + std::to_string(bpc) + " " + kind +
         " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

int Gradient(int x, int y, int c) { return (x * 37 + y * 11 + c * 85) % 256; }
int Checker(int x, int y, int) { return (x / 3 + y / 2) % 2; }
int Stripes(int x, int, int) { return (x / 5) % 2; }

// Images sampled on the GPU from their tiles against the CPU's sampling:
// at 1:1 the same pixels within a level; scaled and rotated the same
// picture but for the filters and the edges. A second paint
// finds every tile in the document's cache.
TEST_F(GlesSurfaceTest, ImagesAreSampledFromTilesLikeTheCpuSamplesThem) {
  std::string note;
  auto surface = makePageSurface(100, 50, true, &note);
  ASSERT_EQ(surface->getSurfaceKind(), nqdoc::kSurfaceGpu) << note;
  struct ImageCase {
    const char* name;
    std::string image, content;
    double minimumPsnr;  // 0: every sample within one level
  };
  const std::string place = "q 40 0 0 20 10 10 cm /Im Do Q";
  const std::vector<ImageCase> cases = {
      {"grey", ImageObject(40, 20, 8, "/DeviceGray", 1, Gradient), place, 0},
      {"1 bit", ImageObject(40, 20, 1, "/DeviceGray", 1, Checker), place, 0},
      {"RGB", ImageObject(40, 20, 8, "/DeviceRGB", 3, Gradient), place, 0},
      {"image mask", ImageObject(40, 20, 1, "", 1, Checker), "1 0 0 rg " + place, 0},
      // Cut by the page: the CPU's filter reads the image's samples beyond
      // the page's edge, as the page drawn larger would; the GPU's tiles
      // give other pixels along that edge (40.1 dB with the cubic; 29.99
      // when the GPU interpolated linearly).
      {"scaled by 3.7", ImageObject(40, 20, 8, "/DeviceRGB", 3, Gradient),
       "q 148 0 0 74 -30 -20 cm /Im Do Q", 39},
      {"scaled by 0.1", ImageObject(400, 200, 8, "/DeviceRGB", 3, Gradient),
       "q 40 0 0 20 10 10 cm /Im Do Q", 50},
      // The image's border anti-aliased, magnified by the CPU's cubic:
      // 33.6 dB (26.8 with aliased edges and linear filtering).
      {"rotated 30 degrees", ImageObject(40, 20, 8, "/DeviceRGB", 3, Gradient),
       "q 69.28 40 -20 34.64 30 -12 cm /Im Do Q", 32.5},
      // 1:1 across the tile columns at 2044 and 4088.
      {"5000 x 300 over three tiles", ImageObject(5000, 300, 1, "/DeviceGray", 1, Stripes),
       "q 5000 0 0 300 -2000 -275 cm /Im Do Q q 5000 0 0 300 -4040 -250 cm /Im Do Q", 0},
  };
  // Masked images: the mask object is 6 0 R.
  auto masked = [](const std::string& entry) {
    std::string image = ImageObject(40, 20, 8, "/DeviceRGB", 3, Gradient);
    return image.insert(image.find("/Length"), entry + " ");
  };
  const std::vector<std::pair<ImageCase, std::string>> maskedCases = {
      {{"soft mask", masked("/SMask 6 0 R"), place, 0},
       ImageObject(40, 20, 8, "/DeviceGray", 1, Gradient)},
      {{"soft mask of half the size", masked("/SMask 6 0 R"), place, 0},
       ImageObject(20, 10, 8, "/DeviceGray", 1, Checker)},
      {{"stencil mask", masked("/Mask 6 0 R"), place, 0}, ImageObject(40, 20, 1, "", 1, Checker)},
      {{"colour key", masked("/Mask [0 120 0 255 0 255]"), place, 0}, "null"},
  };
  std::vector<std::pair<ImageCase, std::string>> all;
  for (const ImageCase& c : cases) all.push_back({c, "null"});
  all.insert(all.end(), maskedCases.begin(), maskedCases.end());
  for (const auto& [c, maskObject] : all) {
    SCOPED_TRACE(c.name);
    HostClient client;
    OpenedPdf pdf(PdfOfPages({{PageResources("/XObject << /Im 5 0 R >>"), c.content}},
                             {c.image, maskObject}),
                  client);
    ASSERT_TRUE(pdf.ok());
    const std::vector<std::uint8_t> gpuRows = PaintPage(pdf, *surface);
    EXPECT_TRUE(client.texts().empty()) << client.texts()[0];
    auto memory = MemorySurface::make(100, 50, nqdoc::kPixelLayoutBGRA);
    const std::vector<std::uint8_t> cpuRows = PaintPage(pdf, *memory);
    ASSERT_EQ(gpuRows.size(), cpuRows.size());
    int worst = 0;
    double squares = 0;
    for (std::size_t i = 0; i < gpuRows.size(); i += 4) {
      for (int k = 0; k < 3; ++k) {
        const int d = gpuRows[i + k] - cpuRows[i + k];
        worst = std::max(worst, std::abs(d));
        squares += d * d;
      }
    }
    const double psnr = squares == 0 ? 99 : 10 * std::log10(255.0 * 255 * 100 * 50 * 3 / squares);
    if (c.minimumPsnr == 0) {
      EXPECT_LE(worst, 1);
    } else {
      EXPECT_GE(psnr, c.minimumPsnr);
    }
    // Painted again: the same pixels, every tile from the cache (but for
    // the large image, whose 2048 tiles each need the atlas's one cell).
    auto& tiles = morvane::pdf::render::GetPDFImageCache(
                      (*pdf.document().getEngineDocument())->caches()).gpu_tiles();
    const std::uint64_t placed = tiles.Placed();
    EXPECT_GT(placed, 0u);
    EXPECT_EQ(PaintPage(pdf, *surface), gpuRows);
    if (c.image.size() < 100000) {
      EXPECT_EQ(tiles.Placed(), placed);
    }
  }
}

}  // namespace
}  // namespace nqhost
