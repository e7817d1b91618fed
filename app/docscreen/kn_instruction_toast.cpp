#include "app/docscreen/kn_instruction_toast.h"

#include "app/docscreen/kn_commenting_mode_screen.h"
#include "platform/settings/user_defaults.h"

namespace app {

void showInstructionToast(KNCommentingModeScreen& screen, const std::string& instruction, const char* prefKey,
                          std::int64_t limit) {
  screen.announce(instruction);
  if (!prefKey) return;
  platform::settings::UserDefaults& defaults = platform::settings::UserDefaults::Standard();
  const std::int64_t count = defaults.IntegerForKey(prefKey);
  if (count >= limit) return;
  defaults.SetInteger(prefKey, count + 1);
  screen.dismissToastsOfStyle(kInstructionToastStyle);
  screen.showToast(instruction, kInstructionToastStyle);
}

}  // namespace app
