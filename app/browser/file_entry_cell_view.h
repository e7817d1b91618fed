// A file's row in every file list: its icon, its display name, a line of
// date and size, and (in the Recent list only) the storage source's badge.
// The list hands the cell its file information; the cell fills itself and
// follows the file's icon, name, date and size while it shows that file.
// A cell follows only the file it shows now: another file, or none, ends
// the observation of the one before.
//
// Main loop only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/files/pkn_file_info.h"
#include "platform/dispatch/observation.h"
#include "platform/settings/value.h"
#include "platform/ui/cell_list_view.h"
#include "platform/ui/label.h"

namespace app {

class FileEntryCellView : public platform::ui::ListCell {
 public:
  static constexpr const char* kReuseIdentifier = "fileEntryCellView";
  static platform::ui::Color cloudIndicatorTintColor() { return platform::ui::Color::Rgb(0xCA / 255.0, 0xCA / 255.0, 0xCA / 255.0); }

  FileEntryCellView();
  std::string DebugName() const override { return "FileEntryCellView"; }

  PKNFileInfoPtr fileInfo() const { return file_info_.lock(); }
  void setFileInfo(const PKNFileInfoPtr& info);
  bool isRecentFile() const { return is_recent_file_; }
  void setIsRecentFile(bool recent);
  const std::optional<platform::settings::Date>& displayDateOverride() const { return display_date_override_; }
  void setDisplayDateOverride(std::optional<platform::settings::Date> date);

  void update();
  void updateDate();
  // The date as this cell shows it (the medium date; in the Recent list
  // the time of today and "Yesterday" for the calendar day before).
  std::string stringWithDate(platform::settings::Date date) const;

  platform::ui::Label& fileName() { return *file_name_; }
  platform::ui::Label& fileDisplayDate() { return *file_display_date_; }
  platform::ui::View& pdfIcon() { return *pdf_icon_; }
  platform::ui::View& cloudIndicator() { return *cloud_indicator_; }
  std::size_t fileInfoObservations() const { return observations_.size(); }

  void set_selected(bool selected) override;
  void LayoutSubviews() override;
  void PrepareForReuse() override;

 private:
  void watchFileInfoChanges();

  std::weak_ptr<PKNFileInfo> file_info_;
  bool is_recent_file_ = false;
  std::optional<platform::settings::Date> display_date_override_;
  std::shared_ptr<platform::ui::View> file_container_;
  std::shared_ptr<platform::ui::Label> file_name_;
  std::shared_ptr<platform::ui::Label> file_display_date_;
  std::shared_ptr<platform::ui::View> pdf_icon_;
  std::shared_ptr<platform::ui::View> cloud_indicator_;
  std::vector<platform::dispatch::Observation> observations_;
};

}  // namespace app
