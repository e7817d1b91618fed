/*
 * Connects the desktop's sharing, first-run cards, scanning, conversion and outbox screens to the
 * hooks other parts of the app call. installServiceScreens keeps the replaced objects in one
 * static record, and uninstallServiceScreens puts those back and clears the other hooks, so a hook
 * added to one needs its counterpart in the other. The preview, the file lists and the open
 * document share one conversion requests object, made on first need. The outbox queues have a life
 * of their own: started, resumed and stopped by three separate functions, while the hooks look
 * them up at each call.
 */
#include "app/shell/service_screens_start.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/account/kn_fte_card_deck_view_controller.h"
#include "app/account/kn_fte_card_view_controller.h"
#include "app/account/kn_pennet_controller.h"
#include "app/account/kn_pennet_marketing_view_controller.h"
#include "app/account/kn_scan_promotion_utils.h"
#include "app/account/kn_scan_workflow.h"
#include "app/account/pkn_drv_confirm_view_controller.h"
#include "app/account/pkn_services_outbox_file_list_view_controller.h"
#include "app/account/pkn_share_action.h"
#include "app/account/pkn_share_document_view_controller.h"
#include "app/account/pkn_share_public_link_modal_task.h"
#include "app/browser/kn_file_browser_view_controller.h"
#include "app/browser/pkn_file_list_view_controller.h"
#include "app/cloudfiles/lanthor_pv_file.h"
#include "app/cloudstore/kn_lanthor_file_system.h"
#include "app/cloudstore/kn_lanthor_file_system_manager.h"
#include "app/docscreen/kn_opened_file_upload.h"
#include "app/docscreen/pkn_doc_preview_controller.h"
#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/files/kn_file.h"
#include "app/files/kn_file_system_registry.h"
#include "app/integration/kn_app_scan_promotion.h"
#include "app/integration/kn_fte_card_deck.h"
#include "app/integration/kn_scan_app_download_view_controller.h"
#include "app/integration/kn_zfk_target.h"
#include "app/integration/pkn_share_menu.h"
#include "app/integration/pkn_share_screens.h"
#include "app/shell/kn_root_view_controller.h"
#include "app/shell/pkn_app_delegate.h"
#include "app/tools/kn_scan_promotion.h"
#include "app/tools/kn_tool.h"
#include "app/tools/kn_tool_flows.h"
#include "app/strings/kn_string.h"
#include "platform/dispatch/main_loop.h"
#include "platform/ui/view_controller.h"
#include "viewer/ui/kn_alert.h"
#include "pods/building-blocks/ui/image_utilities.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "pods/scan/scan_screens.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "services/cloud/sv_services_manager.h"
#include "services/cloud/ui/kn_drv_conversion_requests.h"
#include "services/workflows/kn_drv_services_manager.h"
#include "services/workflows/kn_file_transfer.h"
#include "services/workflows/kn_outbox_queue.h"
#include "services/workflows/kn_services_manager.h"
#include "services/workflows/kn_services_outbox_queue_manager.h"
#include "viewer/ui/pkn_toast.h"

namespace app {
namespace {

namespace ui = platform::ui;

// The share sheet and the what-to-share choice, over the front-most screen.
class DesktopShareScreens final : public PKNShareScreens {
 public:
  void presentShareOptions(OptionChosen chosen) override {
    // The sheet reports its option as unsigned and the interface wants an int, hence the wrapper;
    // it also lets a caller pass an empty callback.
    PKNShareDocumentViewController::presentViewControllerWithFilePath(
        std::nullopt, [chosen = std::move(chosen)](bool share, unsigned option) {
          if (chosen) chosen(share, static_cast<int>(option));
        });
  }

  void presentShareSheet(const std::string& path, const std::string&, const std::string& file_type,
                         const std::string& url_type, const std::vector<std::string>& held, Shared done) override {
    ui::ViewController* front = pods::frontmostPresentedViewController();
    // With no screen in front there is no anchor, and the sheet is asked for with a null view and
    // an empty rectangle.
    ui::View* anchor = front ? front->view() : nullptr;
    PKNShareAction::shared().shareItems({PKNShareServiceItem(path, std::nullopt, held)}, {}, {},
                                        anchor ? anchor->bounds() : ui::Rect{}, anchor, file_type, url_type,
                                        [done = std::move(done)](bool completed) {
                                          if (done) done(completed);
                                        });
  }

