// Opening a long document and counting its pages, as `folivo info` does:
// the store's open and the page map over files of 1,000 and 10,000 pages,
// each page with its own content stream and resources, under a two-level
// page tree as writers build them; and the classification of one page
// object, by the light scan of its bytes and by loading it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>

#include "engine/document/page_map.h"
#include "engine/foundation/base/library.h"
#include "engine/foundation/base/morvane_context.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/buffered_data_store.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/store/indirect_object.h"
#include "engine/store/page_tree.h"
#include "engine/store/page_tree_kid_scan.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"
#include "tools/cli.h"

namespace {

using namespace morvane::pdf::store;

// Catalog 1, root 2, a Pages node per hundred pages, then per page its
// dictionary and its content stream; a font all pages share.
std::string LongDocument(int pages) {
  testing::TestPdf pdf;
  const int nodes = (pages + 99) / 100;
  const int first_node = 4, first_page = first_node + nodes;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int k = 0; k < nodes; ++k) kids += std::to_string(first_node + k) + " 0 R ";
  pdf.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                    " /MediaBox [0 0 595 842] >>");
  pdf.Object(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int k = 0; k < nodes; ++k) {
    std::string node_kids;
    const int count = std::min(100, pages - 100 * k);
    for (int i = 0; i < count; ++i)
      node_kids += std::to_string(first_page + 2 * (100 * k + i)) + " 0 R ";
    pdf.Object(first_node + k, "<< /Type /Pages /Parent 2 0 R /Kids [" + node_kids +
                                   "] /Count " + std::to_string(count) + " >>");
  }
  for (int p = 0; p < pages; ++p) {
    const int number = first_page + 2 * p;
    const int node = first_node + p / 100;
    pdf.Object(number, "<< /Type /Page /Parent " + std::to_string(node) +
                           " 0 R /Resources << /Font << /F1 3 0 R >> /ProcSet [/PDF /Text] >> "
                           "/Contents " + std::to_string(number + 1) + " 0 R >>");
    pdf.Stream(number + 1, "", "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(p + 1) + ") Tj ET");
  }
  pdf.FullTable(first_page + 2 * pages, "/Root 1 0 R");
  return pdf.bytes();
}

void BM_OpenAndCountPages(benchmark::State& state) {
  mvk::library_scope library;
  const auto pages = static_cast<int>(state.range(0));
  const std::string bytes = LongDocument(pages);
  const auto data = testing::MemoryData(bytes);
  mvk::transient_heap_scope heap;
  for (auto _ : state) {
    Store store(data);
    const morvane::pdf::document::PageMap map(store);
    if (map.GetPageCount() != pages) state.SkipWithError("wrong page count");
  }
  state.SetItemsProcessed(state.iterations() * pages);
}
BENCHMARK(BM_OpenAndCountPages)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// One page object of the corpus file below, as the walk meets it: classified
// by the light scan of its bytes, or loaded and its dictionary classified.
const std::string kCorpusPageObject =
    "4 0 obj\n<< /Annots [ 1007 0 R ] /Contents 1008 0 R /CropBox [ 0 0 595.276 841.89 ] "
    "/MediaBox [ 0 0 595.276 841.89 ] /Parent 2 0 R /Resources << /Font << /F15 1009 0 R "
    "/F16 1004 0 R /F22 1010 0 R /F24 1011 0 R /F27 1012 0 R /F36 1013 0 R /F47 1014 0 R "
    "/F49 1015 0 R /F50 1016 0 R >> >> /Rotate 0 /Type /Page >>\nendobj\n";

void BM_ScanPageTreeKid(benchmark::State& state) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(kCorpusPageObject.data());
  for (auto _ : state) {
    const PageTreeKidScan scan =
        ScanPageTreeKidBytes({bytes, kCorpusPageObject.size()}, true, ObjectReference{4, 0});
    if (scan.kind != PageTreeKid::kLeaf) state.SkipWithError("not a page");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kCorpusPageObject.size()));
}
BENCHMARK(BM_ScanPageTreeKid);

