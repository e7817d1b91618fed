// The host's file URLs and the bound on its surfaces' size.
#include "docapi/host/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "docapi/nq/file_urls.h"
#include "platform/files/files.h"

namespace nqhost {
namespace {

TEST(HostFileURL, EscapesWhatAFileURLCannotHoldAndComesBack) {
  const std::string path = "/tmp/a b/c#d%e+f\xC3\xA9~.pdf";
  const std::string url = platform::files::FileURLForPath(path);
  EXPECT_EQ(url, "file:///tmp/a%20b/c%23d%25e%2Bf%C3%A9~.pdf");
  EXPECT_EQ(std::string(nqio::fileURLToPath(uft::String(url.c_str())).c_str()), path);
  // A relative path becomes absolute.
  const std::string relative = platform::files::FileURLForPath("x.pdf");
  EXPECT_EQ(relative.rfind("file:///", 0), 0u);
  EXPECT_EQ(std::string(nqio::fileURLToPath(uft::String(relative.c_str())).c_str()),
            (std::filesystem::current_path() / "x.pdf").string());
}

TEST(HostSurface, SizeIsBoundedBeforeAnyAllocation) {
  const struct {
    double width, height;
    bool allowed;
  } rows[] = {
      {1, 1, true},           {1 << 20, 1, true},     {(1 << 20) + 1, 1, false},
      {32768, 32768, true},   {32768, 32769, false},  {1e9, 1e9, false},
      {0, 10, false},         {10.5, 10, false},      {NAN, 10, false},
      {INFINITY, 1, false},   {-5, 10, false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(MemorySurface::sizeAllowed(row.width, row.height), row.allowed)
        << row.width << " x " << row.height;
  }
  EXPECT_EQ(MemorySurface::make(1u << 20, 1u << 20), nullptr);
  EXPECT_EQ(MemorySurface::make(4, 4, 3), nullptr);  // no such layout
  auto surface = MemorySurface::make(3, 2, nqdoc::kPixelLayoutBGRA);
  ASSERT_NE(surface, nullptr);
  std::size_t stride = 0;
  EXPECT_EQ(surface->checkOut(0, 0, 4, 2, &stride), nullptr);  // past the right edge
  std::uint8_t* p = surface->checkOut(1, 1, 3, 2, &stride);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(stride, 12u);
  EXPECT_EQ(p, surface->data() + 12 + 4);
  p[0] = 30;  // B, G, R, A of pixel (1, 1)
  p[1] = 20;
  p[2] = 10;
  EXPECT_EQ(surface->rgb()[3 * 4], 10);
  EXPECT_EQ(surface->rgb()[3 * 4 + 2], 30);
}

// Every layout's pixels come out as R, G, B, whole or in bands of rows,
// with nothing written past the band (the four-byte layouts store a whole
// word a pixel but the last).
TEST(HostSurface, RgbOfEveryLayoutWholeAndInBands) {
  const struct {
    std::int32_t layout;
    int r, g, b;  // channel offsets; all three equal for gray
  } layouts[] = {{nqdoc::kPixelLayoutBGRA, 2, 1, 0},
                 {nqdoc::kPixelLayoutRGBA, 0, 1, 2},
                 {nqdoc::kPixelLayoutRGB, 0, 1, 2},
                 {nqdoc::kPixelLayoutGray, 0, 0, 0}};
  for (const auto& l : layouts) {
    auto surface = MemorySurface::make(5, 3, l.layout);
    ASSERT_NE(surface, nullptr);
    const std::size_t bytes = surface->stride() * 3;
    for (std::size_t i = 0; i < bytes; ++i)
      surface->data()[i] = static_cast<std::uint8_t>(7 * i + 1);
    const std::size_t size = surface->stride() / 5;
    std::vector<std::uint8_t> expected;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        for (const int c : {l.r, l.g, l.b})
          expected.push_back(surface->data()[y * surface->stride() + x * size + c]);
    EXPECT_EQ(surface->rgb(), expected) << l.layout;
    std::vector<std::uint8_t> band(3 * 5 + 1, 0xAB);
    surface->rgbInto(band.data(), 1, 1);
    EXPECT_TRUE(std::equal(band.begin(), band.end() - 1, expected.begin() + 15)) << l.layout;
    EXPECT_EQ(band.back(), 0xAB) << l.layout;
  }
}

// The four-byte layouts go sixteen pixels at a time where the processor
// allows, the rest one by one: every width around those runs (rows packed,
// so a band is one run of width x rows pixels), whole and in bands, gives
// each pixel's R, G, B and writes nothing past the band.
TEST(HostSurface, FourByteLayoutsGiveEveryPixelAtEveryRunLength) {
  for (const std::int32_t layout : {nqdoc::kPixelLayoutBGRA, nqdoc::kPixelLayoutRGBA}) {
    const bool swap = layout == nqdoc::kPixelLayoutBGRA;
    for (std::uint32_t width = 1; width <= 41; ++width) {
      auto surface = MemorySurface::make(width, 4, layout);
      ASSERT_NE(surface, nullptr);
      std::uint32_t seed = 12345 + width;
      for (std::size_t i = 0; i < surface->stride() * 4; ++i) {
        seed = seed * 1103515245 + 12345;
        surface->data()[i] = static_cast<std::uint8_t>(seed >> 16);
      }
      std::vector<std::uint8_t> expected;
      for (std::size_t i = 0; i < std::size_t{width} * 4; ++i)
        for (const int c : {swap ? 2 : 0, 1, swap ? 0 : 2})
          expected.push_back(surface->data()[4 * i + c]);
      EXPECT_EQ(surface->rgb(), expected) << layout << " " << width;
      for (std::uint32_t first = 0; first < 4; ++first) {
        const std::uint32_t rows = std::min<std::uint32_t>(3, 4 - first);
        std::vector<std::uint8_t> band(3 * width * rows + 64, 0xAB);
        surface->rgbInto(band.data(), first, 3);
        const auto from = expected.begin() + 3 * width * first;
        EXPECT_TRUE(std::equal(from, from + 3 * width * rows, band.begin()))
            << layout << " " << width << " from row " << first;
        EXPECT_TRUE(
            std::all_of(band.end() - 64, band.end(), [](std::uint8_t v) { return v == 0xAB; }))
            << layout << " " << width << " from row " << first;
      }
    }
  }
}

// A large surface starts on a huge-page boundary (its every extent can be
// a huge page) and is whole zeroed memory to its last byte; small ones are
// plain pages. Sizes on both sides of the threshold and of whole extents.
TEST(HostSurface, LargeSurfacesAreAlignedZeroedMemory) {
  const struct {
    std::uint32_t width, height;
  } sizes[] = {{1275, 1650}, {1024, 1024}, {1024, 1023}, {512, 1024},
               {612, 792},   {2048, 2048}, {400, 300},  {7, 3}};
  for (const auto& size : sizes) {
    auto surface = MemorySurface::make(size.width, size.height, nqdoc::kPixelLayoutBGRA);
    ASSERT_NE(surface, nullptr);
    const std::size_t bytes = surface->stride() * size.height;
    const auto address = reinterpret_cast<std::uintptr_t>(surface->data());
    if (bytes >= MemorySurface::kHugeSurfaceBytes) {
      EXPECT_EQ(address % MemorySurface::kHugePageBytes, 0u) << size.width << " x " << size.height;
    }
    EXPECT_EQ(surface->data()[0], 0);
    EXPECT_EQ(surface->data()[bytes - 1], 0);
    std::memset(surface->data(), 0xff, bytes);
    EXPECT_EQ(surface->rgb().back(), 0xff);
  }
}

}  // namespace
}  // namespace nqhost
