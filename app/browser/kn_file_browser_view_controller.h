// The file browser: the app's home tool. It shows one storage source at a
// time (Recent, the Documents folder, other locations picked through the
// desktop's chooser, the outbox when it holds work), each in its own
// navigation controller kept with the source, so a source's stack (an
// opened sub-folder) survives switching away and back. The source switcher
// offers the sources section by section; the chosen one is remembered
// across runs. Coming back to the browser from the document viewer closes
// the open document.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/browser/kn_file_browser_source_switcher.h"
#include "app/files/kn_file_system_protocol.h"
#include "app/tools/kn_tools_aware_navigation_controller.h"
#include "app/tools/kn_tools_aware_protocol.h"
#include "platform/dispatch/observation.h"
#include "platform/ui/view_controller.h"
#include "pods/building-blocks/prefs.h"

namespace app {

extern const pods::BBPref<pods::PrefKind::kString> lastSelectedSourceUniqueID;
extern const pods::BBPref<pods::PrefKind::kDictionary> analyticsFileSourceTypeCounts;
extern const pods::BBPref<pods::PrefKind::kBoolean> wentBackToFileBrowserUponRatingCandidacyOnePromotion;
extern const pods::BBPref<pods::PrefKind::kBoolean> wentBackToFileBrowserUponRatingCandidacyTwoPromotion;

// The navigation controller each source's list is shown in: the bar is
// hidden on the source's root list (it brings its own top bar) and shown
// on anything pushed over it.
class KNFileBrowserNavigationController : public KNToolsAwareNavigationController {
 public:
  using KNToolsAwareNavigationController::KNToolsAwareNavigationController;
  void didBecomeTopViewController(platform::ui::ViewController* incoming, bool animated) override;
};

// The recent files of every source.
class KNFileBrowserSourceRecent final : public KNFileBrowserSourceProtocol {
 public:
  std::string uniqueId() const override { return "Recent"; }
  std::string name() const override;
  std::string accessibilityIdentifier() const override { return "Recent"; }
  std::string analyticsFileListType() const override { return "Recent"; }
  std::shared_ptr<platform::ui::ViewController> fileListViewController() override;
  void sendAnalyticsEvent() override;
  void wasChosenFromView(platform::ui::View*, std::function<void()> activate) override {
    if (activate) activate();
  }

 private:
  std::shared_ptr<platform::ui::ViewController> file_list_view_controller_;
};

// Files waiting to go to a service: the section holds the source while the
// app's outbox queue holds tasks. Its list belongs to the service screens;
// until they bring it, the source shows an empty one.
class KNFileBrowserSourceOutbox final : public KNFileBrowserSourceProtocol {
 public:
  KNFileBrowserSourceOutbox();
  std::string uniqueId() const override { return "Outbox"; }
  std::string name() const override;
  std::string accessibilityIdentifier() const override { return "Outbox"; }
  std::string analyticsFileListType() const override { return "OUTBOX"; }
  std::shared_ptr<platform::ui::ViewController> fileListViewController() override { return file_list_view_controller_; }
  void sendAnalyticsEvent() override;
  void wasChosenFromView(platform::ui::View*, std::function<void()> activate) override {
    if (activate) activate();
  }
  // The service screens' list, installed at start.
  void setFileListViewController(std::shared_ptr<platform::ui::ViewController> list) {
    file_list_view_controller_ = std::move(list);
  }

 private:
  std::shared_ptr<platform::ui::ViewController> file_list_view_controller_;
};

class KNFileBrowserSourceSectionRecent final : public KNFileBrowserSourceSectionProtocol {
 public:
  static const std::shared_ptr<KNFileBrowserSourceSectionRecent>& shared();
  std::vector<std::shared_ptr<KNFileBrowserSourceProtocol>> sources() const override { return sources_; }

 private:
  std::vector<std::shared_ptr<KNFileBrowserSourceProtocol>> sources_{std::make_shared<KNFileBrowserSourceRecent>()};
};

class KNFileBrowserSourceSectionOutbox final : public KNFileBrowserSourceSectionProtocol {
 public:
  static const std::shared_ptr<KNFileBrowserSourceSectionOutbox>& shared();
  // Whether the outbox holds work, when the services' transfers are to be
  // asked too (tests; none: the app's outbox queue alone is asked).
  static void setQueueQuestion(std::function<bool()> holds_work);
  // The outbox source while it holds work, else none (asked at every fill).
  std::vector<std::shared_ptr<KNFileBrowserSourceProtocol>> sources() const override;
  const std::shared_ptr<KNFileBrowserSourceOutbox>& source() const { return source_; }

