/*
 * Creates the shared identity client on the heap and never destroys it.
 */
#include "services/cloud/kn_ims.h"

namespace folivo {

KNIMS& KNIMS::shared() {
  static KNIMS* ims = new KNIMS();
  return *ims;
}

}  // namespace folivo
