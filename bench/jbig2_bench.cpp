// The JBIG2 decoder against jbig2dec's library on the conformance streams:
// one page decode per iteration, from bytes in memory to a packed bitmap.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/codecs/jbig2/jbig2_decode_page.h"
#include "engine/codecs/jbig2/jbig2_memory.h"
#include "engine/codecs/jbig2/testing/jbig2_file_splitter.h"

#ifdef FOLIVO_HAVE_JBIG2DEC
extern "C" {
#include <jbig2.h>
}
#endif

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void Ours(benchmark::State& state, const std::string& file) {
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
    jbig2::Deallocate(bitmap);
    JBIG2FreeSegments(segments, count);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

#ifdef FOLIVO_HAVE_JBIG2DEC
void Jbig2dec(benchmark::State& state, const std::string& file) {
  for (auto _ : state) {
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
    jbig2_release_page(ctx, image);
    jbig2_ctx_free(ctx);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
#endif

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
    const std::string file = ReadFile(dir / (name + ".jb2"));
    if (file.empty()) continue;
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
