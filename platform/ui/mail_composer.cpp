#include "platform/ui/mail_composer.h"

#include "platform/ui/back_end.h"
#include "platform/ui/window.h"

namespace platform::ui {

bool MailComposer::Present(Window& window) {
  BackEnd* back_end = window.back_end();
  if (!back_end || !back_end->ComposeMail(message_)) return false;
  if (finish_) finish_(Result::kHandedOver);
  return true;
}

}  // namespace platform::ui
