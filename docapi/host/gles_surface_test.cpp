#include "docapi/host/gles_surface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docapi/host/host.h"
#include "docapi/host/testing_documents.h"
#include "platform/gles/gles_test_support.h"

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

// A page the GPU path draws itself (nothing but the paper) and a page whose
// fill the painters refuse on the GPU: drawn again on the CPU and blitted,
// pixel for pixel what the memory surface gets.
TEST_F(GlesSurfaceTest, PagesDrawOnTheGpuOrFallBackToTheSameCpuPixels) {
  std::string why;
  GlesDevice* device = GlesDevice::shared(&why);
  ASSERT_NE(device, nullptr) << why;
  std::string note;
  auto surface = makePageSurface(100, 50, true, &note);
  ASSERT_EQ(surface->getSurfaceKind(), nqdoc::kSurfaceGpu) << note;
  EXPECT_TRUE(note.empty());

  HostClient blankClient;
  OpenedPdf blank(PdfOfPages({{"/MediaBox [0 0 100 50]", ""}}), blankClient);
  ASSERT_TRUE(blank.ok());
  const std::vector<std::uint8_t> paper = PaintPage(blank, *surface);
  ASSERT_FALSE(paper.empty());
  EXPECT_EQ(Bgr(paper, 50, 25), (std::vector<int>{255, 255, 255}));
  EXPECT_TRUE(blankClient.texts().empty());

  HostClient client;
  OpenedPdf pdf(PdfOfPages({{"/MediaBox [0 0 100 50]", kRedSquare}}), client);
  ASSERT_TRUE(pdf.ok());
  const std::vector<std::uint8_t> gpuRows = PaintPage(pdf, *surface);
  ASSERT_EQ(client.texts().size(), 1u);
  EXPECT_NE(client.texts()[0].find("CPU fallback triggered for page 1 (page fallback)"),
            std::string::npos)
      << client.texts()[0];
  auto memory = MemorySurface::make(100, 50, nqdoc::kPixelLayoutBGRA);
  const std::vector<std::uint8_t> cpuRows = PaintPage(pdf, *memory);
  ASSERT_EQ(gpuRows.size(), cpuRows.size());
  int differing = 0;
  for (std::size_t i = 0; i < gpuRows.size(); i += 4) {
    for (int k = 0; k < 3; ++k) differing += gpuRows[i + k] != cpuRows[i + k];
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(Bgr(gpuRows, 20, 30), (std::vector<int>{0, 0, 255}));
}

}  // namespace
}  // namespace nqhost
