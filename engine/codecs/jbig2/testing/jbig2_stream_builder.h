// For tests and fuzzing seeds: the pieces of an embedded JBIG2 stream built
// by hand (segment headers, page and region information) and regions whose
// coded data is made here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/codecs/jbig2/jbig2_decode_page.h"
#include "engine/codecs/jbig2/jbig2_huffman_table.h"
#include "engine/codecs/jbig2/jbig2_memory.h"
#include "engine/codecs/jbig2/testing/jbig2_arith_encoder.h"

namespace jbig2::testing {

inline std::string Be(std::uint32_t v, int n) {
  std::string s;
  for (int i = n - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// A segment: header (short forms) and data.
inline std::string Segment(std::uint32_t number, int type, std::vector<std::uint32_t> refs, int page,
                    const std::string& data, std::uint32_t length = 0xFFFFFFFE) {
  std::string s = Be(number, 4);
  s += static_cast<char>(type);
  s += static_cast<char>(refs.size() << 5);
  for (std::uint32_t r : refs) s += Be(r, number <= 256 ? 1 : number <= 65536 ? 2 : 4);
  s += static_cast<char>(page);
  s += Be(length == 0xFFFFFFFE ? static_cast<std::uint32_t>(data.size()) : length, 4);
  return s + data;
}

inline std::string PageInfo(std::uint32_t width, std::uint32_t height, int flags = 0,
                     std::uint16_t striping = 0) {
  return Be(width, 4) + Be(height, 4) + Be(0, 4) + Be(0, 4) + static_cast<char>(flags) +
         Be(striping, 2);
}

inline std::string RegionInfo(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y,
                       int op = 0) {
  return Be(w, 4) + Be(h, 4) + Be(x, 4) + Be(y, 4) + static_cast<char>(op);
}

// An MMR generic region whose rows are all white (V0 codes), or all black.
inline std::string MmrWhiteRegion(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y,
                           int op = 0) {
  std::string bits(h, '\xFF');  // eight V0 codes per byte: ample
  return RegionInfo(w, h, x, y, op) + '\x01' + bits;
}

// A bilevel image for building coded data: 1 is black; pixels outside read 0.
struct TestImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;  // row-major, one byte per pixel
  TestImage(int w, int h, int value = 0)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, value) {}
  int at(int x, int y) const {
    return x < 0 || y < 0 || x >= width || y >= height ? 0 : pixels[y * width + x];
  }
  void set(int x, int y, int v) { pixels[y * width + x] = static_cast<std::uint8_t>(v); }
};

// The nominal AT pixels of generic template 0: (3, -1), (-3, -1), (2, -2),
// (-2, -2).
inline constexpr std::int8_t kNominalAt[8] = {3, -1, -3, -1, 2, -2, -2, -2};

// Codes an image with generic template 0 and the given AT pixels, every
// pixel but those a skip image marks, into the encoder with the 65536
// contexts cx.
inline void EncodeGeneric(ArithEncoder& encoder, std::vector<std::uint8_t>& cx,
                          const TestImage& im, const std::int8_t* at = kNominalAt,
                          const TestImage* skip = nullptr) {
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x) {
      if (skip && skip->at(x, y)) continue;  // not coded; the pixel must be 0
      auto a = [&](int dx, int dy) { return static_cast<std::uint32_t>(im.at(x + dx, y + dy)); };
      const std::uint32_t c = a(-1, 0) | a(-2, 0) << 1 | a(-3, 0) << 2 | a(-4, 0) << 3 |
                              a(at[0], at[1]) << 4 | a(2, -1) << 5 | a(1, -1) << 6 |
                              a(0, -1) << 7 | a(-1, -1) << 8 | a(-2, -1) << 9 |
                              a(at[2], at[3]) << 10 | a(at[4], at[5]) << 11 | a(1, -2) << 12 |
                              a(0, -2) << 13 | a(-1, -2) << 14 | a(at[6], at[7]) << 15;
      encoder.Encode(cx[c], im.at(x, y));
    }
}

// Generic-region data of an image: template 0 with its nominal AT pixels.
inline std::string GenericData(const TestImage& im) {
  ArithEncoder encoder;
  std::vector<std::uint8_t> cx(65536);
  EncodeGeneric(encoder, cx, im);
  return encoder.Finish();
}

// An arithmetic generic region segment's data (template 0, nominal AT).
inline std::string GenericRegion(const TestImage& im, std::uint32_t x, std::uint32_t y,
                                 int op = 0) {
  const std::string at_bytes("\x03\xFF\xFD\xFF\x02\xFE\xFE\xFE", 8);
  return RegionInfo(im.width, im.height, x, y, op) + '\x00' + at_bytes + GenericData(im);
}

// An arithmetic generic region of all-black pixels.
inline std::string BlackRegion(std::uint32_t w, std::uint32_t h, std::uint32_t x, std::uint32_t y,
                               int op = 0) {
  return GenericRegion(TestImage(static_cast<int>(w), static_cast<int>(h), 1), x, y, op);
}

