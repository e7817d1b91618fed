// Reading a page in reading order: the structure enumerator's playback of
// every leaf of the first page of corpus files (structure and display list
// made once, outside the loop), in characters per second, with the CPU
// time of `pdftotext` on the same page beside it (peer_cpu_us; ratio: our
// time over its, which includes its start and parse; both are CPU time of
// every thread); highlights of the
// whole page from the cached text information and from a live
// enumeration; and a tagged page whose 200 leaves run against content
// order, each one a playback from the page's start. Skips a file that is
// absent.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/content/page_display_list.h"
#include "engine/document/document.h"
#include "engine/document/page_boxes.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"
#include "engine/textextract/highlight.h"
#include "engine/textextract/mark_handler.h"
#include "engine/textextract/page_structure.h"
#include "engine/textextract/structure_enumerator.h"
#include "engine/textextract/text_dl_consumer.h"
#include "engine/textextract/text_info.h"

namespace {

using namespace morvane::pdf;
using textextract::ContentPoint;

// A handler that does the least possible work, so that a timing over it is the enumeration's own
// cost. The three callbacks with a result answer true, the others do nothing, and only the
// character count changes.
class CountingHandler final : public textextract::MarkHandler {
 public:
  std::uint64_t characters = 0;
  bool BeginTextRun(const render::GState&, const ContentPoint&, const textextract::LeafContent&,
                    const textextract::NodeLayout&, const render::TextContext&, bool,
                    bool) override {
    return true;
  }
  void EndTextRun(const textextract::LeafContent&) override {}
  bool BeginString(const ContentPoint&, const textextract::LeafContent&,
                   const textextract::NodeLayout&, const std::uint8_t*, const std::uint8_t*,
                   const text::CharCodeMap*, bool) override {
    return true;
  }
  void EndString(const ContentPoint&, const textextract::LeafContent&) override {}
  bool BeginGlyph(const ContentPoint&, const textextract::LeafContent&,
                  const textextract::NodeLayout&, bool) override {
    return true;
  }
  void EndGlyph(const ContentPoint&, const textextract::LeafContent&) override {}
  // One call counts as one character, whatever its code or flag, so the total is of callbacks and
  // not of distinct or visible characters.
  void AddCharacter(const ContentPoint&, std::uint32_t, bool) override { ++characters; }
  void Path(const ContentPoint&, const textextract::LeafContent&, const textextract::NodeLayout&,
            morvane::PathIterator, morvane::PathIterator, bool, int, int) override {}
  void Image(const morvane::Matrix&, const morvane::Matrix&, const ContentPoint&,
             const textextract::LeafContent&, const textextract::NodeLayout&) override {}
  void InlineImage(const morvane::Matrix&, const morvane::Matrix&, const ContentPoint&,
                   const textextract::LeafContent&, const textextract::NodeLayout&) override {}
  void BeginMarkedContent(const content::BeginMarkedContentDLEntry&) override {}
  void EndMarkedContent() override {}
  void EndOfLeaf(const textextract::LeafContent&) override {}
};

// Members are destroyed in reverse order: the structure and the list let go of their shares before
// the document, through whose caches the list was obtained, is destroyed.
struct Page {
  std::unique_ptr<mvk::pdf::document> document;
  document::PageID page;
  std::shared_ptr<document::PageDisplayList> list;
  std::shared_ptr<textextract::PageStructure> structure;
};

// Takes the first page (index 0) with all that Enumerate needs. Null when the store does not open,
// and callers must test for that before using the page.
std::unique_ptr<Page> OpenPage(std::shared_ptr<mvk::data_store> data) {
  render::InstallDocumentFonts();
  auto p = std::make_unique<Page>();
  p->document =
      std::make_unique<mvk::pdf::document>(mvk::make_engine_unique<store::Store>(std::move(data)));
  // Comes before the page map, the page dictionary and the caches are asked for anything; on
  // failure the half-filled Page is released with its document.
  if (!p->document->store().Open()) return nullptr;
  mvk::pdf::document& doc = *p->document;
  p->page = document::GetPageMap(doc.caches(), doc.store()).GetPageIDForIndex(0);
  p->list = document::GetRepresentation(document::GetPageDisplayListCache(doc.caches()),
                                        document::GetPageDictionary(doc.store(), p->page));
  p->structure = textextract::GetPageStructure(doc, p->page);
  return p;
}

// The characters delivered; playbacks, when given, the playbacks started.
std::uint64_t Enumerate(Page& p, std::uint64_t* playbacks = nullptr) {
  // The setup, handler and enumerator are new at each call, so the count starts from zero and a
  // timed call includes making them.
  textextract::TextConsumerSetup setup(&p.document->caches());
  CountingHandler handler;
  textextract::StructureEnumerator enumerator(setup, p.list, p.page, handler, *p.structure);
  textextract::EnumerateLeaves(handler, enumerator, p.structure->ActiveRoot());
  // Read only after EnumerateLeaves has returned, since the playbacks are started during that
  // walk.
  if (playbacks) *playbacks = enumerator.playbacks();
  return handler.characters;
}

// User plus system time of the child processes that have ended and been waited for, summed over
// the life of this process; a caller takes the difference of two readings. For example, 1 s 250000
// us of user time and 0 s 500000 us of system time give 1 + 750000 / 1e6 = 1.75.
double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The benchmark library may call this several times while it settles the iteration count; each
// call opens the file again and, after its loop, runs the peer again.
void ReadingOrderEnumeration(benchmark::State& state, std::filesystem::path file) {
  mvk::transient_heap_scope scope;
  if (!std::filesystem::exists(file)) return state.SkipWithError("file not present");
  const std::unique_ptr<Page> p =
      OpenPage(mvk::make_shared_file_data_store(file.string().c_str()));
  if (!p) return state.SkipWithError("file does not open");
  std::uint64_t playbacks = 0;
  // An untimed pass before the loop: it gives the character and playback counts, and work done
  // only on first use falls here. The rate below takes it that later passes deliver the same
  // number of characters.
  const std::uint64_t characters = Enumerate(*p, &playbacks);
  state.counters["playbacks"] = static_cast<double>(playbacks);
  std::clock_t used = 0;
  for (auto _ : state) {
    const std::clock_t start = std::clock();
    benchmark::DoNotOptimize(Enumerate(*p));
    used += std::clock() - start;
  }
  // Per CPU second of both threads (the benchmark's own CPU time counts
  // this thread only).
  const double seconds = static_cast<double>(used) / CLOCKS_PER_SEC;
  // A total below one tick of the clock reads as zero, and then no rate is given. With 3000
  // characters, 1000 iterations and 0.5 s used, the rate is 6,000,000 a second.
  if (seconds > 0)
    state.counters["chars/s"] =
        static_cast<double>(characters) * static_cast<double>(state.iterations()) / seconds;
  // The peer's CPU time for the same page, five runs.
  const double before = ChildrenCpuSeconds();
  // The same single page as OpenPage takes, which pdftotext numbers from 1. The quotes keep a path
  // with spaces in one argument.
  const std::string command = "pdftotext -f 1 -l 1 '" + file.string() + "' /dev/null 2>/dev/null";
  // A non-zero status, as the shell gives when the program is not installed, ends the benchmark
  // without the peer's counters; those already set remain, and no error is reported.
  for (int i = 0; i < 5; ++i)
    if (std::system(command.c_str()) != 0) return;
  // system() waits for its child, so all five runs are in the second reading. The time of the
  // shell that starts the program is included.
  const double peer = (ChildrenCpuSeconds() - before) / 5;
  const double ours = static_cast<double>(used) / CLOCKS_PER_SEC /
                      static_cast<double>(state.iterations());
  state.counters["peer_cpu_us"] = peer * 1e6;
  if (peer > 0) state.counters["ratio"] = ours / peer;
}

// Both registered cases share this body and differ only in the pointer passed for the records:
// null for the cached text, an empty set for the live enumeration.
void PageHighlight(benchmark::State& state, std::filesystem::path file, bool live) {
  mvk::transient_heap_scope scope;
  if (!std::filesystem::exists(file)) return state.SkipWithError("file not present");
  const std::unique_ptr<Page> p =
      OpenPage(mvk::make_shared_file_data_store(file.string().c_str()));
  if (!p) return state.SkipWithError("file does not open");
  ContentPoint start, end;
  start.page = end.page = p->page;
  // All bits set, the largest value, puts the end beyond any real position, so the range covers
  // the page without its length being known.
  end.entry = end.string = end.glyph = ~0ull;
  end.after = 1;
  const textextract::PendingRecords none;
  for (auto _ : state) {
    auto path =
        textextract::ComputeHighlight(*p->document, p->page, {start, end}, live ? &none : nullptr,
                                      true, false);
    benchmark::DoNotOptimize(path.get());
  }
}

// 200 marked strings whose structure elements read them last to first.
std::string BackwardsTaggedPage() {
  store::testing::TestPdf pdf;
  std::string content, elements, kids;
  for (int i = 0; i < 200; ++i) {
    // The baselines go down 3 units a string, from 780 to 183, so all 200 lie within the 792 high
    // page.
    content += "/P <</MCID " + std::to_string(i) + ">> BDC BT /F1 8 Tf 20 " +
               std::to_string(780 - 3 * i) + " Td (Line number " + std::to_string(i) +
               " of the page) Tj ET EMC\n";
    // Appended in rising order, because the parent tree's array is indexed by MCID: entry i must
    // be the element whose /K is i.
    elements += std::to_string(1000 + i) + " 0 R ";
    // Prepended, which gives the reversed reading order: after three rounds the list is 1002,
    // 1001, 1000.
    kids = std::to_string(1000 + i) + " 0 R " + kids;
    pdf.Object(1000 + i, "<< /Type /StructElem /S /P /P 9 0 R /Pg 3 0 R /K " +
                             std::to_string(i) + " >>");
  }
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> "
                "/StructTreeRoot 9 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  // /StructParents 0 is the key under which the number tree in object 8 holds this page's array;
  // the two must agree.
  pdf.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /StructParents 0 "
                "/Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>");
  pdf.Object(4, store::testing::StreamObject("", content));
  pdf.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  pdf.Object(8, "<< /Nums [0 [" + elements + "]] >>");
  pdf.Object(9, "<< /Type /StructTreeRoot /K [" + kids + "] /ParentTree 8 0 R >>");
  // One above the highest object number used, 1000 + 199.
  pdf.FullTable(1200, "/Root 1 0 R");
  return pdf.bytes();
}

