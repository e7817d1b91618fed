#include "platform/ui/mail_composer.h"

#include "platform/ui/back_end.h"
#include "platform/ui/window.h"

namespace platform::ui {

bool MailComposer::Present(Window& window) {
  BackEnd* back_end = window.back_end();
  if (!back_end) return false;
  // The finish is copied: the composer may be gone when the answer comes.
  return back_end->ComposeMail(message_, [finish = finish_](bool taken, const std::string& failure) {
    if (finish) finish(taken ? Result::kHandedOver : Result::kNoMailProgram, failure);
  });
}

}  // namespace platform::ui
