// Helpers for the image-cleaning library's tests (included by *_test.cpp
// only): seeded test images, bitmaps filled from bytes, PGM / PPM / PBM
// files, and the outside oracles of scripts/image-cleaning-oracle.py.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pods/image-cleaning/alab_bitmap.h"
#include "pods/image-cleaning/cleaning_records.h"
#include "pods/image-cleaning/mono_bitmap.h"
#include "pods/image-cleaning/plane_bitmap.h"
#include "pods/image-cleaning/rgba_bitmap.h"
#include "pods/image-cleaning/status.h"
#include "tests/support/testing.h"

namespace Brightwash::test_support {

// Deterministic bytes: the raw output of std::mt19937 (whose sequence the
// standard fixes), not a distribution (whose mapping it does not).
class SeededBytes {
 public:
  explicit SeededBytes(std::uint32_t seed) : engine_(seed) {}
  std::uint8_t Next() { return static_cast<std::uint8_t>(engine_() >> 24); }
  // Uniform enough in [0, n) for tests.
  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(engine_() % n); }
  double Unit() { return engine_() / 4294967296.0; }
  std::vector<std::uint8_t> Take(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = Next();
    return v;
  }

 private:
  std::mt19937 engine_;
};

// A smooth random picture with some sharp structure: what filters see in a
// photo of a page more than white noise does.
inline std::vector<std::uint8_t> PhotoLikePlane(std::uint32_t width, std::uint32_t height,
                                                std::uint32_t seed) {
  SeededBytes random(seed);
  std::vector<std::uint8_t> plane(std::size_t{width} * height);
  const double fx = 0.02 + random.Unit() * 0.1;
  const double fy = 0.02 + random.Unit() * 0.1;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      double v = 128 + 60 * std::sin(x * fx) * std::cos(y * fy) + (random.Next() % 32) - 16;
      if ((x / 7 + y / 5) % 9 == 0) v -= 90;  // strokes
      plane[std::size_t{y} * width + x] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
    }
  }
  return plane;
}

// A plane of width × height holding bytes.
inline void FillPlane(CPlaneBitmap& plane, std::uint32_t width, std::uint32_t height,
                      const std::vector<std::uint8_t>& bytes) {
  ASSERT_EQ(plane.Create(width, height), kStatusOk);
  ASSERT_EQ(bytes.size(), plane.PixelCount());
  if (!bytes.empty()) std::memcpy(plane.mData, bytes.data(), bytes.size());
}

// RGB bytes (3 a pixel) as an RGBA bitmap, A = 255.
inline void FillRgba(CRGBABitmap& bitmap, std::uint32_t width, std::uint32_t height,
                     const std::vector<std::uint8_t>& rgb) {
  ASSERT_EQ(bitmap.Create(width, height), kStatusOk);
  bitmap.ImportBytes(rgb.data(), rgb.size(), 0);
}

inline std::vector<std::uint8_t> RgbOf(const CRGBABitmap& bitmap) {
  std::vector<std::uint8_t> rgb(3 * bitmap.PixelCount());
  bitmap.ExportBytes(rgb.data(), rgb.size(), 0);
  return rgb;
}

inline std::vector<std::uint8_t> BytesOf(const CBaseBitmap& bitmap) {
  return std::vector<std::uint8_t>(bitmap.mData, bitmap.mData + bitmap.mDataSize);
}

// Bits of a mask, one byte (0 or 1) a pixel.
inline std::vector<std::uint8_t> BitsOf(const CMonoBitmap& mask) {
  std::vector<std::uint8_t> bits;
  for (std::uint32_t r = 0; r < mask.mHeight; ++r)
    for (std::uint32_t c = 0; c < mask.mWidth; ++c) bits.push_back(mask.GetBit(r, c));
  return bits;
}

inline std::string Pnm(const char* magic, std::uint32_t width, std::uint32_t height,
                       const std::uint8_t* data, std::size_t size, bool maxval = true) {
  std::ostringstream out;
  out << magic << "\n" << width << " " << height << "\n";
  if (maxval) out << "255\n";
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return out.str();
}

inline std::string Pgm(std::uint32_t width, std::uint32_t height,
                       const std::vector<std::uint8_t>& v) {
  return Pnm("P5", width, height, v.data(), v.size());
}
inline std::string Ppm(std::uint32_t width, std::uint32_t height,
                       const std::vector<std::uint8_t>& v) {
  return Pnm("P6", width, height, v.data(), v.size());
}
// A mask as a bitmap file, all 8 × row bytes columns (padding included).
inline std::string Pbm(const CMonoBitmap& mask) {
  return Pnm("P4", 8 * mask.mRowBytes, mask.mHeight, mask.mData, mask.mDataSize, false);
}

