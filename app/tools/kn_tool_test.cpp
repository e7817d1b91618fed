#include "app/tools/kn_tool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/files/kn_document_viewer.h"
#include "app/files/kn_emm_feature_trevix.h"
#include "app/files/testing/test_file_info.h"
#include "app/tools/kn_tool_catalogue.h"
#include "app/tools/kn_tool_constants.h"
#include "app/tools/kn_tool_flows.h"
#include "app/tools/pkn_app_delegate_constants.h"
#include "platform/ui/application.h"
#include "platform/ui/window.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/emm/emm_application.h"
#include "viewer/core/testing/viewer_testing.h"

namespace app {
namespace {

// A device of either idiom.
class IdiomApp final : public folivo::testing::TestApp {
 public:
  explicit IdiomApp(bool pad) : pad_(pad) {}
  bool isTablet() override { return pad_; }

 private:
  bool pad_;
};

// The viewer with one document open, or none.
class OpenDocumentViewer final : public KNDocumentViewer {
 public:
  // A null info stands for no open document: documentOpened and currentDocFileInfo both answer
  // from this one pointer, so they cannot disagree.
  explicit OpenDocumentViewer(PKNFileInfoPtr info) : info_(std::move(info)) {}
  // Loading and closing do nothing, so the document stays the one given at construction; a test
  // changes it by installing another viewer.
  void loadAndOpenDocWithFileInfo(const PKNFileInfoPtr&, std::uint32_t) override {}
  bool documentOpened() const override { return info_ != nullptr; }
  bool documentOpenPending() const override { return false; }
  PKNFileInfoPtr currentDocFileInfo() const override { return info_; }
  void closeDocument() override {}

 private:
  PKNFileInfoPtr info_;
};

// With both flows present, the managed switches alone decide whether scan and Pennet are
// available.
class BothFlows final : public KNToolFlows {
 public:
  bool scanFlowAvailable() const override { return true; }
  bool pennetHandOffAvailable() const override { return true; }
};

class ToolCatalogue : public ::testing::Test {
 protected:
  // Runs while folders_ still exists, since the fixture's members are destroyed only after
  // TearDown.
  void TearDown() override {
    // Not every test registers an app, so there may be none to destroy.
    if (folivo::KNApp::IsRegistered()) folivo::KNApp::Destroy();
    pods::EMMApplication::shared().setFeature(nullptr);
    // Waits for notices of the feature change to finish, so that none runs on into the next test.
    pods::EMMApplication::shared().enableStateChanged().WaitUntilIdle();
    KNToolFlows::install(nullptr);
    KNDocumentViewer::install(nullptr);
  }
  // The administrator writes the configuration; the store notices.
  void Administer(const std::string& json) {
    // Opening the output stream does not create missing directories, so the parent has to exist
    // first.
    std::filesystem::create_directories(std::filesystem::path(folders_.managed_file()).parent_path());
    // The stream is a temporary that closes at the end of this statement, so the text is on file
    // before the check below. Opening it truncates the file, so each call replaces the earlier
    // configuration.
    std::ofstream(folders_.managed_file()) << json;
    folders_.defaults().CheckForOutsideChanges();
  }
  pods::testing::TestFolders folders_;
};

// The expected values are written out here independently of the catalogue. The colour is given as
// decimal components, so a wrong digit in the hex constants shows up.
struct Row {
  const char* label;
  // The accessor on KNTool and the class's own shared() are both kept, to prove that they lead to
  // the same object.
  std::function<const KNTool&()> accessor;
  std::function<const KNTool&()> shared;
  std::function<platform::ui::Color()> constant;
  int r, g, b;
  const char* identifier;  // null: none
  const char* tap_event;
  const char* switcher_image;
  const char* phone_image;  // null: the tool has no no-document page
  const char* pad_image;
};

const std::vector<Row>& Rows() {
  // The divider has no row, because it lacks the colour, images and tap event that the loops ask
  // of every entry. The viewer's null identifier is not compared, as its answer depends on the
  // open document.
  static const std::vector<Row> rows = {
      {"home", KNTool::home, KNToolHome::shared, KNToolConstants::homeColor, 216, 67, 21, "ToolHome",
       "Tools:My Documents Tapped", "Tile_Home", nullptr, nullptr},
      {"viewer", KNTool::viewer, KNToolViewer::shared, KNToolConstants::viewerColor, 130, 186, 247, nullptr,
       "Tools:Viewer Tapped", "Tile_Viewer", nullptr, nullptr},
      {"comment", KNTool::comment, KNToolComment::shared, KNToolConstants::commentColor, 246, 185, 63, "ToolComment",
       "Tools:Comment Tapped", "Tile_Comment", "NoFile_Comment_iPhone", "NoFile_Comment_iPad"},
      {"edit", KNTool::edit, KNToolEdit::shared, KNToolConstants::editColor, 236, 137, 220, "ToolEditPDF",
       "Tools:Edit PDF Tapped", "Tile_Edit_PDF", "NoFile_EditPDF_iPhone", "NoFile_EditPDF_iPad"},
      {"organizePages", KNTool::organizePages, KNToolOrganizePages::shared, KNToolConstants::organizePagesColor, 108,
       214, 230, "ToolOrganizePages", "Tools:Organize Pages Tapped", "Tile_Organise_Pages",
       "NoFile_OrganizePages_iPhone", "NoFile_OrganizePages_iPad"},
      // The scan tool has no identifier and reports its tap as the comment tool.
      {"scanToPDF", KNTool::scanToPDF, KNToolScanToPDF::shared, KNToolConstants::scanToPDFColor, 33, 117, 200,
       nullptr, "Tools:Comment Tapped", "Tile_R7Scan", nullptr, nullptr},
      {"dravo", KNTool::dravo, KNToolDravo::shared, KNToolConstants::dravoColor, 237, 117, 105, "ToolDravo",
       "Tools:Dravo Tapped", "Tile_Dravo", "NoFile_Dravo_iPhone", "NoFile_Dravo_iPad"},
      {"olvex", KNTool::olvex, KNToolOlvex::shared, KNToolConstants::olvexColor, 52, 175, 149, "ToolOlvex",
       "Tools:Olvex Tapped", "Tile_Olvex", "NoFile_Olvex_iPhone", "NoFile_Olvex_iPad"},
      {"pennet", KNTool::pennet, KNToolPennet::shared, KNToolConstants::pennetColor, 146, 138, 255, "ToolPennet",
       "Tools:Pennet Tapped", "Tile_Pennet", "NoFile_Pennet_iPhone", "NoFile_Pennet_iPad"},
  };
  return rows;
}

TEST_F(ToolCatalogue, EachToolIsOneObjectWithItsPresentation) {
  std::vector<const KNTool*> seen;
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.label);
    const KNTool& tool = row.accessor();
    // Compares addresses, not contents: two calls must give the same object, and no earlier row
    // may have given it.
    EXPECT_EQ(&tool, &row.accessor());
    EXPECT_EQ(&tool, &row.shared());
    for (const KNTool* other : seen) EXPECT_NE(other, &tool);
    seen.push_back(&tool);

