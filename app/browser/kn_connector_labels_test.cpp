/*
 * Checks the label that replaces the placeholder for connectors the directory knows, does not know
 * or holds without a label, and the names of the two source notices. The fixture installs its own
 * directory before each test and puts the previous one back afterwards, since the installed
 * directory is shared by the whole process.
 */
#include "app/browser/kn_connector_labels.h"

#include <gtest/gtest.h>

#include <map>

#include "app/browser/kn_file_browser_source_constants.h"

namespace app {
namespace {

class Directory final : public KNConnectorDirectory {
 public:
  bool connectorInfoAvailable() const override { return available; }
  std::optional<platform::settings::Dictionary> connectorInfoForName(const std::string& name) const override {
    auto it = records.find(name);
    if (it == records.end()) return std::nullopt;
    return it->second;
  }
  bool available = true;
  std::map<std::string, platform::settings::Dictionary> records;
};

class ConnectorLabels : public ::testing::Test {
 protected:
  void SetUp() override {
    directory_->records["gdrive"] = {{SVLanthorConnectorConstants::connectorLabel(), "Drive"}};
    // This record exists but lacks the label key, so the lookup gets past the record and fails at
    // the key.
    directory_->records["box"] = {{"other", "x"}};
    previous_ = KNSetConnectorDirectory(directory_);
  }
  void TearDown() override { KNSetConnectorDirectory(previous_); }
  // Held as the concrete type, so that a test can change its flag and records after SetUp has
  // installed it.
  std::shared_ptr<Directory> directory_ = std::make_shared<Directory>();
  std::shared_ptr<const KNConnectorDirectory> previous_;
};

TEST_F(ConnectorLabels, ConnectorsReadAsTheirLabelElseTheCloudStoresShortLabel) {
  struct Case {
    const char* what;
    std::optional<std::string> connector;
    const char* text;
    const char* result;
  };
  const Case cases[] = {
      {"no placeholder", "gdrive", "Save a copy", "Save a copy"},
      {"no connector", std::nullopt, "Save to $CONNECTOR_NAME$", "Save to Zefira"},
      {"empty connector", "", "Save to $CONNECTOR_NAME$", "Save to Zefira"},
      {"native connector", "native", "Save to $CONNECTOR_NAME$", "Save to Zefira"},
      {"known connector", "gdrive", "Save to $CONNECTOR_NAME$", "Save to Drive"},
      {"unknown connector", "nowhere", "Save to $CONNECTOR_NAME$", "Save to Zefira"},
      {"record without label", "box", "Save to $CONNECTOR_NAME$", "Save to Zefira"},
      {"placeholder twice", "gdrive", "$CONNECTOR_NAME$ and $CONNECTOR_NAME$", "Drive and Drive"},
  };
  for (const Case& c : cases) {
    // Names the case in a failure's output, as the cases share one EXPECT_EQ.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(stringReplacingLabelForConnector(c.text, c.connector), c.result);
  }
  EXPECT_EQ(stringReplacingLabelForZefira("In $CONNECTOR_NAME$"), "In Zefira");
}

TEST_F(ConnectorLabels, AKnownConnectorReadsAsTheStoreWhileNoListIsKnown) {
  // The "gdrive" record is still there: the flag alone must bring back the store's label.
  directory_->available = false;
  EXPECT_EQ(stringReplacingLabelForConnector("$CONNECTOR_NAME$", "gdrive"), "Zefira");
  // directory_ still owns the fixture's directory, and TearDown restores previous_ whatever is
  // installed by then.
  KNSetConnectorDirectory(nullptr);
  EXPECT_EQ(stringReplacingLabelForConnector("$CONNECTOR_NAME$", "gdrive"), "Zefira");
}

TEST_F(ConnectorLabels, ALabelIsInsertedAsItIs) {
  // The label holds the placeholder itself: a replacement that searched its own output would find
  // it again.
  directory_->records["odd"] = {{SVLanthorConnectorConstants::connectorLabel(), "$CONNECTOR_NAME$ %@"}};
  EXPECT_EQ(stringReplacingLabelForConnector("[$CONNECTOR_NAME$]", "odd"), "[$CONNECTOR_NAME$ %@]");
}

TEST(FileBrowserSourceConstants, NoticeNamesAreTheClassAndTheMethod) {
  EXPECT_EQ(KNFileBrowserSourceConstants::notificationSourceWantsToBeMadeActive(),
            "KNFileBrowserSourceConstants.notificationSourceWantsToBeMadeActive");
  EXPECT_EQ(KNFileBrowserSourceConstants::notificationSourceRemoved(),
            "KNFileBrowserSourceConstants.notificationSourceRemoved");
}

}  // namespace
}  // namespace app
