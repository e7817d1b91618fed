// The on-screen text editor over a text field whose keystroke script (the
// form's own JavaScript, upper-casing) sees every key: keys typed a second
// on the recording back end, each through the script and the editor's
// checks, the field's text emptied every 64 keys.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/ui/text_field.h"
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

}  // namespace
