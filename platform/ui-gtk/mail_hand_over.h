// Mail handed to the desktop's mail program through xdg-email (Debian's
// xdg-utils): each field one argument of its own, the program started
// without a shell, so no text of a mail is ever read as a command.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/ui/mail_composer.h"

namespace platform::ui::gtk {

// xdg-email's arguments for the message, the program's name first; empty
// recipients are left out (xdg-email refuses them).
std::vector<std::string> XdgEmailArguments(const MailMessage& message);

// Starts xdg-email, found on PATH, with the message's arguments; its id,
// or none when it could not be started.
std::optional<pid_t> StartXdgEmail(const MailMessage& message);

// Waits for a started hand-over: xdg-email's exit status (-1 when it was
// killed by a signal).
int WaitForXdgEmail(pid_t process);

// The back end's hand-over: true when xdg-email started; it is reaped in
// the background (it may wait for the mail program).
bool HandOverMail(const MailMessage& message);

}  // namespace platform::ui::gtk
