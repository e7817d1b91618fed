// The fixed cost of a run of the command line: CPU seconds of `folivo
// --version` and of `folivo render` of an empty page at 150 dpi, beside
// `mutool draw` of the same page. Every process pays the dynamic loader's
// mapping of the program's libraries, its static initialisers and the
// command's set-up; over a corpus of first pages that cost is paid once a
// file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/cpu_seconds.h"
#include "docapi/host/host.h"

namespace {

// A one-page letter-sized PDF with an empty content stream.
std::string EmptyPagePdf() {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / "folivo-bench-empty-page.pdf";
  const char* const objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
      "<< /Length 0 >>\nstream\n\nendstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::string xref = "xref\n0 5\n0000000000 65535 f \n";
  int number = 1;
  for (const char* object : objects) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
    xref += entry;
    pdf += std::to_string(number++) + " 0 obj\n" + object + "\nendobj\n";
  }
  const std::size_t start = pdf.size();
  pdf += xref + "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(start) +
         "\n%%EOF\n";
  std::ofstream(path, std::ios::binary) << pdf;
  return std::filesystem::exists(path) ? path.string() : std::string();
}

void BM_VersionRun(benchmark::State& state) {
  double cpu = 0;
  int runs = 0;
  for (auto _ : state) {
    const double seconds = folivo::bench::ChildCpuSeconds({FOLIVO_BINARY, "--version"});
    if (seconds < 0) return state.SkipWithError("folivo missing or failed");
    cpu += seconds;
    ++runs;
  }
  if (runs > 0) state.counters["cpu_ms"] = 1000 * cpu / runs;
}
BENCHMARK(BM_VersionRun)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_EmptyPageRunBesideMutool(benchmark::State& state) {
  const std::string file = EmptyPagePdf();
  if (file.empty()) return state.SkipWithError("cannot write the page");
  folivo::bench::RenderPageBesideMutool(state, FOLIVO_BINARY, file, true);
}
BENCHMARK(BM_EmptyPageRunBesideMutool)->Unit(benchmark::kMillisecond)->Iterations(50);

// The PPM and PNG writers' pass over a letter page at 150 dpi: the BGRA
// surface's pixels out as RGB rows, in the PPM writer's bands of 64 KiB.
void BM_RgbOfLetterPageInBands(benchmark::State& state) {
  const std::unique_ptr<nqhost::MemorySurface> surface =
      nqhost::MemorySurface::make(1275, 1650, nqdoc::kPixelLayoutBGRA);
  for (std::size_t i = 0; i < surface->stride() * surface->height(); ++i)
    surface->data()[i] = static_cast<std::uint8_t>(i * 7);
  const std::uint32_t band = 65536 / (3 * surface->width());
  std::vector<std::uint8_t> rgb(std::size_t{3} * surface->width() * band);
  for (auto _ : state) {
    for (std::uint32_t y = 0; y < surface->height(); y += band)
      surface->rgbInto(rgb.data(), y, band);
    benchmark::DoNotOptimize(rgb.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(surface->stride() * surface->height()));
}
BENCHMARK(BM_RgbOfLetterPageInBands)->Unit(benchmark::kMillisecond);

}  // namespace