// The pixels of a PNM file as bytes (P4 unpacked to one byte a pixel).
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

inline Image ReadPnm(const std::filesystem::path& path) {
  const std::string file = folivo::testing::ReadFile(path);
  Image image;
  std::istringstream header(file);
  std::string magic;
  header >> magic >> image.width >> image.height;
  const std::string data = folivo::testing::PnmPixels(file);
  if (magic == "P4") {
    const std::uint32_t row_bytes = (image.width + 7) / 8;
    for (std::uint32_t r = 0; r < image.height; ++r)
      for (std::uint32_t c = 0; c < image.width; ++c)
        image.pixels.push_back(
            (static_cast<std::uint8_t>(data[r * row_bytes + c / 8]) >> (7 - c % 8)) & 1);
  } else {
    image.pixels.assign(data.begin(), data.end());
  }
  return image;
}

// A photo of a light sheet (the quadrilateral tl, tr, br, bl in pixels, as
// (x, y)) with dark text lines, on a darker mottled table.
// A sheet in a 480 × 360 photo, corners (x, y) clockwise from the top-left.
inline constexpr double kSmallSheetQuad[4][2] = {{70, 40}, {420, 55}, {400, 330}, {60, 315}};

inline std::vector<std::uint8_t> SheetPhoto(std::uint32_t w, std::uint32_t h, const double quad[4][2],
                                     std::uint32_t seed) {
  SeededBytes random(seed);
  std::vector<std::uint8_t> rgb(std::size_t{3} * w * h);
  auto inside = [&](double x, double y) {
    for (int i = 0; i < 4; ++i) {
      const double* a = quad[i];
      const double* b = quad[(i + 1) % 4];
      if ((b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]) < 0) return false;
    }
    return true;
  };
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = &rgb[(std::size_t{y} * w + x) * 3];
      const int noise = static_cast<int>(random.Next() % 12);
      if (inside(x + 0.5, y + 0.5)) {
        // Text: short dark runs on every 12th to 14th row of the sheet.
        const bool ink = (y % 14 < 2) && ((x / 9) % 4 != 0) && inside(x - 30.0, y + 0.5) &&
                         inside(x + 30.0, y + 0.5) && inside(x + 0.5, y - 30.0) &&
                         inside(x + 0.5, y + 30.0);
        const int v = ink ? 40 + noise : 225 + noise;
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(v);
      } else {
        p[0] = static_cast<std::uint8_t>(70 + noise + ((x / 16 + y / 16) % 2) * 10);
        p[1] = static_cast<std::uint8_t>(50 + noise);
        p[2] = static_cast<std::uint8_t>(35 + noise);
      }
    }
  return rgb;
}

inline CameraImageBuffer RgbBuffer(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t>& rgb) {
  CameraImageBuffer buffer;
  buffer.mWidth = w;
  buffer.mHeight = h;
  buffer.mImageLen = rgb.size();
  buffer.mImageDataBuffer = rgb.data();
  buffer.mFormat = kCameraImageRGB;
  buffer.mBufferMode = 0;
  return buffer;
}

// Runs scripts/image-cleaning-oracle.py with files in a folder of its own.
class Oracle {
 public:
  explicit Oracle(std::string python) : python_(std::move(python)) {}

  std::string File(const std::string& name, const std::string& bytes = {}) {
    const std::filesystem::path path = folder_.path() / name;
    if (!bytes.empty()) std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // The script's standard output; fails the test when it fails.
  std::string Run(const std::string& arguments) {
    const std::string script =
        (folivo::testing::SourceDir() / "scripts/image-cleaning-oracle.py").string();
    const auto result = folivo::testing::RunCommand(
        python_ + " " + folivo::testing::ShellQuote(script) + " " + arguments);
    EXPECT_EQ(result.exit_code, 0) << arguments;
    return result.out;
  }

 private:
  std::string python_;
  folivo::testing::TemporaryDirectory folder_;
};

}  // namespace Brightwash::test_support

// Skips the test when python3 with OpenCV and numpy is absent.
#define BRIGHTWASH_ORACLE_OR_SKIP(var)               \
  FOLIVO_PYTHON_OR_SKIP(var##_python, "cv2, numpy"); \
  ::Brightwash::test_support::Oracle var(var##_python)
