// The form scripts' engine: a context made with the form function library
// loaded (the cost of a form document's first script), and a calculation
// pass down a chain of 500 fields (each the sum of the one before and a
// constant) over stand-ins of the exported objects, beside mutool running
// the same chain in a generated form (process CPU time, its start and
// file parsing included).
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "bench/cpu_seconds.h"
#include "platform/javascript/context.h"
#include "tests/support/pdf_writer.h"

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
    const pid_t child = fork();
    if (child == 0) {
      std::freopen("/dev/null", "w", stderr);
      execlp("mutool", "mutool", "run", script.c_str(), pdf.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("mutool run failed or is absent");
      return;
    }
    cpu += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  }
  state.counters["cpu_ms"] = benchmark::Counter(1000 * cpu / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CalculationChainMutool)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
