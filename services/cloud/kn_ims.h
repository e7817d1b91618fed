// The app's identity client: the one instance the conversion client uses.
#pragma once

#include "pods/ims/zfk_ims.h"

namespace folivo {

class KNIMS : public pods::ZFKIMS {
 public:
  // Made once, on first use, safely against concurrent first calls.
  static KNIMS& shared();

 private:
  KNIMS() = default;
};

}  // namespace folivo
