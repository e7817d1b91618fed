// The on-screen text editor over a text field whose keystroke script (the
// form's own JavaScript, upper-casing) sees every key: keys typed a second
// on the recording back end, each through the script and the editor's
// checks, the field's text emptied every 64 keys; and `folivo form --set`
// of a 300-character value into a field of automatic font size, which
// types the value a key at a time, the size fitted again at each (300
// characters, and 100 and 600 for the growth with the length).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/ui/text_field.h"
#include "tools/cli.h"
#include "viewer/forms/kn_form_script_services.h"
#include "viewer/forms/testing/editor_world.h"

namespace {

void KeystrokesThroughAScript(benchmark::State& state) {
  folivo::testing::EditorWorld world(nullptr);
  folivo::installFormScripts();
  folivo::testing::EditorWorld::OpenForm form(
      world, folivo::testing::TwoTextFields("/AA << /K << /S /JavaScript /JS (event.change = event.change.toUpperCase();) >> >>"));
  if (!form.handler) {
    state.SkipWithError("the form did not open");
    return;
  }
  world.tap(*form.view, 120, 210);
  const std::shared_ptr<KNField> field = form.handler->getCurrentField();
  auto* editor = field ? dynamic_cast<platform::ui::TextField*>(field->getPlatformView().get()) : nullptr;
  if (!editor) {
    state.SkipWithError("no editor opened");
    return;
  }
  std::size_t keys = 0;
  for (auto _ : state) {
    world.screen.Text("a");
    world.settle();
    if (++keys % 64 == 0) {
      state.PauseTiming();
      editor->set_text("");
      state.ResumeTiming();
    }
  }
  if (editor->text().find('a') != std::string::npos) state.SkipWithError("the script did not run");
  state.SetItemsProcessed(static_cast<std::int64_t>(keys));
}
BENCHMARK(KeystrokesThroughAScript)->Unit(benchmark::kMicrosecond)->UseRealTime();

void FormSetOfAnAutoSizedField(benchmark::State& state) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  const std::string in = (folder / "folivo-form-editors-bench.pdf").string();
  const std::string out = (folder / "folivo-form-editors-bench-out.pdf").string();
  std::ofstream(in, std::ios::binary) << folivo::testing::TwoTextFields("/DA (/Helv 0 Tf 0 g)");
  std::string value;
  for (int i = 0; i < state.range(0) / 10; ++i) value += "Lorem ips ";
  for (auto _ : state) {
    std::ostringstream o, e;
    if (folivo::cli::Run({"form", in, "-o", out, "--set", "f=" + value}, o, e) != 0) {
      state.SkipWithError(e.str().c_str());
      return;
    }
  }
  state.counters["characters"] = static_cast<double>(value.size());
}
// 300 characters as before; 100 and 600 show how it grows with the length.
BENCHMARK(FormSetOfAnAutoSizedField)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Arg(300)->Arg(100)->Arg(600);

}  // namespace
