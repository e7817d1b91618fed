/*
 * Instantiates once the two specialisations that the header declares extern.
 */
#include "engine/foundation/base/compact_optional.h"

namespace mvk {

template class compact_optional<long>;
template class compact_optional<unsigned long>;

}  // namespace mvk
