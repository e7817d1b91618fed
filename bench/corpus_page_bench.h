// Benchmark support: the first page of a corpus file drawn at 150 dpi, by
// our renderer (the test drawing over white) and by a peer program (its
// process included), so that a benchmark can set the two side by side.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/document/document.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/render/testing/page_raster.h"
#include "engine/store/store.h"

namespace folivo::bench {

inline void DrawCorpusPageOurs(benchmark::State& state, const std::filesystem::path& file,
                               const std::string& label) {
  using namespace morvane;
  if (!std::filesystem::exists(file)) return state.SkipWithError("no corpus");
  mvk::transient_heap_scope scope;
  mvk::pdf::document doc(mvk::make_engine_unique<pdf::store::Store>(
      mvk::make_shared_file_data_store(file.string().c_str())));
  if (!doc.store().Open()) return state.SkipWithError("does not open");
  const pdf::store::Dictionary page = doc.store().GetPageDictionary(0);
  for (auto _ : state)
    benchmark::DoNotOptimize(pdf::render::testing::DrawPage(page, doc.caches(), 150));
  state.SetLabel(label);
}

// command: the peer's command line up to the file's name.
inline void DrawCorpusPagePeer(benchmark::State& state, const std::filesystem::path& file,
                               const std::string& command, const std::string& label) {
  const std::string program = command.substr(0, command.find(' '));
  if (!std::filesystem::exists(file) ||
      std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) != 0)
    return state.SkipWithError("no corpus or no peer");
  const std::string run = command + " '" + file.string() + "' >/dev/null 2>&1";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(run.c_str()));
  state.SetLabel(label);
}

inline constexpr const char* kMutoolDraw150 = "mutool draw -q -r 150 -o /dev/null";
inline constexpr const char* kPdftoppm150 = "pdftoppm -r 150 -f 1 -l 1 -ppm";

}  // namespace folivo::bench
