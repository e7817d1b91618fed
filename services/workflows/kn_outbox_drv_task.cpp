/*
 * Ties the common conversion task to Dravo requests: the typed options are handed to the base
 * constructor as a dictionary, and post() rebuilds the typed request from requestBody() each time
 * it sends.
 */
#include "services/workflows/kn_outbox_drv_task.h"

#include <mutex>

#include "app/strings/kn_string.h"

namespace folivo {

void KNOutboxDRVTask::registerKind() {
  static std::once_flag once;
  std::call_once(once, [] {
    pods::BBArchiveKinds::shared().registerKind(kKind, [](pods::BBKeyedUnarchiver& coder) -> pods::BBCodingPtr {
      // The default constructor is private, so make_shared can't reach it. The empty task is
      // filled by decodeConversionFields, and a failed decode gives null instead of a half-filled
      // task.
      std::shared_ptr<KNOutboxDRVTask> task(new KNOutboxDRVTask());
      if (!task->decodeConversionFields(coder)) return nullptr;
      return task;
    });
  });
}

KNOutboxDRVTask::KNOutboxDRVTask(app::PKNFileInfoPtr file_info, const pods::ZFKVRCDravoRequest& create_options)
    : KNOutboxVRCConversionTask(std::move(file_info), create_options.dict()) {}

std::string KNOutboxDRVTask::failedText() const { return app::KNString::IDS_CREATE_FAILED_ERROR(); }
std::string KNOutboxDRVTask::completedText() const { return app::KNString::IDS_CREATE_SERVICE_COMPLETED(); }

std::shared_ptr<pods::ZFKDEXRequest> KNOutboxDRVTask::post(
    pods::ZFKVRC& client, const std::optional<pods::ZFKVRCThirdPartyAuthentication>& third_party,
    pods::ZFKVRC::Completion completion) const {
  return client.postDravoWithOptions(pods::ZFKVRCDravoRequest(requestBody()), third_party, std::move(completion));
}

std::shared_ptr<app::PKNFileInfo> KNOutboxDRVTask::copy() const {
  // Starts from an empty task, so what the copy carries comes from copyConversionFieldsTo.
  std::shared_ptr<KNOutboxDRVTask> other(new KNOutboxDRVTask());
  copyConversionFieldsTo(*other);
  return other;
}

}  // namespace folivo
