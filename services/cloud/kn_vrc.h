// The app's client of the maker's conversion service: one instance, set up
// for the services server option with the product's client id and the
// app's identity client. (The server-name override of the conversion API
// does not apply to it.)
#pragma once

#include "pods/vrc/zfk_vrc.h"

namespace folivo {

class KNVRC : public pods::ZFKVRC {
 public:
  // Made once, on first use, safely against concurrent first calls.
  static KNVRC& shared();

 private:
  KNVRC();
};

}  // namespace folivo
