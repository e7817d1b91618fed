// Inferred structure of untagged corpus pages (the first page of each of
// a few LaTeX, office and Arabic files; the display list parsed once,
// outside the loop), in characters per second, and the two hostile pages
// of the fuzz seeds: 100,000 separate rectangles and one string drawn
// 100,000 times, whose build must stay near-linear. Skips a file that is
// absent. Then the CPU time of a first page's inferred structure (opening,
// content and structure) against `pdftotext -raw` of the same page, over a
// fixed sample of corpus files: the ratio of the sums, and the ten worst
// files on stderr.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/cpu_seconds.h"
#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/store.h"
#include "engine/textextract/page_structure.h"

namespace {

using namespace morvane::pdf;

struct UntaggedFile {
  std::unique_ptr<mvk::pdf::document> document;
  document::PageID page;
  std::shared_ptr<document::PageDisplayList> list;
  std::uint64_t glyphs = 0;
};

std::unique_ptr<UntaggedFile> OpenUntagged(const std::filesystem::path& file) {
  if (!std::filesystem::exists(file)) return nullptr;
  render::InstallDocumentFonts();
  auto f = std::make_unique<UntaggedFile>();
  f->document = std::make_unique<mvk::pdf::document>(mvk::make_engine_unique<store::Store>(
      mvk::make_shared_file_data_store(file.string().c_str())));
  mvk::pdf::document& doc = *f->document;
  if (!doc.store().Open()) return nullptr;
  f->page = document::GetPageMap(doc.caches(), doc.store()).GetPageIDForIndex(0);
  f->list = document::GetRepresentation(document::GetPageDisplayListCache(doc.caches()),
                                        doc.store().GetPageDictionary(0));
  // Parse the content once, and count what is measured.
  const auto structure = textextract::BuildPageStructure(doc, f->page, *f->list, false, true);
  if (structure->statistics) f->glyphs = structure->statistics->glyphCount;
  return f;
}

void InferredPageStructure(benchmark::State& state, std::filesystem::path file) {
  mvk::transient_heap_scope scope;
  const std::unique_ptr<UntaggedFile> f = OpenUntagged(file);
  if (!f) return state.SkipWithError("file not present");
  for (auto _ : state) {
    auto structure = textextract::BuildPageStructure(*f->document, f->page, *f->list, false, false);
    benchmark::DoNotOptimize(structure.get());
  }
  state.counters["chars/s"] =
      benchmark::Counter(static_cast<double>(f->glyphs) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

std::filesystem::path Corpus(const char* name) {
  return std::filesystem::path(FOLIVO_SOURCE_DIR) / ".." / "shared" / "corpus" / "pypdf" / name;
}
std::filesystem::path Seed(const char* name) {
  return std::filesystem::path(FOLIVO_SOURCE_DIR) / "tests" / "fixtures" / "fuzz" /
         "inferred_structure" / name;
}

BENCHMARK_CAPTURE(InferredPageStructure, libreoffice,
                  Corpus("002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(InferredPageStructure, pdflatex,
                  Corpus("009-pdflatex-geotopo/GeoTopo-komprimiert.pdf"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(InferredPageStructure, google_doc,
                  Corpus("011-google-doc-document/google-doc-document.pdf"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(InferredPageStructure, arabic, Corpus("015-arabic/habibi.pdf"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(InferredPageStructure, rectangles_100000, Seed("rectangles.pdf"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(InferredPageStructure, repeated_string_100000, Seed("repeated.pdf"))
    ->Unit(benchmark::kMillisecond);

// The sample: every pypdf file and every 12th file of pdfjs's folder, in
// name order.
std::vector<std::filesystem::path> PeerSample() {
  const std::filesystem::path corpus =
      std::filesystem::path(FOLIVO_SOURCE_DIR) / ".." / "shared" / "corpus";
  std::vector<std::filesystem::path> pypdf, pdfjs, sample;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(corpus / "pypdf", error), end;
       !error && it != end; it.increment(error))
    if (it->path().extension() == ".pdf") pypdf.push_back(it->path());
  for (std::filesystem::directory_iterator it(corpus / "pdfjs" / "test" / "pdfs", error), end;
       !error && it != end; it.increment(error))
    if (it->path().extension() == ".pdf") pdfjs.push_back(it->path());
  std::sort(pypdf.begin(), pypdf.end());
  std::sort(pdfjs.begin(), pdfjs.end());
  sample = pypdf;
  for (std::size_t i = 0; i < pdfjs.size(); i += 12) sample.push_back(pdfjs[i]);
  return sample;
}

// The first page's inferred structure from the file's bytes, in CPU
// seconds of this thread; negative when the file does not open.
double OurSeconds(const std::filesystem::path& file) {
  const double start = folivo::bench::ThreadCpuSeconds();
  try {
    mvk::transient_heap_scope scope;
    mvk::pdf::document doc(mvk::make_engine_unique<store::Store>(
        mvk::make_shared_file_data_store(file.string().c_str())));
    if (!doc.store().Open() || !doc.store().AuthenticateSecurityHandler("Standard", "")) return -1;
    const document::PageID page =
        document::GetPageMap(doc.caches(), doc.store()).GetPageIDForIndex(0);
    auto list = document::GetRepresentation(document::GetPageDisplayListCache(doc.caches()),
                                            doc.store().GetPageDictionary(0));
    auto structure = textextract::BuildPageStructure(doc, page, *list, false, false);
    benchmark::DoNotOptimize(structure.get());
  } catch (const std::exception&) {
    return -1;
  }
  return folivo::bench::ThreadCpuSeconds() - start;
}

double PeerSeconds(const std::filesystem::path& file) {
  return folivo::bench::PdftotextFirstPageSeconds(file, "-raw");
}

// Each side's least time of three runs.
template <typename F>
double Least(F measure, const std::filesystem::path& file) {
  double least = -1;
  for (int i = 0; i < 3; ++i) {
    const double t = measure(file);
    if (t < 0) return -1;
    least = least < 0 ? t : std::min(least, t);
  }
  return least;
}

void InferredAgainstPdftotext(benchmark::State& state) {
  render::InstallDocumentFonts();
  const std::vector<std::filesystem::path> sample = PeerSample();
  if (sample.empty()) return state.SkipWithError("corpus not present");
  if (PeerSeconds(sample.front()) < 0 && PeerSeconds(sample.back()) < 0)
    return state.SkipWithError("pdftotext not present");
  struct Row {
    std::string name;
    double ours, theirs;
  };
  std::vector<Row> rows;
  double ours = 0, theirs = 0;
  for (auto _ : state) {
    rows.clear();
    ours = theirs = 0;
    for (const auto& file : sample) {
      const double a = Least(OurSeconds, file), b = Least(PeerSeconds, file);
      if (a < 0 || b < 0) continue;
      rows.push_back({file.filename().string(), a, b});
      ours += a;
      theirs += b;
    }
  }
  std::sort(rows.begin(), rows.end(), [](const Row& x, const Row& y) {
    return x.ours / std::max(x.theirs, 1e-6) > y.ours / std::max(y.theirs, 1e-6);
  });
  std::fprintf(stderr, "inferred structure against pdftotext -raw, ten worst of %zu files:\n",
               rows.size());
  for (std::size_t i = 0; i < rows.size() && i < 10; ++i)
    std::fprintf(stderr, "  %6.2fx  %8.4f s  %8.4f s  %s\n",
                 rows[i].ours / std::max(rows[i].theirs, 1e-6), rows[i].ours, rows[i].theirs,
                 rows[i].name.c_str());
  state.counters["files"] = static_cast<double>(rows.size());
  state.counters["ours_cpu_s"] = ours;
  state.counters["pdftotext_cpu_s"] = theirs;
  state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}
BENCHMARK(InferredAgainstPdftotext)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
