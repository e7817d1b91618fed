// An outbox row: the entry's icon and name, its status text as the second
// line, one status mark (spinning while the entry runs, a tick when done,
// an exclamation after a failure worth another try, a cross after one
// that is not) and the storage source's badge. The cell follows the
// entry's status and icon while it shows that entry; a status change may
// be announced on any thread, so the cell updates on the main loop.
//
// Main loop only; observers hold the cell weakly.
#pragma once

#include <memory>

#include "app/account/kn_outbox_mark_view.h"
#include "app/files/pkn_file_info.h"
#include "platform/dispatch/observation.h"
#include "platform/ui/activity_indicator.h"
#include "platform/ui/cell_list_view.h"
#include "platform/ui/label.h"

namespace folivo {
class KNOutboxTask;
}

namespace app {

class OutboxFileEntryCellView : public platform::ui::ListCell {
 public:
  static constexpr const char* kReuseIdentifier = "outboxFileEntryCellView";
  static constexpr const char* fileInfoKeyPath = "fileInfo";
  static constexpr const char* iconKeyPath = "icon";
  // How far a status mark pushes the second line right.
  static constexpr double statusMarkIndent = 25;
  static platform::ui::Color cloudIndicatorTintColor() {
    return platform::ui::Color::Rgb(0xCA / 255.0, 0xCA / 255.0, 0xCA / 255.0);
  }

  OutboxFileEntryCellView();
  std::string DebugName() const override { return "OutboxFileEntryCellView"; }

  // The entry must be an outbox task as well (a broken invariant otherwise).
  PKNFileInfoPtr fileInfo() const { return file_info_.lock(); }
  void setFileInfo(const PKNFileInfoPtr& info);
  void update();
  // A pending row takes no highlight.
  bool highlightable() const { return highlightable_; }

  platform::ui::Label& fileNameLabel() { return *file_name_label_; }
  platform::ui::Label& descriptionLabel() { return *description_label_; }
  platform::ui::View& fileNameContainer() { return *file_name_container_; }
  platform::ui::View& icon() { return *icon_; }
  platform::ui::ActivityIndicator& activityIndicator() { return *activity_indicator_; }
  KNOutboxMarkView& failureIcon() { return *failure_icon_; }
  KNOutboxMarkView& errorIcon() { return *error_icon_; }
  KNOutboxMarkView& completedIcon() { return *completed_icon_; }
  platform::ui::View& cloudIndicator() { return *cloud_indicator_; }
  bool followingStatus() const { return status_observer_.active(); }

  void set_selected(bool selected) override;
  void LayoutSubviews() override;
  void PrepareForReuse() override;
  void DidMoveToSuperview() override;

 private:
  void watchFileInfoStatus();
  void watchFileInfoIcon();
  bool anyStatusMarkShown() const;

  std::weak_ptr<PKNFileInfo> file_info_;
  bool highlightable_ = true;
  std::shared_ptr<platform::ui::View> file_name_container_;
  std::shared_ptr<platform::ui::Label> file_name_label_, description_label_;
  std::shared_ptr<platform::ui::View> icon_;
  std::shared_ptr<platform::ui::ActivityIndicator> activity_indicator_;
  std::shared_ptr<KNOutboxMarkView> failure_icon_, error_icon_, completed_icon_;
  std::shared_ptr<platform::ui::View> cloud_indicator_;
  platform::dispatch::Observation status_observer_, icon_observer_;
};

}  // namespace app
