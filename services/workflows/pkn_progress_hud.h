// The progress display of a cancellable service operation (making a
// public link, storing before it): a box over a dimmed backdrop that
// covers the whole window, with the operation's text, "Click to cancel"
// under it, and a bar while the bound progress object knows its total
// (else a spinning indicator). A click inside the box cancels the bound
// progress object and closes the display.
//
// The display follows its progress object by looking at it on the main
// loop every pollInterval seconds: operations report from their own
// threads, and the object keeps no observers. Main loop only.
#pragma once

#include <memory>
#include <string>

#include "app/files/kn_progress.h"
#include "platform/dispatch/main_loop.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/label.h"
#include "platform/ui/progress_view.h"
#include "platform/ui/view.h"

namespace folivo {

class PKNProgressHUD : public std::enable_shared_from_this<PKNProgressHUD> {
 public:
  static constexpr double minimumWidth = 228;
  static constexpr double pollInterval = 0.1;

  // Shows at once over the key window's root view (the window itself
  // without one); without a key window nothing shows and the display is
  // closed.
  static std::shared_ptr<PKNProgressHUD> initWithText(std::string text);
  // Shows at once over the parent's bounds.
  static std::shared_ptr<PKNProgressHUD> initWithTextInView(std::string text, platform::ui::View& parent);
  ~PKNProgressHUD();
  PKNProgressHUD(const PKNProgressHUD&) = delete;
  PKNProgressHUD& operator=(const PKNProgressHUD&) = delete;

  // Follows the progress object from now on (none: stops following).
  void setProgress(std::shared_ptr<app::KNProgress> progress);
  // Stops following and hides the display; again: nothing.
  void close();

  bool visible() const { return visible_; }
  // A bar (the total is known) rather than the spinning indicator.
  bool determinate() const { return determinate_; }
  std::string text() const;
  std::string detailText() const;
  double fractionShown() const;
  const std::shared_ptr<app::KNProgress>& progress() const { return progress_; }
  // The backdrop (the whole parent) and the box within it.
  platform::ui::View& view();
  platform::ui::View& box() { return *box_; }

  // What a click in the box does.
  void tapped();

 private:
  class Backdrop;
  PKNProgressHUD();
  void showIn(platform::ui::View& parent);
  void follow();
  void schedulePoll();
  void layout();

  std::shared_ptr<Backdrop> backdrop_;
  std::shared_ptr<platform::ui::View> box_;
  std::shared_ptr<platform::ui::Label> label_, detail_label_;
  std::shared_ptr<platform::ui::ActivityIndicator> indicator_;
  std::shared_ptr<platform::ui::ProgressView> bar_;
  std::shared_ptr<app::KNProgress> progress_;
  platform::dispatch::MainLoop::TaskId poll_ = 0;
  bool visible_ = false;
  bool determinate_ = false;
};

}  // namespace folivo