    // Divides in single precision, as the constants must, so exact equality can be asked for.
    // Home's red is 216.0f / 255.0f.
    const platform::ui::Color expected = platform::ui::Color::Rgb(
        static_cast<float>(row.r) / 255.0f, static_cast<float>(row.g) / 255.0f, static_cast<float>(row.b) / 255.0f, 1);
    EXPECT_EQ(tool.color(), expected);
    EXPECT_EQ(row.constant(), expected);
    // Single precision, not double: the value a float division gives.
    EXPECT_EQ(tool.color().red, static_cast<double>(static_cast<float>(row.r) / 255.0f));
    EXPECT_EQ(tool.color().alpha, 1);

    // No document is open here, so the viewer has neither name nor identifier; its own test covers
    // both.
    if (&tool != &KNTool::viewer()) {
      EXPECT_EQ(tool.accessibilityIdentifier(),
                row.identifier ? std::optional<std::string>(row.identifier) : std::nullopt);
    }
    EXPECT_EQ(tool.analyticsStringForTapEvent(), row.tap_event);
    EXPECT_EQ(tool.toolSwitcherImageName(), row.switcher_image);
    // The selected image is derived, not listed: "Tile_Home" must give "Tile_Home_Selected".
    EXPECT_EQ(tool.toolSwitcherSelectedImageName(), std::string(row.switcher_image) + "_Selected");
    // Asking a tool without a no-document page for these members would end the program, so such
    // rows are skipped.
    if (row.phone_image) {
      EXPECT_EQ(tool.noDocErrorImageNamePhone(), row.phone_image);
      EXPECT_EQ(tool.noDocErrorImageNamePad(), row.pad_image);
      EXPECT_FALSE(tool.errorInstruction().empty());
      // With a start position of 0, rfind can match only at the beginning, so npos means that the
      // text does not start with "IDS_", as a bare string key would.
      EXPECT_EQ(tool.errorInstruction().rfind("IDS_", 0), std::string::npos) << tool.errorInstruction();
    }
    EXPECT_EQ(tool.badgeText(), std::nullopt);
    if (&tool != &KNTool::viewer()) {
      // An ASSERT, because the next line dereferences the name and must not run without one.
      ASSERT_TRUE(tool.name());
      EXPECT_EQ(tool.name()->rfind("IDS_", 0), std::string::npos) << *tool.name();
    }
  }
  EXPECT_NE(&KNTool::divider(), &KNTool::home());
  EXPECT_EQ(&KNTool::divider(), &KNToolDivider::shared());
  // The divider adds no rule of its own, so this is the answer it inherits from KNTool.
  EXPECT_TRUE(KNTool::divider().supportedOnThisDevice());
  // The scan tool's colour is the app's button text colour.
  const auto button = PKNAppDelegateConstants::buttonTextColor();
  EXPECT_EQ(KNTool::scanToPDF().color(), button);
}

