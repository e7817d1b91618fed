// The JBIG2 decoder against jbig2dec's library on the conformance streams:
// one page decode per iteration, from bytes in memory to a packed bitmap.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "engine/codecs/jbig2/jbig2_decode_page.h"
#include "engine/codecs/jbig2/jbig2_memory.h"
#include "engine/codecs/jbig2/jbig2_refinement_region.h"
#include "engine/codecs/jbig2/testing/jbig2_file_splitter.h"

#ifdef FOLIVO_HAVE_JBIG2DEC
extern "C" {
#include <jbig2.h>
}
#endif

namespace {

// Times two decoders over the same files and, separately, one refinement pass on synthetic input.
// A static initialiser reads the conformance streams before main starts and registers a benchmark
// for each one it finds, so the set of benchmarks depends on the files on disk. Our decoder takes
// the stream split into globals and page data, while jbig2dec takes the file whole. Both report
// throughput against the size of the whole file, which keeps their rates comparable.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void Ours(benchmark::State& state, const std::string& file) {
  // Splitting the file and converting it to the embedded form happens before the loop, so only the
  // page decode and the release of its results are timed.
  const auto streams = jbig2::testing::ToEmbedded(jbig2::testing::Split(file));
  for (auto _ : state) {
    jbig2::JBIG2Segment** segments = nullptr;
    std::uint32_t count = 0;
    std::uint8_t* bitmap = nullptr;
    std::int32_t width = 0, height = 0;
    const int result = JBIG2DecodePage(
        reinterpret_cast<const std::uint8_t*>(streams.globals.data()), streams.globals.size(),
        reinterpret_cast<const std::uint8_t*>(streams.page.data()), streams.page.size(), 0,
        &segments, &count, &bitmap, &width, &height);
    if (result != 0) {
      state.SkipWithError("decode failed");
      return;
    }
    benchmark::DoNotOptimize(bitmap);
    // The bitmap and the segment list come out of the decode as separate allocations, and each has
    // its own release call. Both are released in every iteration, since the pointers start again
    // from null in the next one.
    jbig2::Deallocate(bitmap);
    JBIG2FreeSegments(segments, count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

#ifdef FOLIVO_HAVE_JBIG2DEC
void Jbig2dec(benchmark::State& state, const std::string& file) {
  for (auto _ : state) {
    // Options of 0 leave out jbig2dec's embedded flag, so it expects the file header and can be
    // fed the unsplit file. A context accumulates the pages and segments it has read, hence a new
    // one for each iteration.
    Jbig2Ctx* ctx = jbig2_ctx_new(nullptr, static_cast<Jbig2Options>(0), nullptr, nullptr, nullptr);
    jbig2_data_in(ctx, reinterpret_cast<const unsigned char*>(file.data()), file.size());
    jbig2_complete_page(ctx);
    Jbig2Image* image = jbig2_page_out(ctx);
    if (!image) {
      jbig2_ctx_free(ctx);
      state.SkipWithError("jbig2dec failed");
      return;
    }
    benchmark::DoNotOptimize(image->data);
    // The image belongs to the context, so it must be handed back before the context is freed.
    jbig2_release_page(ctx, image);
    jbig2_ctx_free(ctx);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
#endif

// A refinement of a 1,000 x 1,000 reference of blobs (so that typical
// prediction finds uniform neighbourhoods) from seeded random coded data:
// template range(0), typical prediction range(1), nominal adaptive pixels.
void BM_JBIG2Refinement(benchmark::State& state) {
  constexpr std::uint32_t kSide = 1000;
  jbig2::JBIG2BitmapPtr reference;
  if (jbig2::JBIG2BitmapInit(reference, kSide, kSide, 0) != 0) return state.SkipWithError("memory");
  // Paints a checkerboard of blocks 40 pixels wide and 25 high. Pixel (45, 10) gives 1 + 0 = 1 and
  // is set; (45, 30) gives 1 + 1 = 2 and is clear.
  for (std::int32_t y = 0; y < reference->height; ++y)
    for (std::int32_t x = 0; x < reference->width; ++x)
      reference->set_pixel(x, y, (x / 40 + y / 25) % 2);
  // A fixed seed makes the generator yield the same bytes on every run, so timings of different
  // builds compare the same work.
  std::mt19937 random(3);
  std::string data(200000, '\0');
  for (char& c : data) c = static_cast<char>(random());
  jbig2::JBIG2RefinementParams p;
  p.width = p.height = static_cast<std::int32_t>(kSide);
  p.reference = reference.get();
  // Both bitmaps have the same size, so this shift leaves one column and one row of the output
  // without a reference pixel beneath them, and the decode also covers the edge case.
  p.dx = 1;
  p.dy = -1;
  p.gr_template = static_cast<int>(state.range(0));
  p.tpgron = state.range(1) != 0;
  p.at_x[0] = p.at_y[0] = p.at_x[1] = p.at_y[1] = -1;
  for (auto _ : state) {
    jbig2::JBIG2BitmapPtr out;
    // The arithmetic decoder's contexts adapt as it decodes. Reusing them would let one iteration
    // start from the statistics of the previous one and decode different pixels, so their
    // allocation is part of the measured time.
    jbig2::JBIG2ArithDecoder decoder;
    if (jbig2::JBIG2BitmapInit(out, kSide, kSide, 0) != 0 || decoder.allocateContexts(16) != 0)
      return state.SkipWithError("memory");
    decoder.initDecoder(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    jbig2::JBIG2DecodeRefinementBitmap(decoder, p, *out);
    benchmark::DoNotOptimize(out->data);
  }
  // An item is one output pixel, 1,000,000 per iteration.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kSide * kSide);
}
BENCHMARK(BM_JBIG2Refinement)
    ->ArgNames({"template", "tpgron"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond);

// Registers one pair of benchmarks per conformance stream found.
const bool registered = [] {
  const std::filesystem::path dir =
      std::filesystem::path(FOLIVO_SOURCE_DIR).parent_path() / "shared" / "corpus" / "jbig2";
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return false;
  std::vector<std::string> names;
  for (int i = 1; i <= 25; ++i) names.push_back("042_" + std::to_string(i));
  names.push_back("amb_1");
  names.push_back("amb_2");
  for (const std::string& name : names) {
    // A missing or unreadable stream reads as an empty string and is passed over, so a partial
    // corpus still gives benchmarks for the files it has.
    const std::string file = ReadFile(dir / (name + ".jb2"));
    if (file.empty()) continue;
    // RegisterBenchmark keeps its own copy of the extra argument, so the benchmark can run long
    // after this local string is gone.
    benchmark::RegisterBenchmark(("JBIG2DecodePage/" + name).c_str(), Ours, file)
        ->Unit(benchmark::kMillisecond);
#ifdef FOLIVO_HAVE_JBIG2DEC
    benchmark::RegisterBenchmark(("Jbig2dec/" + name).c_str(), Jbig2dec, file)
        ->Unit(benchmark::kMillisecond);
#endif
  }
  return true;
}();

}  // namespace
