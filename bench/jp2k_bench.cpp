// The JPEG 2000 decoder against opj_decompress -threads 1 on the conformance
// set of the shared corpus, in two parts: the images whose components are
// all full size, and those with subsampled components (which we upsample to
// the image's size and opj_decompress leaves as they are). Every file the
// decoder accepts is decoded at full resolution into 8-bit samples from
// bytes in memory; opj_decompress decodes the same files in one process
// (-ImgDir) into PGX files in a memory-backed folder. Both are measured in
// CPU time, so that a busy machine does not tilt the comparison; the counter
// "ratio" is our CPU time over its (below 1: we are faster).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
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

// An image opened over bytes in memory; null geometry when it fails.
class Image {
 public:
  explicit Image(const std::string& bytes) {
    source_.data = bytes;
    table_ = jp2k_testing::MemoryStreamCallbacks();
    params_ = JP2KImageParamsCreate();
    decode_ = JP2KDecodeParamsCreate();
    decode_->imageParams = params_;
    image_ = JP2KImageCreate();
    ok_ = JP2KImageInit(image_, &source_, &table_, decode_) == 0;
  }
  ~Image() {
    JP2KImageParamsFreeProperties(params_);
    JP2KImageDestroy(image_);
    JP2KDecodeParamsDestroy(decode_);
    JP2KImageParamsDestroy(params_);
  }
  bool ok() const { return ok_; }
  JP2KImage* get() const { return image_; }

 private:
  jp2k_testing::MemoryStream source_;
  JP2KStreamCallbacks table_{};
  JP2KImageParams* params_;
  JP2KDecodeParams* decode_;
  JP2KImage* image_;
  bool ok_ = false;
};

bool Subsampled(const std::string& bytes) {
  Image image(bytes);
  if (!image.ok()) return false;
  const JP2KGeometry* g = JP2KImageGetGeometry(image.get());
  for (std::int32_t c = 0; c < g->componentCount; ++c)
    if (g->XRsiz[c] != 1 || g->YRsiz[c] != 1) return true;
  return false;
}

Set LoadSet(bool subsampled) {
  Set set;
  const fs::path dir = fs::path(FOLIVO_SOURCE_DIR).parent_path() / "shared" / "corpus" / "jpx" /
                       "input" / "conformance";
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return set;
  jp2k_testing::RegisterClient();
  std::vector<fs::path> paths;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string ext = e.path().extension().string();
    if ((ext == ".j2k" || ext == ".j2c" || ext == ".jp2") &&
        !kRefused.count(e.path().filename().string()))
      paths.push_back(e.path());
  }
  std::sort(paths.begin(), paths.end());
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    if (Subsampled(out.str()) != subsampled) continue;
    set.paths.push_back(p);
    set.bytes.push_back(out.str());
  }
  return set;
}

// Decodes every tile of one file into interleaved 8-bit samples.
bool DecodeFile(const std::string& bytes) {
  Image image(bytes);
  bool ok = image.ok();
  if (ok) {
    const JP2KGeometry* g = JP2KImageGetGeometry(image.get());
    const std::int32_t tiles = g->tilesAcross * g->tilesDown;
    for (std::int32_t t = 0; t < tiles && ok; ++t) {
      JP2KImageData* out = JP2KImageDataCreate();
      ok = JP2KImageDecodeTile(image.get(), t, JP2KImageGetNumDecompLevels(image.get()), 8, 255,
                               0, out) == 0;
      benchmark::DoNotOptimize(JP2KImageDataGetBuffer(out));
      JP2KImageDataDestroy(out);
    }
  }
  return ok;
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ChildrenCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// CPU seconds opj_decompress -threads 1 takes over the files, least of three
// runs; -1 when it fails.
double OpjSeconds(const Set& set) {
  const fs::path base =
      fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  const fs::path dir = base / ("jp2k-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  for (const auto& p : set.paths) fs::create_symlink(p, dir / p.filename());
  double best = 1e30;
  for (int run = 0; run < 3 && best > 0; ++run) {
    const double before = ChildrenCpuSeconds();
    const int rc = std::system(("cd " + dir.string() + " && opj_decompress -threads 1 -ImgDir " +
                                dir.string() + " -OutFor PGX -quiet >/dev/null 2>&1")
                                   .c_str());
    const double seconds = ChildrenCpuSeconds() - before;
    best = rc != 0 ? -1 : std::min(best, seconds);
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".pgx") fs::remove(e.path());
  }
  fs::remove_all(dir);
  return best;
}

void DecodeSet(benchmark::State& state, bool subsampled) {
  jp2k_testing::RegisterClient();
  const Set set = LoadSet(subsampled);
  if (set.paths.empty()) {
    state.SkipWithError("conformance set not present");
    return;
  }
  std::int64_t bytes = 0;
  for (const auto& b : set.bytes) bytes += static_cast<std::int64_t>(b.size());
  double best = 1e30;
  for (auto _ : state) {
    const double before = ProcessCpuSeconds();
    for (const auto& b : set.bytes) {
      if (!DecodeFile(b)) {
        state.SkipWithError("decode failed");
        return;
      }
    }
    best = std::min(best, ProcessCpuSeconds() - before);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["files"] = static_cast<double>(set.paths.size());
  state.counters["cpu_s"] = best;
  const double opj = OpjSeconds(set);
  if (opj > 0) {
    state.counters["opj_decompress_cpu_s"] = opj;
    state.counters["ratio"] = best / opj;
  }
}

void BM_DecodePlainImages(benchmark::State& state) { DecodeSet(state, false); }
void BM_DecodeSubsampledImages(benchmark::State& state) { DecodeSet(state, true); }

BENCHMARK(BM_DecodePlainImages)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeSubsampledImages)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
