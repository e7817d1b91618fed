// The kinds and states of persistent transfers, and of outbox tasks, as
// their archives store them (32-bit integers), with the one mapping from a
// transfer's state to the task state the outbox screen shows, and the text
// its rows show for each.
#pragma once

#include <cstdint>
#include <string>

namespace app {
class PKNFileInfo;
}  // namespace app

namespace folivo {

enum KNFileTransferType : std::int64_t {
  KNFileTransferTypeUpload = 0,  // a local file as a new cloud asset
  KNFileTransferTypeUnused = 1,  // made by nothing, run by no queue
  KNFileTransferTypeUpdate = 2,  // a new version of a cloud asset
  KNFileTransferTypeExport = 3,  // a PDF converted into another format
  KNFileTransferTypeCreate = 4,  // a file converted into a PDF
  KNFileTransferTypeUpdateMetadata = 5,
};

enum KNFileTransferStatus : std::int64_t {
  KNFileTransferStatusNone = -1,
  KNFileTransferStatusPending = 0,
  KNFileTransferStatusInProgress = 1,
  KNFileTransferStatusNetworkFailed = 2,
  KNFileTransferStatusCompleted = 3,
  KNFileTransferStatusFailed = 4,
  KNFileTransferStatusInterrupted = 5,
  KNFileTransferStatusResuming = 6,
  KNFileTransferStatusResumeNetworkFailed = 7,
};

enum KNOutboxTaskStatus : std::int64_t {
  KNOutboxTaskStatusNone = -1,
  KNOutboxTaskStatusPending = 0,
  KNOutboxTaskStatusInProgress = 1,
  KNOutboxTaskStatusNetworkFailed = 2,
  KNOutboxTaskStatusCompleted = 3,
  KNOutboxTaskStatusFailed = 4,
  KNOutboxTaskStatusInterrupted = 5,
  KNOutboxTaskStatusCancelled = 6,
};

// An interrupted transfer waits to be finished and one being finished runs:
// both show as running; one whose finishing met a network failure shows as
// interrupted. Values outside the set read as no status.
KNOutboxTaskStatus KNOutboxTaskStatusForTransferStatus(std::int64_t status);

// The outbox row's second line for a file in a task state: what it goes to
// while running, the copy's size while waiting (the file on disk, else the
// record's), and a failure's own reason when it has one.
std::string KNOutboxStatusText(const app::PKNFileInfo& file, std::int64_t task_status,
                               const std::string& failure_reason = {});

}  // namespace folivo
