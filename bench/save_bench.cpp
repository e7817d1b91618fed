// The PDF writer's speed: a full rewrite of the largest corpus files next
// to qpdf writing the same file with its stream data preserved and object
// streams off (the ratio of the two times is the figure); a one-object
// update of a 100 MB file; the reachability graph of 100,000 pages.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/foundation/base/library.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/foundation/data_io/output_stream.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/store/dictionary.h"
#include "engine/store/object_graph.h"
#include "engine/store/save_passes.h"
#include "engine/store/store.h"

namespace {

using morvane::pdf::store::Store;

// The benchmarks pick a file by its index here, through DenseRange(0, 2); a change in the number
// of entries needs both ranges changed too.
const char* const kLargest[] = {"pdfjs/test/pdfs/xfa_filled_imm1344e.pdf",
                                "pdfjs/test/pdfs/issue5567.pdf",
                                "pdfjs/test/pdfs/bug1978317.pdf"};

std::filesystem::path CorpusFile(int index) {
  return std::filesystem::path(FOLIVO_SOURCE_DIR) / ".." / "shared" / "corpus" / kLargest[index];
}

void BM_FullRewriteOurs(benchmark::State& state) {
  // Static, because the benchmark library may call this function several times: the scope is set
  // up on the first call and stays until the process ends.
  static mvk::library_scope library;
  const auto file = CorpusFile(static_cast<int>(state.range(0)));
  if (!std::filesystem::exists(file)) return state.SkipWithError("no corpus");
  for (auto _ : state) {
    // Opening the store and building the graph are inside the timed loop because a qpdf run also
    // has to read and parse its input.
    Store store(mvk::make_shared_file_data_store(file.c_str()));
    morvane::pdf::store::ObjectGraph graph;
    // The writer is handed this graph, so it must be built before WriteFullFile.
    graph.Build(store);
    // Writing to /dev/null keeps the cost of the disk out of the figure, as in the qpdf run.
    morvane::data_io::FileOutputStream out("/dev/null", morvane::data_io::FileOutputStream::Mode::kCreate);
    morvane::pdf::store::WriteFullFile(store, graph, out, "/dev/null");
  }
  state.SetLabel(file.filename().string());
}
// Both in real time: qpdf's work is a child process's, outside this
// process's CPU time.
BENCHMARK(BM_FullRewriteOurs)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullRewriteQpdf(benchmark::State& state) {
  const auto file = CorpusFile(static_cast<int>(state.range(0)));
  // The shell's `command -v` gives a non-zero status when qpdf is not on the path, and the
  // benchmark is then skipped rather than timing a failing command.
  if (!std::filesystem::exists(file) || std::system("command -v qpdf >/dev/null 2>&1") != 0)
    return state.SkipWithError("no corpus or no qpdf");
  const std::string command = "qpdf --stream-data=preserve --object-streams=disable '" +
                              file.string() + "' /dev/null >/dev/null 2>&1";
  // Each pass also pays for starting a shell and the qpdf process, which weighs more the smaller
  // the file is.
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
  state.SetLabel(file.filename().string());
}
BENCHMARK(BM_FullRewriteQpdf)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A file of about 100 MB: the usual objects and one large stream.
const std::string& HundredMegabyteFile() {
  // Built once, on the first call, and kept until exit, so making the file is not part of any
  // timed loop.
  static const std::string bytes = [] {
    std::string pdf = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    auto object = [&](const std::string& body) {
      // The offset is noted before the object's text is added, so it points at the object's
      // number. The count of offsets after the push is that number: the first object is 1, at
      // offset 9, just after the header line.
      offsets.push_back(pdf.size());
      pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // Object numbers follow the order of the calls, so the content stream, named here before it
    // exists, must stay the fifth object.
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 5 0 R >>");
    // The title that the update benchmark changes; the trailer reaches it as /Info 4 0 R.
    object("<< /Title (big) >>");
    const std::string data(100u << 20, 'x');
    object("<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    // Taken before the table is appended, since startxref must give the offset of the word xref.
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 6\n0000000000 65535 f\r\n";
    char line[32];
    for (const std::size_t offset : offsets) {
      // A cross-reference entry must be exactly 20 bytes: ten digits, a space, five digits, a
      // space, the letter and the two-byte line end. Offset 9 becomes 0000000009.
      std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offset);
      pdf += line;
    }
    pdf += "trailer\n<< /Size 6 /Root 1 0 R /Info 4 0 R >>\nstartxref\n" + std::to_string(xref) +
           "\n%%EOF\n";
    return pdf;
  }();
  return bytes;
}

void BM_OneObjectUpdateOf100MB(benchmark::State& state) {
  static mvk::library_scope library;
  const std::string& bytes = HundredMegabyteFile();
  for (auto _ : state) {
    // A new store in each pass, so every update starts from the unedited file and changes exactly
    // one object.
    Store store(std::make_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size()));
    // The last argument is the length of "edited" in bytes.
    store.GetTrailer().AsDictionary().GetDictionary("Info").SetString("Title", "edited", 6);
    morvane::data_io::BufferedOutputStream out;
    // An incremental update is added after the original bytes, so these go out first. Copying them
    // is part of the time measured.
    out.Write(bytes);
    morvane::pdf::store::XRefWriteOptions options;
    morvane::pdf::store::WriteIncrementalUpdate(
        store, out, morvane::pdf::store::CollectChangedObjects(store, store.GetCurrentVersion()),
        options);
    benchmark::DoNotOptimize(out.Tell());
  }
  // Counts the original file's size for each pass, without the short section added to it.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_OneObjectUpdateOf100MB)->Unit(benchmark::kMillisecond);

// 100,000 pages under one Pages node, each with its own content stream.
const std::string& HundredThousandPages() {
  static const std::string bytes = [] {
    constexpr int kPages = 100000;
    std::string pdf = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    auto object = [&](const std::string& body) {
      offsets.push_back(pdf.size());
      pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    // Objects 1 and 2 are the catalog and the Pages node, then each page is followed by its
    // content stream. Page i is therefore object 3 + 2i and its stream 4 + 2i: 3 and 4 for the
    // first page, 200001 and 200002 for the last.
    for (int i = 0; i < kPages; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
    for (int i = 0; i < kPages; ++i) {
      object("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(4 + 2 * i) + " 0 R >>");
      object("<< /Length 3 >>\nstream\nq Q\nendstream");
    }
    const std::size_t xref = pdf.size();
    // One more than the number of objects, for the free entry 0: 200003 here.
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f\r\n";
    char line[32];
    for (const std::size_t offset : offsets) {
      std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", offset);
      pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
  }();
  return bytes;
}

void BM_ObjectGraphOf100000Pages(benchmark::State& state) {
  static mvk::library_scope library;
  const std::string& bytes = HundredThousandPages();
  // The store is made once, outside the loop, so a pass times the building of a fresh graph and
  // not the setting up of the store.
  Store store(std::make_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size()));
  for (auto _ : state) {
    morvane::pdf::store::ObjectGraph graph;
    graph.Build(store);
    benchmark::DoNotOptimize(graph.nodes().size());
  }
}
BENCHMARK(BM_ObjectGraphOf100000Pages)->Unit(benchmark::kMillisecond);

}  // namespace