// The page is built in memory, so this case needs no corpus. The counter shows the characters of
// one pass, not a sum over the iterations.
void BackwardsTaggedLeaves(benchmark::State& state) {
  mvk::transient_heap_scope scope;
  const std::unique_ptr<Page> p = OpenPage(store::testing::MemoryData(BackwardsTaggedPage()));
  if (!p) return state.SkipWithError("page does not open");
  std::uint64_t characters = 0;
  for (auto _ : state) characters = Enumerate(*p);
  state.counters["chars"] = static_cast<double>(characters);
}

// Only builds the path, in a folder beside the source tree; whether the file exists is tested in
// the benchmark bodies.
std::filesystem::path Corpus(const char* name) {
  return std::filesystem::path(FOLIVO_SOURCE_DIR) / ".." / "shared" / "corpus" / "pypdf" / name;
}

BENCHMARK_CAPTURE(ReadingOrderEnumeration, libreoffice,
                  Corpus("002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadingOrderEnumeration, google_doc,
                  Corpus("011-google-doc-document/google-doc-document.pdf"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadingOrderEnumeration, pdflatex, Corpus("006-pdflatex-outline/pdflatex-outline.pdf"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ReadingOrderEnumeration, arabic, Corpus("015-arabic/habibi.pdf"))
    ->Unit(benchmark::kMicrosecond);
// This and the next case use the same file, so their times differ by the source of the text alone.
BENCHMARK_CAPTURE(PageHighlight, cached_text_information,
                  Corpus("011-google-doc-document/google-doc-document.pdf"), false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PageHighlight, live_enumeration,
                  Corpus("011-google-doc-document/google-doc-document.pdf"), true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BackwardsTaggedLeaves)->Unit(benchmark::kMillisecond);

}  // namespace
