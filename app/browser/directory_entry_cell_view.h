// A folder's row in the file lists and the folder choosers: its icon and
// its name; in the folder-browser layout (the move dialog's chooser) the
// row is indented by its nesting level.
//
// Main loop only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/files/pkn_file_info.h"
#include "platform/ui/cell_list_view.h"
#include "platform/ui/label.h"

namespace app {

class DirectoryEntryCellViewConstants {
 public:
  DirectoryEntryCellViewConstants() = delete;
  static constexpr double folderBrowserCellIconOffsetX = 13;
  static constexpr double folderBrowserCellIconOffsetY = 10;
  static constexpr double folderBrowserCellIconWidth = 48;
  static constexpr double folderBrowserCellIconHeight = 48;
  static constexpr double folderBrowserCellLabelIconGap = 13;
  static constexpr double folderBrowserCellLabelOffsetY = 25;
  static constexpr double folderBrowserCellLabelHeight = 18;
};

class DirectoryEntryCellView : public platform::ui::ListCell {
 public:
  static constexpr const char* kReuseIdentifier = "directoryEntryCellView";
  // 0: the list's own layout; 1: the folder browser's, indented by level.
  static constexpr std::int32_t kLayoutModeList = 0;
  static constexpr std::int32_t kLayoutModeFolderBrowser = 1;

  DirectoryEntryCellView();
  std::string DebugName() const override { return "DirectoryEntryCellView"; }

  PKNFileInfoPtr fileInfo() const { return file_info_.lock(); }
  void setFileInfo(const PKNFileInfoPtr& info);
  std::int32_t layoutMode() const { return layout_mode_; }
  void setLayoutMode(std::int32_t mode);
  std::uint64_t level() const { return level_; }
  void setLevel(std::uint64_t level);

  void update();
  platform::ui::Label& dirName() { return *dir_name_; }
  platform::ui::View& dirIcon() { return *dir_icon_; }

  void set_selected(bool selected) override;
  void LayoutSubviews() override;
  void PrepareForReuse() override;

 private:
  std::weak_ptr<PKNFileInfo> file_info_;
  std::int32_t layout_mode_ = kLayoutModeList;
  std::uint64_t level_ = 0;
  std::shared_ptr<platform::ui::View> dir_container_;
  std::shared_ptr<platform::ui::Label> dir_name_;
  std::shared_ptr<platform::ui::View> dir_icon_;
};

}  // namespace app
