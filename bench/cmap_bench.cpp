// CMaps: building a predefined CMap's map from its compact form (the
// collection's CID-to-UCS-2 CMap and Unicode encoding CMaps), and decoding
// throughput of a two-byte encoding CMap.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fonts/cmap.h"
#include "engine/fonts/predefined_cmaps.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "tests/support/chunked_data.h"

namespace {

using morvane::pdf::cmap::CMapCharCodeMap;
using morvane::pdf::cmap::CMapDecompressedDataBlockStream;

void BuildPredefined(benchmark::State& state, std::string_view name, std::int32_t unit_width) {
  const auto data = morvane::pdf::cmap::FindPredefinedCMapData(0, name);
  mvk::transient_heap_scope scope;
  for (auto _ : state) {
    CMapDecompressedDataBlockStream source(data.data, data.length);
    CMapCharCodeMap map(morvane::GetMorvaneContext(), source, unit_width);
    benchmark::DoNotOptimize(map.GetMemorySize());
  }
}

void BM_BuildAdobeJapan1Ucs2(benchmark::State& state) {
  BuildPredefined(state, "Adobe-Japan1-UCS2", 2);
}
BENCHMARK(BM_BuildAdobeJapan1Ucs2)->Unit(benchmark::kMillisecond);

void BM_BuildUniJisUcs2H(benchmark::State& state) { BuildPredefined(state, "UniJIS-UCS2-H", 0); }
BENCHMARK(BM_BuildUniJisUcs2H)->Unit(benchmark::kMillisecond);

// Wide code spaces, whose unmapped prefixes share nodes: UTF-16's
// surrogate pairs, and the code space of a UTF-8 CMap (as files embed
// them) with a few thousand three-byte codes mapped.
void BM_BuildUniGbUtf16H(benchmark::State& state) { BuildPredefined(state, "UniGB-UTF16-H", 0); }
BENCHMARK(BM_BuildUniGbUtf16H)->Unit(benchmark::kMillisecond);

void BM_BuildUtf8CodeSpace(benchmark::State& state) {
  std::string text =
      "4 begincodespacerange <00> <7f> <c080> <dfbf> <e08080> <efbfbf> <f0808080> <f7bfbfbf> "
      "endcodespacerange ";
  char row[64];
  for (int lead = 0xe3; lead <= 0xe9; ++lead) {
    text += "64 begincidrange ";
    for (int second = 0x80; second <= 0xbf; ++second) {
      std::snprintf(row, sizeof row, "<%02x%02x80> <%02x%02xbf> %d ", lead, second, lead, second,
                    (lead - 0xe3) * 4096 + (second - 0x80) * 64 + 1);
      text += row;
    }
    text += "endcidrange ";
  }
  mvk::transient_heap_scope scope;
  for (auto _ : state) {
    folivo::testing::ChunkStream source({text});
    CMapCharCodeMap map(morvane::GetMorvaneContext(), source, 0);
    benchmark::DoNotOptimize(map.GetMemorySize());
  }
}
BENCHMARK(BM_BuildUtf8CodeSpace)->Unit(benchmark::kMillisecond);

// 64 KB of Shift-JIS text: two-byte codes of the first lead bytes.
void BM_DecodeTwoByteCMap(benchmark::State& state) {
  mvk::transient_heap_scope scope;
  const auto data = morvane::pdf::cmap::FindPredefinedCMapData(1, "90ms-RKSJ-H");
  CMapDecompressedDataBlockStream source(data.data, data.length);
  CMapCharCodeMap map(morvane::GetMorvaneContext(), source, 0);
  std::vector<std::uint8_t> text;
  std::uint32_t seed = 1;
  while (text.size() < 65536) {
    seed = seed * 1103515245u + 12345u;
    text.push_back(static_cast<std::uint8_t>(0x81 + (seed >> 16) % 0x1F));
    text.push_back(static_cast<std::uint8_t>(0x40 + (seed >> 8) % 0xBC));
  }
  for (auto _ : state) {
    const std::uint8_t* cursor = text.data();
    const std::uint8_t* const end = cursor + text.size();
    std::uint64_t sum = 0;
    while (cursor < end) sum += map.Map(cursor, end, nullptr).value;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DecodeTwoByteCMap);

}  // namespace
