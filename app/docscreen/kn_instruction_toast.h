// A tool's instruction: always announced to the screen reader, and shown as
// a toast (style 1, replacing the toasts of that style) while the count
// stored under the key is below the limit, which each showing raises.
#pragma once

#include <cstdint>
#include <string>

namespace app {

class KNCommentingModeScreen;

inline constexpr std::int32_t kInstructionToastStyle = 1;

void showInstructionToast(KNCommentingModeScreen& screen, const std::string& instruction, const char* prefKey,
                          std::int64_t limit);

}  // namespace app