  void presentPublicLink(const PKNFileInfoPtr& file, const std::shared_ptr<ui::View>& from, Shared done) override {
    // A null file and a file without a stored counterpart both end up as null here, so the one
    // test below covers both.
    const std::shared_ptr<folivo::PVFile> stored = file ? file->pvFile() : nullptr;
    ui::ViewController* front = pods::frontmostPresentedViewController();
    // The view the request came from wins; the front-most screen's view is the fallback. Without
    // either there is nowhere to show the task, and the caller is told false at once.
    ui::View* anchor = from ? from.get() : front ? front->view() : nullptr;
    if (!stored || !anchor) {
      if (done) done(false);
      return;
    }
    // The task keeps itself while it links; the file as stored is shared.
    PKNSharePublicLinkModalTask::initWithFile(stored, nullptr, "PDF", false, nullptr, nullptr,
                                              [done = std::move(done)](bool shared) {
                                                if (done) done(shared);
                                              })
        ->presentFromView(*anchor);
  }
};

// The first-run manager's deck on screen; the manager keeps only a weak
// hold on it, so the deck shown is kept here until it is dismissed.
std::shared_ptr<KNFTECardDeck>& ShownDeck() {
  static std::shared_ptr<KNFTECardDeck> deck;
  return deck;
}

// Turns the first-run manager's cards into a full-screen deck. It must be owned by a shared_ptr
// before present or dismiss runs, because both call shared_from_this, which throws otherwise; the
// maker in installServiceScreens uses make_shared for that. The deck holds its screen weakly,
// while ShownDeck holds the deck.
class DesktopCardDeck final : public KNFTECardDeck, public std::enable_shared_from_this<DesktopCardDeck> {
 public:
  void present() override {
    auto deck = KNFTECardDeckViewController::make();
    std::vector<std::shared_ptr<KNFTECardViewController>> views;
    const std::string folder = KNTool::imagesFolder();
    // One view for each card, in the cards' order; the four pictures are looked up by name in the
    // tools' image folder.
    for (const Card& card : cards()) {
      auto view = std::make_shared<KNFTECardViewController>();
      view->setGradientImage(pods::imageNamed(card.gradient_image, folder));
      view->setCloudsImage(pods::imageNamed(card.clouds_image, folder));
      view->setCirclesImage(pods::imageNamed(card.circles_image, folder));
      view->setBobaImage(pods::imageNamed(card.boba_image, folder));
      view->setTitleText(card.title);
      view->setMessageText(card.message);
      view->setButtonText(card.button_text);
      view->setButtonTapped(card.button_action);
      views.push_back(std::move(view));
    }
    deck->setViewControllers(std::move(views));
    // Its window is named after the first card ("Welcome" on a first run).
    if (!cards().empty()) deck->set_title(cards().front().title);
    deck->modal_presentation_style = ui::PresentationStyle::kFullScreen;
    // Kept weakly, so this object does not prolong the screen's life; dismiss copes with a screen
    // that has already gone.
    screen_ = deck;
    // Taken before the screen is presented, so the deck is already held when its buttons can be
    // tapped. A deck shown later takes over this single slot.
    ShownDeck() = shared_from_this();
    pods::frontmostPresentViewController(deck, true, __FILE__, __LINE__, false);
  }

  void dismiss(bool animated) override {
    // Clearing the slot below may release the last other hold on this deck. Without this local one
    // the object could be destroyed before screen_ is read.
    const auto keep = shared_from_this();
    // Clears the slot just when it holds this deck: if deck B was presented after deck A,
    // dismissing A leaves B held.
    if (ShownDeck().get() == this) ShownDeck().reset();
    if (auto screen = screen_.lock()) screen->Dismiss(animated);
  }

 private:
  std::weak_ptr<KNFTECardDeckViewController> screen_;
};

// What the service screens replaced, put back when they go.
struct Replaced {
  std::shared_ptr<ui::ViewController> outbox_list;
  std::shared_ptr<KNToolFlows> tool_flows;
  std::shared_ptr<KNScanPromotion> scan_promotion;
  std::shared_ptr<PKNShareScreens> share_screens;
  // A separate flag, since a saved pointer may be null and so cannot tell whether an installation
  // took place.
  bool installed = false;
};

Replaced& Previous() {
  static Replaced previous;
  return previous;
}

// Null while there is no app delegate, so callers test the result before use.
KNRootViewController* Root() {
  PKNAppDelegate* delegate = PKNAppDelegate::shared();
  return delegate ? delegate->rootViewController() : nullptr;
}

// The app's scan flow over the desktop's scan screens, and the hand-off
// to the sibling app with its page for when the app is missing.
class DesktopToolFlows final : public KNToolFlows {
 public:
  // An empty maker is allowed: scanFlowAvailable then answers false and a scan request goes to the
  // base class.
  explicit DesktopToolFlows(ScanScreensMaker scan_screens) : scan_screens_(std::move(scan_screens)) {}

