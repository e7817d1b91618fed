// `folivo-view --outbox`: the user's outbox in a window of its own, as
// the app's Outbox list shows it: the uploads waiting for the cloud store
// and the outbox tasks, each with its state. The window starts no
// transfer (the app does); Clear and a row's swipe act on the stored
// queues. With FOLIVO_VIEW_REPORTS set, each listing is reported on
// standard output ("outbox rows N: NAME, ...").
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace folivo::view {

// args: what follows --outbox.
int RunOutbox(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace folivo::view
