/*
 * Keeps one process-wide slot for the document viewer, which shared() reads and install() fills,
 * with a factory that makes a recorder.
 */
#include "app/files/kn_document_viewer.h"

#include "app/files/kn_installed.h"

namespace app {
namespace {

KNInstalled<KNDocumentViewer>& InstalledViewer() {
  // Allocated once and not deleted, so shared() still works while other static objects are
  // destroyed at exit.
  static auto* installed =
      new KNInstalled<KNDocumentViewer>([]() -> std::shared_ptr<KNDocumentViewer> {
        return std::make_shared<KNDocumentViewerRecorder>();
      });
  return *installed;
}

}  // namespace

KNDocumentViewer& KNDocumentViewer::shared() { return InstalledViewer().get(); }

std::shared_ptr<KNDocumentViewer> KNDocumentViewer::install(
    std::shared_ptr<KNDocumentViewer> viewer) {
  return InstalledViewer().install(std::move(viewer));
}

void KNDocumentViewerRecorder::loadAndOpenDocWithFileInfo(const PKNFileInfoPtr& info, std::uint32_t open_options) {
  // A null info is noted with a question mark as its path, as in "open ? 0".
  requests_.push_back("open " + (info ? info->path() : std::string("?")) + " " + std::to_string(open_options));
}

}  // namespace app
