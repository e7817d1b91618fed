// Acquisition: where an installation came from. At the install launch the
// configured acquisition server is asked for the referrer data of the
// campaign link that led here; it is merged into the lifecycle data and
// the install hit (which waits for it at most the configured referrer
// time-out), stored for later launches and handed to the app's data
// callback. An app may also announce a campaign start. Nothing is asked
// without the user's consent; identifiers are percent-encoded. This
// platform has no search-ads attribution, so no install hit waits for one.
#pragma once

#include <optional>
#include <string>

#include "platform/settings/value.h"

namespace pods {

// At the install launch (acquisition configured): the wait and the fetch start.
void QNLAcquisitionStartReferrerFetch();
// Returns once the referrer's wait is over, or after the referrer time-out.
void QNLAcquisitionWaitForReferrer();
// The synchronous fetch and its processing.
void QNLAcquisitionFetchReferrerData();
// The processing of a referrer answer (for the fetch and the fuzzer).
void QNLAcquisitionProcessReferrerResponse(const std::string& body);
void QNLAcquisitionCampaignStart(const std::string& app_id, const platform::settings::Dictionary& data);
std::optional<platform::settings::Dictionary> QNLStoredAcquisitionData();

}  // namespace pods
