#include "services/cloud/kn_vrc.h"

#include "platform/dispatch/dispatch_queue.h"
#include "services/cloud/kn_ims.h"
#include "services/cloud/sv_services.h"
#include "services/cloud/sv_services_constants.h"

namespace folivo {

KNVRC& KNVRC::shared() {
  static KNVRC* const instance = new KNVRC();  // lives for the whole run
  return *instance;
}

// Its answers on the main loop: the outbox tasks that post through it go
// on to toasts and lists there.
KNVRC::KNVRC()
    : pods::ZFKVRC(pods::ZFKVRCConfiguration::configurationForEnvironment(
                       static_cast<int>(SVServices::serverOption()), SVServicesConstants::productAPIClientID()),
                   &platform::dispatch::MainQueue()) {
  setIms(&KNIMS::shared());
}

}  // namespace folivo
