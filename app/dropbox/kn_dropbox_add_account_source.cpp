/*
 * Derives the entry's label, add button, promotion text and response to a tap from two questions
 * to the shared accounts object: whether it is set up and whether an account is linked. The
 * answers are not cached, so the entry follows a link or unlink when it is next asked.
 */
#include "app/dropbox/kn_dropbox_add_account_source.h"

#include "app/analytics/kn_zfk_analytics.h"
#include "app/dropbox/kn_dropbox_prompt_promotion_view_controller.h"
#include "app/dropbox/kn_dropbox_utils.h"
#include "app/files/kn_shell_services.h"
#include "app/strings/kn_string.h"

namespace app {
namespace {

// True also without a shared accounts object, so callers that must tell the two cases apart ask
// SetUp first.
bool NoAccountLinked() {
  const auto utils = KNDropboxUtils::shared();
  return !utils || !utils->atLeastOneAccountAuthorized();
}

bool SetUp() {
  const auto utils = KNDropboxUtils::shared();
  return utils && utils->isSetUp();
}

}  // namespace

const std::shared_ptr<KNDropboxAddAccountSource>& KNDropboxAddAccountSource::shared() {
  static const auto source = std::make_shared<KNDropboxAddAccountSource>();
  return source;
}

const std::shared_ptr<KNDropboxAddAccountSourceSection>&
KNDropboxAddAccountSourceSection::shared() {
  static const auto section = std::make_shared<KNDropboxAddAccountSourceSection>();
  return section;
}

std::string KNDropboxAddAccountSource::name() const {
  if (!SetUp()) return folivo::DropboxClient::kNotSetUpText;
  return NoAccountLinked() ? KNString::IDS_DROPBOX_LABEL() : KNString::IDS_DROPBOX_ADD_ACCOUNT();
}

// Holds a value in either case: false, not an empty optional, when no button is wanted.
std::optional<bool> KNDropboxAddAccountSource::showsAddButton() const {
  return SetUp() && NoAccountLinked();
}

bool KNDropboxAddAccountSource::shouldShowIPM() const {
  if (!SetUp() || !NoAccountLinked()) return false;
  // One of the stored dates must equal the current session's exactly, so the text goes once the
  // session's date is another.
  const platform::settings::Date session = KNShellServices::shared().currentSessionDate();
  return dropboxPromotionPromptSessionDate.get() == session ||
         fileBrowserSourceSwitcherFirstSessionDate.get() == session;
}

std::optional<std::string> KNDropboxAddAccountSource::ipmText() const {
  if (!shouldShowIPM()) return std::nullopt;
  return KNString::IDS_DROPBOX_ADD_ACCOUNT_IPM();
}

void KNDropboxAddAccountSource::sendAnalyticsEvent() {
  KNZFKAnalytics::Track(KNZFKAnalytics::MY_DOCUMENTS_SOURCE_SELECTED_ADD_DROPBOX_ACCOUNT());
}

void KNDropboxAddAccountSource::wasChosenFromView(platform::ui::View*, std::function<void()>) {
  const auto utils = KNDropboxUtils::shared();
  if (!utils || !utils->isSetUp()) return;  // nothing is sent
  // Worked out before linking starts: once an account is linked, shouldShowIPM is false, and a
  // link begun from the promotion would be recorded as one without it.
  analyticsDropboxWorkflow.set(std::string(
      shouldShowIPM()
          ? KNZFKAnalytics::DROPBOX_ACCOUNT_LINK_WORKFLOW_TYPE_INIT_FROM_TREVIX_WITH_IPM()
          : KNZFKAnalytics::DROPBOX_ACCOUNT_LINK_WORKFLOW_TYPE_INIT_FROM_TREVIX_WITHOUT_IPM()));
  if (const auto analytics = KNZFKAnalytics::shared())
    analytics->trackDropboxAccountLinkEvent(KNZFKAnalytics::DROPBOX_ACCOUNT_LINK_STARTED(),
                                            std::nullopt, std::nullopt, std::nullopt);
  utils->linkNewAccount();
}

}  // namespace app
