// The outbox task that has the conversion service make a PDF from a file
// it reads by reference (a Dravo job).
#pragma once

#include "services/workflows/kn_outbox_vrc_conversion_task.h"

namespace folivo {

class KNOutboxDRVTask : public KNOutboxVRCConversionTask {
 public:
  static constexpr const char* kKind = "KNOutboxDRVTask";
  static void registerKind();

  KNOutboxDRVTask(app::PKNFileInfoPtr file_info, const pods::ZFKVRCDravoRequest& create_options);

  pods::ZFKVRCDravoRequest createOptions() const { return pods::ZFKVRCDravoRequest(requestBody()); }

  std::string archiveKind() const override { return kKind; }
  std::shared_ptr<app::PKNFileInfo> copy() const override;

 protected:
  const char* requestKey() const override { return "createOptions"; }
  std::string failedText() const override;
  std::string completedText() const override;
  std::shared_ptr<pods::ZFKDEXRequest> post(pods::ZFKVRC& client,
                                            const std::optional<pods::ZFKVRCThirdPartyAuthentication>& third_party,
                                            pods::ZFKVRC::Completion completion) const override;

 private:
  KNOutboxDRVTask() = default;
};

}  // namespace folivo
