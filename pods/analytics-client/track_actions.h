// How a call becomes an analytics hit: the request assembly
// (QNLTrackAnalyticsHit: device context data, variables, the nested "c"
// frame, the body "ndh=1...") and the ways into it, the app's actions
// ("a.action", "KXACTION:"), the client's own internal actions
// ("a.internalaction", "QNLINTERNAL:"), states and coordinates. Each entry
// returns at once; the hit is built on the analytics queue. Nothing is
// built while the user has opted out.
#pragma once

#include <cstdint>
#include <string>

#include "platform/settings/value.h"

namespace pods {

// On the analytics queue only.
void QNLTrackAnalyticsHit(const platform::settings::Dictionary& context_data,
                          const platform::settings::Dictionary& variables, std::int64_t timestamp);
// The body the assembly would store for that data (on the analytics queue),
// and, when asked, the hit's final variables and context data.
std::string QNLBuildAnalyticsHitBody(const platform::settings::Dictionary& context_data,
                                     const platform::settings::Dictionary& variables, std::int64_t timestamp,
                                     platform::settings::Dictionary* final_variables = nullptr,
                                     platform::settings::Dictionary* final_context = nullptr);

// start_lifecycle: a foreground action opens or resumes a session first.
void QNLTrackAction(const std::string& action, const platform::settings::Dictionary& data,
                    bool start_lifecycle = true);
void QNLTrackInternalAction(const std::string& action, const platform::settings::Dictionary& data,
                            std::int64_t timestamp, bool start_lifecycle = false);
void QNLTrackState(const std::string& state, const platform::settings::Dictionary& data);
// False (with the warning) for coordinates outside 0 to 1 or a blank name.
bool QNLTrackCoordinates(const std::string& name, float x, float y, const platform::settings::Dictionary& data);

}  // namespace pods
