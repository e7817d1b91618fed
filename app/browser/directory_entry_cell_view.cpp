/*
 * Shows one folder in a list row. Setting the entry fills the icon, the name and the accessibility
 * labels at once through update(), while the layout mode and the level are just stored and a
 * layout requested, so the indent appears when LayoutSubviews next runs. The entry is held weakly,
 * so its owner must keep it alive for later updates to find it.
 */
#include "app/browser/directory_entry_cell_view.h"

#include <algorithm>
#include <cmath>

#include "app/strings/kn_string.h"
#include "viewer/ui/pkn_base_ui_table_view_controller.h"

namespace app {

using Constants = DirectoryEntryCellViewConstants;

DirectoryEntryCellView::DirectoryEntryCellView()
    : dir_container_(std::make_shared<platform::ui::View>()),
      dir_name_(std::make_shared<platform::ui::Label>()),
      dir_icon_(std::make_shared<platform::ui::View>()) {
  set_background_color(platform::ui::Color::White());
  dir_name_->set_font(platform::ui::Font::System(17));
  dir_container_->AddSubview(dir_icon_);
  dir_container_->AddSubview(dir_name_);
  AddSubview(dir_container_);
  set_is_accessibility_element(true);
}

void DirectoryEntryCellView::setFileInfo(const PKNFileInfoPtr& info) {
  file_info_ = info;
  update();
}

void DirectoryEntryCellView::setLayoutMode(std::int32_t mode) {
  layout_mode_ = mode;
  SetNeedsLayout();
}

void DirectoryEntryCellView::setLevel(std::uint64_t level) {
  level_ = level;
  SetNeedsLayout();
}

void DirectoryEntryCellView::update() {
  const PKNFileInfoPtr info = fileInfo();
  // A null or already released entry leaves the row showing what it had; clearing it is the work
  // of PrepareForReuse.
  if (!info) return;
  dir_icon_->set_hidden(false);
  dir_name_->set_hidden(false);
  const auto icon = info->icon();
  // An entry without an icon gets an empty image, so an earlier icon does not stay.
  dir_icon_->set_contents(icon ? *icon : platform::ui::Image());
  dir_icon_->set_content_mode(platform::ui::ContentMode::kScaleAspectFit);
  // The folder's own name, not a display name.
  dir_name_->set_text(info->name());
  const std::string label = replacingTokens(KNString::IDS_FOLDER_ACCESSIBILITY_LABEL(), {{"$FOLDERNAME$", info->name()}});
  dir_name_->set_accessibility_label(label);
  set_accessibility_label(label);
  SetNeedsLayout();
}

void DirectoryEntryCellView::set_selected(bool selected) {
  ListCell::set_selected(selected);
  set_background_color(selected ? folivo::PKNBaseUITableViewControllerConstants::cellSelectedColor()
                                : platform::ui::Color::White());
}

void DirectoryEntryCellView::LayoutSubviews() {
  const platform::ui::Rect b = bounds();
  dir_container_->set_frame(b);
  // One step is 48 + 13 = 61: at level 2 in the folder browser the icon starts at 13 + 122 = 135
  // and the name at 196; in the list they start at 13 and 74.
  const double step = Constants::folderBrowserCellIconWidth + Constants::folderBrowserCellLabelIconGap;
  // The list's own layout is the folder browser's at level 0.
  const double x = Constants::folderBrowserCellIconOffsetX +
                   (layout_mode_ == kLayoutModeFolderBrowser ? step * static_cast<double>(level_) : 0);
  dir_icon_->set_frame({x, Constants::folderBrowserCellIconOffsetY, Constants::folderBrowserCellIconWidth,
                        Constants::folderBrowserCellIconHeight});
  const double label_x = x + step;
  // Centred where the name's line always stood, and tall enough for its
  // ink: an accent over a capital (É) rises over the font's line.
  const double height = std::max(Constants::folderBrowserCellLabelHeight, std::ceil(dir_name_->InkHeight()));
  // The centre is 25 + 9 = 34, so ink 22 high gets a frame from 23 to 45 instead of 25 to 43.
  const double centre = Constants::folderBrowserCellLabelOffsetY + Constants::folderBrowserCellLabelHeight / 2;
  // Deep nesting can push the name past the right edge; its width then stops at zero.
  dir_name_->set_frame({label_x, centre - height / 2, std::max(0.0, b.width() - label_x), height});
  set_separator_inset(platform::ui::EdgeInsets{0, dir_container_->frame().x() + dir_name_->frame().x(), 0, 0});
}

// The layout mode and the level carry over to the row's next use.
void DirectoryEntryCellView::PrepareForReuse() {
  file_info_.reset();
  dir_icon_->set_contents(platform::ui::Image());
  dir_name_->set_text("");
  set_accessibility_identifier("");
  set_accessibility_label("");
}

}  // namespace app
