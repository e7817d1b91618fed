// One of a file row's actions: its title, whether it destroys (shown red),
// and what choosing it does.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace app {

class KNFileEditAction {
 public:
  static std::shared_ptr<KNFileEditAction> editActionWithTitle(std::string title, bool destructive,
                                                               std::function<void()> handler) {
    return std::shared_ptr<KNFileEditAction>(new KNFileEditAction(std::move(title), destructive, std::move(handler)));
  }
  const std::string& title() const { return title_; }
  bool destructive() const { return destructive_; }
  const std::function<void()>& handler() const { return handler_; }

 private:
  KNFileEditAction(std::string title, bool destructive, std::function<void()> handler)
      : title_(std::move(title)), destructive_(destructive), handler_(std::move(handler)) {}
  std::string title_;
  bool destructive_;
  std::function<void()> handler_;
};

}  // namespace app
