// The thin bar at the bottom of the window that says uploads go on: it
// shows when the user closes a document (not an attachment) while the
// outbox has uploads active, its arrow turning half a turn a second, and
// goes as soon as the outbox list reports no active upload. The window's
// bottom bar area belongs to the app's frame, which installs how to show
// and hide a view there (without it the bar only keeps its state).
//
// Main loop only.
#pragma once

#include <functional>
#include <memory>

#include "app/account/kn_outbox_mark_view.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"

namespace app {

class KNUploadingFilesBottomStatusBar : public platform::ui::ViewController {
 public:
  static constexpr double barHeight = 27;
  static constexpr double animationDuration = 1;

  // Where the bar goes: the app frame's bottom auxiliary bar.
  struct AuxiliaryBarHost {
    std::function<void(const std::shared_ptr<platform::ui::View>& view, double height)> show;
    std::function<void()> hide;
  };
  static void installAuxiliaryBarHost(AuxiliaryBarHost host);

  static std::shared_ptr<KNUploadingFilesBottomStatusBar> make();
  ~KNUploadingFilesBottomStatusBar() override;

  bool activeUploads() const { return active_uploads_; }
  void setActiveUploads(bool active);
  bool visible() const { return visible_; }
  void setVisible(bool visible);
  // The turning is one half turn after another while visible.
  bool turning() const { return turning_; }

  KNOutboxMarkView& image();
  platform::ui::Label& label();

  void LoadView() override;
  void ViewDidLoad() override;

 private:
  KNUploadingFilesBottomStatusBar() = default;
  void documentClosed(const platform::dispatch::Notification& notification);
  void turn();

  std::shared_ptr<KNOutboxMarkView> image_;
  std::shared_ptr<platform::ui::Label> label_;
  bool active_uploads_ = false;
  bool visible_ = false;
  bool turning_ = false;
  platform::dispatch::Observation document_closed_;
};

}  // namespace app