TEST_F(ToolCatalogue, TheViewerIsNamedAfterTheOpenDocument) {
  // No viewer has been installed by this test yet; asking must still work and give nothing.
  EXPECT_EQ(KNTool::viewer().name(), std::nullopt);
  EXPECT_EQ(KNTool::viewer().accessibilityIdentifier(), std::nullopt);
  KNDocumentViewer::install(std::make_shared<OpenDocumentViewer>(
      std::make_shared<testing::TestFileInfo>(folders_.root() + "/Report 2026.pdf", "local")));
  // The name is the last part of the path, extension included, and the identifier follows it.
  EXPECT_EQ(KNTool::viewer().name(), std::optional<std::string>("Report 2026.pdf"));
  EXPECT_EQ(KNTool::viewer().accessibilityIdentifier(), std::optional<std::string>("Report 2026.pdf"));
  // The same tool object must drop the name again, which fails if it was remembered from the
  // earlier call.
  KNDocumentViewer::install(std::make_shared<OpenDocumentViewer>(nullptr));
  EXPECT_EQ(KNTool::viewer().name(), std::nullopt);
}

TEST_F(ToolCatalogue, AvailabilityFollowsTheDeviceTheSwitchesAndTheFlows) {
  // The first group of fields is the set-up and the last three are the expected answers.
  struct Case {
    const char* label;
    bool pad;
    bool feature_set;
    const char* managed;  // JSON of the managed configuration, or null
    bool flows;
    bool edit, scan, pennet;
  };
  // No key window is set here, so edit simply equals pad. With a feature set and no values both
  // switches count as on, so the third case offers scan and Pennet. The fourth differs from it
  // only in the flows and offers neither. The last two turn off one switch each, once with a JSON
  // false and once with the string "NO", and the other tool must stay available.
  const std::vector<Case> cases = {
      {"phone, no feature set", false, false, nullptr, true, false, false, false},
      {"pad, no feature set", true, false, nullptr, true, true, false, false},
      {"feature set, no values", false, true, nullptr, true, false, true, true},
      {"feature set, flows not built", false, true, nullptr, false, false, false, false},
      {"scan switched off", true, true, R"({"com.quendal.configuration.service.scanToPDF": false})", true, true, false,
       true},
      {"pennet switched off", false, true, R"({"com.quendal.configuration.cloud.service.pennet": "NO"})", true, false,
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The app from the previous case has to go before the next one is registered.
    if (folivo::KNApp::IsRegistered()) folivo::KNApp::Destroy();
    folivo::KNApp::Register(new IdiomApp(c.pad));
    pods::EMMApplication::shared().setFeature(c.feature_set ? std::make_shared<KNEMMFeatureTrevix>() : nullptr);
    KNToolFlows::install(c.flows ? std::make_shared<BothFlows>() : nullptr);
    // An empty object is written when a case has no configuration, so values from the case before
    // do not linger.
    Administer(c.managed ? c.managed : "{}");
    EXPECT_EQ(KNTool::edit().supportedOnThisDevice(), c.edit);
    EXPECT_EQ(KNTool::scanToPDF().supportedOnThisDevice(), c.scan);
    EXPECT_EQ(KNTool::pennet().supportedOnThisDevice(), c.pennet);
    // These tools have no availability rule and must be offered in every case.
    for (const KNTool* always : {&KNTool::home(), &KNTool::viewer(), &KNTool::comment(), &KNTool::organizePages(),
                                 &KNTool::dravo(), &KNTool::olvex()})
      EXPECT_TRUE(always->supportedOnThisDevice());
  }
}

TEST_F(ToolCatalogue, ImagesComeFromTheResourcesAndTheNoDocumentOneFollowsTheIdiom) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.label);
    const KNTool& tool = row.accessor();
    // The width shows that the name led to a real image; a misspelt tile name would fail here.
    EXPECT_EQ(tool.toolSwitcherImage().size().width, 48);
    EXPECT_EQ(tool.toolSwitcherSelectedImage().size().width, 48);
  }
  // The same tools are asked under both idioms: the image must be 160 wide on a phone and 240 on a
  // pad.
  for (bool pad : {false, true}) {
    if (folivo::KNApp::IsRegistered()) folivo::KNApp::Destroy();
    folivo::KNApp::Register(new IdiomApp(pad));
    for (const Row& row : Rows()) {
      if (!row.phone_image) continue;
      SCOPED_TRACE(row.label);
      EXPECT_EQ(row.accessor().noDocErrorImage().size().width, pad ? 240 : 160);
    }
  }
}

