// Test support only: image and form XObjects, and image samples, for the
// painting tests and peer fixtures.
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "engine/store/test_pdf.h"

namespace morvane::pdf::render::testing {

inline std::string Hex(const std::string& bytes) {
  std::string out;
  char two[3];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(bytes[i]));
    out += two;
    if (i % 32 == 31) out += '\n';
  }
  return out + ">";
}

// An image XObject with its samples as ASCIIHex.
inline std::string ImageObject(const std::string& entries, const std::string& samples) {
  return store::testing::StreamObject(
      "/Type /XObject /Subtype /Image " + entries + " /Filter /ASCIIHexDecode", Hex(samples));
}

inline std::string FormObject(const std::string& entries, const std::string& content) {
  return store::testing::StreamObject("/Type /XObject /Subtype /Form " + entries, content);
}

// w x h samples of n bytes each from f(x, y, component).
inline std::string Samples(int w, int h, int n, const std::function<int(int, int, int)>& f) {
  std::string out;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < n; ++c) out += static_cast<char>(f(x, y, c));
  return out;
}

// A colour picture with detail at every scale: gradients across and down,
// a checkerboard of 4-sample squares and a diagonal line.
inline std::string ColourPicture(int w, int h) {
  return Samples(w, h, 3, [&](int x, int y, int c) {
    if (x == y) return 0;
    if (c == 0) return x * 255 / std::max(w - 1, 1);
    if (c == 1) return y * 255 / std::max(h - 1, 1);
    return ((x / 4 + y / 4) % 2) ? 230 : 40;
  });
}

// Colours that change smoothly: enlarged images are resampled with a cubic
// filter where the peers repeat samples, so enlargements are drawn of
// smooth pictures, where the two agree.
inline std::string SmoothPicture(int w, int h) {
  return Samples(w, h, 3, [&](int x, int y, int c) {
    if (c == 0) return x * 255 / std::max(w - 1, 1);
    if (c == 1) return y * 255 / std::max(h - 1, 1);
    return (x + y) * 255 / std::max(w + h - 2, 1);
  });
}

// 1-bit rows of the bits f(x, y) gives.
inline std::string Bits(int w, int h, const std::function<bool(int, int)>& f) {
  std::string out;
  for (int y = 0; y < h; ++y) {
    int byte = 0, count = 0;
    for (int x = 0; x < w; ++x) {
      byte = byte << 1 | (f(x, y) ? 1 : 0);
      if (++count == 8) {
        out += static_cast<char>(byte);
        byte = count = 0;
      }
    }
    if (count) out += static_cast<char>(byte << (8 - count));
  }
  return out;
}

}  // namespace morvane::pdf::render::testing