 private:
  std::shared_ptr<KNFileBrowserSourceOutbox> source_ = std::make_shared<KNFileBrowserSourceOutbox>();
};

class KNFileBrowserViewController : public platform::ui::ViewController, public KNToolPrimaryControllerProtocol {
 public:
  static std::shared_ptr<KNFileBrowserViewController> shared();
  // Drops the browser (tests: the next shared() makes a new one from the
  // back ends registered then).
  static void resetSharedForTesting();
  static std::string notificationShowSourceSwitcher() { return "KNFileBrowserViewController.notificationShowSourceSwitcher"; }

  KNFileBrowserViewController();
  ~KNFileBrowserViewController() override;
  // Builds the top bar and the observers (once held by a shared pointer).
  void init();

  // The sections in the switcher's order, built on first use from the
  // back ends registered then.
  const std::vector<std::shared_ptr<KNFileBrowserSourceSectionProtocol>>& sourceSections();
  std::shared_ptr<KNFileBrowserSourceProtocol> activeSource() const { return active_source_.lock(); }
  const std::shared_ptr<platform::ui::ViewController>& activeSourceViewController() const {
    return active_source_view_controller_;
  }
  void setActiveSource(const std::shared_ptr<KNFileBrowserSourceProtocol>& source);
  // Back on a list that leads back: the last source shown that does not
  // (the local one when there was none or it is gone).
  void leadBack();
  void setInitialSource();
  void addFileSystemManagerForFileSystemId(const std::string& file_system_id);
  // The source's navigation controller, made on its first showing and kept.
  std::shared_ptr<KNFileBrowserNavigationController> wrappingNavigiationControllerForSource(
      const std::shared_ptr<KNFileBrowserSourceProtocol>& source);
  void showSourceSwitcherFromButton(platform::ui::View* button, platform::ui::View* chevron);
  void showSourceSwitcher();
  // The switcher open now, if any.
  KNFileBrowserSourceSwitcher* sourceSwitcher() const { return switcher_.lock().get(); }
  std::shared_ptr<KNFileBrowserSourceProtocol> recentSource() const;
  std::shared_ptr<KNFileBrowserSourceProtocol> localSource() const;
  void resetLastSelectedSource();
  std::optional<std::int64_t> analyticsIncrementAndGetCountForFileSourceType(const std::optional<std::string>& type);
  void incrementCountForFileSourceType(const std::optional<std::string>& type);
  // Where the browser's events go (the file browser's sink).
  static void trackEvent(const std::string& event);

  // ---- The tool protocol
  std::shared_ptr<platform::ui::View> topBarView() override { return top_bar_view_; }
  const KNTool& tool() const override;
  void didActivateWithPreviousTool(const KNTool* previous) override;
  void willShowToolSwitcher() override;
  bool shouldPreventShowingToolSwitcher() override;

  void LoadView() override;
  void ViewDidLoad() override;
  void ViewWillAppear(bool animated) override;
  void ViewDidDisappear(bool animated) override;
  void DidMoveToParent(platform::ui::ViewController* parent) override;

 private:
  // The source a notice names by its sender (none for another object).
  std::shared_ptr<KNFileBrowserSourceProtocol> sourceWithSender(const void* sender);

  std::weak_ptr<KNFileBrowserSourceProtocol> active_source_;
  std::weak_ptr<KNFileBrowserSourceProtocol> came_from_;
  std::shared_ptr<platform::ui::View> top_bar_view_;
  std::shared_ptr<platform::ui::ViewController> active_source_view_controller_;
  std::vector<std::shared_ptr<KNFileBrowserSourceSectionProtocol>> source_sections_;
  // The wrapping controllers, kept with their sources (which live as
  // long as their sections, the browser's whole life).
  std::map<const KNFileBrowserSourceProtocol*, std::shared_ptr<KNFileBrowserNavigationController>> wrapping_;
  std::weak_ptr<KNFileBrowserSourceSwitcher> switcher_;
  bool appeared_ = false;
  bool sections_built_ = false;
  std::vector<platform::dispatch::Observation> observers_;
};

}  // namespace app
