/*
 * Checks two process-wide services, the connector labels and the Dropbox accounts, before an owner
 * installs one, while it is installed, and after null is passed. What is installed outlives the
 * test body, so each half ends by passing null.
 */
#include <gtest/gtest.h>

#include "app/strings/kn_string.h"
#include "services/workflows/kn_connector_labels.h"
#include "services/workflows/kn_dropbox_accounts.h"

namespace folivo {
namespace installed_services_test {
namespace {

class Labels : public KNConnectorLabels {
 public:
  std::string stringReplacingLabelForConnector(const std::string& text, const std::string& connector) const override {
    // The label itself holds dollar signs, so a replacement that scanned its own output again
    // would be noticed.
    return app::replacingTokens(text, {{"$CONNECTOR_NAME$", connector == "box" ? "Box $X$" : "?"}});
  }
};

TEST(InstalledServices, LabelsAndAccountsUntilAndAfterTheirOwnersInstallThem) {
  EXPECT_EQ(KNInstalledConnectorLabels().stringReplacingLabelForConnector("on $CONNECTOR_NAME$", "box"),
            "on " + app::KNString::IDS_ZEFIRA_SHORT_LABEL());
  KNSetConnectorLabels(std::make_shared<Labels>());
  EXPECT_EQ(KNInstalledConnectorLabels().stringReplacingLabelForConnector("$CONNECTOR_NAME$ $CONNECTOR_NAME$", "box"),
            "Box $X$ Box $X$") << "a label is literal text";
  KNSetConnectorLabels(nullptr);
  EXPECT_EQ(KNInstalledConnectorLabels().stringReplacingLabelForConnector("$CONNECTOR_NAME$", "box"),
            app::KNString::IDS_ZEFIRA_SHORT_LABEL());

  auto stand_in = std::dynamic_pointer_cast<const KNRecordingDropboxAccounts>(KNDropboxAccounts::shared());
  ASSERT_TRUE(stand_in);
  EXPECT_FALSE(stand_in->accountsWereLinked());
  // The count belongs to the shared object, so 1 here also needs that nothing earlier in the
  // process asked it.
  EXPECT_EQ(stand_in->questions.load(), 1);
  auto linked = std::make_shared<KNRecordingDropboxAccounts>();
  linked->linked = true;
  KNDropboxAccounts::install(linked);
  EXPECT_TRUE(KNDropboxAccounts::shared()->accountsWereLinked());
  KNDropboxAccounts::install(nullptr);
  EXPECT_FALSE(KNDropboxAccounts::shared()->accountsWereLinked());
}

}  // namespace
}  // namespace installed_services_test
}  // namespace folivo
