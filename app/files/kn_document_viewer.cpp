#include "app/files/kn_document_viewer.h"

#include <mutex>

namespace app {
namespace {

std::mutex& DocumentViewerMutex() {
  static auto* mutex = new std::mutex;  // for the whole run
  return *mutex;
}

std::shared_ptr<KNDocumentViewer>& InstalledDocumentViewer() {
  static auto* installed = new std::shared_ptr<KNDocumentViewer>;
  return *installed;
}

}  // namespace

KNDocumentViewer& KNDocumentViewer::shared() {
  std::lock_guard lock(DocumentViewerMutex());
  if (!InstalledDocumentViewer()) InstalledDocumentViewer() = std::make_shared<KNDocumentViewerRecorder>();
  return *InstalledDocumentViewer();
}

std::shared_ptr<KNDocumentViewer> KNDocumentViewer::install(std::shared_ptr<KNDocumentViewer> viewer) {
  std::lock_guard lock(DocumentViewerMutex());
  std::swap(InstalledDocumentViewer(), viewer);
  return viewer;
}

void KNDocumentViewerRecorder::loadAndOpenDocWithFileInfo(const PKNFileInfoPtr& info, std::uint32_t open_options) {
  requests_.push_back("open " + (info ? info->path() : std::string("?")) + " " + std::to_string(open_options));
}

}  // namespace app
