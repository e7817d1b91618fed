#include "services/cloud/kn_vrc.h"

#include "services/cloud/kn_ims.h"
#include "services/cloud/sv_services.h"
#include "services/cloud/sv_services_constants.h"

namespace folivo {

KNVRC& KNVRC::shared() {
  static KNVRC* const instance = new KNVRC();  // lives for the whole run
  return *instance;
}

KNVRC::KNVRC()
    : pods::ZFKVRC(pods::ZFKVRCConfiguration::configurationForEnvironment(
          static_cast<int>(SVServices::serverOption()), SVServicesConstants::productAPIClientID())) {
  setIms(&KNIMS::shared());
}

}  // namespace folivo
