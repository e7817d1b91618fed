// Sets the cloud store up as a source at start: cloud folders open their
// list, and the back end registers unless the managed configuration turns
// the cloud store off. Once per process.
#pragma once

namespace app {

void installCloudStore();

}  // namespace app
