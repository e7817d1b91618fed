/*
 * Shows one storage source's file list at a time in the home screen and remembers the choice
 * between launches. Every change of source ends in setActiveSource: the restored choice at load, a
 * row picked in the switcher, a source's notification, a list's back action. That method swaps the
 * source's navigation controller in as the child and its top bar into a container kept apart from
 * the browser's own view. Sources come from sections built on first use and are told apart by
 * address. The browser must be owned by a shared_ptr before init runs, and the long-lived
 * callbacks hold it weakly.
 */
#include "app/browser/kn_file_browser_view_controller.h"

#include "app/analytics/kn_zfk_analytics.h"
#include "app/browser/kn_dropbox_add_account_section_slot.h"
#include "app/browser/kn_file_browser_source_constants.h"
#include "app/browser/pkn_documents_file_list_view_controller.h"
#include "app/browser/pkn_file_browser_utils.h"
#include "app/browser/pkn_recent_file_list_view_controller.h"
#include "app/files/kn_document_viewer.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_local_file_system_manager.h"
#include "app/files/kn_shell_services.h"
#include "app/strings/kn_string.h"
#include "app/tools/kn_tool.h"
#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/dispatch/notification_center.h"
#include "platform/ui/navigation_controller.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "services/workflows/kn_outbox_queue.h"

namespace app {

namespace bbui = platform::ui;

// Written on each change of source by setActiveSource, read by setInitialSource when the view
// loads, and cleared by resetLastSelectedSource.
const pods::BBPref<pods::PrefKind::kString> lastSelectedSourceUniqueID{"lastSelectedSourceUniqueID"};
// Maps a file source type to the number of times a document of that type was counted on the way
// back to the browser.
const pods::BBPref<pods::PrefKind::kDictionary> analyticsFileSourceTypeCounts{"analyticsFileSourceTypeCounts"};
// This flag and the next are set to true in didActivateWithPreviousTool, for candidate status 1
// and 2 respectively; nothing here sets them back to false.
const pods::BBPref<pods::PrefKind::kBoolean> wentBackToFileBrowserUponRatingCandidacyOnePromotion{
    "wentBackToFileBrowserUponRatingCandidacyOnePromotion"};
const pods::BBPref<pods::PrefKind::kBoolean> wentBackToFileBrowserUponRatingCandidacyTwoPromotion{
    "wentBackToFileBrowserUponRatingCandidacyTwoPromotion"};

namespace {

// Returned by reference so that shared() can fill the slot and resetSharedForTesting() can empty
// it.
std::shared_ptr<KNFileBrowserViewController>& sharedBrowser() {
  static std::shared_ptr<KNFileBrowserViewController> browser;
  return browser;
}

// An empty function means nobody has supplied an answer, and the outbox section then looks at the
// queue itself.
std::function<bool()>& outboxQueueQuestion() {
  static std::function<bool()> question;
  return question;
}

// A manager's sources as the switcher's section, asked anew at every fill.
class ManagerSection final : public KNFileBrowserSourceSectionProtocol {
 public:
  // The manager must not be null, since sources() uses it unchecked;
  // addFileSystemManagerForFileSystemId makes a section just for a manager it found.
  explicit ManagerSection(std::shared_ptr<KNFileSystemManagerProtocol> manager) : manager_(std::move(manager)) {}
  std::vector<std::shared_ptr<KNFileBrowserSourceProtocol>> sources() const override {
    std::vector<std::shared_ptr<KNFileBrowserSourceProtocol>> out;
    // A manager's instance that does not implement the browser's source protocol is left out of
    // the section.
    for (const auto& instance : manager_->sources())
      if (auto source = std::dynamic_pointer_cast<KNFileBrowserSourceProtocol>(instance)) out.push_back(source);
    return out;
  }
  const std::shared_ptr<KNFileSystemManagerProtocol>& manager() const { return manager_; }

