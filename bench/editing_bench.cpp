// Editing a document's pages and reading its outline: deleting every other
// page of 10,000 and saving the result both ways, beside qpdf keeping the
// odd pages of the same file (`qpdf IN --pages IN 1-z:odd -- OUT`; the
// ratio of the two real times is the figure), and walking an outline of
// 10,000 items.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "docapi/empdf/testing/recording_client.h"
#include "docapi/nq/location.h"
#include "docapi/nq/toc_item.h"
#include "engine/foundation/base/library.h"
#include "engine/store/test_pdf.h"

namespace {

// Generates PDFs of kPages pages in memory and times three jobs on them: our page deletion with a
// save, the external qpdf program making the same selection, and a walk over the outline.
// ManyPages builds each of its two variants once per process and hands out the cached bytes, so
// the benchmarks work on identical input. Our side reads the bytes through a RecordingClient,
// while qpdf needs them as a file in the temporary directory. Deletion takes the 0-based indices
// 1, 3, 5 and so on, the even page numbers, which leaves the 5,000 pages that 1-z:odd selects.
constexpr int kPages = 10000;

// A file of n pages under one node and, with an outline, n items at the
// top level each leading to its page.
const std::string& ManyPages(bool outline) {
  // Slot 1 holds the variant with an outline, slot 0 the one without. An empty string means not
  // built yet, and the returned reference stays good until exit.
  static std::string files[2];
  std::string& bytes = files[outline ? 1 : 0];
  if (!bytes.empty()) return bytes;
  morvane::pdf::store::testing::TestPdf pdf;
  pdf.Object(1, std::string("<< /Type /Catalog /Pages 2 0 R") +
                    (outline ? " /Outlines 3 0 R" : "") + " >>");
  std::string kids;
  // Object numbers lie in fixed runs: pages take 10 to 10009 and outline items 10010 to 20009.
  // References are computed from these two bases, so the objects below must be written under the
  // same numbers.
  const int first_page = 10, first_item = 10 + kPages;
  for (int i = 0; i < kPages; ++i) kids += std::to_string(first_page + i) + " 0 R ";
  pdf.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
  if (outline)
    pdf.Object(3, "<< /First " + std::to_string(first_item) + " 0 R /Last " +
                      std::to_string(first_item + kPages - 1) + " 0 R /Count " +
                      std::to_string(kPages) + " >>");
  for (int i = 0; i < kPages; ++i)
    pdf.Object(first_page + i, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>");
  if (outline) {
    for (int i = 0; i < kPages; ++i) {
      std::string item = "<< /Title (Item " + std::to_string(i) + ") /Parent 3 0 R /Dest [" +
                         std::to_string(first_page + i) + " 0 R /XYZ 0 100 0]";
      // The items form a forward chain in which item i names i + 1; item 9999 gets no /Next, which
      // ends it.
      if (i + 1 < kPages) item += " /Next " + std::to_string(first_item + i + 1) + " 0 R";
      pdf.Object(first_item + i, item + " >>");
    }
  }
  // The first argument is one more than the highest object number in use: 10010 without an
  // outline, 20010 with one.
  pdf.FullTable(first_page + kPages * (outline ? 2 : 1), "/Root 1 0 R");
  bytes = pdf.bytes();
  return bytes;
}

std::filesystem::path Scratch(const char* name) {
  return std::filesystem::temp_directory_path() / name;
}

void BM_DeleteEveryOtherPageAndSave(benchmark::State& state) {
  // Static because the benchmark library may call this function several times; the scope is
  // entered once and lasts until exit.
  static mvk::library_scope library;
  const bool full = state.range(0) != 0;
  const std::string out = Scratch("folivo-editing-bench-out.pdf").string();
  for (auto _ : state) {
    empdf::testing::RecordingClient client;
    client.bytes = ManyPages(false);
    // Deletion changes the document, so each iteration opens a fresh one, and opening is part of
    // the measured time.
    empdf::testing::DocumentPointer document =
        empdf::testing::OpenDocument(client, "file:///many.pdf");
    std::set<nqdoc::PageSetEntry> even;
    const std::vector<nqdoc::PageID> pages = document->getPageList();
    // Each entry pairs a 0-based index with the ID at that index, both taken from the list as it
    // was before the deletion.
    for (int i = 1; i < kPages; i += 2) even.insert({i, pages[static_cast<std::size_t>(i)]});
    if (!document->deletePages(even)) return state.SkipWithError("delete failed");
    const bool saved =
        full ? document->fullSave(nq::String(out.c_str())) : document->saveAsPDF(out.c_str());
    if (!saved) return state.SkipWithError("save failed");
  }
  std::remove(out.c_str());
  state.SetLabel(full ? "full rewrite" : "update");
}
BENCHMARK(BM_DeleteEveryOtherPageAndSave)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_QpdfKeepsOddPages(benchmark::State& state) {
  // The shell reports failure when qpdf is not on the path; the benchmark is then skipped and the
  // others still run.
  if (std::system("command -v qpdf >/dev/null 2>&1") != 0) return state.SkipWithError("no qpdf");
  const std::string in = Scratch("folivo-editing-bench-in.pdf").string();
  const std::string out = Scratch("folivo-editing-bench-qpdf.pdf").string();
  {
    std::FILE* file = std::fopen(in.c_str(), "wb");
    const std::string& bytes = ManyPages(false);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Closing flushes the buffered bytes, which must be in the file before the separate qpdf
    // process reads it.
    std::fclose(file);
  }
  const std::string command = "qpdf '" + in + "' --pages '" + in + "' 1-z:odd -- '" + out + "'";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
  std::remove(in.c_str());
  std::remove(out.c_str());
}
// The work happens in a child process, whose CPU time is not counted here, so only real time is
// meaningful.
BENCHMARK(BM_QpdfKeepsOddPages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WalkTenThousandOutlineItems(benchmark::State& state) {
  static mvk::library_scope library;
  empdf::testing::RecordingClient client;
  client.bytes = ManyPages(true);
  empdf::testing::DocumentPointer document =
      empdf::testing::OpenDocument(client, "file:///outline.pdf");
  for (auto _ : state) {
    nqdoc::TOCItem* root = document->getTOCRoot();
    if (!root) return state.SkipWithError("no outline");
    const std::int64_t count = root->getChildCount();
    for (std::int64_t i = 0; i < count; ++i) {
      nqdoc::TOCItem* item = root->getChild(static_cast<std::size_t>(i));
      // An item may have no location. What getLocation, getChild and getTOCRoot return is released
      // here after use, once per call.
      if (nqdoc::Location* location = item->getLocation()) location->release();
      item->release();
    }
    root->release();
  }
}
BENCHMARK(BM_WalkTenThousandOutlineItems)->Unit(benchmark::kMillisecond);

}  // namespace
