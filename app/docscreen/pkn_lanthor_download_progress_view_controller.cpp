/*
 * Keeps the latest progress of one file's download and draws it once a view exists. Make builds
 * the screen and then its top bar; setProgress stores each value and, with the view loaded, passes
 * it on through update. A null parent in WillMoveToParent ends it: the cancel goes out first, then
 * the event if progress is short of 1.
 */
#include "app/docscreen/pkn_lanthor_download_progress_view_controller.h"

namespace app {

std::shared_ptr<PKNLanthorDownloadProgressViewController> PKNLanthorDownloadProgressViewController::Make(
    FileMetadata metadata, std::string file_path) {
  auto screen = std::make_shared<PKNLanthorDownloadProgressViewController>(std::move(metadata), std::move(file_path));
  screen->setupTopBar();
  return screen;
}

// The base class is built first, so metadata.name is read before metadata is moved from.
PKNLanthorDownloadProgressViewController::PKNLanthorDownloadProgressViewController(FileMetadata metadata,
                                                                                   std::string file_path)
    : PKNDownloadProgressScreen(metadata.name), metadata_(std::move(metadata)), file_path_(std::move(file_path)) {}

void PKNLanthorDownloadProgressViewController::setProgress(float progress) {
  progress_ = progress;
  if (is_view_loaded()) update();
}

void PKNLanthorDownloadProgressViewController::ViewDidLoad() {
  PKNDownloadProgressScreen::ViewDidLoad();
  showSize(metadata_.size);
}

void PKNLanthorDownloadProgressViewController::update() { progressView()->set_progress(progress_); }

void PKNLanthorDownloadProgressViewController::WillMoveToParent(platform::ui::ViewController* parent) {
  PKNDownloadProgressScreen::WillMoveToParent(parent);
  if (parent) return;
  // Sent even after the end: the store forgets a finished download.
  if (cancelDownloadForAsset) cancelDownloadForAsset(metadata_.assetID);
  // A last value of 0.99 sends the event; 1 does not.
  if (progress_ < 1 && trackEvent) trackEvent(kDownloadCanceledEvent);
}

}  // namespace app
