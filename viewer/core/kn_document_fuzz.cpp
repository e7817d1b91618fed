// libFuzzer harness of opening a document in the viewer: the input is a
// whole file, written to a private temporary file and opened by the open
// runnable on the engine thread as the viewer opens files; its error
// reports are classified and pass the gate (at most one alert a
// document); page 1 is painted at 18 dpi into a memory bitmap; then the
// document is closed and deleted on the engine thread. Any input must end
// in an opened, painted page or a reported failure, never a crash, a hang
// or unbounded memory.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "docapi/host/host.h"
#include "platform/dispatch/main_loop.h"
#include "viewer/core/kn_app.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/pv_file.h"

namespace {

class FuzzOpeningApp : public folivo::KNApp {
 public:
  FuzzOpeningApp() : KNApp(false) {}
  folivo::KNScreenSize getScreenSize() override { return {800, 600}; }
  double getScreenDPI() override { return 160; }
  bool isTablet() override { return false; }
  folivo::PDFViewMode getPDFViewMode() override { return folivo::PDFViewMode::Continuous; }
  bool isNightMode() override { return false; }
  nq::String getPlatformName() override { return nq::String("Linux"); }
  std::string getDeviceModel() override { return "x86_64"; }
  std::string getOSVersion() override { return "6"; }
  std::string GetAppVersion() override { return "1"; }
  void setPDFViewMode(folivo::PDFViewMode) override {}
  void setNightMode(bool) override {}
  void displayErrorDialog(folivo::KNDocument*, std::int32_t, std::int32_t kind, const nq::String&) override {
    if (kind == 0) ++alerts;
  }
  void emailFile(folivo::KNDocument*, const nq::String&) override {}
  std::string getAttachmentsDownloadDirectory() override { return "/tmp"; }
  bool isDocumentModifiable(folivo::KNDocument*) override { return false; }

  int alerts = 0;
};

class FuzzInputFile : public folivo::PVFile {
 public:
  explicit FuzzInputFile(std::string path) : path_(std::move(path)) {}
  nq::String getFilePath() const override { return nq::String(path_.c_str()); }
  bool isAttachment() const override { return false; }
  bool isWritable() const override { return false; }

 private:
  std::string path_;
};

// One private file, rewritten for every input.
const std::string& FuzzInputPath() {
  static const std::string path = [] {
    char name[] = "/tmp/folivo-open-fuzz-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) __builtin_trap();
    ::close(fd);
    return std::string(name);
  }();
  return path;
}

void PaintFirstPage(folivo::KNDocument& document) {
  nqdoc::Renderer* renderer = document.GetRenderer();
  double width = 0, height = 0;
  nqdoc::PageInfo info;
  if (!renderer || !nqhost::pageFrame(*renderer, 0, 18, width, height, info) ||
      !nqhost::MemorySurface::sizeAllowed(width, height) || width * height > (1u << 22))
    return;
  std::unique_ptr<nqhost::MemorySurface> surface = nqhost::MemorySurface::make(
      static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  if (!surface) return;
  renderer->paintWithMatrix(surface.get(), nqdoc::makeDevicePoint(0, 0),
                            nqdoc::makeDevicePoint(static_cast<std::int32_t>(width),
                                                   static_cast<std::int32_t>(height)),
                            document.getPageID(0), info, nqdoc::Matrix{18.0 / 72, 0, 0, 18.0 / 72, 0, 0}, 3);
  if (surface->checkOuts() != surface->checkIns()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  // The main loop is made on its first use, on this thread: the engine
  // thread must not be the first to ask for it.
  platform::dispatch::MainLoop& loop = platform::dispatch::MainLoop::Main();
  if (!folivo::KNApp::IsRegistered()) folivo::KNApp::Register(new FuzzOpeningApp);
  auto* app = dynamic_cast<FuzzOpeningApp*>(&folivo::KNApp::Get());
  const int alerts_before = app ? app->alerts : 0;
  std::ofstream(FuzzInputPath(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  auto* document = new folivo::KNDocument(std::make_shared<FuzzInputFile>(FuzzInputPath()));
  folivo::KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<folivo::KNOpenDocumentRunnable>(document));
  if (document->getLoadStatus() == folivo::KNDocument::kOpened)
    folivo::KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [document] { PaintFirstPage(*document); });
  document->setState(folivo::DocumentState::Closed);
  folivo::KNThreadManager::postToBackgroundThreadAndWait(std::make_shared<folivo::KNDeleteDocumentRunnable>(document));
  loop.RunUntilIdle();
  if (app && app->alerts - alerts_before > 1) __builtin_trap();
  return 0;
}
