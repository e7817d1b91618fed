// libFuzzer harness of the forms in the viewer: the input is a whole file,
// opened as the viewer opens files (a writable file, the engine thread);
// a view with the widget handler is told the document opened (NeedAppearances
// forms get their appearances), the form's fields are listed as field
// objects with their names, kinds, pages and rectangles read, the widgets
// are walked 2n + 2 steps forwards and n + 1 back, every field is reset,
// every edit is undone, and the document is closed and deleted on the
// engine thread. Any input must end so, never in a crash, a hang or
// unbounded memory.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/main_loop.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/forms/kn_js_field_services.h"
#include "viewer/forms/testing/stand_in_fields.h"

namespace {

// One private file, rewritten for every input.
const std::string& FormsFuzzInputPath() {
  static const std::string path = [] {
    char name[] = "/tmp/folivo-forms-fuzz-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) __builtin_trap();
    ::close(fd);
    return std::string(name);
  }();
  return path;
}

// Steps of the walks are bounded: a form of many widgets costs a step a
// widget passed.
constexpr unsigned kFormsFuzzMaxSteps = 64;

void ExerciseForm(folivo::KNDocument* document) {
  folivo::testing::StandInBehaviour behaviour;
  auto view = std::make_unique<folivo::KNDocViewManager>(document, nullptr, nq::IntegralSize{800, 600});
  auto* handler = new folivo::testing::StandInWidgetHandler(view.get(), &behaviour);
  view->addHandler(handler);
  view->didOpen();

  std::vector<std::shared_ptr<KNField>> fields;
  handler->getFieldList(folivo::KNWidgetHandler::formKeyPath(), fields, false, nullptr, nullptr);
  for (const auto& field : fields) {
    (void)field->getPartialFieldName();
    (void)field->getFieldType();
    (void)field->getPageIndex();
    (void)field->getFieldRect();
    (void)field->getEditableFieldRect();
    (void)field->getBorderWidth(false);
    (void)field->isEditable();
    if (handler->getFieldByName(folivo::utils::nqString(field->getFullyQualifiedName())) == nullptr) continue;
  }
  const unsigned n = static_cast<unsigned>(fields.size());
  for (unsigned step = 0; step < 2 * n + 2 && step < kFormsFuzzMaxSteps; ++step) {
    handler->nextWidget();
    if (const auto& current = handler->getCurrentField()) current->commit("fuzz");
  }
  for (unsigned step = 0; step < n + 1 && step < kFormsFuzzMaxSteps; ++step) handler->previousWidget();
  handler->deactivate();
  handler->resetFields(std::nullopt, false);
  std::shared_ptr<nqdoc::Field> violator;
  nq::String type;
  nqdoc::PageID page;
  (void)handler->canSubmit(violator, type, page);
  folivo::KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [document] {
    auto& transactions = document->transactions();
    transactions.Undo(transactions.GetCurrentIndex());
  });
  platform::dispatch::MainLoop::Main().RunUntilIdle();
  view->willClose();
  platform::dispatch::MainLoop::Main().RunUntilIdle();
  KNJSFieldServices::deleteInstance(document);
  view.reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  // The main loop is made on its first use, on this thread: the engine
  // thread must not be the first to ask for it.
  platform::dispatch::MainLoop& loop = platform::dispatch::MainLoop::Main();
  if (!folivo::KNApp::IsRegistered()) folivo::KNApp::Register(new folivo::testing::TestApp(72));
  std::ofstream(FormsFuzzInputPath(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  auto* document =
      new folivo::KNDocument(std::make_shared<folivo::testing::FormFile>(FormsFuzzInputPath(), true));
  folivo::KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<folivo::KNOpenDocumentRunnable>(document));
  loop.RunUntilIdle();
  if (document->getLoadStatus() == folivo::KNDocument::kOpened) ExerciseForm(document);
  document->setState(folivo::DocumentState::Closed);
  folivo::KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<folivo::KNDeleteDocumentRunnable>(document));
  loop.RunUntilIdle();
  return 0;
}
