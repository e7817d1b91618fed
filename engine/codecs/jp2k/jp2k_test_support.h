// Test helpers of the JPEG 2000 library's tests and harnesses: a client
// stream over bytes in memory (seekable or read-once) and the registration of
// the engine's memory table.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/codecs/jp2k/jp2k_client_registration.h"
#include "engine/codecs/jp2k/jp2k_stream.h"

namespace jp2k_testing {

struct MemoryStream {
  std::string data;
  std::int64_t position = 0;
  bool seekable = true;
  int reads = 0;
};

inline JP2KStreamCallbacks MemoryStreamCallbacks() {
  JP2KStreamCallbacks t{};
  t.open = [](void* s, int) -> void* { return s; };
  t.close = [](void*) { return 0; };
  t.read = [](void* h, void* buffer, std::int64_t count) -> std::int64_t {
    auto* s = static_cast<MemoryStream*>(h);
    ++s->reads;
    const std::int64_t size = static_cast<std::int64_t>(s->data.size());
    const std::int64_t n = std::max<std::int64_t>(0, std::min(count, size - s->position));
    if (n > 0) std::memcpy(buffer, s->data.data() + s->position, static_cast<std::size_t>(n));
    s->position += n;
    return n;
  };
  t.write = [](void*, const void*, std::int64_t) -> std::int64_t { return 0; };
  t.seek = [](void* h, int origin, std::int64_t offset) -> std::int64_t {
    auto* s = static_cast<MemoryStream*>(h);
    const std::int64_t size = static_cast<std::int64_t>(s->data.size());
    std::int64_t target = origin == 0 ? s->position + offset : origin == 1 ? offset : size + offset;
    if (target < 0) return -1;
    s->position = std::min(target, size);
    return s->position;
  };
  t.tell = [](void* s) { return static_cast<MemoryStream*>(s)->position; };
  t.isSeekable = [](void* s) { return static_cast<MemoryStream*>(s)->seekable ? 1 : 0; };
  t.canRead = [](void*) { return 1; };
  t.canWrite = [](void*) { return 0; };
  return t;
}

inline void RegisterClient() { mvk::jp2k::ensure_client_registered(); }

// Big-endian pieces of hand-made codestreams and boxes.
inline std::string U8(unsigned v) { return std::string(1, static_cast<char>(v & 0xFF)); }
inline std::string U16(unsigned v) { return U8(v >> 8) + U8(v); }
inline std::string U32(std::uint32_t v) { return U16(v >> 16) + U16(v & 0xFFFF); }
inline std::string U64(std::uint64_t v) {
  return U32(static_cast<std::uint32_t>(v >> 32)) + U32(static_cast<std::uint32_t>(v));
}
// A marker segment: code, length, body.
inline std::string Segment(unsigned code, const std::string& body) {
  return U16(code) + U16(static_cast<unsigned>(body.size() + 2)) + body;
}
// SIZ of one tile-grid over n 8-bit components.
inline std::string Siz(std::uint32_t w, std::uint32_t h, int components = 1, std::uint32_t tw = 0,
                       std::uint32_t th = 0, unsigned ssiz = 7) {
  std::string body = U16(0) + U32(w) + U32(h) + U32(0) + U32(0) + U32(tw ? tw : w) +
                     U32(th ? th : h) + U32(0) + U32(0) + U16(components);
  for (int c = 0; c < components; ++c) body += U8(ssiz) + U8(1) + U8(1);
  return Segment(0xFF51, body);
}
// COD: no precincts, LRCP, one layer, 5 levels, 64 x 64 code-blocks, 5/3.
inline std::string Cod(int levels = 5, int xcb = 4, int ycb = 4, unsigned scod = 0,
                       int layers = 1) {
  return Segment(0xFF52, U8(scod) + U8(0) + U16(layers) + U8(0) + U8(levels) + U8(xcb) + U8(ycb) +
                             U8(0) + U8(1));
}
// QCD without quantisation for 3 x levels + 1 sub-bands.
inline std::string Qcd(int levels = 5) {
  std::string body = U8(0x40);
  for (int i = 0; i < 3 * levels + 1; ++i) body += U8(8 << 3);
  return Segment(0xFF5C, body);
}
inline std::string Sot(int tile, std::uint32_t psot, int tilePart = 0, int tileParts = 1) {
  return U16(0xFF90) + U16(10) + U16(tile) + U32(psot) + U8(tilePart) + U8(tileParts);
}
inline const std::string kSOC = U16(0xFF4F);
inline const std::string kSOD = U16(0xFF93);
inline const std::string kEOC = U16(0xFFD9);

// A box: LBox, TBox, payload.
inline std::string Box(const char* type, const std::string& payload) {
  return U32(static_cast<std::uint32_t>(payload.size() + 8)) + std::string(type, 4) + payload;
}

// A JP2 file of the given header boxes and codestream, with the boxes in
// after between the two.
inline std::string Jp2(const std::string& header, const std::string& codestream,
                       const std::string& after = "") {
  return Box("jP  ", "\x0D\x0A\x87\x0A") + Box("ftyp", "jp2 " + U32(0) + "jp2 ") +
         Box("jp2h", header) + after + Box("jp2c", codestream);
}

// An image header box of a 24 by 20 image.
inline std::string Ihdr(int nc = 3, unsigned bpc = 7) {
  return Box("ihdr", U32(20) + U32(24) + U16(nc) + U8(bpc) + U8(7) + U8(0) + U8(0));
}
// A colour specification box by enumerated colour space.
inline std::string Colr(unsigned space, unsigned precedence = 0) {
  return Box("colr", U8(1) + U8(precedence) + U8(0) + U32(space));
}
// A whole 8 by 4 grey codestream.
inline const std::string kGrey = kSOC + Siz(8, 4) + Cod(1) + Qcd(1) + kEOC;

// The conformance codestreams and JP2 files of the shared corpus, in order.
inline std::vector<std::filesystem::path> ConformanceFiles(const std::filesystem::path& corpus) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(corpus / "jpx/input/conformance")) {
    const std::string ext = e.path().extension().string();
    if (ext == ".j2k" || ext == ".j2c" || ext == ".jp2") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace jp2k_testing
