// Mail handed to the desktop's mail program: through the desktop portal's
// Email interface where it answers, else through xdg-email (Debian's
// xdg-utils), each field one argument of its own and the program started
// without a shell, so no text of a mail is ever read as a command.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "platform/ui/mail_composer.h"

typedef struct _GDBusConnection GDBusConnection;

namespace platform::ui::gtk {

// xdg-email's arguments for the message, the program's name first; empty
// recipients are left out (xdg-email refuses them).
std::vector<std::string> XdgEmailArguments(const MailMessage& message);

// Starts xdg-email, found on PATH, with the message's arguments; its id,
// or none when it could not be started.
// Its error output goes to error_output where that is an open file, else
// nowhere.
std::optional<pid_t> StartXdgEmail(const MailMessage& message, int error_output = -1);

// Waits for a started hand-over: xdg-email's exit status (-1 when it was
// killed by a signal).
int WaitForXdgEmail(pid_t process);

// Asks the Email portal on the bus to compose the message (attachments
// passed as open files); false when no portal answers or it refuses.
bool ComposeThroughPortal(const MailMessage& message, GDBusConnection* bus);

// The back end's hand-over: the session bus's portal, else xdg-email. False
// when neither could be asked. Else `done` comes on the main loop: true when
// the portal took the mail, when xdg-email exits well, or when it is still
// running after `stillRunningSeconds` (it may wait for the mail program it started);
// false when it exits with a failure (no mail program is set up), with the
// last line it wrote to its error output.
bool HandOverMail(const MailMessage& message, MailDone done,
                  unsigned stillRunningSeconds = 3);

// The same, asking the portal on `bus` (none when null) instead of the
// session bus's: GIO keeps the process's first session bus for good, so
// only this way can a test of a process that has met a real portal go
// without one.
bool HandOverMailThrough(GDBusConnection* bus, const MailMessage& message,
                         MailDone done, unsigned stillRunningSeconds);

}  // namespace platform::ui::gtk
