// A whole form filled and saved: `folivo form --set` of every field of
// 160F-2019.pdf that takes a value (text fields "Ab 12", check boxes and
// radio groups their first on-state, choices their second option; those
// the command refuses, hidden fields or values the scripts refuse, left
// out),
// against `mutool run` filling the same fields with mupdf's form API and
// saving, in CPU seconds of the whole process each. range(0): 0 without
// the form's scripts (mutool's off too), 1 with them (mutool's enableJS).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/cpu_seconds.h"
#include "tools/cli.h"

namespace {

// --set NAME=VALUE for each field of the listing that takes a value.
std::vector<std::string> FormFillSets(const std::string& file) {
  std::ostringstream listing, err;
  folivo::cli::Run({"form", file, "--json"}, listing, err);
  std::vector<std::string> sets;
  const nlohmann::json listed = nlohmann::json::parse(listing.str(), nullptr, false);
  if (!listed.is_object() || !listed.contains("fields")) return sets;
  for (const nlohmann::json& f : listed["fields"]) {
    bool readOnly = false;
    for (const nlohmann::json& flag : f["flags"]) readOnly |= flag == "readonly";
    if (readOnly) continue;
    const std::string name = f["name"], kind = f["kind"];
    std::string value;
    if (kind == "text") {
      value = "Ab 12";
    } else if ((kind == "checkbox" || kind == "radiobutton") && !f["onStates"].empty()) {
      value = f["onStates"][0];
    } else if ((kind == "combobox" || kind == "listbox") && f["options"].size() > 1) {
      const nlohmann::json& o = f["options"][1];
      value = o["export"].is_string() ? o["export"].get<std::string>() : o["display"].get<std::string>();
    } else {
      continue;
    }
    sets.push_back("--set");
    sets.push_back(name + "=" + value);
  }
  return sets;
}

void BM_FormFill160F(benchmark::State& state) {
  const bool scripts = state.range(0) != 0;
  const std::filesystem::path file =
      std::filesystem::path(FOLIVO_SOURCE_DIR) / ".." / "shared" / "corpus" / "pdfjs" / "test" / "pdfs" / "160F-2019.pdf";
  if (!std::filesystem::exists(file)) return state.SkipWithError("no corpus");
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  const std::string out = (temp / "folivo-form-fill-bench.pdf").string();
  std::vector<std::string> args{"form", file.string(), "-o", out};
  if (!scripts) args.push_back("--no-scripts");
  std::vector<std::string> sets = FormFillSets(file.string());
  // Fields the command refuses (hidden ones; with scripts, values their
  // keystroke scripts refuse) are left out, once each.
  for (int tries = 0; tries < 100; ++tries) {
    std::vector<std::string> trial = args;
    trial.insert(trial.end(), sets.begin(), sets.end());
    std::ostringstream o, e;
    if (folivo::cli::Run(trial, o, e) == 0) break;
    const std::string said = e.str(), prefix = "folivo: " + file.string() + ": ";
    const std::size_t end = said.find(": ", prefix.size());
    if (said.rfind(prefix, 0) != 0 || end == std::string::npos) break;
    const std::string refused = said.substr(prefix.size(), end - prefix.size()) + "=";
    const auto gone = std::find_if(sets.begin(), sets.end(), [&](const std::string& a) { return a.rfind(refused, 0) == 0; });
    if (gone == sets.end()) break;
    sets.erase(gone - 1, gone + 1);
  }
  args.insert(args.end(), sets.begin(), sets.end());
  // The same fields through mupdf's widgets: the first widget of a radio
  // group or check box toggled on, choices to their second option.
  const std::string script = (temp / "folivo-form-fill-bench.js").string();
  std::ofstream(script) << "var doc = new PDFDocument(scriptArgs[0]);\n"
                        << (scripts ? "doc.enableJS();\n" : "")
                        << "var toggled = {};\n"
                           "for (var p = 0; p < doc.countPages(); ++p) {\n"
                           "  var widgets = doc.loadPage(p).getWidgets();\n"
                           "  for (var i = 0; i < widgets.length; ++i) {\n"
                           "    var w = widgets[i], type = w.getFieldType();\n"
                           "    if (w.getFieldFlags() & 1) continue;\n"
                           "    if (type == 'text') w.setTextValue('Ab 12');\n"
                           "    else if ((type == 'checkbox' || type == 'radiobutton') && !toggled[w.getLabel()]) {\n"
                           "      toggled[w.getLabel()] = true; if (w.getValue() == 'Off') w.toggle();\n"
                           "    } else if ((type == 'combobox' || type == 'listbox') && w.getOptions().length > 1)\n"
                           "      w.setChoiceValue(w.getOptions()[1]);\n"
                           "    else continue;\n"
                           "    w.update();\n"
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
  state.counters["fields"] = static_cast<double>(sets.size() / 2);
}
BENCHMARK(BM_FormFill160F)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
