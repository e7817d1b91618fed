/*
 * Starts the shared network monitor by asking it a question whose answer is dropped.
 */
#include "app/shell/pkn_reachability.h"

#include "platform/net/reachability.h"

namespace app {

void PKNNetworkReachability::startMonitoring() { platform::net::Reachability::Shared().IsReachable(); }

}  // namespace app
