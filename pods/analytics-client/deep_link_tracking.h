// Deep links that carry campaign parameters in their query: the link's
// parameters become context data ("ctx" names lose the prefix, "qnl" names
// become "a.acquisition.custom."), kept when they hold "a.deeplink.id",
// and taken by the first hit that wants them: the next session's launch
// hit, or else the internal action "QuendalLink" sent for the link itself.
#pragma once

#include <optional>
#include <string>

#include "platform/settings/value.h"

namespace pods {

class QNLAnalyticsTrackQuendalLink {
 public:
  static void trackQuendalLink(const std::string& url);
  static void prepareQuendalLinkTracking(const std::string& url);
  // The pending data, once; waits up to half a second while a link is
  // being prepared on another thread, none when nothing is.
  static std::optional<platform::settings::Dictionary> consumeQuendalLinkData();
  // The context data of a link's query (whether kept or not).
  static platform::settings::Dictionary parseQuendalLink(const std::string& url);
};

}  // namespace pods
