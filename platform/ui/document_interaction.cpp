/*
 * Passes the file to the window's back end and sorts the answer: an application name means it was
 * sent, none means the menu was dismissed.
 */
#include "platform/ui/document_interaction.h"

#include "platform/ui/back_end.h"
#include "platform/ui/window.h"

namespace platform::ui {

bool DocumentInteraction::PresentOpenInMenu(Window& window) {
  BackEnd* back_end = window.back_end();
  if (!back_end || url_.empty()) return false;
  return back_end->PresentOpenWith(
      url_, [did_end = did_end_sending_to_application,
             dismissed = did_dismiss_open_in_menu](const std::optional<std::string>& application) {
        if (application) {
          // Either callback may be unset, and calling an empty std::function throws.
          if (did_end) did_end(*application);
        } else if (dismissed) {
          dismissed();
        }
      });
}

}  // namespace platform::ui
