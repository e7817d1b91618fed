/*
 * Turns a decoder status into a thrown exception; control does not return.
 */
#include "engine/codecs/jbig2/jbig2_status.h"

#include <stdexcept>

#include "engine/foundation/base/exceptions.h"

namespace mvk {

void throw_for_status(int status) {
  if (status == 1) throw std::invalid_argument("");
  throw unknown();
}

}  // namespace mvk
