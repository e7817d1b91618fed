// The screen shown while a storage's file downloads: the download reports
// through its progress, which the screen reads on the main loop (a tenth of
// a second apart while it shows) and cancels when the screen goes; a
// finished download has no progress left to cancel.
#pragma once

#include <memory>
#include <string>

#include "app/docscreen/pkn_download_progress_screen.h"
#include "app/files/kn_progress.h"
#include "platform/dispatch/main_loop.h"

namespace app {

class PKNDownloadProgressViewController final : public PKNDownloadProgressScreen {
 public:
  static constexpr double kUpdateInterval = 0.1;
  static std::shared_ptr<PKNDownloadProgressViewController> Make(std::shared_ptr<KNProgress> progress,
                                                                 std::string file_name);
  PKNDownloadProgressViewController(std::shared_ptr<KNProgress> progress, std::string file_name);
  ~PKNDownloadProgressViewController() override;

  void update() override;
  void WillMoveToParent(platform::ui::ViewController* parent) override;
  const std::shared_ptr<KNProgress>& progress() const { return progress_; }

 private:
  void watch();
  std::shared_ptr<KNProgress> progress_;
  platform::dispatch::MainLoop::TaskId watching_ = 0;
};

}  // namespace app
