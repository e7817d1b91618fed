// libFuzzer harness of the viewer's page edits and link taps: the input is a
// whole file, opened as the viewer opens files (the open runnable on the
// engine thread) under a view manager; taps on a grid of page 1 go to the
// link handler (its hit test on the engine thread, then the tap handled);
// then the first page is deleted, the last turned, the first moved to the
// end, and all of it undone and redone, through the view manager and the
// transaction list. Any input must end without a crash, a hang or
// unbounded memory, and the page order after undoing everything must be
// the order at open.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/main_loop.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_pdf_link_gesture_handler.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/core/pv_file.h"

namespace {

class PageEditsFuzzFile : public folivo::PVFile {
 public:
  explicit PageEditsFuzzFile(std::string path) : path_(std::move(path)) {}
  nq::String getFilePath() const override { return nq::String(path_.c_str()); }
  bool isAttachment() const override { return false; }
  bool isWritable() const override { return false; }

 private:
  std::string path_;
};

const std::string& PageEditsFuzzPath() {
  static const std::string path = [] {
    char name[] = "/tmp/folivo-edits-fuzz-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) __builtin_trap();
    ::close(fd);
    return std::string(name);
  }();
  return path;
}

void RunOnEngine(folivo::KNDocument* document, std::function<void()> step) {
  folivo::KNThreadManager::postFunctionToBackgroundThreadAndWait(document, std::move(step));
}

void TapAndEdit(folivo::KNDocument* document, platform::dispatch::MainLoop& loop) {
  auto manager = std::make_unique<folivo::KNDocViewManager>(document, nullptr, nq::IntegralSize{800, 600});
  manager->setViewMode(folivo::PDFViewMode::SinglePage);
  auto* links = new folivo::KNPDFLinkGestureHandler;
  manager->addHandler(links);
  const std::vector<nqdoc::PageID> at_open = manager->getPageIDs();
  if (!at_open.empty()) {
    const nqdoc::PageID first = at_open.front();
    for (std::int32_t y = 0; y < 600; y += 50)
      for (std::int32_t x = 0; x < 800; x += 50)
        if (links->WantsTapGesture(false, 1, first, {x, y})) links->HandleTapGesture(false, 1, first, {x, y});
    loop.RunUntilIdle();
    const nqdoc::PageID last = at_open.back();
    manager->deletePages({first}, nullptr, nullptr);
    manager->rotatePages({last}, 90, nullptr, nullptr);
    manager->movePages({first, last}, 1 << 20, nullptr, nullptr);
    loop.RunUntilIdle();
    RunOnEngine(document, [document] { document->undoPDFTransaction(3); });
    RunOnEngine(document, [document] { document->redoPDFTransaction(3); });
    RunOnEngine(document, [document] { document->undoPDFTransaction(99); });
    loop.RunUntilIdle();
    if (document->getPageIDs() != at_open) __builtin_trap();
  }
  manager.reset();
  loop.RunUntilIdle();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  platform::dispatch::MainLoop& loop = platform::dispatch::MainLoop::Main();
  if (!folivo::KNApp::IsRegistered()) {
    auto* app = new folivo::testing::TestApp(72);
    app->modifiable = false;
    folivo::KNApp::Register(app);
  }
  std::ofstream(PageEditsFuzzPath(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  auto* document = new folivo::KNDocument(std::make_shared<PageEditsFuzzFile>(PageEditsFuzzPath()));
  folivo::KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<folivo::KNOpenDocumentRunnable>(document));
  loop.RunUntilIdle();
  if (document->getLoadStatus() == folivo::KNDocument::kOpened) TapAndEdit(document, loop);
  document->setState(folivo::DocumentState::Closed);
  folivo::KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<folivo::KNDeleteDocumentRunnable>(document));
  loop.RunUntilIdle();
  return 0;
}
