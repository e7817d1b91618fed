// The form scripts' engine: a context made with the form function library
// loaded (the cost of a form document's first script), and a calculation
// pass down a chain of 500 fields (each the sum of the one before and a
// constant) over stand-ins of the exported objects, beside mutool running
// the same chain in a generated form (process CPU time, its start and
// file parsing included). Then the corpus's issue15092.pdf and the same
// 500-field chain as a form through the viewer's real fields: a value
// committed and the calculation pass it runs (keystroke, validate,
// calculate and format scripts, values and appearances written; process
// CPU time, the engine thread's answers included), beside mutool's pass,
// measured as the difference between a run of 101 passes and a run of one
// (so its start and the file's parsing cancel out).
#include <benchmark/benchmark.h>

#include <time.h>

#include <fstream>
#include <sstream>
#include <string>

#include "bench/cpu_seconds.h"
#include "bench/scripted_form.h"
#include "platform/dispatch/main_loop.h"
#include "platform/javascript/context.h"
#include "tests/support/pdf_writer.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/forms/kn_form_script_services.h"
#include "viewer/forms/kn_js_field_services.h"
#include "viewer/forms/kn_widget_handler.h"
#include "viewer/forms/testing/stand_in_fields.h"

namespace {

constexpr int kChain = 500;

std::string libraryFile(const char* name) {
  std::ifstream in(std::string(FOLIVO_SOURCE_DIR) + "/resources/PDFViewerResources.bundle/JavaScript/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::unique_ptr<platform::javascript::Context> libraryContext() {
  auto context = platform::javascript::Context::create();
  for (const char* file : {"utils.js", "globals.js", "forms.js"})
    context->evaluate("try { " + libraryFile(file) + "\n} catch (error) {}");
  return context;
}

void BM_FirstContextWithLibrary(benchmark::State& state) {
  double cpu = 0;
  for (auto _ : state) {
    const double start = folivo::bench::ThreadCpuSeconds();
    auto context = libraryContext();
    benchmark::DoNotOptimize(context.get());
    cpu += folivo::bench::ThreadCpuSeconds() - start;
  }
  state.counters["cpu_ms"] = benchmark::Counter(1000 * cpu / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FirstContextWithLibrary)->Unit(benchmark::kMillisecond);

// Field i is f(i-1) + 1 through AFSimple_Calculate, in chain order.
constexpr const char* kChainStandIns = R"(
var fields = {};
var KNJavaScriptEvent = { value: "", rc: true };
var KNJavaScriptDoc = { getField: function (n) { return fields[n] || null; } };
function Field(name, value) { this.name = name; this.value = value; }
Field.prototype.getArray = function () { return [this]; };
fields.one = new Field("one", "1");
for (var i = 0; i < 500; ++i) fields["f" + i] = new Field("f" + i, "");
function pass() {
  for (var i = 0; i < 500; ++i) {
    KNJavaScriptEvent.value = fields["f" + i].value;
    AFSimple_Calculate("SUM", [i === 0 ? "one" : "f" + (i - 1), "one"]);
    fields["f" + i].value = KNJavaScriptEvent.value;
  }
  return fields.f499.value;
}
)";

void BM_CalculationChainOurs(benchmark::State& state) {
  auto context = libraryContext();
  context->evaluate(kChainStandIns);
  double cpu = 0;
  for (auto _ : state) {
    const double start = folivo::bench::ThreadCpuSeconds();
    benchmark::DoNotOptimize(context->evaluate("pass()"));
    cpu += folivo::bench::ThreadCpuSeconds() - start;
  }
  state.counters["cpu_ms"] = benchmark::Counter(1000 * cpu / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CalculationChainOurs)->Unit(benchmark::kMillisecond);

// The same chain as a form: field f0 is one + 1, f(i) is f(i-1) + 1, all
// in the calculation order; mutool fills "one" and brings the page up to
// date (which runs the order).
std::string chainForm() {
  std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
                                   "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"};
  std::string annots, co;
  for (int i = 0; i <= kChain; ++i) annots += std::to_string(5 + i) + " 0 R ";
  for (int i = 1; i <= kChain; ++i) co += std::to_string(5 + i) + " 0 R ";
  objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /Annots [" + annots + "] >>");
  objects.push_back("<< /Fields [" + annots + "] /CO [" + co + "] /DA (/Helv 0 Tf 0 g) >>");
  objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Tx /T (one) /Rect [0 0 10 10] /P 3 0 R >>");
  for (int i = 0; i < kChain; ++i) {
    const std::string before = i == 0 ? "one" : "f" + std::to_string(i - 1);
    objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Tx /T (f" + std::to_string(i) +
                      ") /Rect [0 0 10 10] /P 3 0 R /AA << /C << /S /JavaScript /JS (AFSimple_Calculate\\(\"SUM\", "
                      "[\"" + before + "\", \"one\"]\\);) >> >> >>");
  }
  return folivo::testing::WritePdf(objects);
}

void BM_CalculationChainMutool(benchmark::State& state) {
  const std::string dir = "/tmp/folivo-form-scripts-bench";
  std::filesystem::create_directories(dir);
  const std::string pdf = dir + "/chain.pdf", script = dir + "/fill.js";
  std::ofstream(pdf, std::ios::binary) << chainForm();
  std::ofstream(script) << "var doc = new PDFDocument(scriptArgs[0]); doc.enableJS();"
                           "var w = doc.loadPage(0).getWidgets()[0]; w.eventFocus(); w.setTextValue('1');"
                           "w.eventBlur(); doc.loadPage(0).update();";
  double cpu = 0;
  for (auto _ : state) {
    const double seconds = folivo::bench::ChildCpuSeconds({"mutool", "run", script.c_str(), pdf.c_str()});
    if (seconds < 0) {
      state.SkipWithError("mutool run failed or is absent");
      return;
    }
    cpu += seconds;
  }
  state.counters["cpu_ms"] = benchmark::Counter(1000 * cpu / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CalculationChainMutool)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string Issue15092Path() {
  return std::string(FOLIVO_SOURCE_DIR) + "/../shared/corpus/pdfjs/test/pdfs/issue15092.pdf";
}

// issue15092.pdf opened as the viewer opens it, with the real widget
// handler and the form's script objects.
using folivo::bench::ScriptedForm;

void PassOurs(benchmark::State& state, const std::string& path, const char* typedField) {
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("the file is not there (corpus absent?)");
    return;
  }
  ScriptedForm form(path);
  const std::shared_ptr<KNField> value1 = form.handler ? form.handler->getFieldByName(typedField) : nullptr;
  if (!value1) {
    state.SkipWithError("the form did not open");
    return;
  }
  // The process's CPU time: the engine thread answers the fields' reads.
  const auto processCpu = folivo::bench::ProcessCpuSeconds;
  double cpu = 0, mainCpu = 0;
  int pass = 0;
  for (auto _ : state) {
    // Another value each pass: every calculated field changes.
    const std::string typed = std::to_string(++pass % 7 + 1);
    const double start = processCpu(), mainStart = folivo::bench::ThreadCpuSeconds();
    value1->commit(nq::String(typed.data(), typed.size()));
    cpu += processCpu() - start;
    mainCpu += folivo::bench::ThreadCpuSeconds() - mainStart;
  }
  state.counters["cpu_ms"] = benchmark::Counter(1000 * cpu / static_cast<double>(state.iterations()));
  state.counters["main_cpu_ms"] = benchmark::Counter(1000 * mainCpu / static_cast<double>(state.iterations()));
}

// CPU seconds of one mutool run of the script over the file; negative when
// it failed.
double MutoolRunCpu(const std::string& script, const std::string& pdf, const std::string& passes,
                    const std::string& field) {
  return folivo::bench::ChildCpuSeconds({"mutool", "run", script.c_str(), pdf.c_str(), passes.c_str(), field.c_str()});
}

void PassMutool(benchmark::State& state, const std::string& path, const char* typedField) {
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("the file is not there (corpus absent?)");
    return;
  }
  const std::string dir = "/tmp/folivo-form-scripts-bench";
  std::filesystem::create_directories(dir);
  const std::string script = dir + "/passes.js";
  // The same pass as ours: the field typed (focus, text, blur), then the
  // page brought up to date, which runs the calculation order.
  std::ofstream(script) << "var doc = new PDFDocument(scriptArgs[0]); doc.enableJS();"
                           "var page = doc.loadPage(0), widgets = page.getWidgets(), w = null;"
                           "for (var i = 0; i < widgets.length; ++i) if (widgets[i].getLabel() === scriptArgs[2]) w = widgets[i];"
                           "for (var k = 1; k <= Number(scriptArgs[1]); ++k) {"
                           "  w.eventFocus(); w.setTextValue(String(k % 7 + 1)); w.eventBlur(); page.update(); }";
  constexpr int kPasses = 100;
  double cpu = 0;
  for (auto _ : state) {
    const double one = MutoolRunCpu(script, path, "1", typedField);
    const double many = MutoolRunCpu(script, path, std::to_string(kPasses + 1), typedField);
    if (one < 0 || many < 0) {
      state.SkipWithError("mutool run failed or is absent");
      return;
    }
    cpu += (many - one) / kPasses;
  }
  state.counters["cpu_ms"] = benchmark::Counter(1000 * cpu / static_cast<double>(state.iterations()));
}

void BM_Issue15092PassOurs(benchmark::State& state) { PassOurs(state, Issue15092Path(), "value1"); }
BENCHMARK(BM_Issue15092PassOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_Issue15092PassMutool(benchmark::State& state) { PassMutool(state, Issue15092Path(), "value1"); }
BENCHMARK(BM_Issue15092PassMutool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

std::string ChainFormPath() {
  static const std::string path = [] {
    const std::string dir = "/tmp/folivo-form-scripts-bench";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/chain-form.pdf", std::ios::binary) << chainForm();
    return dir + "/chain-form.pdf";
  }();
  return path;
}
void BM_ChainFieldsPassOurs(benchmark::State& state) { PassOurs(state, ChainFormPath(), "one"); }
BENCHMARK(BM_ChainFieldsPassOurs)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_ChainFieldsPassMutool(benchmark::State& state) { PassMutool(state, ChainFormPath(), "one"); }
BENCHMARK(BM_ChainFieldsPassMutool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
