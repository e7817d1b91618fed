// The screen shown while a file of the cloud store downloads: the download
// sets its progress (bytes received over the file's size, on the main
// loop). Leaving the screen asks the cloud store to cancel the file's
// download, and below 100 % tells the analytics that the user cancelled.
// The cloud store's cancel and the analytics reach it as functions, set by
// whoever wires the cloud download in (none: nothing is sent).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/docscreen/pkn_download_progress_screen.h"

namespace app {

class PKNLanthorDownloadProgressViewController final : public PKNDownloadProgressScreen {
 public:
  // The event told when the user leaves before the end.
  static constexpr char kDownloadCanceledEvent[] = "Document Download Canceled:Lanthor";
  struct FileMetadata {
    std::string name;
    std::int64_t size = 0;
    std::string assetID;
  };
  static std::shared_ptr<PKNLanthorDownloadProgressViewController> Make(FileMetadata metadata, std::string file_path);
  PKNLanthorDownloadProgressViewController(FileMetadata metadata, std::string file_path);

  // 0 to 1 (anything else shows an empty bar).
  void setProgress(float progress);
  float progress() const { return progress_; }
  const FileMetadata& metadata() const { return metadata_; }
  const std::string& filePath() const { return file_path_; }

  std::function<void(const std::string& asset_id)> cancelDownloadForAsset;
  std::function<void(const std::string& event)> trackEvent;

  void ViewDidLoad() override;
  void update() override;
  void WillMoveToParent(platform::ui::ViewController* parent) override;

 private:
  FileMetadata metadata_;
  std::string file_path_;
  float progress_ = 0;
};

}  // namespace app
