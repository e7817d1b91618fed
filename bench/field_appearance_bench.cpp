// Generated field appearances per second: a single-line field, a 20-line
// multi-line field, a comb field and a list box of 1,000 options, each
// regenerated in an open document (the stream object is kept, its data
// replaced); and a whole corpus form (prefilled_f1040.pdf, every value set)
// opened, every text and choice widget regenerated and the file saved,
// beside `qpdf --generate-appearances` on the same form marked
// NeedAppearances (the ratio is the comparison).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_field.h"
#include "docapi/empdf/pdf_field_manager.h"
#include "docapi/host/host.h"
#include "engine/store/store.h"
#include "tests/support/pdf_writer.h"

namespace {

namespace fs = std::filesystem;

// Times the making of form field appearances in two settings. BenchForm writes a one-page PDF with
// a single widget, opens it and keeps the field; RunAppearances then regenerates that field over
// and over in the same open document, and the four small benchmarks differ in the entries, old
// appearance and value they pass. The two corpus benchmarks time whole jobs on the file from
// MarkedCorpusForm, ours in this process and qpdf's through the shell, and are skipped when what
// they need is absent.
struct BenchForm {
  // Members are destroyed in reverse order, so the widget goes before the document and the
  // document before the client it was opened with. Keep this order.
  nqhost::HostClient client;
  fs::path path;
  nqhost::DocumentPointer document;
  std::shared_ptr<empdf::PDFField> widget;

  BenchForm(const std::string& widgetEntries, const std::string& old) {
    // The process ID keeps two runs at the same time from writing to one file.
    path = fs::temp_directory_path() / ("folivo-field-bench-" + std::to_string(::getpid()) + ".pdf");
    // The strings become objects 1 to 6 in this order, and the references depend on it: 5 is the
    // widget, fetched by number below, and 6 its old appearance stream.
    const std::string bytes = folivo::testing::WritePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Fields [5 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /P 4 0 R /T (f) " + widgetEntries + " /AP << /N 6 0 R >> >>",
        "<< /Length " + std::to_string(old.size()) + " >>\nstream\n" + old + "\nendstream",
    });
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    document = nqhost::openDocument(client, path.string());
    auto* pdf = dynamic_cast<empdf::PDFDocument*>(document.get());
    // A failed open leaves widget null, which RunAppearances tests before it starts timing.
    if (!pdf || !pdf->loaded()) return;
    auto* manager = static_cast<empdf::PDFFieldManager*>(pdf->getFieldManager());
    widget = empdf::PDFField::create(pdf, manager, pdf->getPageIDForIndex(0),
                                     pdf->store()->GetObject({5, 0}).AsDictionary());
  }
  ~BenchForm() { fs::remove(path); }
};