// Paragraph editing is offered where the window is wide: a window whose
// shorter side is of the pad idiom offers it, a narrow one not (off a
// tablet).
TEST_F(ToolCatalogue, TheEditToolIsOfferedWhereTheWindowIsWide) {
  // A phone, so that only the window can make the tool available. The first two sizes share a
  // width of 1100 and differ in height: 800 is offered and 599 is not, so the shorter side
  // decides. The last size has a shorter side of 420.
  folivo::KNApp::Register(new IdiomApp(false));
  for (const auto& [size, offered] : {std::pair<platform::ui::Size, bool>{{1100, 800}, true},
                                      {{1100, 599}, false},
                                      {{420, 700}, false}}) {
    SCOPED_TRACE(size.width);
    auto window = std::make_shared<platform::ui::Window>(size);
    platform::ui::Application::Shared().set_key_window(window);
    EXPECT_EQ(KNTool::edit().supportedOnThisDevice(), offered);
    // The application object outlives the test, so the window is taken out before the next size or
    // test.
    platform::ui::Application::Shared().set_key_window(nullptr);
  }
}

TEST_F(ToolCatalogue, TheIdiomIsTheViewerApplications) {
  // With no app registered the answer is false, the same as on a phone.
  EXPECT_FALSE(KNTool::deviceIsPad());
  folivo::KNApp::Register(new IdiomApp(true));
  EXPECT_TRUE(KNTool::deviceIsPad());
  folivo::KNApp::Destroy();
  folivo::KNApp::Register(new IdiomApp(false));
  EXPECT_FALSE(KNTool::deviceIsPad());
}

TEST(ToolCatalogueDeathTest, AMemberAToolLacksStopsTheProgram) {
  // This style runs the child process from the start of the program instead of carrying on from a
  // fork, which suits a program that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is matched against the error output; these words are the member name that
  // errorInstruction hands to MissingMember.
  EXPECT_DEATH(KNTool::home().errorInstruction(), "no-document instruction");
  // The divider has no row, so this stop comes from KNTool itself.
  EXPECT_DEATH(KNTool::divider().name(), "asked for a name");
}

TEST(AppDelegateConstants, NoticeNamesAndColours) {
  EXPECT_EQ(PKNAppDelegateConstants::notificationDismissTransientUI(),
            "PKNAppDelegateConstants.notificationDismissTransientUI");
  EXPECT_EQ(PKNAppDelegateConstants::notificationBetaFeaturesEnabledStateChanged(),
            "PKNAppDelegateConstants.notificationBetaFeaturesEnabledStateChanged");
  // The components 0x21, 0x75 and 0xC8 are 33, 117 and 200, the same as in the scan tool's row
  // above.
  EXPECT_EQ(PKNAppDelegateConstants::buttonTextColor(),
            platform::ui::Color::Rgb(0x21 / 255.0f, 0x75 / 255.0f, 0xC8 / 255.0f, 1));
  EXPECT_EQ(PKNAppDelegateConstants::animateBarsDuration(), 0.35);
  EXPECT_EQ(PKNAppDelegateConstants::gettingStartedFileName(), "GettingStarted");
}

}  // namespace
}  // namespace app
