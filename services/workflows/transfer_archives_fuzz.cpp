// libFuzzer harness of the stored transfer lists: the input is read as the
// upload outbox's archive, as the outbox task queue's and as the
// documents-streaming queue's kinds, then what reads back is written and
// read again. Hostile bytes must end in a shorter list or none, never in a
// crash, a stop or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pods/building-blocks/keyed_archive.h"
#include "services/workflows/kn_outbox_queue.h"
#include "services/workflows/kn_services_outbox_queue_manager.h"
#include "services/workflows/kn_services_rfe_queue_manager.h"
#include "services/workflows/kn_workflows_log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  folivo::KNSetWorkflowsLogSinkForTesting([](const std::string&) {});
  folivo::KNServicesRFEQueueFileInfo::registerKind();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto entries = folivo::KNServicesOutboxQueueManager::entriesFromArchive(bytes);
  std::vector<std::shared_ptr<const pods::BBCoding>> roots(entries.begin(), entries.end());
  (void)folivo::KNServicesOutboxQueueManager::entriesFromArchive(pods::BBKeyedArchiver::archivedDataWithRootObjects(roots));
  const auto tasks = folivo::KNOutboxQueue::tasksFromArchive(bytes);
  for (const auto& task : tasks) (void)task->statusText();
  (void)pods::BBKeyedUnarchiver::unarchiveRootObjects(bytes);
  return 0;
}
