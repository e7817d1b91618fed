// The hand-off to the sibling form-filling app: whether the desktop has
// an application for its URL scheme, and handing it a document through
// the family's shared container (a copy and a property list of its
// display name in the container's inbox) and a URL of its scheme.
//
// Nothing is written before the desktop is known to have the app; a
// hand-off that fails removes what it wrote. The inbox keeps files for
// 300 s: each hand-off first deletes the plain files whose last change
// is older (the file systems here keep no reliable birth time). Main
// thread only.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace app {

class KNPennetController {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  using Opener = std::function<bool(const std::string& url)>;

  static KNPennetController& shared();

  // The desktop names an application for the scheme (GIO; no shell).
  bool pennetAppIsInstalled() const;
  // The app at its start screen; writes nothing.
  bool attemptToOpenPennetApp();
  // Hands the document over (or, without one or without the shared
  // container, opens the start screen); true when the URL was opened.
  // False, writing nothing, when the app is missing.
  bool attemptToOpenPennetAppForDocumentPath(const std::optional<std::string>& path,
                                             const std::optional<std::string>& display_name);
  // Creates the folder when missing; deletes the plain files (no links,
  // no folders) last changed more than 300 s before now. Failures ignored.
  void cleanUpInbox(const std::string& inbox) const;

  // Tests: the clock for inbox ages, how URLs are opened (default: the
  // key window's back end), and the check for the app (default: GIO's).
  void setClockForTesting(Clock clock) { clock_ = std::move(clock); }
  void setOpenerForTesting(Opener opener) { opener_ = std::move(opener); }
  void setInstalledCheckForTesting(std::function<bool()> check) { installed_check_ = std::move(check); }
  // The last error alert's message (empty: none shown).
  const std::optional<std::string>& lastAlertMessage() const { return last_alert_; }

 private:
  KNPennetController() = default;
  void presentError(const std::optional<std::string>& message);

  Clock clock_;
  Opener opener_;
  std::function<bool()> installed_check_;
  std::optional<std::string> last_alert_;
};

}  // namespace app
