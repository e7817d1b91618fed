// An entry of the upload outbox: a queue entry with what the outbox screen
// and the conversions keep of it (the reason shown for a failure, the
// requested export format and language, the converted file's name and the
// time it was asked for). It is an outbox task too, its task state
// following its transfer state. Legacy archives name it by two older
// kinds, read as this one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/files/kn_progress.h"
#include "services/workflows/kn_outbox_task.h"
#include "services/workflows/kn_services_queue_file_info.h"

namespace folivo {

class KNServicesOutboxQueueFileInfo : public KNServicesQueueFileInfo, public KNOutboxTask {
 public:
  static constexpr const char* kKind = "KNServicesOutboxQueueFileInfo";
  static constexpr const char* kLegacyKinds[] = {"PKNLanthorOutboxFileInfo", "PKNServicesOutboxFileInfo"};
  static constexpr const char* kLegacyMetadataKind = "KNLanthorFileMetadata";
  // Makes the entry's kind, its legacy names and the services' records
  // known to the archives (once).
  static void registerKind();

  KNServicesOutboxQueueFileInfo() = default;
  // Conversion state 0; for a conversion, its failure text as the reason
  // until a run says otherwise.
  KNServicesOutboxQueueFileInfo(const std::string& path, const std::optional<std::string>& asset_id,
                                std::int64_t transfer_type, std::int32_t last_viewed_page_index,
                                const std::optional<std::string>& bookmarks, bool is_shared,
                                const std::optional<std::string>& source);
  // An export: page -1, no bookmarks, not shared, with the format and language.
  static std::shared_ptr<KNServicesOutboxQueueFileInfo> makeExport(const std::string& path,
                                                                   const std::optional<std::string>& asset_id,
                                                                   std::int64_t transfer_type,
                                                                   const std::optional<std::string>& export_format,
                                                                   const std::optional<std::string>& export_language,
                                                                   const std::optional<std::string>& source);

  std::int64_t fileConversionIntermediateState = 0;
  std::string fileTransferErrorReason;
  std::optional<std::string> exportFormat;
  std::optional<std::string> exportLanguage;
  std::optional<std::string> convertedFilename;
  std::optional<platform::settings::Date> timestamp;

  // For a new asset, the id it was given. Stored with the entry: a later
  // save-back of that asset is the same document, so it takes this row.
  std::optional<std::string> uploadedAssetID;
  // What this run of the entry learnt, kept only while the app runs: the
  // transfer's bytes (set from the network's thread; the object is made
  // with the entry and never replaced), the last failure, and for a new
  // asset the path of the store's local copy.
  const std::shared_ptr<app::KNProgress> transferProgress = std::make_shared<app::KNProgress>();
  std::optional<platform::Error> lastError;
  std::optional<std::string> uploadedPath;
  // Names the entry's upload request, so that it can be cancelled.
  std::string uploadTaskDescription() const { return "outbox upload " + path(); }

  // The same document: the same entry (isEqual), or a transfer of the
  // asset the other's upload became.
  bool isSameDocument(const KNServicesQueueFileInfo& other) const;

  // Set the reason from the error, then report to the outbox.
  void saveFailedWithError(const platform::Error& error) override;
  void uploadFailedWithError(const platform::Error& error) override;

  void setFileTransferStatus(std::int64_t status) override;

  // ---- BBCoding
  std::string archiveKind() const override { return kKind; }
  void encodeWithCoder(pods::BBKeyedArchiver& coder) const override;

  // ---- PKNFileInfo
  std::string fileSystemUniqueId() const override { return PKNLanthorFileInfo::fileSystemUniqueId(); }
  std::shared_ptr<app::PKNFileInfo> copy() const override;

  // ---- KNOutboxTask (the outbox runs its entries itself)
  void executeTaskWithProgressMonitor(app::KNProgressBlock) override {}
  std::optional<std::string> taskCategory() const override;
  std::int64_t taskStatus() const override { return KNOutboxTaskStatusForTransferStatus(fileTransferStatus()); }
  bool canExecute() const override;
  bool exclusive() const override { return true; }
  std::int64_t retryCount() const override { return static_cast<std::int64_t>(autoRetryAttempts()); }
  void setRetryCount(std::int64_t count) override { setAutoRetryAttempts(count > 0 ? count : 0); }
  std::optional<double> nextRetryDate() const override { return std::nullopt; }
  void setNextRetryDate(std::optional<double>) override {}
  bool statusInProgress() const override { return taskStatus() == KNOutboxTaskStatusInProgress; }
  bool statusPending() const override;
  bool statusPermanentFailure() const override;
  bool statusRecoverableFailure() const override;
  std::string statusText() const override;

 private:
  static std::shared_ptr<KNServicesOutboxQueueFileInfo> decode(pods::BBKeyedUnarchiver& coder);
  void report(const platform::Error& error);
};

// The reason shown for a failed upload (new_asset) or new version.
std::string KNOutboxFailureReason(const platform::Error& error, bool new_asset);

}  // namespace folivo
