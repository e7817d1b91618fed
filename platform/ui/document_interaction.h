// A file offered to the other applications of the desktop that open its
// kind ("Open With"): the back end lists them (the desktop's chooser), the
// user picks one, which is started with the file; did-end names it, or
// dismissed says the user picked none.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform::ui {

class Window;

class DocumentInteraction {
 public:
  // The file offered (a path).
  void set_url(std::string path) { url_ = std::move(path); }
  const std::string& url() const { return url_; }

  // The application the file went to (its desktop id; empty when the
  // desktop does not say which).
  std::function<void(const std::string& application)> did_end_sending_to_application;
  std::function<void()> did_dismiss_open_in_menu;

  // Shows the chooser over the window; false, with no callback, when no
  // application opens the file's kind. The callbacks come on the main
  // loop and may outlive this object (they are copied).
  bool PresentOpenInMenu(Window& window);

 private:
  std::string url_;
};

}  // namespace platform::ui
