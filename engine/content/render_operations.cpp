/*
 * Builds the shared table on first use, with its pointers zeroed.
 */
#include "engine/content/render_operations.h"

namespace morvane::pdf::content {

RenderOperations& GetRenderOperations() {
  static RenderOperations table{};
  return table;
}

}  // namespace morvane::pdf::content
