// Text fields: automatic sizes and line splits per second (Pango's layout
// of the platform face), and `folivo form --set` of every editable text
// field of 160F-2019.pdf against `mutool run` filling the same fields with
// mupdf's form API, in CPU seconds of the whole process each (ours runs an
// engine thread, so the process's, not the calling thread's).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/cpu_seconds.h"
#include "platform/text/kn_line_splitter.h"
#include "platform/text/text_metrics.h"
#include "tools/cli.h"
#include "viewer/forms/kn_text_field_rules.h"

namespace {

// Times text sizing and line splitting in-process on this one passage, and form filling through
// the command-line entry point. The first two benchmarks repeat a single library call per
// iteration. The form benchmark first works out, untimed, which fields take a value, then hands a
// closure and a generated script to RunBesideMutool.
const char kText[] =
    "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut "
    "labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco "
    "laboris nisi ut aliquip ex ea commodo consequat. Duis aute irure dolor in reprehenderit in";


void BM_AutomaticSize(benchmark::State& state) {
  // Argument 0 fits one line into a 200 x 20 box, measured with no wrap width; argument 1 fits
  // wrapped text into 200 x 80, measured at the box's own width of 200.
  const bool multiline = state.range(0) != 0;
  for (auto _ : state) {
    const float size = folivo::forms::fitFontSize(
        [&](float s) {
          const platform::text::TextExtent e =
              platform::text::measureText("Helvetica", s, kText, multiline ? std::optional<double>(200) : std::nullopt);
          return folivo::forms::TextSize{e.width, e.height};
        },
        200, multiline ? 80 : 20, multiline);
    benchmark::DoNotOptimize(size);
  }
  // One item is a whole fit, however many trial sizes the callback measured for it.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AutomaticSize)->Arg(0)->Arg(1);

void BM_LineSplit(benchmark::State& state) {
  auto splitter = folivo::KNLineSplitter::create();
  splitter->setFont(std::string("Helvetica"), 10);
  splitter->setText(kText);
  // Outlives the loop so that its storage is reused and the last split can supply the "lines"
  // counter.
  std::vector<std::string> lines;
  for (auto _ : state) {
    splitter->splitTextIntoLines(150, true, lines);
    benchmark::DoNotOptimize(lines.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_LineSplit);

void BM_FormSet160F(benchmark::State& state) {
  const std::filesystem::path file =
      std::filesystem::path(FOLIVO_SOURCE_DIR) / ".." / "shared" / "corpus" / "pdfjs" / "test" / "pdfs" / "160F-2019.pdf";
  if (!std::filesystem::exists(file)) {
    state.SkipWithError("no corpus");
    return;
  }
  const std::string out = (std::filesystem::temp_directory_path() / "folivo-text-fields-bench.pdf").string();
  // The editable, visible text fields, as the listing gives them.
  std::vector<std::string> args{"form", file.string(), "-o", out};
  {
    std::ostringstream listing, err;
    folivo::cli::Run({"form", file.string()}, listing, err);
    std::istringstream lines(listing.str());
    for (std::string line; std::getline(lines, line);) {
      // The name is what precedes the first ": text, ", so "a.b: text, ..." yields "a.b"; lines of
      // other field kinds lack the marker and are passed over.
      const std::size_t colon = line.find(": text, ");
      if (colon == std::string::npos || line.find("readonly") != std::string::npos) continue;
      const std::string name = line.substr(0, colon);
      std::ostringstream probe, ignored;
      // Sets each field alone first, so that one the command refuses stays out of the timed batch,
      // where a nonzero result counts as an error.
      if (folivo::cli::Run({"form", file.string(), "-o", out, "--set", name + "=x"}, probe, ignored) != 0) continue;
      args.push_back("--set");
      args.push_back(name + "=Ab 12");
    }
  }
  const std::string script = (std::filesystem::temp_directory_path() / "folivo-text-fields-bench.js").string();
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before mutool reads it. Flag bit 1 is PDF's read-only flag.
  std::ofstream(script) << "var doc = new PDFDocument(scriptArgs[0]);\n"
                           "for (var p = 0; p < doc.countPages(); ++p) {\n"
                           "  var widgets = doc.loadPage(p).getWidgets();\n"
                           "  for (var i = 0; i < widgets.length; ++i) {\n"
                           "    var w = widgets[i];\n"
                           "    if (w.getFieldType() == 'text' && !(w.getFieldFlags() & 1)) { w.setTextValue('Ab 12'); w.update(); }\n"
                           "  }\n"
                           "}\n"
                           "doc.save(scriptArgs[1], 'incremental');\n";
  folivo::bench::RunBesideMutool(
      state,
      [&](std::string& error) {
        std::ostringstream o, e;
        if (folivo::cli::Run(args, o, e) == 0) return true;
        error = e.str();
        return false;
      },
      script, file.string(), out + ".mutool.pdf");
  // Four leading arguments (form, file, -o, out), then two per field: three fields make 10
  // entries, and (10 - 4) / 2 = 3.
  state.counters["fields"] = static_cast<double>((args.size() - 4) / 2);
}
BENCHMARK(BM_FormSet160F)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
