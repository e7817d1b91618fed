/*
 * Builds the tessellator's exception record in one place and throws it by value.
 */
#include "engine/tessellator/tess_types.h"

namespace BTESS {

void throwTessException(std::int32_t code, const char* message, const char* sourceFile,
                        std::int32_t line) {
  throw BTessBaseException{code, message, sourceFile, line};
}

}  // namespace BTESS