void RunAppearances(benchmark::State& state, const std::string& entries, const std::string& old,
                    const std::string& value) {
  BenchForm form(entries, old);
  if (!form.widget) return state.SkipWithError("the form does not open");
  // The value is converted once, outside the loop, so the conversion is not measured.
  const nq::String v(value.data(), value.size());
  for (auto _ : state) benchmark::DoNotOptimize(form.widget->generateAppearance(v, nullptr));
  // kIsRate divides the count by the elapsed time: 5,000 iterations in half a second show as
  // 10,000 per second.
  state.counters["appearances/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SingleLine(benchmark::State& state) {
  // The old stream fills 200 by 20 units, the size of the Rect: 300 - 100 by 120 - 100.
  RunAppearances(state,
                 "/FT /Tx /Rect [100 100 300 120] /DA (/Helv 12 Tf 0 g) /MK << /BG [1] /BC [0 0 1] >>",
                 "1 g 0 0 200 20 re f", "John Q. Public, 1234 Main Street");
}
BENCHMARK(BM_SingleLine)->Unit(benchmark::kMicrosecond);

void BM_TwentyLines(benchmark::State& state) {
  std::string value;
  for (int i = 0; i < 20; ++i) value += "Line " + std::to_string(i) + " of the remarks field\n";
  // In PDF, /Ff 4096 is the multiline flag of a text field; the value carries a newline after each
  // of its 20 lines.
  RunAppearances(state, "/FT /Tx /Ff 4096 /Rect [100 100 400 400] /DA (/Helv 10 Tf 0 g)", "", value);
}
BENCHMARK(BM_TwentyLines)->Unit(benchmark::kMicrosecond);

void BM_Comb(benchmark::State& state) {
  // 16777216 is the comb flag, which needs /MaxLen to know the number of cells. The Rect is 180
  // wide, so 9 cells are 20 each, and the old stream draws the first divider at x = 20.
  RunAppearances(state, "/FT /Tx /Ff 16777216 /MaxLen 9 /Rect [100 100 280 120] /DA (/Helv 12 Tf 0 g)",
                 "0 G 20 0 m 20 20 l S", "123456789");
}
BENCHMARK(BM_Comb)->Unit(benchmark::kMicrosecond);

void BM_ListBox1000(benchmark::State& state) {
  std::string opt = "[";
  for (int i = 0; i < 1000; ++i) opt += "(Option " + std::to_string(i) + ") ";
  opt += "]";
  RunAppearances(state, "/FT /Ch /Rect [100 100 300 200] /DA (/Helv 12 Tf 0 g) /Opt " + opt,
                 "/Tx BMC q 1 1 198 98 re W n 0.6 0.75 0.85 rg 1 85 198 14 re f BT /Helv 12 Tf 0 g "
                 "2 88 Td (Option 0) Tj 0 -14 Td (Option 1) Tj ET Q EMC",
                 "500");
}
BENCHMARK(BM_ListBox1000)->Unit(benchmark::kMicrosecond);

fs::path CorpusForm() {
  return fs::path(FOLIVO_SOURCE_DIR) / ".." / "shared" / "corpus" / "pdfjs/test/pdfs/prefilled_f1040.pdf";
}

// The corpus form marked NeedAppearances, so that qpdf makes every
// appearance as we do.
fs::path MarkedCorpusForm() {
  // The marking runs once per process. A failure is remembered too, as an empty path, which both
  // corpus benchmarks check for.
  static const fs::path marked = [] {
    const fs::path out = fs::temp_directory_path() / "folivo-field-bench-f1040.pdf";
    nqhost::HostClient client;
    nqhost::DocumentPointer document = nqhost::openDocument(client, CorpusForm().string());
    auto* pdf = dynamic_cast<empdf::PDFDocument*>(document.get());
    if (!pdf || !pdf->loaded()) return fs::path();
    // The flag has to be set before the save below, which writes the changed document to a
    // temporary path and not over the corpus form.
    pdf->store()->GetRoot().GetDictionary("AcroForm").SetBoolean("NeedAppearances", true);
    return pdf->saveAsPDF(out.c_str()) ? out : fs::path();
  }();
  return marked;
}

void BM_CorpusFormOurs(benchmark::State& state) {
  // The existence test comes first, so a missing corpus form is never opened.
  if (!fs::exists(CorpusForm()) || MarkedCorpusForm().empty()) return state.SkipWithError("no corpus");
  const fs::path out = fs::temp_directory_path() / "folivo-field-bench-ours.pdf";
  std::size_t widgets = 0;
  for (auto _ : state) {
    nqhost::HostClient client;
    // Opening and saving stay inside the loop because qpdf also reads and writes the whole file on
    // each run.
    nqhost::DocumentPointer document = nqhost::openDocument(client, MarkedCorpusForm().string());
    auto* pdf = dynamic_cast<empdf::PDFDocument*>(document.get());
    auto& manager = *static_cast<empdf::PDFFieldManager*>(pdf->getFieldManager());
    std::vector<std::shared_ptr<nqdoc::Field>> fields;
    manager.getFieldList(uft::String("AcroForm/Fields"), &fields, false);
    // Reset per iteration, so the counter reports the widgets of one form and not a sum over
    // iterations.
    widgets = 0;
    for (const auto& field : fields) {
      auto& f = static_cast<empdf::PDFField&>(*field);
      const int kind = f.getFieldType();
      // Types 0 and 1 are the text and choice fields; others are passed over and not counted.
      if (kind != 0 && kind != 1) continue;
      // The field's own V is fed back in, so the new appearance shows the value the form already
      // holds.
      benchmark::DoNotOptimize(f.generateAppearance(f.getStringProperty("V", true), nullptr));
      ++widgets;
    }
    pdf->saveAsPDF(out.c_str());
  }
  fs::remove(out);
  state.counters["widgets"] = static_cast<double>(widgets);
}
// Real time, like qpdf's, whose work is a child process's.
BENCHMARK(BM_CorpusFormOurs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CorpusFormQpdf(benchmark::State& state) {
  if (!fs::exists(CorpusForm()) || MarkedCorpusForm().empty() ||
      std::system("command -v qpdf >/dev/null 2>&1") != 0)
    return state.SkipWithError("no corpus or no qpdf");
  const fs::path out = fs::temp_directory_path() / "folivo-field-bench-qpdf.pdf";
  // The paths are quoted for the shell, and qpdf's messages are discarded to keep them out of the
  // benchmark's table.
  const std::string command = "qpdf --generate-appearances '" + MarkedCorpusForm().string() + "' '" +
                              out.string() + "' >/dev/null 2>&1";
  for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
  fs::remove(out);
}
BENCHMARK(BM_CorpusFormQpdf)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