  bool scanFlowAvailable() const override { return static_cast<bool>(scan_screens_); }
  bool pennetHandOffAvailable() const override { return true; }

  void initiateScanWorkflow(ui::ViewController& from, ScanCompletion completion) override {
    if (!scan_screens_) {
      // The completion is moved away here, so the return that follows is needed to keep the code
      // below from using it again.
      KNToolFlows::initiateScanWorkflow(from, std::move(completion));
      return;
    }
    // The session keeps itself while it runs.
    KNScanWorkflow::Make(scan_screens_())
        ->initiateWorkflowFromViewController(
            from, [completion = std::move(completion)](const pods::ScanError& error, const PKNFileInfoPtr& file,
                                                       std::uint32_t options) {
              if (completion) completion(error, file, options);
            });
  }

  bool pennetAppIsInstalled() const override { return KNPennetController::shared().pennetAppIsInstalled(); }
  void attemptToOpenPennetApp() override { KNPennetController::shared().attemptToOpenPennetApp(); }
  std::shared_ptr<ui::ViewController> pennetScreen() override { return KNPennetMarketingViewController::make(); }

 private:
  ScanScreensMaker scan_screens_;
};

// The scan tool's questions with the promotion's rules: how often the
// download screen may come, and whether the banner's button led here.
class ServiceScanPromotion final : public KNAppScanPromotion {
 public:
  // Reads the flag and clears it in one go, so one tap is reported once: after a tap the first
  // call returns true and the next returns false.
  bool takeScanBannerButtonTapped() override {
    const bool tapped = analyticsScanBannerScanButtonTapped.get();
    analyticsScanBannerScanButtonTapped.set(false);
    return tapped;
  }
  // Both answers must be yes. The promotion's availability comes first, and when it says no the
  // frequency rules are not consulted at all.
  bool shouldShowScanAppDownloadScreen() override {
    return KNScanAppDownloadViewController::isPromotionAvailable() &&
           KNScanPromotionUtils::shared().shouldShowScanAppDownloadScreen();
  }
  void presentScanAppDownloadFromViewController(ui::ViewController& from, std::function<void()> skip) override {
    KNScanPromotionUtils::shared().presentScanAppDownloadFromViewController(from, std::move(skip));
  }
};

// The callbacks capture nothing and look up their objects when called, so the environment can be
// set before those objects exist and holds no pointer that could go stale.
KNScanPromotionUtils::Environment ScanPromotionEnvironment() {
  KNScanPromotionUtils::Environment environment;
  // Asks a temporary KNAppScanPromotion, so the answer does not depend on which promotion object
  // is installed at that moment.
  environment.isScanAppInstalled = [] { return KNAppScanPromotion().isScanAppInstalled(); };
  environment.scanAppIntegrationFeatureEnabled = [] {
    return KNZFKTarget::shared()->scanAppIntegrationFeatureEnabled();
  };
  environment.presentDownloadScreen = [](ui::ViewController& from, std::function<void()> skip) {
    pods::presentViewController(
        from, KNScanAppDownloadViewController::scanAppDownloadViewControllerWithSkipDownloadAction(std::move(skip)),
        true, __FILE__, __LINE__, true);
  };
  environment.handleScanToPDFWorkflow = [] {
    // The root screen is looked up at the moment of the call; without one the request does
    // nothing.
    if (KNRootViewController* root = Root()) root->handleScanToPDFWorkflow();
  };
  return environment;
}

// The conversion requests of the preview's files, made when first needed
// over the services' one manager, which they need alive.
struct PreviewConversions {
  std::shared_ptr<folivo::KNServicesManager> services;
  std::shared_ptr<folivo::KNDRVConversionRequests> requests;
};

PreviewConversions& Conversions() {
  static PreviewConversions conversions;
  return conversions;
}

// Returns the cached object, or tries to make it. A failed try stores nothing, so a call made
// before the services are ready returns null and a later one tries again. The pointer is owned by
// the static record and is valid until uninstallServiceScreens empties it; callers use it at once
// and do not keep it.
folivo::KNDRVConversionRequests* ConversionRequests() {
  PreviewConversions& conversions = Conversions();
  if (conversions.requests) return conversions.requests.get();
  std::shared_ptr<folivo::KNServicesManager> services = folivo::KNServicesManager::shared();
  // The cast gives null both when there is no workflow manager and when it is of another class;
  // either way no requests can be made.
  auto* workflow =
      services ? dynamic_cast<folivo::KNDRVServicesManager*>(services->drvServicesManager().get()) : nullptr;
  if (!workflow) return nullptr;
  // Stored along with the requests because they are built on a reference to the workflow manager
  // reached through these services.
  conversions.services = std::move(services);
  conversions.requests = folivo::KNDRVConversionRequests::make(*workflow, folivo::SVServicesAuthManager::shared());
  return conversions.requests.get();
}

PKNDocPreviewController::Conversion PreviewConversion() {
  PKNDocPreviewController::Conversion conversion;
  conversion.confirm = [](PKNDocPreviewController&, const std::string& path, std::function<void()> confirmed) {
    PKNDRVConfirmViewController::present(path, std::move(confirmed));
  };
  // The result tells whether the file was handed to the conversion workflow. A null file, or one
  // without file information, gives false; a file with an asset spec is queued where it is stored
  // and also gives false; any other file gives true once its workflow is started, or false if the
  // requests cannot be made.
  conversion.convert = [](const std::shared_ptr<folivo::PVFile>& file) {
    const PKNFileInfoPtr info = file ? KNFile::fileInfoFromPVFile(file.get()) : nullptr;
    if (!info) return false;
    // A file the service reads where it is stored (a Dropbox file): its PDF
    // lands beside it, and the preview stays.
    if (info->vrcAssetSpec()) {
      folivo::KNDRVConversionRequests::queueCreationOfStoredFile(info);
      folivo::PKNToast::initWithText(KNString::IDS_CONVERT_SERVICE_STARTED())->show();
      return false;
    }
    folivo::KNDRVConversionRequests* requests = ConversionRequests();
    if (!requests) return false;
    requests->initiateDravoWorkflowForFile(std::string(file->getFilePath().view()),
                                           folivo::lanthorAssetIDForPVFile(file.get()),
                                           folivo::lanthorSourceForPVFile(file.get()), nullptr);
    return true;
  };
  return conversion;
}

// The file lists' export and creation go to the same requests.
PKNFileListViewController::ConversionServices FileListConversions() {
  // The three callbacks fetch the requests at each call instead of capturing them, so installing
  // them makes no services manager. While the requests cannot be made, a call starts nothing.
  PKNFileListViewController::ConversionServices conversions;
  conversions.olvex = [](const std::vector<PKNFileInfoPtr>& files, std::function<void()> completion) {
    if (folivo::KNDRVConversionRequests* requests = ConversionRequests())
      requests->initiateOlvexWorkflowForFiles(files, std::move(completion));
  };
  conversions.dravo = [](const std::string& path, const std::optional<std::string>& asset_id,
                         const std::optional<std::string>& source, std::function<void()> completion) {
    if (folivo::KNDRVConversionRequests* requests = ConversionRequests())
      requests->initiateDravoWorkflowForFile(path, asset_id, source, std::move(completion));
  };
  // Takes the file itself, not a path with asset id and source as the callback above does, for
  // files converted where they are stored.
  conversions.dravo_stored = [](const PKNFileInfoPtr& file) {
    if (folivo::KNDRVConversionRequests* requests = ConversionRequests())
      requests->initiateDravoWorkflowForStoredFile(file, nullptr);
  };
  return conversions;
}

}  // namespace

// Both queues are made shared before the resume is posted, since the resume finds them through
// their shared pointers. If stopOutboxQueues runs before the posted call does, that call finds two
// nulls and does nothing.
void startOutboxQueues() {
  folivo::KNServicesOutboxQueueManager::setShared(folivo::KNServicesOutboxQueueManager::make());
  folivo::KNOutboxQueue::setShared(folivo::KNOutboxQueue::make());
  // Once the app is up (its services' factory installed by then).
  platform::dispatch::MainLoop::Main().Post(resumeOutboxQueues, "outbox resumed at launch");
}

// The two queues are judged separately, and either may be missing. With nothing left to do,
// neither is run and no services manager is made.
void resumeOutboxQueues() {
  const auto uploads = folivo::KNServicesOutboxQueueManager::shared();
  const auto tasks = folivo::KNOutboxQueue::shared();
  // An upload counts as left unless it has completed or failed. A queue of one completed and one
  // failed entry gives false; add one with another status and it gives true.
  const bool uploads_left =
      uploads && std::any_of(uploads->filesInQueue().begin(), uploads->filesInQueue().end(), [](const auto& entry) {
        const std::int64_t status = entry->fileTransferStatus();
        return status != folivo::KNFileTransferStatusCompleted && status != folivo::KNFileTransferStatusFailed;
      });
  if (uploads_left) {
    // Making the services' manager hands the outbox its transfers, the
    // conversions' among them.
    folivo::SVServicesManager::shared();
    uploads->executePendingQueue();
  }
  // Tasks marked as in progress count as well as pending ones, so a queue whose one task is in
  // progress is still run.
  if (tasks && (tasks->hasPendingFiles() || tasks->hasInProgressFiles())) tasks->executeQueue();
}

// Drops the shared holds, in the reverse order of the start. Code that looks a queue up afterwards
// gets null, which the resume and the Outbox question both test for.
void stopOutboxQueues() {
  folivo::KNOutboxQueue::setShared(nullptr);
  folivo::KNServicesOutboxQueueManager::setShared(nullptr);
}

// Uploads a scan to the native connector's file system. The outcome arrives through done, which
// may be empty: at once with false and no copy when there is no file or no such file system,
// otherwise from the upload's own callback.
void saveScanToCloudStore(const std::shared_ptr<folivo::PVFile>& file,
                          std::function<void(bool success, const PKNFileInfoPtr& copy)> done) {
  const auto store = KNFileSystemRegistry::shared().fileSystemByUniqueId(
      KNLanthorFileSystemManager::fileSystemUniqueIdForConnector(std::string(KNLanthorConnectorKeys::nameNative)));
  if (!store || !file) {
    folivo::presentAlertWithTitle(KNString::IDS_CLOUD_UPLOAD_ERROR_TITLE(), KNString::IDS_CLOUD_UPLOAD_ERROR());
    if (done) done(false, nullptr);
    return;
  }
  folivo::uploadOpenedFileToFileSystem(
      file, store, nullptr, [done](bool success, const std::shared_ptr<folivo::PVFile>* uploaded) {
        // The copy is filled in when the upload succeeded and handed back a file. Success can
        // therefore come with a null copy, and a receiver should test the two separately.
        if (done) done(success, success && uploaded ? KNFile::fileInfoFromPVFile(uploaded->get()) : nullptr);
      });
}

void installServiceScreens(ScanScreensMaker scan_screens) {
  Replaced& previous = Previous();
  // Installing twice first undoes the first time. Otherwise the record would save this file's own
  // screens as the previous ones, and the originals would be lost.
  if (previous.installed) uninstallServiceScreens();
  // Set after the call above, because uninstalling resets the whole record, this flag included.
  previous.installed = true;
  // The Outbox source shows while either queue holds work.
  KNFileBrowserSourceSectionOutbox::setQueueQuestion([] {
    // The queues are looked up at each question, so the answer follows a later start or stop.
    // Entries of any status count here, finished ones too, unlike in resumeOutboxQueues.
    const auto uploads = folivo::KNServicesOutboxQueueManager::shared();
    const auto tasks = folivo::KNOutboxQueue::shared();
    return (uploads && !uploads->filesInQueue().empty()) || (tasks && !tasks->tasks().empty());
  });
  const auto& outbox = KNFileBrowserSourceSectionOutbox::shared()->source();
  // Read before the next statement replaces it; this is the one saved screen that is fetched by a
  // getter and not returned by an install call.
  previous.outbox_list = outbox->fileListViewController();
  outbox->setFileListViewController(
      PKNServicesOutboxFileListViewController::make(PKNServicesOutboxFileListViewController::rootFolder()));
  // install hands back the object it replaced, which is what the uninstall gives back later. The
  // tool flows and the scan promotion below work the same way.
  previous.share_screens = PKNShareScreens::install(std::make_shared<DesktopShareScreens>());
  // A maker and not a deck is installed, so a new deck with its own cards can be made for each
  // showing.
  KNFTECardDeck::install([] { return std::make_shared<DesktopCardDeck>(); });
  previous.tool_flows = KNToolFlows::install(std::make_shared<DesktopToolFlows>(std::move(scan_screens)));
  KNScanWorkflow::installAtStart();
  KNScanWorkflow::installShareMenu(
      [](const PKNFileInfoPtr& file, const std::shared_ptr<ui::View>& from, KNScanWorkflow::ResultBlock done) {
        // The menu holds itself while it is shown.
        if (auto menu = PKNShareMenu::initWithFile(file, false))
          menu->presentFromView(from, [done = std::move(done)](bool success, const PKNFileInfoPtr& shared) {
            if (done) done(success, shared);
          });
      });
  KNScanWorkflow::installSaveToCloud(saveScanToCloudStore);
  // Set before the promotion below is installed, since that promotion passes its questions on to
  // these shared rules.
  KNScanPromotionUtils::shared().setEnvironment(ScanPromotionEnvironment());
  previous.scan_promotion = KNScanPromotion::install(std::make_shared<ServiceScanPromotion>());
  PKNDocPreviewController::installConversion(PreviewConversion());
  PKNFileListViewController::installConversionServices(FileListConversions());
  // A row's Share: the share menu of its file, as a scan's.
  PKNFileListViewController::installSharePresenter(
      [](const PKNFileInfoPtr& file, const std::shared_ptr<ui::View>& from) {
        if (auto menu = PKNShareMenu::initWithFile(file, false)) menu->presentFromView(from, nullptr);
      });
  // The tool switcher's Export PDF on the open document: its sheet of
  // formats, then the outbox, as a file list's export.
  PKNDocumentViewControllerReader::installExport([](const std::shared_ptr<folivo::PVFile>& file) {
    if (!file) return;
    // Null while the services cannot supply the workflow manager; the export then starts nothing.
    if (folivo::KNDRVConversionRequests* requests = ConversionRequests())
      requests->initiateOlvexWorkflowForFile(std::string(file->getFilePath().view()),
                                             folivo::lanthorAssetIDForPVFile(file.get()),
                                             folivo::lanthorSourceForPVFile(file.get()), nullptr);
  });
}

namespace {
// Kept apart from the record of installServiceScreens, so the share screens can be installed
// alone.
std::shared_ptr<PKNShareScreens>& ShareScreensBefore() {
  static std::shared_ptr<PKNShareScreens> before;
  return before;
}
bool& ShareScreensInstalled() {
  static bool installed = false;
  return installed;
}
}  // namespace

// A second call does nothing, which keeps the screens saved by the first. When used together with
// installServiceScreens, undo the two in reverse order: if this one saves A and installs B, and
// the other then saves B and installs C, undoing the other gives B back and undoing this one gives
// A back.
void installShareScreens() {
  if (ShareScreensInstalled()) return;
  ShareScreensInstalled() = true;
  ShareScreensBefore() = PKNShareScreens::install(std::make_shared<DesktopShareScreens>());
}

void uninstallShareScreens() {
  if (!ShareScreensInstalled()) return;
  // Cleared so that a repeated uninstall returns early and does not install the emptied pointer
  // over live screens.
  ShareScreensInstalled() = false;
  PKNShareScreens::install(std::move(ShareScreensBefore()));
  ShareScreensBefore() = nullptr;
}

// Undoes installServiceScreens roughly from the last hook to the first. Hooks with a saved
// predecessor get it back; the others are emptied.
void uninstallServiceScreens() {
  Replaced& previous = Previous();
  // Without this test, a call with nothing installed would put the record's null pointers in place
  // of whatever is in use.
  if (!previous.installed) return;
  PKNDocPreviewController::installConversion({});
  PKNFileListViewController::installConversionServices({});
  PKNFileListViewController::installSharePresenter(nullptr);
  PKNDocumentViewControllerReader::installExport(nullptr);
  // Comes after the preview, file list and export hooks are cleared: those are the callers of
  // ConversionRequests, and one still installed could make the object anew.
  Conversions() = {};
  KNScanPromotion::install(std::move(previous.scan_promotion));
  KNScanPromotionUtils::shared().setEnvironment({});
  KNScanWorkflow::installShareMenu(nullptr);
  KNScanWorkflow::installSaveToCloud(nullptr);
  PKNDocumentViewControllerReader::installScanShareCoachmark(nullptr);
  KNToolFlows::install(std::move(previous.tool_flows));
  KNFTECardDeck::install(nullptr);
  // The static slot would otherwise keep a shown deck alive after the screens it belongs to are
  // uninstalled.
  ShownDeck().reset();
  PKNShareScreens::install(std::move(previous.share_screens));
  KNFileBrowserSourceSectionOutbox::shared()->source()->setFileListViewController(std::move(previous.outbox_list));
  KNFileBrowserSourceSectionOutbox::setQueueQuestion(nullptr);
  // Resets the installed flag along with the moved-from pointers, so a second uninstall returns
  // early and a later install starts from an empty record.
  previous = {};
}

}  // namespace app
