/*
 * Sends a conversion task's stored request as an Olvex export: the constructor passes the options'
 * dictionary to the base, post() wraps requestBody() in the request type again, and archived tasks
 * come back through the factory registered here.
 */
#include "services/workflows/kn_outbox_olx_task.h"

#include <mutex>

#include "app/strings/kn_string.h"

namespace folivo {

void KNOutboxOLXTask::registerKind() {
  static std::once_flag once;
  // tasksFromArchive calls this before each read; the flag lets the registration run once per
  // process, also when threads race.
  std::call_once(once, [] {
    pods::BBArchiveKinds::shared().registerKind(kKind, [](pods::BBKeyedUnarchiver& coder) -> pods::BBCodingPtr {
      std::shared_ptr<KNOutboxOLXTask> task(new KNOutboxOLXTask());
      if (!task->decodeConversionFields(coder)) return nullptr;
      return task;
    });
  });
}

KNOutboxOLXTask::KNOutboxOLXTask(app::PKNFileInfoPtr file_info, const pods::ZFKVRCOlvexRequest& export_options)
    : KNOutboxVRCConversionTask(std::move(file_info), export_options.dict()) {}

std::string KNOutboxOLXTask::failedText() const { return app::KNString::IDS_EXPORT_FAILED_ERROR(); }
std::string KNOutboxOLXTask::completedText() const { return app::KNString::IDS_EXPORT_SERVICE_COMPLETED(); }

std::shared_ptr<pods::ZFKDEXRequest> KNOutboxOLXTask::post(
    pods::ZFKVRC& client, const std::optional<pods::ZFKVRCThirdPartyAuthentication>& third_party,
    pods::ZFKVRC::Completion completion) const {
  return client.postOlvexWithOptions(pods::ZFKVRCOlvexRequest(requestBody()), third_party, std::move(completion));
}

std::shared_ptr<app::PKNFileInfo> KNOutboxOLXTask::copy() const {
  std::shared_ptr<KNOutboxOLXTask> other(new KNOutboxOLXTask());
  // A field added to this class must be copied here as well; this call is the only copying done.
  copyConversionFieldsTo(*other);
  return other;
}

}  // namespace folivo
