/*
 * Stands on the navigation stack while a file loads, then gives its place to the screen that shows
 * the document. The constructor logs the open and takes a reference on a counted file,
 * makeDocLoaderManager builds the loader manager, and standardDocLoaded, portfolioLoaded or
 * showPreview brings the next screen in through replaceOnStack. shouldDestroyDocLoaderManager says
 * who owns the loader manager: true while this controller does, cleared just before a successor
 * goes on the stack. Opens are also reported to analytics, and plain documents are counted towards
 * a rating status kept in the user defaults. The top bar methods serve the time before a successor
 * takes over.
 */
#include "app/docscreen/pkn_doc_loader_controller_reader.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "app/docscreen/kn_document_viewer_controller.h"
#include "app/docscreen/pkn_doc_loader_manager_reader.h"
#include "app/docscreen/pkn_doc_preview_controller.h"
#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/docscreen/pkn_portfolio_view_controller.h"
#include "app/docscreen/reader_file_watch.h"
#include "app/files/kn_file.h"
#include "app/files/kn_file_system_protocol.h"
#include "app/files/kn_file_system_registry.h"
#include "app/files/kn_shell_services.h"
#include "app/tools/kn_home_tool_screen.h"
#include "app/tools/kn_tool.h"
#include "app/tools/kn_tools_aware_navigation_controller.h"
#include "platform/settings/user_defaults.h"
#include "platform/ui/navigation_controller.h"
#include "pods/building-blocks/breadcrumb_log.h"
#include "pods/building-blocks/ui/view_controller_utilities.h"
#include "services/cloud/sv_services_auth_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_prefs.h"
#include "viewer/ui/pv_analytics.h"

