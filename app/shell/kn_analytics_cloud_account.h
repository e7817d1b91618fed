// What the app's analytics learn of the cloud account, answered by the
// cloud services' sign-in manager; the launch installs it.
#pragma once

#include <optional>
#include <string>

#include "app/analytics/kn_zfk_analytics.h"

namespace app {

class KNAnalyticsCloudAccount final : public KNAnalyticsAccount {
 public:
  bool isSignedIn() const override;
  std::optional<std::string> quendalID() const override;
  // The cloud services keep no business source yet.
  std::optional<std::string> businessSource() const override { return std::nullopt; }
};

}  // namespace app