 private:
  std::shared_ptr<KNFileSystemManagerProtocol> manager_;
};

// The outbox's list until the services' workflows bring theirs: empty.
class EmptyContents final : public PKNFolderContentsProviderBase {
 public:
  // Reports the empty result at once, so the list gets its answer without any loading step.
  void generateFileList() override { fileListGenerated({}); }
  std::string folderName() const override { return KNString::IDS_OUTBOX_LABEL(); }
};

class OutboxFileList final : public PKNFileListViewController {
 public:
  // The outbox has no folder on disk here, so its label serves as the folder's path as well as the
  // title.
  OutboxFileList() : PKNFileListViewController(PKNFolder::folderWithPath(KNString::IDS_OUTBOX_LABEL()), KNString::IDS_OUTBOX_LABEL()) {}
  std::shared_ptr<PKNFolderContentsProviderBase> makeContentsProvider(
      std::shared_ptr<PKNFolder> folder, std::weak_ptr<PKNFolderContentsProviderDelegate> delegate) override {
    return PKNFolderContentsProviderBase::Make<EmptyContents>(std::move(folder), std::move(delegate));
  }
};

// A view whose subviews all take its bounds (the browser's view and its
// top-bar container follow the frame the tool chrome gives them). In the
// top-bar container the source's navigation controller's bar area holds
// the list's own bar, which takes the area's bounds too.
class FillingView final : public bbui::View {
 public:
  // With bars set, the layout reaches one level further down, to the subviews of each subview.
  explicit FillingView(const bbui::Rect& frame = {}, bool bars = false) : View(frame), bars_(bars) {}
  void LayoutSubviews() override {
    for (const auto& sub : subviews()) {
      // The subview's frame has to be set first, because its bars are then given the bounds that
      // follow from it.
      sub->set_frame(bounds());
      if (bars_)
        for (const auto& bar : sub->subviews()) bar->set_frame(sub->bounds());
    }
  }

