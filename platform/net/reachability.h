// Whether the network can be reached, the project's one answer to it: GIO's
// network monitor (a default route exists), unless a test set the answer.
// Loopback hosts are always reachable by the monitor's answer (a test's
// answer holds for them too, so that tests on 127.0.0.1 can drop the
// network). Observers hear each change: the
// monitor's signal (delivered where GLib's default main context runs, as in
// the window) and every answer a test sets.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

namespace platform::net {

class Reachability {
 public:
  using Observer = std::function<void(bool reachable)>;

  static Reachability& Shared();

  // The current answer (asked of the monitor at each call).
  bool IsReachable();
  // The answer for a request to that URL: a test's answer, else loopback
  // hosts always are, else the monitor's.
  bool IsReachable(std::string_view url);

  // A token for RemoveObserver. Observers run on the thread of the change
  // and must not add or remove observers.
  int AddObserver(Observer observer);
  void RemoveObserver(int token);

  // Tests: the answer from now on (nothing: the monitor's again).
  void SetForTesting(std::optional<bool> reachable);

  // The monitor's change signal (public for its C callback).
  void MonitorChanged(bool reachable);

 private:
  Reachability() = default;
  void Notify(bool reachable);

  std::recursive_mutex mutex_;
  std::optional<bool> forced_;
  bool connected_ = false;
  int next_token_ = 1;
  std::map<int, Observer> observers_;
};

}  // namespace platform::net
