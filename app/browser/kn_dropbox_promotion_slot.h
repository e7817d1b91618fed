// Where the Dropbox source puts its promotion card, which every file list
// asks for a moment after it appears and whenever the app becomes active
// (the browser comes before the Dropbox source and cannot name it). The
// card decides for itself whether to show; without the Dropbox source
// nothing happens.
//
// Main loop only.
#pragma once

#include <functional>
#include <utility>

namespace app {

class KNDropboxPromotionSlot {
 public:
  // How long after an appearance the list asks, in seconds: the screen has
  // settled, and a switcher that opened by itself is counted by then.
  static constexpr double kDelay = 2;

  // Null: none.
  static void install(std::function<void()> display) { slot() = std::move(display); }
  static bool installed() { return static_cast<bool>(slot()); }
  static void displayPromotionPromptIfAppropriate() {
    if (const std::function<void()> display = slot()) display();
  }

 private:
  static std::function<void()>& slot() {
    static std::function<void()> display;
    return display;
  }
};

}  // namespace app