namespace app {

namespace {

constexpr char kDocsOpenedKey[] = "numberOfPdfDocumentsOpened_analytics";
constexpr char kCandidateStatusKey[] = "candidateStatusForAppStoreRating_analytics";
constexpr char kCommentAddedKey[] = "commentAdded_analytics";

std::function<std::optional<std::string>()>& SignedInEmail() {
  // Empty until a test installs a function. It is never freed, so it stays usable while the
  // process exits.
  static auto* email = new std::function<std::optional<std::string>()>();
  return *email;
}

std::optional<std::string> SignedInAddress() {
  // An installed function replaces the auth manager altogether: when it returns nothing, that
  // counts as signed out and the real account is not asked.
  if (const auto& email = SignedInEmail()) return email();
  folivo::SVServicesAuthManager& auth = folivo::SVServicesAuthManager::shared();
  if (!auth.isSignedIn()) return std::nullopt;
  return auth.email();
}

bool EndsWithDomain(const std::string& address, const std::string& domain) {
  // The size check keeps the subtraction in the loop from wrapping below zero, and an empty domain
  // matches nobody.
  if (domain.empty() || address.size() < domain.size()) return false;
  // Taking an unsigned char matters: std::tolower is undefined for the negative values a plain
  // char may hold.
  const auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
  // Compares from the end, ignoring case. With a 15-character address and an 11-character domain,
  // the first pair is address[4] and domain[0].
  for (std::size_t i = 0; i < domain.size(); ++i)
    if (lower(address[address.size() - domain.size() + i]) != lower(domain[i])) return false;
  return true;
}

}  // namespace

void PKNDocLoaderControllerReader::setSignedInEmailForTesting(std::function<std::optional<std::string>()> email) {
  SignedInEmail() = std::move(email);
}

// Returns a status only on the open that first earns it, and 0 on all others. Opens below the
// threshold are just counted; the one that reaches it stores 1, or 2 when a comment was added
// before, and returns that. From then on the stored status is not 0, so later opens return 0 and a
// comment added afterwards does not turn 1 into 2.
std::int64_t PKNDocLoaderControllerReader::countPlainDocumentOpened() {
  platform::settings::UserDefaults& defaults = platform::settings::UserDefaults::Standard();
  const std::int64_t count = defaults.IntegerForKey(kDocsOpenedKey) + 1;
  defaults.SetInteger(kDocsOpenedKey, count);
  if (count < PKNDocLoaderControllerReader::numberOfDocOpensNeededForCandidate1Status ||
      defaults.IntegerForKey(kCandidateStatusKey) != 0)
    return 0;
  const std::int64_t status = defaults.BoolForKey(kCommentAddedKey) ? 2 : 1;
  defaults.SetInteger(kCandidateStatusKey, status);
  return status;
}

PKNDocLoaderControllerReader::PKNDocLoaderControllerReader(std::shared_ptr<folivo::PVFile> file,
                                                           std::uint32_t open_options,
                                                           std::int32_t last_viewed_page_index_override)
    : PKNDocLoaderControllerBase(file, open_options, last_viewed_page_index_override) {
  // The base class was given a copy of the pointer, so file is still valid here. A file without
  // file info skips the logging and the counting below.
  const PKNFileInfoPtr info = KNFile::fileInfoFromPVFile(file.get());
  if (info) {
    // The name is never logged: its hash tells opens of one file apart.
    pods::BBBreadcrumbLog::shared().logAsync(
        true, true,
        "Document Opened: " + info->analyticsFileSourceType().value_or("(null)") + " | " +
            std::to_string(info->size()) + " | " + std::to_string(std::hash<std::string>()(info->name())));
    // Whether a staff account opened it; the address itself is never logged.
    const std::optional<std::string> domain =
        platform::settings::UserDefaults::Standard().StringForKey(kStaffMailDomainSetting);
    // The signed-in address is looked up only when a staff domain is configured; otherwise the
    // account is not asked at all.
    if (domain && !domain->empty())
      if (const std::optional<std::string> address = SignedInAddress(); address && EndsWithDomain(*address, *domain))
        pods::BBBreadcrumbLog::shared().logAsync(true, true, "Document Opened by a staff account");
  }
  // A cast of a null info gives null as well, so this needs no check of its own. referenced_
  // remembers that a reference was really taken, and ViewDidAppear gives one back only then.
  if (auto* counted = dynamic_cast<PKNFileInfoRefCounting*>(info.get())) {
    counted->addReference();
    referenced_ = true;
  }
}

PKNDocLoaderControllerReader::~PKNDocLoaderControllerReader() = default;

void PKNDocLoaderControllerReader::ViewDidLoad() {
  PKNDocLoaderControllerBase::ViewDidLoad();
  // Made here and not in the constructor: shared_from_this works only once a shared_ptr owns the
  // controller.
  top_bar_ = std::make_shared<KNStandardTopBarViewController>(
      std::dynamic_pointer_cast<KNStandardTopBarViewControllerDelegate>(shared_from_this()));
}

void PKNDocLoaderControllerReader::ViewDidAppear(bool animated) {
  PKNDocLoaderControllerBase::ViewDidAppear(animated);
  // The loader manager holds the file now: the viewer's reference goes.
  if (referenced_) {
    // Cleared first, so that appearing again, for instance after a screen above it is popped, does
    // not give back a second reference.
    referenced_ = false;
    if (auto* counted =
            dynamic_cast<PKNFileInfoRefCounting*>(KNDocumentViewerController::shared()->currentDocFileInfo().get()))
      counted->removeReference();
  }
}

folivo::PKNDocLoaderManager* PKNDocLoaderControllerReader::makeDocLoaderManager() {
  // Until a document screen takes it over, this controller owns it: leaving
  // during the password prompt closes it too.
  shouldDestroyDocLoaderManager = true;
  auto* manager = folivo::PKNDocLoaderManagerReader::create(
      file(), std::static_pointer_cast<PKNDocLoaderControllerBase>(shared_from_this()), openOptions);
  // The engine asks on a later pass of the main loop: in time.
  if (passwordToTryFirst) manager->tryPasswordFirst(*passwordToTryFirst);
  return manager;
}

std::shared_ptr<platform::ui::ViewController> PKNDocLoaderControllerReader::standardDocLoaded(
    folivo::KNDocument* document, folivo::PKNDocLoaderManager* manager) {
  auto screen = folivo::PKNDocumentViewControllerBase::Make<PKNDocumentViewControllerReader>(document, manager);
  // The page asked for replaces where the file was last read, in the mode
  // it was read in. The screen is told itself: the file's stored position
  // takes nothing before the document is open.
  if (pageIndexOverride >= 0) screen->setInitialPage(pageIndexOverride, 0, screen->initialPosition().viewMode);
  // The hook sees the screen after its starting page is set and before it goes on the stack.
  if (documentScreenMade) documentScreenMade(*screen);
  ReaderFileWatch::Start(*screen);
  if (document && manager) trackOpen(*document, *manager, false);
  if (const auto analytics = KNZFKAnalytics::shared())
    analytics->trackNightModeDuringDocOpen(folivo::KNPrefs::shared().get_nightMode());
  // Only this path counts an open; portfolios do not move the rating status. The value is 0 except
  // on the one open that earns a status, so the event is sent once.
  if (const std::int64_t status = countPlainDocumentOpened()) {
    char text[96];
    std::snprintf(text, sizeof text, std::string(folivo::PVAnalytics::USER_REACHED_STATUS).c_str(),
                  static_cast<int>(status));
    folivo::PVAnalytics::shared().trackEvent(text);
  }
  return showLoaded(std::move(screen));
}

std::shared_ptr<platform::ui::ViewController> PKNDocLoaderControllerReader::portfolioLoaded(
    folivo::KNDocument* document, folivo::PKNDocLoaderManager* manager) {
  // The portfolio's list takes the loader manager and this screen's place.
  shouldDestroyDocLoaderManager = false;
  hideProgress();
  portfolio_ = PKNPortfolioViewController::initWithDocument(document, manager, false);
  // The open is reported while the manager is at hand, with the flag that leaves the page count
  // out of the facts.
  if (document && manager) trackOpen(*document, *manager, true);
  replaceOnStack(portfolio_);
  return portfolio_;
}

std::shared_ptr<platform::ui::ViewController> PKNDocLoaderControllerReader::showLoaded(
    std::shared_ptr<PKNDocumentViewControllerReader> screen) {
  // Keeps a reference to the screen beside the one the stack takes.
  doc_view_controller_ = screen;
  // The screen owns the loader manager from now on.
  shouldDestroyDocLoaderManager = false;
  hideProgress();
  replaceOnStack(screen);
  return screen;
}

// Puts the screen in the top place without growing the stack: [list, loader] becomes [list,
// screen], and going back leads to the list. Without a navigation controller nothing happens.
void PKNDocLoaderControllerReader::replaceOnStack(const std::shared_ptr<platform::ui::ViewController>& screen) {
  if (platform::ui::NavigationController* navigation = navigation_controller()) {
    if (auto* viewer = dynamic_cast<KNDocumentViewerController*>(navigation)) {
      // The viewer's top bar follows the top screen.
      std::vector<std::shared_ptr<platform::ui::ViewController>> stack = viewer->view_controllers();
      // An empty stack has no last element to replace and is left empty.
      if (!stack.empty()) stack.back() = screen;
      // The qualified name calls that class's setViewControllers directly, past any override in
      // the viewer.
      viewer->KNToolsAwareNavigationController::setViewControllers(std::move(stack), false);
    } else {
      pods::swapTopViewControllerWith(*navigation, screen, false);
    }
  }
}

std::shared_ptr<PKNDocPreviewController> PKNDocLoaderControllerReader::showPreview() {
  folivo::PKNDocLoaderManager* manager = docLoaderManager();
  // The flag doubles as the test of ownership: once a document, portfolio or preview screen has
  // the manager, there is nothing left to hand over and the result is null.
  if (!manager || !shouldDestroyDocLoaderManager) return nullptr;
  // The preview owns the loader manager from now on.
  shouldDestroyDocLoaderManager = false;
  // The raw pointer becomes a unique_ptr here, so the flag must already be false, or the manager
  // would have two owners.
  preview_ = PKNDocPreviewController::initWithDocLoaderManager(std::unique_ptr<folivo::KNDocLoaderManager>(manager));
  hideProgress();
  replaceOnStack(preview_);
  return preview_;
}

const KNTool& PKNDocLoaderControllerReader::tool() const { return KNTool::viewer(); }

std::shared_ptr<platform::ui::View> PKNDocLoaderControllerReader::topBarView() {
  // Called for its effect: loading the view runs ViewDidLoad, which makes top_bar_.
  view();
  return top_bar_ ? top_bar_->shared_view() : nullptr;
}

std::optional<std::string> PKNDocLoaderControllerReader::topBarLabelOverride() const {
  if (const PKNFileInfoPtr info = KNFile::fileInfoFromPVFile(file().get())) return info->displayName();
  return std::nullopt;
}

bool PKNDocLoaderControllerReader::respondsToTopBarAction(KNTopBarAction action) const {
  return action == KNTopBarAction::kTools || action == KNTopBarAction::kBack;
}

void PKNDocLoaderControllerReader::topBarTools(platform::ui::View*) { KNShellServices::shared().showToolsMenu(); }

void PKNDocLoaderControllerReader::topBarBack(platform::ui::View*) {
  platform::ui::NavigationController* navigation = navigation_controller();
  // With another screen underneath, going back is a plain pop. As the only screen there is nothing
  // to pop to, so the document is closed and the file browser shown instead.
  if (navigation && navigation->view_controllers().size() > 1) {
    KNToolsAwareNavigationController::popOn(*navigation, true);
    return;
  }
  KNDocumentViewerController::shared()->closeDocument();
  KNDocumentViewerController::showFileBrowser(3);
}

KNZFKAnalytics::OpenDocumentFacts PKNDocLoaderControllerReader::openFacts(folivo::KNDocument& document,
                                                                         folivo::PKNDocLoaderManager& manager,
                                                                         bool portfolio) {
  KNZFKAnalytics::OpenDocumentFacts facts;
  const std::string path = manager.getFile() ? std::string(manager.getFile()->getFilePath().view()) : std::string();
  std::error_code error;
  // With an error code given, file_size does not throw but returns the largest possible value on
  // failure; the check on the next line turns that into 0 before a size range is chosen.
  const std::uintmax_t size = path.empty() ? 0 : std::filesystem::file_size(path, error);
  facts.size = KNZFKAnalytics::getFileSizeRangeStrForAnalytics(error ? 0 : size);
  if (const PKNFileInfoPtr info = KNFile::fileInfoFromPVFile(manager.getFile().get())) {
    // The days since the last open need the file's file system to be registered and to have a
    // manager; without either the fact stays unset.
    facts.sourceType = info->analyticsFileSourceType();
    if (const auto file_system = KNFileSystemRegistry::shared().fileSystemByUniqueId(info->fileSystemUniqueId()))
      if (KNFileSystemManagerProtocol* owner = file_system->manager())
        facts.daysSinceLastOpenedFromFileSystem = owner->analyticsDaysSinceLastDocOpened();
  }
  const nqdoc::DocumentInfo info = document.getDocumentInfo();
  facts.creator = std::string(info.creator.view());
  facts.producer = std::string(info.producer.view());
  // A date of 0 counts as no date and is left unset, so it is not reported as a real day.
  if (info.creationDate != 0) facts.creationDate = info.creationDate;
  if (portfolio) {
    facts.documentType = "Portfolio Document";
  } else {
    // Page count and form type are taken only for plain documents; a portfolio has its fixed type
    // name and no page count.
    if (folivo::KNDocViewManager* view_manager = document.getViewManager())
      facts.totalPages = std::to_string(view_manager->getPageCount());
    facts.documentType = documentTypeName(document);
  }
  facts.securityType = securityHandlerName(document.getSecurityHandlerType(), manager.wasPasswordRequested());
  facts.fileListSourceType = KNShellServices::shared().activeFileListAnalyticsType();
  if (const auto analytics = KNZFKAnalytics::shared()) facts.openURLSourceApp = analytics->openURLSourceAppForFilePath(path);
  return facts;
}

void PKNDocLoaderControllerReader::trackOpen(folivo::KNDocument& document, folivo::PKNDocLoaderManager& manager,
                                             bool portfolio) {
  const std::shared_ptr<KNZFKAnalytics> analytics = KNZFKAnalytics::shared();
  if (!analytics) return;
  // The facts include the source app for this path, so they must be gathered before the next step
  // clears it.
  analytics->trackOpenDocumentEvent(openFacts(document, manager, portfolio), std::nullopt);
  // A file that came from another app is told once.
  if (manager.getFile()) analytics->setOpenURLSourceApp(std::nullopt, std::string(manager.getFile()->getFilePath().view()));
}

std::string PKNDocLoaderControllerReader::securityHandlerName(int security_handler_type, bool password_requested) {
  // The password flag matters only for type 1: type 0 is "None" whatever it says, and other types
  // are all "UNKNOWN".
  if (security_handler_type == 0) return "None";
  if (security_handler_type == 1)
    return password_requested ? "Standard : Password Required" : "Standard : Password Not Required";
  return "UNKNOWN";
}

std::string PKNDocLoaderControllerReader::documentTypeName(folivo::KNDocument& document) {
  bool unsupported = false;
  // XFA is asked about first, so a document with both XFA and AcroForm fields is named as an XFA
  // form. The unsupported flag is read only when the answer is yes.
  if (document.isXFAForm(&unsupported)) return unsupported ? "Dynamic XFA Form Document" : "Static XFA Form Document";
  return document.hasAcroFormFields() ? "Acroform Document" : "Standard Document";
}

}  // namespace app
