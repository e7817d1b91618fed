/*
 * New data reaches the row through update() or updateDate(): setFileInfo() and setIsRecentFile()
 * refresh everything, an observed change calls update() through a weak pointer, and a date
 * override rebuilds just the date line. update() writes the name before it calls updateDate(),
 * which joins that label's text to the date line for the accessibility label. The file is held
 * weakly, so its owner must keep it alive, and both refreshes lock it before reading. Layout runs
 * separately and depends on whether update() left the badge hidden.
 */
#include "app/browser/file_entry_cell_view.h"

#include <utility>

#include "app/browser/kn_cell_date_formatters.h"
#include "app/files/current_date.h"
#include "app/files/file_open_utils.h"
#include "app/strings/kn_string.h"
#include "viewer/ui/pkn_base_ui_table_view_controller.h"

namespace app {

namespace {

// A date of the epoch's first second is the model's "no date".
bool hasDate(platform::settings::Date date) { return date.seconds != 0; }

}  // namespace

FileEntryCellView::FileEntryCellView()
    : file_container_(std::make_shared<platform::ui::View>()),
      file_name_(std::make_shared<platform::ui::Label>()),
      file_display_date_(std::make_shared<platform::ui::Label>()),
      pdf_icon_(std::make_shared<platform::ui::View>()),
      cloud_indicator_(std::make_shared<platform::ui::View>()) {
  set_background_color(platform::ui::Color::White());
  file_name_->set_font(platform::ui::Font::System(17));
  file_display_date_->set_font(platform::ui::Font::System(13));
  file_display_date_->set_text_color(platform::ui::Color::Gray(0.45));
  cloud_indicator_->set_hidden(true);
  cloud_indicator_->set_content_mode(platform::ui::ContentMode::kScaleAspectFit);
  file_container_->AddSubview(pdf_icon_);
  file_container_->AddSubview(file_name_);
  file_container_->AddSubview(file_display_date_);
  file_container_->AddSubview(cloud_indicator_);
  AddSubview(file_container_);
  // The whole row is one accessibility element, read through the label that updateDate() sets.
  set_is_accessibility_element(true);
}

void FileEntryCellView::setFileInfo(const PKNFileInfoPtr& info) {
  // Stored first, because watchFileInfoChanges() and update() both read the file back through
  // fileInfo().
  file_info_ = info;
  watchFileInfoChanges();
  update();
}

void FileEntryCellView::watchFileInfoChanges() {
  // The observation of the file shown before goes with it.
  observations_.clear();
  const PKNFileInfoPtr info = fileInfo();
  if (!info) return;
  // shared_from_this() needs a shared_ptr that already owns the cell, so a file cannot be set from
  // the constructor or on a cell on the stack. The callbacks capture a weak pointer, so an
  // observation does not keep the cell alive.
  auto weak = std::weak_ptr<FileEntryCellView>(std::static_pointer_cast<FileEntryCellView>(shared_from_this()));
  for (const char* key : {PKNFileInfo::kIconKey, PKNFileInfo::kDisplayNameKey, PKNFileInfo::kDisplayDateKey,
                          PKNFileInfo::kSizeKey}) {
    observations_.push_back(info->Observe(key, [weak](std::string_view, platform::dispatch::Change change) {
      // Only the notice after the change counts; update() then reads the new value.
      if (change != platform::dispatch::Change::kDid) return;
      if (auto cell = weak.lock()) cell->update();
    }));
  }
}

void FileEntryCellView::setIsRecentFile(bool recent) {
  is_recent_file_ = recent;
  update();
}

void FileEntryCellView::setDisplayDateOverride(std::optional<platform::settings::Date> date) {
  display_date_override_ = date;
  updateDate();
}

void FileEntryCellView::update() {
  const PKNFileInfoPtr info = fileInfo();
  // Without a live file the labels keep their last text; PrepareForReuse() is what blanks them.
  if (!info) return;
  pdf_icon_->set_content_mode(platform::ui::ContentMode::kScaleAspectFit);
  const auto icon = info->icon();
  // A file without an icon gets an empty image, so the icon shown before does not stay.
  pdf_icon_->set_contents(icon ? *icon : platform::ui::Image());
  file_name_->set_text(info->displayName());
  updateDate();
  const auto badge = is_recent_file_ ? info->badge() : nullptr;
  if (badge) {
    cloud_indicator_->set_contents(badge->WithRenderingMode(platform::ui::ImageRenderingMode::kAlwaysTemplate));
    cloud_indicator_->set_tint_color(cloudIndicatorTintColor());
    cloud_indicator_->set_hidden(false);
  } else {
    cloud_indicator_->set_hidden(true);
  }
  // The name and date widths depend on whether the badge is hidden, so a refresh asks for a new
  // layout.
  SetNeedsLayout();
}

void FileEntryCellView::updateDate() {
  const PKNFileInfoPtr info = fileInfo();
  if (!info) return;
  // An override wins even when it is itself "no date": with seconds 0 the date part becomes empty
  // and the file's own date is not used.
  const platform::settings::Date date = display_date_override_.value_or(info->displayDate());
  const std::string when = hasDate(date) ? stringWithDate(date) : std::string();
  const std::string size = FileOpenUtils::stringForFileSize(info->size());
  // The template decides the order and punctuation of date and size.
  std::string text = replacingTokens(KNString::IDS_DATE_AND_SIZE_STR(), {{"$DATE$", when}});
  text = replacingTokens(text, {{"$SIZE$", size}});
  file_display_date_->set_text(text);
  set_accessibility_label(file_name_->text() + ", " + text);
}

std::string FileEntryCellView::stringWithDate(platform::settings::Date date) const {
  const KNCellDateFormatters& formatters = KNCellDateFormatters::shared();
  if (!is_recent_file_) return formatters.mediumDate(date);
  // Calendar days, so that the last day of a month is yesterday on the
  // first of the next (and 31 December on 1 January).
  const long days = formatters.daysBefore(date, KNCurrentDate());
  if (days == 0) return formatters.shortTime(date);
  if (days == 1) return KNString::IDS_YESTERDAY_STR();
  // Reached for two or more days back and also for a date after today, which gives neither 0 nor
  // 1.
  return formatters.mediumDate(date);
}

void FileEntryCellView::set_selected(bool selected) {
  ListCell::set_selected(selected);
  set_background_color(selected ? folivo::PKNBaseUITableViewControllerConstants::cellSelectedColor()
                                : platform::ui::Color::White());
}

void FileEntryCellView::LayoutSubviews() {
  const platform::ui::Rect b = bounds();
  file_container_->set_frame(b);
  constexpr double kIconX = 13, kIconY = 10, kIcon = 48, kTextX = kIconX + kIcon + 13, kBadge = 20;
  pdf_icon_->set_frame({kIconX, kIconY, kIcon, kIcon});
  // At a width of 375 the text ends at 362, or at 334 with the badge shown. It starts at 74, so it
  // is 288 or 260 wide, and a very narrow row gives 0, not a negative width.
  const double right = b.width() - 13 - (cloud_indicator_->hidden() ? 0 : kBadge + 8);
  // Room above the line for an accent over a capital (É), the line where
  // it was (centred at 23).
  file_name_->set_frame({kTextX, 8, std::max(0.0, right - kTextX), 30});
  file_display_date_->set_frame({kTextX, 36, std::max(0.0, right - kTextX), 18});
  cloud_indicator_->set_frame({b.width() - 13 - kBadge, (b.height() - kBadge) / 2, kBadge, kBadge});
  // The line under the row starts under the text column.
  set_separator_inset(platform::ui::EdgeInsets{0, file_container_->frame().x() + file_display_date_->frame().x(), 0, 0});
}

void FileEntryCellView::PrepareForReuse() {
  file_name_->set_text("");
  pdf_icon_->set_contents(platform::ui::Image());
  file_display_date_->set_text("");
  // Dropping the file along with its observations keeps a late change from refilling the blanked
  // row.
  file_info_.reset();
  observations_.clear();
  set_accessibility_identifier("");
  set_accessibility_label("");
}

}  // namespace app
