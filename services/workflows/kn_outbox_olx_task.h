// The outbox task that has the conversion service export a PDF it reads
// by reference into another format (an Olvex job).
#pragma once

#include "services/workflows/kn_outbox_vrc_conversion_task.h"

namespace folivo {

class KNOutboxOLXTask : public KNOutboxVRCConversionTask {
 public:
  static constexpr const char* kKind = "KNOutboxOLXTask";
  static void registerKind();

  KNOutboxOLXTask(app::PKNFileInfoPtr file_info, const pods::ZFKVRCOlvexRequest& export_options);

  pods::ZFKVRCOlvexRequest exportOptions() const { return pods::ZFKVRCOlvexRequest(requestBody()); }

  std::string archiveKind() const override { return kKind; }
  std::shared_ptr<app::PKNFileInfo> copy() const override;

 protected:
  const char* requestKey() const override { return "exportOptions"; }
  std::string failedText() const override;
  std::string completedText() const override;
  std::shared_ptr<pods::ZFKDEXRequest> post(pods::ZFKVRC& client,
                                            const std::optional<pods::ZFKVRCThirdPartyAuthentication>& third_party,
                                            pods::ZFKVRC::Completion completion) const override;

 private:
  KNOutboxOLXTask() = default;
};

}  // namespace folivo
