// The screen pushed while a file opens: the open's progress and the
// standard top bar, the reader's loader manager made on its first
// appearance, and, once the document opened, the document's screen put in
// its own place on the navigation stack, with the open's facts reported.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <string>

#include "app/analytics/kn_zfk_analytics.h"
#include "app/docscreen/kn_standard_top_bar_view_controller.h"
#include "app/tools/kn_tools_aware_protocol.h"
#include "viewer/ui/pkn_doc_loader.h"

namespace app {

class PKNDocPreviewController;
class PKNPortfolioViewController;
class PKNDocumentViewControllerReader;

class PKNDocLoaderControllerReader final : public folivo::PKNDocLoaderControllerBase,
                                           public KNToolPrimaryControllerProtocol,
                                           public KNStandardTopBarViewControllerDelegate {
 public:
  // Plain documents opened before the user may be asked for a rating.
  static constexpr int numberOfDocOpensNeededForCandidate1Status = 10;

  // References the file's information (when counted) until the loader
  // manager holds its own.
  PKNDocLoaderControllerReader(std::shared_ptr<folivo::PVFile> file, std::uint32_t open_options,
                               std::int32_t last_viewed_page_index_override);
  ~PKNDocLoaderControllerReader() override;

  void ViewDidLoad() override;
  void ViewDidAppear(bool animated) override;

  std::shared_ptr<platform::ui::ViewController> standardDocLoaded(folivo::KNDocument* document,
                                                                  folivo::PKNDocLoaderManager* manager) override;
  std::shared_ptr<platform::ui::ViewController> portfolioLoaded(folivo::KNDocument* document,
                                                                folivo::PKNDocLoaderManager* manager) override;
  // ---- What the window running one file adds (none by default)
  // A password tried once, before the user is asked.
  std::optional<std::string> passwordToTryFirst;
  // Told of the document's screen once made, before it shows.
  std::function<void(PKNDocumentViewControllerReader&)> documentScreenMade;
  // Told when the open failed for good, and whether a password was asked.
  std::function<void(bool password_asked)> loadFailed;

  // A file that is not a PDF: the preview takes the loader manager and
  // this screen's place on the stack. Null when the manager is not this
  // screen's to give.
  std::shared_ptr<PKNDocPreviewController> showPreview();
  const std::shared_ptr<PKNDocPreviewController>& previewController() const { return preview_; }
  // The list of a portfolio's files, once the portfolio opened.
  const std::shared_ptr<PKNPortfolioViewController>& portfolioController() const { return portfolio_; }

  // The screen of the shown document, once made.
  const std::shared_ptr<PKNDocumentViewControllerReader>& docViewController() const { return doc_view_controller_; }

  // ---- Tool screen and top bar
  const KNTool& tool() const override;
  std::shared_ptr<platform::ui::View> topBarView() override;
  bool respondsToTopBarAction(KNTopBarAction action) const override;
  // The name of the file on its way, as its screen will say it.
  std::optional<std::string> topBarLabelOverride() const override;
  void topBarTools(platform::ui::View* sender) override;
  void topBarBack(platform::ui::View* sender) override;
  const std::shared_ptr<KNStandardTopBarViewController>& topBarViewController() const { return top_bar_; }

  // Counts a plain PDF opened; the tenth makes the user a candidate for
  // the rating prompt (2 when a comment was added), once an installation.
  // The status reached by this open, else 0.
  static std::int64_t countPlainDocumentOpened();

  // The setting naming the mail domain of the staff's accounts (empty by
  // default: no account counts as staff).
  static constexpr const char* kStaffMailDomainSetting = "staffMailDomain";
  // The signed-in account's address, if any (tests replace it; empty: the
  // cloud services' sign-in).
  static void setSignedInEmailForTesting(std::function<std::optional<std::string>()> email);

  // The facts of the open reported for a document (its page count left
  // out for a portfolio).
  static app::KNZFKAnalytics::OpenDocumentFacts openFacts(folivo::KNDocument& document,
                                                          folivo::PKNDocLoaderManager& manager, bool portfolio);

  // ---- The open's analytics names
  // 0 "None"; 1 "Standard : Password Required" or "... Not Required";
  // else "UNKNOWN".
  static std::string securityHandlerName(int security_handler_type, bool password_requested);
  // "Dynamic XFA Form Document", "Static XFA Form Document", "Acroform
  // Document" or "Standard Document".
  static std::string documentTypeName(folivo::KNDocument& document);

 protected:
  folivo::PKNDocLoaderManager* makeDocLoaderManager() override;

 private:
  std::shared_ptr<platform::ui::ViewController> showLoaded(std::shared_ptr<PKNDocumentViewControllerReader> screen);
  void replaceOnStack(const std::shared_ptr<platform::ui::ViewController>& screen);
  // Reports the open to the app's analytics (nothing without its object).
  void trackOpen(folivo::KNDocument& document, folivo::PKNDocLoaderManager& manager, bool portfolio);
  std::shared_ptr<KNStandardTopBarViewController> top_bar_;
  std::shared_ptr<PKNDocPreviewController> preview_;
  std::shared_ptr<PKNPortfolioViewController> portfolio_;
  std::shared_ptr<PKNDocumentViewControllerReader> doc_view_controller_;
  bool referenced_ = false;
};

}  // namespace app
