// The JPEG 2000 decoder against opj_decompress on the conformance set: every
// file the decoder accepts, decoded at full resolution into 8-bit samples,
// from bytes in memory. opj_decompress decodes the same files in one process
// (-ImgDir), writing PGX files to a memory-backed folder; the counter "ratio"
// is our time over its time (below 1: we are faster).
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/codecs/jp2k/jp2k_lib.h"
#include "engine/codecs/jp2k/jp2k_test_support.h"

namespace {

namespace fs = std::filesystem;

// Refused by design: signed components, packed packet headers, components of
// differing decomposition levels.
const std::set<std::string> kRefused = {"g1_colr.j2c", "g2_colr.j2c", "g3_colr.j2c", "g4_colr.j2c",
                                        "p0_03.j2k",   "p0_05.j2k",   "p0_08.j2k",   "p0_15.j2k",
                                        "p1_02.j2k",   "p1_03.j2k",   "p1_05.j2k",   "p1_06.j2k"};

struct Set {
  std::vector<fs::path> paths;
  std::vector<std::string> bytes;
};

Set LoadSet() {
  Set set;
  const fs::path dir = fs::path(FOLIVO_SOURCE_DIR).parent_path() / "shared" / "corpus" / "jpx" /
                       "input" / "conformance";
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return set;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string ext = e.path().extension().string();
    if ((ext == ".j2k" || ext == ".j2c" || ext == ".jp2") &&
        !kRefused.count(e.path().filename().string()))
      set.paths.push_back(e.path());
  }
  std::sort(set.paths.begin(), set.paths.end());
  for (const auto& p : set.paths) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    set.bytes.push_back(out.str());
  }
  return set;
}

// Decodes every tile of one file into interleaved 8-bit samples.
bool DecodeFile(const std::string& bytes) {
  jp2k_testing::MemoryStream source;
  source.data = bytes;
  const JP2KStreamCallbacks table = jp2k_testing::MemoryStreamCallbacks();
  JP2KImageParams* params = JP2KImageParamsCreate();
  JP2KDecodeParams* decode = JP2KDecodeParamsCreate();
  decode->imageParams = params;
  JP2KImage* image = JP2KImageCreate();
  bool ok = JP2KImageInit(image, &source, &table, decode) == 0;
  if (ok) {
    const JP2KGeometry* g = JP2KImageGetGeometry(image);
    const std::int32_t tiles = g->tilesAcross * g->tilesDown;
    for (std::int32_t t = 0; t < tiles && ok; ++t) {
      JP2KImageData* out = JP2KImageDataCreate();
      ok = JP2KImageDecodeTile(image, t, JP2KImageGetNumDecompLevels(image), 8, 255, 0, out) == 0;
      benchmark::DoNotOptimize(JP2KImageDataGetBuffer(out));
      JP2KImageDataDestroy(out);
    }
  }
  JP2KImageParamsFreeProperties(params);
  JP2KImageDestroy(image);
  JP2KDecodeParamsDestroy(decode);
  JP2KImageParamsDestroy(params);
  return ok;
}

// Seconds opj_decompress takes over the files, best of three runs.
double OpjSeconds(const Set& set) {
  const fs::path base =
      fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  const fs::path dir = base / ("jp2k-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const auto& p : set.paths) fs::create_symlink(p, dir / p.filename());
  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const int rc = std::system(("cd " + dir.string() + " && opj_decompress -ImgDir " +
                                dir.string() + " -OutFor PGX -quiet >/dev/null 2>&1")
                                   .c_str());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (rc != 0) best = -1;
    if (best > 0) best = std::min(best, seconds);
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".pgx") fs::remove(e.path());
  }
  fs::remove_all(dir);
  return best;
}

void BM_DecodeConformanceSet(benchmark::State& state) {
  jp2k_testing::RegisterClient();
  static const Set set = LoadSet();
  if (set.paths.empty()) {
    state.SkipWithError("conformance set not present");
    return;
  }
  std::int64_t bytes = 0;
  for (const auto& b : set.bytes) bytes += static_cast<std::int64_t>(b.size());
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (const auto& b : set.bytes) {
      if (!DecodeFile(b)) {
        state.SkipWithError("decode failed");
        return;
      }
    }
  }
  const double ours =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(state.iterations());
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["files"] = static_cast<double>(set.paths.size());
  const double opj = OpjSeconds(set);
  if (opj > 0) {
    state.counters["opj_decompress_s"] = opj;
    state.counters["ratio"] = ours / opj;
  }
}
BENCHMARK(BM_DecodeConformanceSet)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