// Codes target by generic refinement against reference into the encoder
// with the 65536 contexts cx: template 0 (AT pixels (-1, -1) on both
// bitmaps) or 1; the reference pixel of (x, y) is (x - dx, y - dy). With
// typical prediction a row is predicted wherever every pixel whose 3 x 3
// reference neighbourhood is uniform has that neighbourhood's value.
inline void EncodeRefinement(ArithEncoder& encoder, std::vector<std::uint8_t>& cx,
                             const TestImage& target, const TestImage& reference, int dx, int dy,
                             int gr_template, bool tpgron) {
  auto r = [&](int x, int y) { return static_cast<std::uint32_t>(reference.at(x - dx, y - dy)); };
  auto uniform = [&](int x, int y) {
    std::uint32_t sum = 0;
    for (int j = -1; j <= 1; ++j)
      for (int i = -1; i <= 1; ++i) sum += r(x + i, y + j);
    return sum == 0 || sum == 9;
  };
  int ltp = 0;
  for (int y = 0; y < target.height; ++y) {
    if (tpgron) {
      int typical = 1;
      for (int x = 0; x < target.width; ++x)
        if (uniform(x, y) && static_cast<std::uint32_t>(target.at(x, y)) != r(x, y)) typical = 0;
      encoder.Encode(cx[gr_template == 0 ? 0x0100 : 0x0080], ltp ^ typical);
      ltp = typical;
    }
    for (int x = 0; x < target.width; ++x) {
      if (ltp && uniform(x, y)) continue;
      auto t = [&](int i, int j) { return static_cast<std::uint32_t>(target.at(x + i, y + j)); };
      std::uint32_t c = t(-1, 0) | t(1, -1) << 1 | t(0, -1) << 2 | t(-1, -1) << 3 |
                        r(x + 1, y + 1) << 4 | r(x, y + 1) << 5 | r(x + 1, y) << 7 |
                        r(x, y) << 8 | r(x - 1, y) << 9 | r(x, y - 1) << 11;
      if (gr_template == 0)
        c |= r(x - 1, y + 1) << 6 | r(x + 1, y - 1) << 10 | r(x - 1, y - 1) << 12;
      encoder.Encode(cx[c], target.at(x, y));
    }
  }
}

// Refinement data of target against reference, same size and place.
inline std::string RefinementData(const TestImage& target, const TestImage& reference,
                                  int gr_template, bool tpgron) {
  ArithEncoder encoder;
  std::vector<std::uint8_t> cx(65536);
  EncodeRefinement(encoder, cx, target, reference, 0, 0, gr_template, tpgron);
  return encoder.Finish();
}

// An immediate refinement region segment's data over the page at (x, y).
inline std::string RefinementRegion(const TestImage& target, const TestImage& reference,
                                    std::uint32_t x, std::uint32_t y, int gr_template, bool tpgron,
                                    int op = 4) {
  std::string data = RegionInfo(target.width, target.height, x, y, op);
  data += static_cast<char>(gr_template | (tpgron ? 2 : 0));
  if (gr_template == 0) data += std::string("\xFF\xFF\xFF\xFF", 4);  // AT (-1, -1) twice
  return data + RefinementData(target, reference, gr_template, tpgron);
}

// Bits written most significant first; the last byte is padded with 0.
class BitWriter {
 public:
  void Put(std::uint64_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used_ == 8) {
        bytes_ += '\0';
        used_ = 0;
      }
      if ((value >> i) & 1) bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> used_));
      ++used_;
    }
  }
  void Align() { used_ = 8; }
  void Bytes(const std::string& b) {
    Align();
    bytes_ += b;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  int used_ = 8;
};

// Writes the code of a value, or of OOB, in a Huffman value table.
inline void PutHuffman(BitWriter& out, const JBIG2HuffmanTable& table, std::int64_t value,
                       bool oob = false) {
  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    const JBIG2HuffmanEntry& e = table.entries[i];
    std::uint64_t offset;
    if (oob || e.oob) {
      if (oob != e.oob) continue;
      offset = 0;
    } else if (e.lower) {
      if (value > e.range_low) continue;
      offset = static_cast<std::uint64_t>(e.range_low - value);
    } else {
      if (value < e.range_low || value - e.range_low >= (std::int64_t{1} << e.range_length))
        continue;
      offset = static_cast<std::uint64_t>(value - e.range_low);
    }
    const int length = e.prefix_length;
    out.Put(table.first_code[length] + (i - table.first_entry[length]), length);
    out.Put(offset, e.range_length);
    return;
  }
}

// A page decoded through the decode entry.
struct DecodedPage {
  int result = -1;
  int status = 0;
  int width = 0, height = 0;
  std::vector<std::uint8_t> rows;  // as returned: 1 is white, one byte more than the rows
  bool bitmap_written = false;     // also when the decode failed
  bool black(int x, int y) const {
    return !((rows[static_cast<std::size_t>(y) * ((width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1);
  }
};

inline DecodedPage DecodeWholePage(const std::string& page, const std::string& globals = "") {
  DecodedPage out;
  JBIG2Segment** segments = nullptr;
  std::uint32_t count = 0;
  std::uint8_t* bitmap = nullptr;
  std::int32_t width = 0, height = 0;
  out.result = JBIG2DecodePage(reinterpret_cast<const std::uint8_t*>(globals.data()),
                               globals.size(), reinterpret_cast<const std::uint8_t*>(page.data()),
                               page.size(), 0, &segments, &count, &bitmap, &width, &height);
  out.status = JBIG2LastStatus();
  out.bitmap_written = bitmap != nullptr;
  if (out.result == 0) {
    out.width = width;
    out.height = height;
    out.rows.assign(bitmap, bitmap + static_cast<std::size_t>((width + 7) / 8) * height + 1);
    Deallocate(bitmap);
    JBIG2FreeSegments(segments, count);
  }
  return out;
}

// The black pixels of a decoded page, row by row, as '#' and '.'.
inline std::string Picture(const DecodedPage& page) {
  std::string out;
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) out += page.black(x, y) ? '#' : '.';
    out += '\n';
  }
  return out;
}

}  // namespace jbig2::testing
