// The viewer's form fields over a document opened as the viewer opens it:
// the widget handler's field list (field objects made, each reading its
// state on the engine thread while the main loop waits) of the corpus's
// 160F-2019.pdf and of a generated form of 2,000 text fields, and waited
// property reads, the round trip every field operation costs.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/main_loop.h"
#include "tests/support/pdf_writer.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/forms/kn_js_field_services.h"
#include "viewer/forms/testing/stand_in_fields.h"

namespace {

// A document opened on the engine thread with a view and the widget
// handler (the stand-in kinds stand for text, choice and button fields).
struct OpenForm {
  explicit OpenForm(const std::string& path, bool writable = false) {
    if (!folivo::KNApp::IsRegistered()) folivo::KNApp::Register(new folivo::testing::TestApp(72));
    document = new folivo::KNDocument(std::make_shared<folivo::testing::FormFile>(path, writable));
    folivo::KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<folivo::KNOpenDocumentRunnable>(document));
    loop.RunUntilIdle();
    if (document->getLoadStatus() != folivo::KNDocument::kOpened) return;
    view = std::make_unique<folivo::KNDocViewManager>(document, nullptr, nq::IntegralSize{1024, 768});
    handler = new folivo::testing::StandInWidgetHandler(view.get(), &behaviour);
    view->addHandler(handler);
  }
  ~OpenForm() {
    if (view) {
      view->willClose();
      loop.RunUntilIdle();
      KNJSFieldServices::deleteInstance(document);
      view.reset();
    }
    document->setState(folivo::DocumentState::Closed);
    folivo::KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<folivo::KNDeleteDocumentRunnable>(document));
    loop.RunUntilIdle();
  }
  platform::dispatch::MainLoop& loop = platform::dispatch::MainLoop::Main();
  folivo::testing::StandInBehaviour behaviour;
  folivo::KNDocument* document = nullptr;
  std::unique_ptr<folivo::KNDocViewManager> view;
  folivo::testing::StandInWidgetHandler* handler = nullptr;
};

// The PDF of the objects, in a file of its own; its path.
std::string WrittenToATemporaryFile(const std::vector<std::string>& objects) {
  char name[] = "/tmp/folivo-forms-bench-XXXXXX";
  const int fd = ::mkstemp(name);
  if (fd >= 0) ::close(fd);
  std::ofstream(name, std::ios::binary) << folivo::testing::WritePdf(objects);
  return std::string(name);
}

std::string GeneratedFormPath(int fields) {
  static const std::string path = [fields] {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
                                        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>"};
    std::string refs;
    for (int i = 0; i < fields; ++i) refs += std::to_string(5 + i) + " 0 R ";
    objects.push_back("<< /Fields [" + refs + "] /DA (/Helv 0 Tf 0 g) >>");
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + refs + "] >>");
    for (int i = 0; i < fields; ++i) {
      const int x = 10 + (i % 20) * 30, y = 10 + (i / 20) * 7;
      objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Tx /T (f" + std::to_string(i) + ") /V (v" +
                        std::to_string(i) + ") /Rect [" + std::to_string(x) + " " + std::to_string(y) + " " +
                        std::to_string(x + 28) + " " + std::to_string(y + 6) + "] /P 4 0 R >>");
    }
    return WrittenToATemporaryFile(objects);
  }();
  return path;
}

// Radio buttons, each a field of its own (so each reset looks for the
// fields that share its name).
std::string GeneratedRadioFormPath(int fields) {
  static const std::string path = [fields] {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
                                        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>"};
    std::string refs;
    for (int i = 0; i < fields; ++i) refs += std::to_string(6 + i) + " 0 R ";
    objects.push_back("<< /Fields [" + refs + "] >>");
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + refs + "] >>");
    objects.push_back("<< /Length 0 >>\nstream\n\nendstream");
    for (int i = 0; i < fields; ++i) {
      const int x = 10 + (i % 50) * 11, y = 10 + (i / 50) * 11;
      objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Btn /Ff 49152 /T (r" + std::to_string(i) +
                        ") /V /On /AS /On /Rect [" + std::to_string(x) + " " + std::to_string(y) + " " +
                        std::to_string(x + 10) + " " + std::to_string(y + 10) +
                        "] /P 4 0 R /AP << /N << /On 5 0 R /Off 5 0 R >> >> >>");
    }
    return WrittenToATemporaryFile(objects);
  }();
  return path;
}

void FieldListOf(benchmark::State& state, const std::string& path) {
  if (!std::filesystem::exists(path)) {
    state.SkipWithError("the file is not there (corpus absent?)");
    return;
  }
  OpenForm form(path);
  if (!form.handler) {
    state.SkipWithError("the file did not open");
    return;
  }
  std::size_t fields = 0;
  for (auto _ : state) {
    std::vector<std::shared_ptr<KNField>> list;
    form.handler->getFieldList(folivo::KNWidgetHandler::formKeyPath(), list, false, nullptr, nullptr);
    fields += list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(fields));
  state.counters["fields"] = static_cast<double>(fields) / static_cast<double>(state.iterations());
}

void FieldListOf160F(benchmark::State& state) {
  FieldListOf(state, std::string(FOLIVO_SOURCE_DIR) + "/../shared/corpus/pdfjs/test/pdfs/160F-2019.pdf");
}
BENCHMARK(FieldListOf160F)->Unit(benchmark::kMillisecond)->UseRealTime();

void FieldListOf2000Fields(benchmark::State& state) { FieldListOf(state, GeneratedFormPath(2000)); }
BENCHMARK(FieldListOf2000Fields)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole form's reset: 1,000 radio buttons with real field objects.
void ResetOf1000RadioButtons(benchmark::State& state) {
  // Writable: a reset changes nothing of a file that may not be written.
  OpenForm form(GeneratedRadioFormPath(1000), true);
  if (!form.handler) {
    state.SkipWithError("the file did not open");
    return;
  }
  form.behaviour.realKinds = true;
  for (auto _ : state) form.handler->resetFields(std::nullopt, false);
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(ResetOf1000RadioButtons)->Unit(benchmark::kMillisecond)->UseRealTime();

void WaitedPropertyReads(benchmark::State& state) {
  OpenForm form(GeneratedFormPath(2000));
  if (!form.handler) {
    state.SkipWithError("the file did not open");
    return;
  }
  std::shared_ptr<KNField> field = form.handler->getFieldByName("f1000");
  for (auto _ : state) benchmark::DoNotOptimize(field->getIntegerProperty("Ff", 0, true));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(WaitedPropertyReads)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
