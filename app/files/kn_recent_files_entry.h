// One entry of a recents archive: the file and when it was last opened.
#pragma once

#include <memory>

#include "app/files/kn_recent_files_protocols.h"
#include "pods/building-blocks/keyed_archive.h"

namespace app {

class KNRecentFilesEntry final : public KNRecentFilesEntryProtocol, public pods::BBCoding {
 public:
  static constexpr const char* kKind = "KNRecentFilesEntry";
  // Registers the kind with the archive coder (at start; repeated calls are harmless).
  static void registerKind();

  KNRecentFilesEntry(PKNFileInfoPtr info, platform::settings::Date date)
      : file_info_(std::move(info)), date_added_(date) {}

  PKNFileInfoPtr fileInfo() const override { return file_info_; }
  void setFileInfo(PKNFileInfoPtr info) { file_info_ = std::move(info); }
  platform::settings::Date dateAdded() const override { return date_added_; }
  void setDateAdded(platform::settings::Date date) { date_added_ = date; }

  std::string archiveKind() const override { return kKind; }
  // "fileInfo" (the file information under its own kind) and "dateAdded".
  void encodeWithCoder(pods::BBKeyedArchiver& coder) const override;
  // Null when the file information does not read (an unknown kind); a
  // missing date reads as 0.
  static std::shared_ptr<KNRecentFilesEntry> initWithCoder(pods::BBKeyedUnarchiver& coder);

 private:
  PKNFileInfoPtr file_info_;
  platform::settings::Date date_added_;
};

}  // namespace app
