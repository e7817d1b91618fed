// Form fields: every field's full name and the field list of the corpus
// form with the most fields (prefilled_f1040.pdf, 242 widgets), opened
// afresh each time, beside `qpdf --json --json-key=acroform` on the same
// file (the ratio is the comparison); and hit tests per second on a page of
// 500 widgets, at points spread over the page with the viewer's tolerance.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_field.h"
#include "docapi/empdf/pdf_field_manager.h"
#include "docapi/host/host.h"
#include "tests/support/pdf_writer.h"

namespace {

std::filesystem::path LargestForm() {
  return std::filesystem::path(FOLIVO_SOURCE_DIR) / ".." / "shared" / "corpus" /
         "pdfjs/test/pdfs/prefilled_f1040.pdf";
}

void BM_FormNamesOurs(benchmark::State& state) {
  const std::filesystem::path file = LargestForm();
  if (!std::filesystem::exists(file)) return state.SkipWithError("no corpus");
  std::size_t names = 0;
  for (auto _ : state) {
    nqhost::HostClient client;
    nqhost::DocumentPointer document = nqhost::openDocument(client, file.string());
    auto* pdf = dynamic_cast<empdf::PDFDocument*>(document.get());
    if (!pdf || !pdf->loaded()) return state.SkipWithError("the file does not open");
    auto& manager = *static_cast<empdf::PDFFieldManager*>(pdf->getFieldManager());
    std::vector<std::shared_ptr<nqdoc::Field>> fields;
    manager.getFieldList(uft::String("AcroForm/Fields"), &fields, false);
    names = 0;
    for (const auto& field : fields) {
      auto& f = static_cast<empdf::PDFField&>(*field);
      benchmark::DoNotOptimize(f.getFullyQualifiedName());
      benchmark::DoNotOptimize(f.getFieldType());
      benchmark::DoNotOptimize(f.getStringProperty("V", true));
      ++names;
    }
  }
  state.counters["fields"] = static_cast<double>(names);
}
// Real time, like qpdf's, whose work is a child process's.
BENCHMARK(BM_FormNamesOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FormNamesQpdf(benchmark::State& state) {
  const std::filesystem::path file = LargestForm();
  if (!std::filesystem::exists(file) || std::system("command -v qpdf >/dev/null 2>&1") != 0)
    return state.SkipWithError("no corpus or no qpdf");
  const std::string command =
      "qpdf --json --json-key=acroform '" + file.string() + "' >/dev/null 2>&1";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
}
BENCHMARK(BM_FormNamesQpdf)->Unit(benchmark::kMillisecond)->UseRealTime();

// A page of 500 widgets of 20 x 10 in 20 columns of 25 rows.
std::string PageOfWidgets() {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [] >> >>",
                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", ""};
  std::string annots;
  for (int i = 0; i < 500; ++i) {
    const int x = 10 + (i % 20) * 30, y = 10 + (i / 20) * 30;
    objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Tx /T (f" + std::to_string(i) +
                      ") /Rect [" + std::to_string(x) + " " + std::to_string(y) + " " +
                      std::to_string(x + 20) + " " + std::to_string(y + 10) + "] >>");
    annots += std::to_string(4 + i) + " 0 R ";
  }
  objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>";
  return folivo::testing::WritePdf(objects);
}

void BM_HitTest500Widgets(benchmark::State& state) {
  nqhost::HostClient client;
  client.setBytes(PageOfWidgets());
  nqhost::DocumentPointer document = nqhost::openDocument(client, "/widgets.pdf");
  auto* pdf = dynamic_cast<empdf::PDFDocument*>(document.get());
  if (!pdf || !pdf->loaded()) return state.SkipWithError("the file does not open");
  auto& manager = *static_cast<empdf::PDFFieldManager*>(pdf->getFieldManager());
  const nqdoc::PageID page = pdf->getPageIDForIndex(0);
  int i = 0, hits = 0;
  for (auto _ : state) {
    const double x = (i * 37) % 612, y = (i * 53) % 792;
    ++i;
    if (manager.hitTestForField(page, x, y, nullptr, 18)) ++hits;
  }
  state.counters["hits_per_s"] = benchmark::Counter(static_cast<double>(i), benchmark::Counter::kIsRate);
  state.counters["hit_share"] = i ? static_cast<double>(hits) / i : 0;
}
BENCHMARK(BM_HitTest500Widgets);

}  // namespace