 private:
  bool bars_;
};

}  // namespace

// ---- Navigation

void KNFileBrowserNavigationController::didBecomeTopViewController(bbui::ViewController* incoming, bool animated) {
  KNToolsAwareNavigationController::didBecomeTopViewController(incoming, animated);
  if (bbui::ToolBar* bar = toolbar()) bar->set_tint_color(PKNAppDelegateConstants::buttonIconColor());
  // Only the first controller in the stack counts as root. Its list draws its own top bar, so the
  // navigation bar is hidden there and comes back for a folder pushed above it.
  const bool root = !view_controllers().empty() && view_controllers().front().get() == incoming;
  set_navigation_bar_hidden(root);
}

// ---- Recent and Outbox

std::string KNFileBrowserSourceRecent::name() const { return KNString::IDS_RECENTS_HEADING_STR(); }

// The list is made on the first request and kept, so later calls return the same controller with
// its state.
std::shared_ptr<bbui::ViewController> KNFileBrowserSourceRecent::fileListViewController() {
  if (!file_list_view_controller_)
    file_list_view_controller_ = std::make_shared<PKNRecentFileListViewController>(PKNRecentFileListViewController::rootFolder());
  return file_list_view_controller_;
}

void KNFileBrowserSourceRecent::sendAnalyticsEvent() {
  KNFileBrowserViewController::trackEvent(KNZFKAnalytics::MY_DOCUMENTS_SOURCE_SELECTED_RECENT());
}

KNFileBrowserSourceOutbox::KNFileBrowserSourceOutbox() : file_list_view_controller_(std::make_shared<OutboxFileList>()) {}

std::string KNFileBrowserSourceOutbox::name() const { return KNString::IDS_OUTBOX_LABEL(); }

void KNFileBrowserSourceOutbox::sendAnalyticsEvent() {
  KNFileBrowserViewController::trackEvent(KNZFKAnalytics::MY_DOCUMENTS_SOURCE_SELECTED_OUTBOX());
}

const std::shared_ptr<KNFileBrowserSourceSectionRecent>& KNFileBrowserSourceSectionRecent::shared() {
  static const auto section = std::make_shared<KNFileBrowserSourceSectionRecent>();
  return section;
}

const std::shared_ptr<KNFileBrowserSourceSectionOutbox>& KNFileBrowserSourceSectionOutbox::shared() {
  static const auto section = std::make_shared<KNFileBrowserSourceSectionOutbox>();
  return section;
}

// Replaces the look at the outbox queue with the given question; an empty function brings the
// queue back into use.
void KNFileBrowserSourceSectionOutbox::setQueueQuestion(std::function<bool()> holds_work) {
  outboxQueueQuestion() = std::move(holds_work);
}

// The outbox is listed only while it holds work. A question that was set takes precedence over the
// queue, and with neither a question nor a queue the section is empty. As the answer is worked out
// on each call, the source can come and go between two openings of the switcher, and a search
// through the sections misses it while there is no work.
std::vector<std::shared_ptr<KNFileBrowserSourceProtocol>> KNFileBrowserSourceSectionOutbox::sources() const {
  bool holds_work = false;
  if (outboxQueueQuestion()) {
    holds_work = outboxQueueQuestion()();
  } else if (const auto queue = folivo::KNOutboxQueue::shared()) {
    holds_work = !queue->tasks().empty();
  }
  if (holds_work) return {source_};
  return {};
}

// ---- Browser

std::shared_ptr<KNFileBrowserViewController> KNFileBrowserViewController::shared() {
  auto& browser = sharedBrowser();
  if (!browser) {
    // The slot is filled before init() runs, and init() is kept out of the constructor, because
    // shared_from_this() needs an owning shared_ptr to exist already.
    browser = std::make_shared<KNFileBrowserViewController>();
    browser->init();
  }
  return browser;
}

void KNFileBrowserViewController::resetSharedForTesting() {
  sharedBrowser().reset();
  // The presenter is static state of the list class and would otherwise outlive the browser it was
  // made for.
  PKNFileListViewController::setSourceSwitcherPresenter(nullptr);
}

KNFileBrowserViewController::KNFileBrowserViewController() = default;
KNFileBrowserViewController::~KNFileBrowserViewController() = default;

void KNFileBrowserViewController::trackEvent(const std::string& event) { PKNFileBrowserUtils::shared().trackEvent(event); }

void KNFileBrowserViewController::init() {
  // The size is just a starting value: FillingView fits the bars to whatever frame the container
  // is given later.
  top_bar_view_ = std::make_shared<FillingView>(bbui::Rect(0, 0, 375, 44), true);
  auto me = std::static_pointer_cast<KNFileBrowserViewController>(shared_from_this());
  std::weak_ptr<KNFileBrowserViewController> weak = me;
  // Held weakly, since the list class keeps this function for as long as the process runs; once
  // the browser is gone a tap on the button does nothing.
  PKNFileListViewController::setSourceSwitcherPresenter([weak](bbui::View* button, bbui::View* chevron) {
    if (auto browser = weak.lock()) browser->showSourceSwitcherFromButton(button, chevron);
  });
  auto& center = platform::dispatch::NotificationCenter::Default();
  observers_.push_back(center.AddObserver<KNFileBrowserViewController>(
      me, KNFileBrowserSourceConstants::notificationSourceWantsToBeMadeActive(), nullptr, nullptr,
      [](KNFileBrowserViewController& browser, const platform::dispatch::Notification& note) {
        if (KNShellServices::shared().shouldSuppressExternalOpenRequests()) return;
        // A sender that no section lists gives null here, which setActiveSource turns into the
        // local source.
        browser.setActiveSource(browser.sourceWithSender(note.sender));
      }));
  observers_.push_back(center.AddObserver<KNFileBrowserViewController>(
      me, KNFileBrowserSourceConstants::notificationSourceRemoved(), nullptr, nullptr,
      [](KNFileBrowserViewController& browser, const platform::dispatch::Notification& note) {
        // The sender is only compared by address, never used as an object. Once the way back is
        // forgotten, leadBack() ends at the local source.
        if (const auto came_from = browser.came_from_.lock();
            came_from && note.sender == static_cast<const void*>(came_from.get()))
          browser.came_from_.reset();
        const auto active = browser.activeSource();
        // Null makes setActiveSource fall back to the local source, so the browser is not left on
        // the removed source's list.
        if (active && note.sender == static_cast<const void*>(active.get())) browser.setActiveSource(nullptr);
      }));
}

const std::vector<std::shared_ptr<KNFileBrowserSourceSectionProtocol>>& KNFileBrowserViewController::sourceSections() {
  // Built once, on first use (the screen may be made before the launch
  // registered the back ends, never shown before).
  if (!sections_built_) {
    sections_built_ = true;
    // The order of these calls is the order of the sections in the switcher. An id without a
    // registered manager adds nothing, and since the list is not built again, a manager registered
    // after the first use does not appear.
    source_sections_.push_back(KNFileBrowserSourceSectionRecent::shared());
    addFileSystemManagerForFileSystemId(KNLocalFileSystemManager::fileSystemIdentifier());
    addFileSystemManagerForFileSystemId("lanthor");
    addFileSystemManagerForFileSystemId("dropbox");
    source_sections_.push_back(KNFileBrowserSourceSectionOutbox::shared());
    KNDropboxAddAccountSectionSlot::appendTo(source_sections_);
    addFileSystemManagerForFileSystemId("coordinated");
  }
  return source_sections_;
}

// The address must be that of the source's KNFileBrowserSourceProtocol part. In a class with
// several bases a pointer to another base can hold a different address, and the comparison would
// then fail for the same object.
std::shared_ptr<KNFileBrowserSourceProtocol> KNFileBrowserViewController::sourceWithSender(const void* sender) {
  if (!sender) return nullptr;
  for (const auto& section : sourceSections())
    for (const auto& source : section->sources())
      if (static_cast<const void*>(source.get()) == sender) return source;
  return nullptr;
}

void KNFileBrowserViewController::addFileSystemManagerForFileSystemId(const std::string& file_system_id) {
  if (auto manager = KNFileSystemRegistry::shared().fileSystemManagerById(file_system_id))
    source_sections_.push_back(std::make_shared<ManagerSection>(manager));
}

std::shared_ptr<KNFileBrowserSourceProtocol> KNFileBrowserViewController::recentSource() const {
  const auto sources = KNFileBrowserSourceSectionRecent::shared()->sources();
  return sources.empty() ? nullptr : sources.front();
}

// Gives null when no local manager is registered or the registered one is of another type.
// Otherwise the source returned has a list, which setActiveSource relies on for its fallback.
std::shared_ptr<KNFileBrowserSourceProtocol> KNFileBrowserViewController::localSource() const {
  auto manager = std::dynamic_pointer_cast<KNLocalFileSystemManager>(
      KNFileSystemRegistry::shared().fileSystemManagerById(KNLocalFileSystemManager::fileSystemIdentifier()));
  if (!manager) return nullptr;
  // The Documents list is made on the local source's first showing.
  if (!manager->fileListViewController())
    manager->setFileListViewController(
        std::make_shared<PKNDocumentsFileListViewController>(PKNDocumentsFileListViewController::rootFolder()));
  return manager;
}

void KNFileBrowserViewController::LoadView() {
  auto root = std::make_shared<FillingView>();
  root->set_background_color(bbui::Color::White());
  root->set_accessibility_identifier("FileBrowser");
  set_view(root);
}

void KNFileBrowserViewController::ViewDidLoad() {
  ViewController::ViewDidLoad();
  // The first source is chosen here rather than in init(), so making the shared browser does not
  // yet build the sections or any list.
  setInitialSource();
}

void KNFileBrowserViewController::ViewWillAppear(bool animated) {
  ViewController::ViewWillAppear(animated);
  // True from the start of appearing to the end of disappearing; setActiveSource uses it to decide
  // whether to send appearance calls to the lists it swaps.
  appeared_ = true;
}

void KNFileBrowserViewController::ViewDidDisappear(bool animated) {
  ViewController::ViewDidDisappear(animated);
  appeared_ = false;
}

void KNFileBrowserViewController::DidMoveToParent(bbui::ViewController* parent) {
  ViewController::DidMoveToParent(parent);
  // Put into a screen that is shown already (the tool chrome's first
  // tool): the browser and its list appear now.
  if (parent && !appeared_ && view()->window()) {
    BeginAppearance(true, false);
    EndAppearance(true, false);
  }
}

// The stored id counts only if a source with that id is listed now and allows being shown at
// start. Otherwise the match stays null and the local source is shown, whose id then replaces the
// stored one. For example, an outbox id stored yesterday finds no source today if the outbox is
// empty. Should two sources share an id, the later one wins.
void KNFileBrowserViewController::setInitialSource() {
  const std::optional<std::string> stored = lastSelectedSourceUniqueID.get();
  std::shared_ptr<KNFileBrowserSourceProtocol> match;
  if (stored)
    for (const auto& section : sourceSections())
      for (const auto& source : section->sources())
        if (source->uniqueId() == *stored && source->mayBeShownAtStart()) match = source;
  setActiveSource(match);
}

// Null, or a source that has no list controller, leads to the local source. This is also how the
// local source gets its list: chosen before its first showing it has none, and localSource() makes
// it.
void KNFileBrowserViewController::setActiveSource(const std::shared_ptr<KNFileBrowserSourceProtocol>& chosen) {
  std::shared_ptr<KNFileBrowserSourceProtocol> source = chosen;
  if (!source || !source->fileListViewController()) source = localSource();
  // With no usable source, or with the one already showing, nothing changes: neither the views nor
  // the stored id nor the way back.
  if (!source || !source->fileListViewController() || source == activeSource()) return;
  // A list swapped in or out while the browser is on screen hears it
  // appear or go, as one shown with the browser does.
  const bool on_screen = appeared_ && view()->window();
  std::shared_ptr<bbui::View> old_bar;
  if (active_source_view_controller_) {
    // The old bar is fetched while its controller is still at hand, because
    // active_source_view_controller_ is replaced before the bar is taken out.
    if (auto* tools = dynamic_cast<KNToolsAwareProtocol*>(active_source_view_controller_.get())) old_bar = tools->topBarView();
    // The disappearance begins before the removal and ends after it, so the outgoing list is still
    // in place when it hears that it is about to go.
    if (on_screen) active_source_view_controller_->BeginAppearance(false, false);
    pods::removeViewAndControllerFromParent(*active_source_view_controller_);
    if (on_screen) active_source_view_controller_->EndAppearance(false, false);
  }
  // Must run before active_source_ is replaced. Sources that lead back are not recorded, so going
  // from A to B to C, where B and C both lead back, still returns to A rather than bouncing
  // between B and C.
  if (const auto left = activeSource(); left && !left->leadsBack()) came_from_ = left;
  if (source->leadsBack())
    if (auto* list = dynamic_cast<PKNFileListViewController*>(source->fileListViewController().get())) {
      std::weak_ptr<KNFileBrowserViewController> weak =
          std::static_pointer_cast<KNFileBrowserViewController>(shared_from_this());
      // The list is kept beyond this showing, so the action holds the browser weakly.
      list->setBackAction([weak] {
        if (auto browser = weak.lock()) browser->leadBack();
      });
    }
  active_source_ = source;
  // Stored at once, even when the source was a fallback and not the user's pick.
  lastSelectedSourceUniqueID.set(source->uniqueId());
  auto wrapping = wrappingNavigiationControllerForSource(source);
  active_source_view_controller_ = wrapping;
  if (on_screen) wrapping->BeginAppearance(true, false);
  pods::addChildViewAndController(*this, wrapping);
  if (on_screen) wrapping->EndAppearance(true, false);
  const std::shared_ptr<bbui::View> new_bar = wrapping->topBarView();
  new_bar->set_frame(top_bar_view_->bounds());
  // The old bar is taken out only if it still sits in this container; one that has been moved
  // elsewhere is left where it is.
  if (old_bar && old_bar->superview() == top_bar_view_.get()) old_bar->RemoveFromSuperview();
  top_bar_view_->AddSubview(new_bar);
  top_bar_view_->SetNeedsLayout();
  // Lays the container out now, so the new bar and the bars inside it have their final frames
  // before this call returns.
  top_bar_view_->LayoutIfNeeded();
}

// If the earlier source is gone or was never recorded, the weak pointer gives null and the local
// source is shown.
void KNFileBrowserViewController::leadBack() { setActiveSource(came_from_.lock()); }

// Keeps one navigation controller per source, so returning to a source shows the folder depth at
// which it was left. The source must have a list, which setActiveSource has checked, because the
// list becomes the stack's root.
std::shared_ptr<KNFileBrowserNavigationController> KNFileBrowserViewController::wrappingNavigiationControllerForSource(
    const std::shared_ptr<KNFileBrowserSourceProtocol>& source) {
  // Indexing adds an empty entry for a new source, and the reference lets the code below fill it
  // in place.
  auto& kept = wrapping_[source.get()];
  if (!kept) {
    kept = std::make_shared<KNFileBrowserNavigationController>(source->fileListViewController());
    // The source's root list brings its own top bar.
    kept->set_navigation_bar_hidden(true);
  }
  return kept;
}

void KNFileBrowserViewController::showSourceSwitcherFromButton(bbui::View* button, bbui::View* chevron) {
  // Edit mode is ended before the switcher opens, so a list is not left in it when another source
  // takes its place.
  if (auto source = activeSource())
    if (auto* list = dynamic_cast<PKNFileListViewController*>(source->fileListViewController().get())) list->exitEditMode();
  auto switcher = KNFileBrowserSourceSwitcher::fileBrowserSourceSwitcher();
  switcher->sections = sourceSections();
  switcher->trackPromotionEvent = [](const std::string& event) {
    if (auto analytics = KNZFKAnalytics::shared())
      analytics->trackDropboxFunnelIPMEvent(event, KNZFKAnalytics::DROPBOX_FUNNEL_IPM_TYPE_SOURCE_DROPDOWN(), std::nullopt);
  };
  std::weak_ptr<KNFileBrowserViewController> weak = std::static_pointer_cast<KNFileBrowserViewController>(shared_from_this());
  switcher->activeSource = [weak] {
    auto browser = weak.lock();
    return browser ? browser->activeSource() : nullptr;
  };
  // The button may go away while the switcher is open; the source is then given a null view to
  // start from.
  std::weak_ptr<bbui::View> weak_button = button ? button->shared_from_this() : nullptr;
  switcher->chosenBlock = [weak, weak_button](const std::shared_ptr<KNFileBrowserSourceProtocol>& source) {
    if (!source) {
      trackEvent(KNZFKAnalytics::MY_DOCUMENTS_SOURCE_DROPDOWN_DISMISSED());
      return;
    }
    // The choice is counted as soon as it is made, whether or not the source goes on to become
    // active.
    source->sendAnalyticsEvent();
    auto b = weak_button.lock();
    // The switch is left to the source: the browser changes over when the source runs this
    // continuation, and stays as it is if the source never does. The captured pointer keeps the
    // source alive until then.
    source->wasChosenFromView(b.get(), [weak, source] {
      if (auto browser = weak.lock()) browser->setActiveSource(source);
    });
  };
  bbui::ViewController* presenter = pods::frontmostPresentedViewController();
  // With nothing presented on top, the browser presents the switcher itself.
  if (!presenter) presenter = this;
  switcher_ = switcher;
  switcher->presentFromButton(button, chevron, *presenter);
}

void KNFileBrowserViewController::showSourceSwitcher() {
  platform::dispatch::NotificationCenter::Default().Post(notificationShowSourceSwitcher());
}

// Clears the stored choice unless it is the recent or the local source. The list on screen stays;
// the effect comes at the next setInitialSource, which finds nothing stored and shows the local
// source.
void KNFileBrowserViewController::resetLastSelectedSource() {
  const std::optional<std::string> stored = lastSelectedSourceUniqueID.get();
  if (!stored) return;
  const auto recent = recentSource();
  if (recent && *stored == recent->uniqueId()) return;
  if (*stored == KNLocalFileSystemManager::localFileInstanceId()) return;
  lastSelectedSourceUniqueID.set(std::nullopt);
}

void KNFileBrowserViewController::incrementCountForFileSourceType(const std::optional<std::string>& type) {
  if (!type) return;
  // The whole dictionary is read, changed and written back. A missing dictionary counts as empty
  // and a missing type as 0, so the first document of a type stores 1 and the next one 2.
  platform::settings::Dictionary counts = analyticsFileSourceTypeCounts.get().value_or(platform::settings::Dictionary{});
  std::int64_t previous = 0;
  if (auto it = counts.find(*type); it != counts.end())
    previous = it->second.AsInteger();
  counts[*type] = platform::settings::Value(previous + 1);
  analyticsFileSourceTypeCounts.set(counts);
}

// Adds one and then reads the stored value back, so the result includes the current call: a type
// stored with 4 gives 5. Without a type nothing is counted and there is no result.
std::optional<std::int64_t> KNFileBrowserViewController::analyticsIncrementAndGetCountForFileSourceType(
    const std::optional<std::string>& type) {
  if (!type) return std::nullopt;
  incrementCountForFileSourceType(type);
  const auto counts = analyticsFileSourceTypeCounts.get();
  if (!counts) return std::nullopt;
  const auto it = counts->find(*type);
  if (it == counts->end()) return std::nullopt;
  return it->second.AsInteger();
}

const KNTool& KNFileBrowserViewController::tool() const { return KNTool::home(); }

void KNFileBrowserViewController::didActivateWithPreviousTool(const KNTool*) {
  KNDocumentViewer& viewer = KNDocumentViewer::shared();
  // The open state, the file's type and the count are all taken before closeDocument(), since
  // afterwards the viewer no longer has the document to ask about.
  const bool opened = viewer.documentOpened();
  std::optional<std::string> type;
  std::optional<std::int64_t> count;
  if (opened) {
    if (const PKNFileInfoPtr file = viewer.currentDocFileInfo()) type = file->analyticsFileSourceType();
    count = analyticsIncrementAndGetCountForFileSourceType(type);
  }
  viewer.closeDocument();
  if (!opened) return;
  // For a type "x" closed for the third time the event reads "Close Document:x:3". A document
  // without a type sends no event but still reaches the rating flags below.
  if (type && count) trackEvent("Close Document:" + *type + ":" + std::to_string(*count));
  // Reached only when a document was open, so moving to the browser from a tool without one leaves
  // both flags alone. Any status other than 1 or 2 does too.
  const std::int64_t status = candidateStatusForAppStoreRating_analytics.get();
  if (status == 1) wentBackToFileBrowserUponRatingCandidacyOnePromotion.set(true);
  if (status == 2) wentBackToFileBrowserUponRatingCandidacyTwoPromotion.set(true);
}

void KNFileBrowserViewController::willShowToolSwitcher() {
  // The cast of a null pointer gives null, so before the first source is shown the call is simply
  // dropped.
  if (auto* tools = dynamic_cast<KNToolsAwareProtocol*>(active_source_view_controller_.get())) tools->willShowToolSwitcher();
}

bool KNFileBrowserViewController::shouldPreventShowingToolSwitcher() {
  auto* tools = dynamic_cast<KNToolsAwareProtocol*>(active_source_view_controller_.get());
  // With no source showing there is nothing that could object, so the tool switcher is allowed.
  return tools ? tools->shouldPreventShowingToolSwitcher() : false;
}

}  // namespace app
