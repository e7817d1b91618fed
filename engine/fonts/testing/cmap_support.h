// Test support only (used by the *_test.cpp files of engine/fonts): CMaps
// parsed from text, codes decoded into comparable records, and the
// structural comparison of two maps' tries.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/fonts/char_code_map.h"
#include "engine/fonts/cmap.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "tests/support/chunked_data.h"

namespace morvane::fonts::testing {

inline std::unique_ptr<pdf::cmap::CMapCharCodeMap> ParseCMapText(const std::string& text,
                                                                 std::int32_t unit_width) {
  mvk::transient_heap_scope scope;
  folivo::testing::ChunkStream source({text});
  return std::make_unique<pdf::cmap::CMapCharCodeMap>(GetMorvaneContext(), source, unit_width);
}

// One decoded code: its value (or list) and how many bytes it took.
struct Decoded {
  std::vector<std::uint32_t> values;
  std::size_t bytes = 0;
  bool list = false;

  bool operator==(const Decoded&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Decoded& d) {
  out << (d.list ? "list[" : "[");
  for (std::uint32_t v : d.values) out << std::hex << v << std::dec << " ";
  return out << "] " << d.bytes << " bytes";
}

inline Decoded DecodeResult(const pdf::text::CharCodeMapResult& r, std::size_t bytes) {
  Decoded d;
  d.bytes = bytes;
  d.list = r.is_list();
  if (d.list)
    d.values.assign(r.begin, r.end);
  else
    d.values.push_back(r.value);
  return d;
}

// Every code of bytes, decoded in turn.
inline std::vector<Decoded> DecodeAll(const pdf::text::CharCodeMap& map, const std::string& bytes) {
  std::vector<Decoded> out;
  const auto* cursor = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto* end = cursor + bytes.size();
  while (cursor < end) {
    const auto* start = cursor;
    const pdf::text::CharCodeMapResult r = map.Map(cursor, end, nullptr);
    out.push_back(DecodeResult(r, static_cast<std::size_t>(cursor - start)));
  }
  return out;
}

// Whether two tries map every code alike: the same entries (values, lists,
// placeholders, children) node by node, and the same writing mode.
inline bool SameNodes(const pdf::cmap::CMapCodeNode& a, const pdf::cmap::CMapCodeNode& b) {
  using namespace pdf::cmap;
  if (a.default_value != b.default_value) return false;
  for (int i = 0; i < 256; ++i) {
    const std::uint64_t x = a.entries[i], y = b.entries[i];
    if ((x & kEntryTagMask) != (y & kEntryTagMask)) return false;
    switch (x & kEntryTagMask) {
      case kListTag: {
        const std::uint32_t* p = ListOfEntry(x);
        const std::uint32_t* q = ListOfEntry(y);
        if (p[0] != q[0] || !std::equal(p + 1, p + 1 + p[0], q + 1)) return false;
        break;
      }
      case kNodeTag:
        if ((x >= kFirstNodePointer) != (y >= kFirstNodePointer)) return false;
        if (x < kFirstNodePointer ? x != y : !SameNodes(*ChildOfEntry(x), *ChildOfEntry(y)))
          return false;
        break;
      default:
        if (x != y) return false;
    }
  }
  return true;
}

inline bool SameMaps(const pdf::cmap::CMapCharCodeMap& a, const pdf::cmap::CMapCharCodeMap& b) {
  return a.IsVertical() == b.IsVertical() && SameNodes(a.root(), b.root());
}

}  // namespace morvane::fonts::testing
