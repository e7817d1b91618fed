// For the file-list tests: a file information whose name, kind, date,
// size, badge and searchable text the test sets, which announces changes
// as a real one does and counts how often its display name is read.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/files/pkn_file_info_utils.h"
#include "app/files/testing/test_file_info.h"

namespace app::testing {

class ListFileInfo : public TestFileInfo {
 public:
  ListFileInfo(std::string name, bool directory = false)
      : TestFileInfo("/nowhere/" + name, "local"), name_(std::move(name)), directory_(directory) {}
  static std::shared_ptr<ListFileInfo> File(std::string name) { return std::make_shared<ListFileInfo>(std::move(name)); }
  static std::shared_ptr<ListFileInfo> Folder(std::string name) {
    return std::make_shared<ListFileInfo>(std::move(name), true);
  }

  std::string name() const override { return name_; }
  void setName(const std::string& name) override { name_ = name; }
  std::string displayName() const override {
    ++display_name_reads;
    return display_name.value_or(name_);
  }
  std::string searchableText() const override { return searchable.value_or(name_); }
  platform::settings::Date displayDate() const override { return date; }
  std::uint64_t size() const override { return bytes; }
  bool isDirectory() const override { return directory_; }
  std::shared_ptr<const platform::ui::Image> badge() const override { return badge_image; }
  // The app's own icons of folders and of the file's type.
  std::shared_ptr<const platform::ui::Image> icon() const override {
    return directory_ ? PKNFileInfoUtils::imageNamed("m_folder") : PKNFileInfoUtils::fileBrowserImageForFileWithName(name_);
  }
  bool canDelete() const override { return can_delete; }
  bool canRename() const override { return can_rename; }
  bool canDuplicate() const override { return can_duplicate; }
  bool canMove() const override { return can_move; }
  bool canMail() const override { return can_mail; }
  bool canPrint() const override { return can_print; }
  bool fileTypeSupportedForService(KNFileServiceType service) const override {
    return (service == KNFileServiceTypeOlvex && olvex) || (service == KNFileServiceTypeDravo && dravo);
  }

  // Tells the observers of key that it changed.
  void announce(const char* key) { DidChange(key); }

  std::optional<std::string> display_name;
  std::optional<std::string> searchable;
  platform::settings::Date date{};
  std::uint64_t bytes = 0;
  std::shared_ptr<const platform::ui::Image> badge_image;
  bool can_delete = false, can_rename = false, can_duplicate = false, can_move = false, can_mail = false,
       can_print = false, olvex = false, dravo = false;
  mutable int display_name_reads = 0;

 private:
  std::string name_;
  bool directory_;
};

}  // namespace app::testing
