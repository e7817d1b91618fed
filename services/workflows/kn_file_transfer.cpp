#include "services/workflows/kn_file_transfer.h"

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
    case KNFileTransferStatusResumeNetworkFailed: return KNOutboxTaskStatusInterrupted;
    default: return KNOutboxTaskStatusNone;
  }
}

}  // namespace folivo
