// Page edits through the viewer: deleting every other page of a 1,000-page
// file through the view manager (one undoable step, the view refreshed)
// and undoing it, beside qpdf keeping the odd pages of the same file
// (`qpdf IN --pages IN 1-z:odd -- OUT`); the ratio of the two real times is
// the figure.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/main_loop.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/pv_file.h"
#include "viewer/core/testing/viewer_testing.h"

namespace {

constexpr int kPages = 1000;

// The lambda runs once per process, on the first call, so both benchmarks work on the same file
// and its writing stays outside their timed loops. The process id in the name keeps concurrent
// runs apart.
std::string ThousandPagesFile() {
  static const std::string path = [] {
    const std::string file = (std::filesystem::temp_directory_path() /
                              ("folivo-page-edits-bench-" + std::to_string(::getpid()) + ".pdf"))
                                 .string();
    std::string pdf = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    // An object's number is its place in offsets, counted from 1, so calls must come in number
    // order: catalog 1, page tree root 2, then the pages. The offset is taken before the body is
    // appended, as the table must point at the object's first byte.
    const auto object = [&](const std::string& body) {
      offsets.push_back(pdf.size());
      pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    // Page i becomes object 3 + i, so the kids run from 3 to 1002 and must match the order of the
    // page objects written below.
    for (int i = 0; i < kPages; ++i) kids += std::to_string(3 + i) + " 0 R ";
    object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " /MediaBox [0 0 612 792] >>");
    for (int i = 0; i < kPages; ++i) object("<< /Type /Page /Parent 2 0 R >>");
    const std::size_t xref = pdf.size();
    // The extra entry is object 0, the head of the free list: 1,002 objects give a table of 1,003
    // entries.
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
      // A table entry is exactly 20 bytes, line end included; the last char holds the terminating
      // null.
      char line[21];
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
      pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    // The temporary stream is flushed and closed at the end of this statement, before a reader
    // gets the path.
    std::ofstream(file, std::ios::binary) << pdf;
    return file;
  }();
  return path;
}

class BenchFile : public folivo::PVFile {
 public:
  explicit BenchFile(std::string path) : path_(std::move(path)) {}
  nq::String getFilePath() const override { return nq::String(path_.c_str()); }
  bool isAttachment() const override { return false; }
  bool isWritable() const override { return false; }

 private:
  std::string path_;
};

void BM_ViewerDeletesEveryOtherPageAndUndoes(benchmark::State& state) {
  platform::dispatch::MainLoop& loop = platform::dispatch::MainLoop::Main();
  if (!folivo::KNApp::IsRegistered()) folivo::KNApp::Register(new folivo::testing::TestApp(72));
  auto* document = new folivo::KNDocument(std::make_shared<BenchFile>(ThousandPagesFile()));
  folivo::KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<folivo::KNOpenDocumentRunnable>(document));
  loop.RunUntilIdle();
  if (document->getLoadStatus() != folivo::KNDocument::kOpened) return state.SkipWithError("not opened");
  {
    // The inner block destroys the manager before the document it refers to is closed and deleted.
    folivo::KNDocViewManager manager(document, nullptr, nq::IntegralSize{1000, 800});
    std::vector<nqdoc::PageID> even;
    // Zero-based indexes 1, 3, ... 999 are the 500 even-numbered pages. Their ids are taken once,
    // so each later round relies on the undo bringing the pages back under the same ids.
    for (int i = 1; i < kPages; i += 2) even.push_back(manager.getPageID(i));
    for (auto _ : state) {
      if (!manager.deletePages(even, nullptr, nullptr)) return state.SkipWithError("delete failed");
      folivo::KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [document] { document->undoPDFTransaction(1); });
      loop.RunUntilIdle();
      if (manager.getPageCount() != kPages) return state.SkipWithError("undo failed");
    }
  }
  loop.RunUntilIdle();
  document->setState(folivo::DocumentState::Closed);
  folivo::KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<folivo::KNDeleteDocumentRunnable>(document));
  loop.RunUntilIdle();
}
// Real time, since the undo runs on a background thread, which the main thread's CPU time would
// leave out.
BENCHMARK(BM_ViewerDeletesEveryOtherPageAndUndoes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfKeepsOddPagesOfAThousand(benchmark::State& state) {
  if (std::system("command -v qpdf >/dev/null 2>&1") != 0) return state.SkipWithError("no qpdf");
  const std::string in = ThousandPagesFile();
  const std::string out = in + ".qpdf.pdf";
  // Keeps pages 1, 3, ... 999, the same 500 that remain after the viewer's deletion.
  const std::string command = "qpdf '" + in + "' --pages '" + in + "' 1-z:odd -- '" + out + "'";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
  std::remove(out.c_str());
}
BENCHMARK(BM_QpdfKeepsOddPagesOfAThousand)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
