/*
 * Follows a storage download by looking at its KNProgress at intervals on the main loop. Make
 * creates the screen, gives it its top bar and starts watch(), whose task posts itself again until
 * the progress is complete and dropped. Leaving the parent cancels a download that is still short
 * of its end.
 */
#include "app/docscreen/pkn_download_progress_view_controller.h"

namespace app {

std::shared_ptr<PKNDownloadProgressViewController> PKNDownloadProgressViewController::Make(
    std::shared_ptr<KNProgress> progress, std::string file_name) {
  auto screen = std::make_shared<PKNDownloadProgressViewController>(std::move(progress), std::move(file_name));
  // Both calls use shared_from_this(), so they have to follow make_shared.
  screen->setupTopBar();
  screen->watch();
  return screen;
}

PKNDownloadProgressViewController::PKNDownloadProgressViewController(std::shared_ptr<KNProgress> progress,
                                                                     std::string file_name)
    : PKNDownloadProgressScreen(std::move(file_name)), progress_(std::move(progress)) {}

PKNDownloadProgressViewController::~PKNDownloadProgressViewController() {
  if (watching_) platform::dispatch::MainLoop::Main().Cancel(watching_);
}

void PKNDownloadProgressViewController::watch() {
  watching_ = platform::dispatch::MainLoop::Main().PostAfterFor(
      kUpdateInterval, std::static_pointer_cast<PKNDownloadProgressViewController>(shared_from_this()),
      [](PKNDownloadProgressViewController& screen) {
        // This task has run, so its id is forgotten before watch() may store the next one.
        screen.watching_ = 0;
        // update() would build the view of a screen not yet loaded. It also comes before the reset
        // below: with no progress left it would draw the bar at 0 rather than 1.
        if (screen.is_view_loaded()) screen.update();
        // Done: nothing is left to follow or to cancel.
        if (screen.progress_ && screen.progress_->fractionCompleted() >= 1) screen.progress_.reset();
        if (screen.progress_) screen.watch();
      },
      "download progress");
}

void PKNDownloadProgressViewController::update() {
  showSize(progress_ ? progress_->totalUnitCount() : 0);
  progressView()->set_progress(progress_ ? progress_->fractionCompleted() : 0);
}

void PKNDownloadProgressViewController::WillMoveToParent(platform::ui::ViewController* parent) {
  PKNDownloadProgressScreen::WillMoveToParent(parent);
  if (parent) return;
  // A download that ended since the last look has nothing to cancel: the
  // viewer replaces this screen as soon as it ends.
  if (progress_ && progress_->fractionCompleted() < 1) progress_->cancel();
}

}  // namespace app