void BM_LoadPageTreeKid(benchmark::State& state) {
  mvk::library_scope library;
  Store store;
  mvk::transient_heap_scope heap;
  const auto data = testing::MemoryData(kCorpusPageObject);
  for (auto _ : state) {
    morvane::data_io::BufferedDataStore stream(data, 0);
    ObjectParseOptions options;
    options.expected = ObjectReference{4, 0};
    const auto object =
        MakeSharedIndirectObject(morvane::GetMorvaneContext(), stream, &store, options);
    if (ClassifyPageTreeKid(Object::FromIndirectObject(&store, object).AsDictionary()) !=
        PageTreeKid::kLeaf)
      state.SkipWithError("not a page");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kCorpusPageObject.size()));
}
BENCHMARK(BM_LoadPageTreeKid);

// A real file of 1,000 pages: the corpus's 117-page GeoTopo-komprimiert.pdf
// repeated by qpdf and cut at page 1,000, once with a classic table and once
// with its objects in object streams. Made once per run in the temporary
// folder; skipped without the corpus or qpdf.
// The folder of the made files, removed when the program ends.
struct MadeFiles {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("folivo-page-count-" + std::to_string(getpid()));
  ~MadeFiles() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

std::filesystem::path ThousandPageFile(bool object_streams) {
  static const MadeFiles made;
  const std::filesystem::path source = std::filesystem::path(FOLIVO_SOURCE_DIR) / ".." / "shared" /
                                       "corpus" / "pypdf" / "009-pdflatex-geotopo" /
                                       "GeoTopo-komprimiert.pdf";
  const std::filesystem::path& folder = made.folder;
  const std::filesystem::path file =
      folder / (object_streams ? "thousand-objstm.pdf" : "thousand-plain.pdf");
  if (std::filesystem::exists(file)) return file;
  if (!std::filesystem::exists(source) || std::system("command -v qpdf >/dev/null 2>&1") != 0)
    return {};
  std::filesystem::create_directories(folder);
  const std::string quoted = "'" + source.string() + "' ";
  std::string repeated;
  for (int k = 0; k < 9; ++k) repeated += quoted;
  const std::filesystem::path joined = folder / "joined.pdf";
  const std::string make = "qpdf --empty --pages " + repeated + "-- '" + joined.string() +
                           "' && qpdf '" + joined.string() +
                           "' --object-streams=" + (object_streams ? "generate" : "disable") +
                           " --pages . 1-1000 -- '" + file.string() + "'";
  if (std::system((make + " >/dev/null 2>&1").c_str()) != 0) return {};
  return file;
}

// Open and count, in process: what `folivo info` spends on the file beyond
// loading the program.
void OpenAndCountThousandPages(benchmark::State& state, bool object_streams) {
  const std::filesystem::path file = ThousandPageFile(object_streams);
  if (file.empty()) return state.SkipWithError("no corpus or no qpdf");
  mvk::library_scope library;
  const auto data = mvk::make_shared_file_data_store(file.string().c_str());
  mvk::transient_heap_scope heap;
  for (auto _ : state) {
    Store store(data);
    const morvane::pdf::document::PageMap map(store);
    if (map.GetPageCount() != 1000) state.SkipWithError("wrong page count");
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_OpenAndCountAThousandCorpusPages(benchmark::State& state) {
  OpenAndCountThousandPages(state, false);
}
BENCHMARK(BM_OpenAndCountAThousandCorpusPages)->Unit(benchmark::kMillisecond);

void BM_OpenAndCountAThousandCorpusPagesInObjectStreams(benchmark::State& state) {
  OpenAndCountThousandPages(state, true);
}
BENCHMARK(BM_OpenAndCountAThousandCorpusPagesInObjectStreams)->Unit(benchmark::kMillisecond);

// The whole `folivo info` report of the file, in process (no program load).
void InfoOfThousandPages(benchmark::State& state, bool object_streams) {
  const std::filesystem::path file = ThousandPageFile(object_streams);
  if (file.empty()) return state.SkipWithError("no corpus or no qpdf");
  for (auto _ : state) {
    std::ostringstream out, err;
    if (folivo::cli::Run({"info", file.string()}, out, err) != 0)
      return state.SkipWithError("folivo info failed");
  }
}

void BM_InfoOfAThousandCorpusPages(benchmark::State& state) { InfoOfThousandPages(state, false); }
BENCHMARK(BM_InfoOfAThousandCorpusPages)->Unit(benchmark::kMillisecond);

void BM_InfoOfAThousandCorpusPagesInObjectStreams(benchmark::State& state) {
  InfoOfThousandPages(state, true);
}
BENCHMARK(BM_InfoOfAThousandCorpusPagesInObjectStreams)->Unit(benchmark::kMillisecond);

}  // namespace
