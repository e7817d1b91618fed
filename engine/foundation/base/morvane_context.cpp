#include "engine/foundation/base/morvane_context.h"

#include "engine/foundation/base/wrap_global.h"

namespace morvane {

MVK_REGISTER_GLOBAL(MorvaneContext);

MorvaneContext& GetMorvaneContext() { return mvk::wrap_global<MorvaneContext>::get(); }

}  // namespace morvane
