// Keystrokes a second through a field's keystroke script: the single-line
// editor's change filter typing into a real text field of a generated form
// whose keystroke script is the form library's number check, the script
// run by the viewer's script host for every character (the engine thread
// answering the field's reads). Each iteration types kTyped digits into an
// emptied field.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/cpu_seconds.h"
#include "bench/scripted_form.h"
#include "platform/dispatch/main_loop.h"
#include "tests/support/pdf_writer.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/forms/kn_form_script_services.h"
#include "viewer/forms/kn_js_field_services.h"
#include "viewer/forms/kn_text_field.h"
#include "viewer/forms/kn_ui_text_field.h"
#include "viewer/forms/kn_widget_handler.h"
#include "viewer/forms/testing/stand_in_fields.h"

namespace {

constexpr int kTyped = 20;

std::string NumberForm() {
  const std::string path = "/tmp/folivo-form-keystroke-bench.pdf";
  std::ofstream(path, std::ios::binary) << folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields [5 0 R] /DA (/Helv 12 Tf 0 g) >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [5 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (n) /Rect [20 200 280 220] /P 4 0 R "
      "/AA << /K << /S /JavaScript /JS (AFNumber_Keystroke\\(2, 0, 0, 0, \"\", true\\);) >> >> >>",
  });
  return path;
}

// The form with the single-line editor on its field "n".
struct KeystrokeForm : folivo::bench::ScriptedForm {
  KeystrokeForm() : ScriptedForm(NumberForm()) {
    if (!handler) return;
    field = std::dynamic_pointer_cast<KNTextField>(handler->getFieldByName(nq::String("n")));
    if (field) editor = KNUITextField::initWithFrame({0, 0, 260, 20}, {-1, -1}, field.get(), false);
  }
  // The editor and its field go before the form closes.
  ~KeystrokeForm() {
    editor.reset();
    field.reset();
  }
  std::shared_ptr<KNTextField> field;
  std::shared_ptr<KNUITextField> editor;
};

void BM_KeystrokesThroughAScript(benchmark::State& state) {
  KeystrokeForm form;
  if (!form.editor) {
    state.SkipWithError("the form did not open");
    return;
  }
  double cpu = 0;
  for (auto _ : state) {
    form.editor->set_text("");
    const double start = folivo::bench::ProcessCpuSeconds();
    for (int i = 0; i < kTyped; ++i) form.editor->Replace(form.editor->selected_range().location, 0, "7");
    cpu += folivo::bench::ProcessCpuSeconds() - start;
    if (form.editor->TextField::text().size() != kTyped) {
      state.SkipWithError("the script refused a digit");
      return;
    }
  }
  const double keystrokes = static_cast<double>(state.iterations()) * kTyped;
  state.counters["keystrokes_per_s"] = benchmark::Counter(keystrokes, benchmark::Counter::kIsRate);
  state.counters["cpu_us_per_keystroke"] = benchmark::Counter(1e6 * cpu / keystrokes);
}
BENCHMARK(BM_KeystrokesThroughAScript)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
