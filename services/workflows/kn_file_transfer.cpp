/*
 * Turns raw status numbers into what an outbox row shows, in two steps: a transfer status is
 * reduced to a task status, and that status, with the file and an optional failure reason, selects
 * the row's text. Both functions take plain integers and send unrecognised values to a default
 * branch, so an odd number in a stored record still gives a result.
 */
#include "services/workflows/kn_file_transfer.h"

#include <filesystem>
#include <system_error>

#include "app/files/file_open_utils.h"
#include "app/files/pkn_file_info.h"
#include "app/strings/kn_string.h"

namespace folivo {

KNOutboxTaskStatus KNOutboxTaskStatusForTransferStatus(std::int64_t status) {
  switch (status) {
    case KNFileTransferStatusPending: return KNOutboxTaskStatusPending;
    case KNFileTransferStatusInProgress:
    case KNFileTransferStatusInterrupted:
    case KNFileTransferStatusResuming: return KNOutboxTaskStatusInProgress;
    case KNFileTransferStatusNetworkFailed: return KNOutboxTaskStatusNetworkFailed;
    case KNFileTransferStatusCompleted: return KNOutboxTaskStatusCompleted;
    case KNFileTransferStatusFailed: return KNOutboxTaskStatusFailed;
    // Transfer status 5 gives task status 1 above, while 7 gives 5 here, so equal numbers in the
    // two enums do not mean equal states.
    case KNFileTransferStatusResumeNetworkFailed: return KNOutboxTaskStatusInterrupted;
    default: return KNOutboxTaskStatusNone;
  }
}

std::string KNOutboxStatusText(const app::PKNFileInfo& file, std::int64_t task_status,
                               const std::string& failure_reason) {
  using app::KNString;
  switch (task_status) {
    case KNOutboxTaskStatusInProgress:
      return app::replacingTokens(KNString::IDS_CLOUD_UPLOADING_STR(), {{"$CONNECTOR_NAME$", file.sourceDisplayName()}});
    case KNOutboxTaskStatusCompleted: return KNString::IDS_CLOUD_SAVED_STR();
    case KNOutboxTaskStatusNetworkFailed:
    case KNOutboxTaskStatusInterrupted:
      return failure_reason.empty() ? KNString::IDS_CLOUD_UPLOAD_WAITING_FOR_NETWORK_STATUS() : failure_reason;
    case KNOutboxTaskStatusFailed:
    case KNOutboxTaskStatusCancelled: return failure_reason.empty() ? KNString::IDS_CLOUD_UPLOAD_ERROR() : failure_reason;
    // Pending, None and unknown numbers all land here; the error_code overload keeps a missing
    // file from throwing.
    default: {
      std::error_code error;
      const std::uintmax_t on_disk = std::filesystem::file_size(file.path(), error);
      return app::replacingTokens(KNString::IDS_CLOUD_PENDING_UPDATED_STR(),
                                  {{"$SIZE$", app::FileOpenUtils::stringForFileSize(error ? file.size() : on_disk)}});
    }
  }
}

}  // namespace folivo
