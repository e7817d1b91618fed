// For tests, benchmarks and fuzzing seeds: takes a whole JBIG2 file apart
// (either organisation, sequential or random access) and puts it back
// together in the forms the decoder takes: the embedded form PDF uses (a
// globals stream and a page stream without file header) or a sequential file.
// Also reads the 1-bit BMP and PBM images that reference decodes come in.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace jbig2::testing {

struct FileSegment {
  std::uint32_t number = 0;
  int type = 0;
  std::uint32_t page = 0;
  std::string header;  // the segment header bytes
  std::string data;
};

struct SplitFile {
  bool sequential = false;
  std::optional<std::uint32_t> pages;
  std::vector<FileSegment> segments;
};

inline std::uint32_t ReadBig(const std::string& s, std::size_t at, int n) {
  std::uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<std::uint8_t>(s.at(at + i));
  return v;
}

// Parses one segment header at `at`; returns its length.
inline std::size_t ParseHeader(const std::string& s, std::size_t at, FileSegment& seg,
                               std::uint32_t& data_length) {
  std::size_t p = at;
  seg.number = ReadBig(s, p, 4);
  p += 4;
  const std::uint8_t flags = static_cast<std::uint8_t>(s.at(p++));
  seg.type = flags & 0x3F;
  std::uint32_t count = static_cast<std::uint8_t>(s.at(p)) >> 5;
  if (count <= 4) {
    p += 1;
  } else {
    count = ReadBig(s, p, 4) & 0x1FFFFFFF;
    p += 4 + (count + 8) / 8;
  }
  const int size = seg.number <= 256 ? 1 : seg.number <= 65536 ? 2 : 4;
  p += static_cast<std::size_t>(count) * size;
  if (flags & 0x40) {
    seg.page = ReadBig(s, p, 4);
    p += 4;
  } else {
    seg.page = static_cast<std::uint8_t>(s.at(p++));
  }
  data_length = ReadBig(s, p, 4);
  p += 4;
  seg.header = s.substr(at, p - at);
  return p - at;
}

inline SplitFile Split(const std::string& file) {
  static const char kId[] = "\x97JB2\r\n\x1A\n";
  SplitFile out;
  if (file.compare(0, 8, kId, 8) != 0) return out;
  const std::uint8_t flags = static_cast<std::uint8_t>(file.at(8));
  out.sequential = flags & 1;
  std::size_t p = 9;
  if (!(flags & 2)) {
    out.pages = ReadBig(file, p, 4);
    p += 4;
  }
  std::vector<std::uint32_t> lengths;
  while (p < file.size()) {
    FileSegment seg;
    std::uint32_t length;
    p += ParseHeader(file, p, seg, length);
    if (out.sequential) {
      seg.data = file.substr(p, length);
      p += length;
    }
    lengths.push_back(length);
    const bool end_of_file = seg.type == 51;
    out.segments.push_back(std::move(seg));
    if (!out.sequential && end_of_file) break;
  }
  if (!out.sequential) {
    for (std::size_t i = 0; i < out.segments.size(); ++i) {
      out.segments[i].data = file.substr(p, lengths[i]);
      p += lengths[i];
    }
  }
  return out;
}

struct EmbeddedStreams {
  std::string globals;
  std::string page;
};

// Segments of page 0 go to the globals, those of the page to the page
// stream; end-of-file segments have no place in either.
inline EmbeddedStreams ToEmbedded(const SplitFile& file) {
  EmbeddedStreams out;
  for (const FileSegment& seg : file.segments) {
    if (seg.type == 51) continue;
    std::string& stream = seg.page == 0 ? out.globals : out.page;
    stream += seg.header;
    stream += seg.data;
  }
  return out;
}

// A sequential file with a header that announces one page.
inline std::string ToSequential(const SplitFile& file) {
  std::string out("\x97JB2\r\n\x1A\n", 8);
  out += '\x01';
  out += std::string("\x00\x00\x00\x01", 4);
  for (const FileSegment& seg : file.segments) {
    out += seg.header;
    out += seg.data;
  }
  return out;
}

// A decoded page: rows of (width + 7) / 8 bytes, 1 for black, unused bits 0.
struct PackedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rows;
  bool operator==(const PackedImage&) const = default;
};

inline void ClearUnusedBits(PackedImage& image) {
  const int row_bytes = (image.width + 7) / 8;
  if (image.width % 8 == 0) return;
  const std::uint8_t mask = static_cast<std::uint8_t>(0xFF << (8 - image.width % 8));
  for (int y = 0; y < image.height; ++y) image.rows[y * row_bytes + row_bytes - 1] &= mask;
}

// A 1-bit BMP (bottom-up rows padded to 4 bytes; palette entry 0 white or black).
inline std::optional<PackedImage> ReadBmp(const std::string& s) {
  if (s.size() < 62 || s[0] != 'B' || s[1] != 'M') return std::nullopt;
  auto le32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 3])) << 24;
  };
  const std::uint32_t offset = le32(10);
  const auto width = static_cast<std::int32_t>(le32(18));
  const auto height = static_cast<std::int32_t>(le32(22));
  if (static_cast<std::uint8_t>(s[28]) != 1 || width <= 0 || height <= 0) return std::nullopt;
  const bool zero_is_black = s[54] == 0 && s[55] == 0 && s[56] == 0;
  PackedImage image;
  image.width = width;
  image.height = height;
  const int row_bytes = (width + 7) / 8;
  const int stride = (width + 31) / 32 * 4;
  if (s.size() < offset + static_cast<std::size_t>(stride) * height) return std::nullopt;
  image.rows.resize(static_cast<std::size_t>(row_bytes) * height);
  for (int y = 0; y < height; ++y) {
    const char* src = s.data() + offset + static_cast<std::size_t>(height - 1 - y) * stride;
    for (int i = 0; i < row_bytes; ++i) {
      const auto b = static_cast<std::uint8_t>(src[i]);
      image.rows[static_cast<std::size_t>(y) * row_bytes + i] = zero_is_black ? ~b : b;
    }
  }
  ClearUnusedBits(image);
  return image;
}

// A binary PBM (P4): 1 is black.
inline std::optional<PackedImage> ReadPbm(const std::string& s) {
  if (s.size() < 3 || s[0] != 'P' || s[1] != '4') return std::nullopt;
  std::size_t p = 2;
  int values[2];
  for (int& v : values) {
    while (p < s.size() && (std::isspace(static_cast<unsigned char>(s[p])) || s[p] == '#')) {
      if (s[p] == '#')
        while (p < s.size() && s[p] != '\n') ++p;
      else
        ++p;
    }
    v = 0;
    while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p])))
      v = v * 10 + (s[p++] - '0');
  }
  ++p;  // the single white space after the height
  PackedImage image;
  image.width = values[0];
  image.height = values[1];
  const std::size_t size = static_cast<std::size_t>((image.width + 7) / 8) * image.height;
  if (s.size() < p + size) return std::nullopt;
  image.rows.assign(s.begin() + p, s.begin() + p + size);
  ClearUnusedBits(image);
  return image;
}

// The decoder's output (1 for white) as a packed image with 1 for black.
inline PackedImage FromDecoderOutput(const std::uint8_t* bitmap, int width, int height) {
  PackedImage image;
  image.width = width;
  image.height = height;
  image.rows.assign(bitmap, bitmap + static_cast<std::size_t>((width + 7) / 8) * height);
  for (auto& b : image.rows) b = static_cast<std::uint8_t>(~b);
  ClearUnusedBits(image);
  return image;
}

}  // namespace jbig2::testing
