// Configuration, page records, analytics and strings of a scan.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "pods/building-blocks/analytics_client.h"
#include "pods/building-blocks/test_folders.h"
#include "pods/building-blocks/zfk_analytics.h"
#include "pods/scan/scan_analytics.h"
#include "pods/scan/scan_configuration.h"
#include "platform/screen_size.h"
#include "pods/scan/scan_page.h"
#include "pods/scan/scan_resolution.h"
#include "pods/scan/scan_strings.h"
#include "pods/scan/scan_test_support.h"

namespace pods {
namespace {

using platform::settings::Dictionary;
using platform::settings::Value;

// --- configuration

class ScanConfigurationTest : public ::testing::Test {
 protected:
  // The model override is static and would carry over into later tests if it were not taken back
  // here.
  ~ScanConfigurationTest() override { ZFKScanConfiguration::SetHardwareModelForTesting(std::nullopt); }
};

// Names are matched as whole models, not by prefix or age: iPad21,1 begins like iPad2,5 but is not
// weak, iPhone4 without its second number is not listed, and neither is iPhone3,1.
TEST_F(ScanConfigurationTest, WeakDevicesSwitchTheAutomaticStepsOff) {
  const struct {
    const char* model;
    bool low;
  } cases[] = {{"iPad2,5", true}, {"iPhone4,1", true}, {"iPod5,1", true}, {"iPhone3,1", false},
               {"iPhone4", false}, {"iPad21,1", false}, {"x86_64", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    ZFKScanConfiguration::SetHardwareModelForTesting(c.model);
    ZFKScanConfiguration config = ZFKScanConfiguration::defaultConfiguration();
    // The setters are given true on every model; on a weak device the getters still answer false,
    // so a caller cannot switch these steps on there.
    config.setAutoEdgeDetection(true);
    config.setShowLiveEdgeDetection(true);
    config.setAutoClean(true);
    EXPECT_EQ(ZFKScanConfiguration::isLowMemoryDevice(), c.low);
    EXPECT_EQ(config.autoEdgeDetection(), !c.low);
    EXPECT_EQ(config.showLiveEdgeDetection(), !c.low);
    EXPECT_EQ(config.autoClean(), !c.low);
    EXPECT_EQ(config.deviceSupportsAutoClean(), !c.low);
  }
}

TEST_F(ScanConfigurationTest, DefaultsAndAPlainConfiguration) {
  // A model that is not weak, since the automatic switches in the defaults would otherwise read
  // false.
  ZFKScanConfiguration::SetHardwareModelForTesting("x86_64");
  const ZFKScanConfiguration d = ZFKScanConfiguration::defaultConfiguration();
  // This is 0.6 in single precision widened to double. It is compared exactly, so a default
  // written as the double 0.6 would not match.
  EXPECT_EQ(d.jpegQuality, 0.6000000238418579);
  EXPECT_EQ(d.liveCornerTolerance, static_cast<double>(0.1f));
  EXPECT_EQ(d.liveConfidenceThreshold, 3);
  EXPECT_TRUE(d.autoEdgeDetection() && d.showLiveEdgeDetection() && d.autoClean());
  EXPECT_TRUE(d.provideConfirmationScreen && d.multiSelection);
  EXPECT_FALSE(d.autoFindDocImages || d.autoSaveToCameraRoll || d.exportOnSave);
  EXPECT_EQ(d.entryPoint, 0);
  EXPECT_EQ(d.actionButton, 0);

  // A configuration made without the defaults has its switches off and its numbers at 0, even the
  // JPEG quality.
  const ZFKScanConfiguration plain;
  EXPECT_EQ(plain.entryPoint, kZFKScanEntryCamera);
  EXPECT_FALSE(plain.autoEdgeDetection() || plain.showLiveEdgeDetection() || plain.autoClean());
  EXPECT_FALSE(plain.provideConfirmationScreen || plain.multiSelection);
  EXPECT_EQ(plain.jpegQuality, 0);
  EXPECT_EQ(plain.liveConfidenceThreshold, 0);
}

// --- resolutions

TEST(ScanResolutions, SizesComeFromTheMainScreen) {
  // The screen size and scale are process-wide, so they are saved here and put back at the end for
  // the tests that follow.
  const platform::ScreenSize saved_size = platform::mainScreenSize();
  const double saved_scale = platform::mainScreenScale();
  platform::setMainScreenSize(1024, 768);
  platform::setMainScreenScale(2);
  // The print size does not depend on the screen; the other two do.
  EXPECT_EQ(sizeForResolution(kZFKScanResolutionPrint), (ScanSize{3500, 3500}));
  // 2048 × 0.7 in single precision is 1433.6: 1434.
  EXPECT_EQ(sizeForResolution(kZFKScanResolutionUI), (ScanSize{1434, 1434}));
  // The thumbnail follows the scale alone: 250 times 2 is 500 here, and 250 times 3 is 750 on the
  // second screen.
  EXPECT_EQ(sizeForResolution(kZFKScanResolutionThumbnail), (ScanSize{500, 500}));
  platform::setMainScreenSize(375, 667);
  platform::setMainScreenScale(3);
  // The longer side counts whichever way the screen is held: 667 times 3 is 2001.
  EXPECT_EQ(sizeForResolution(kZFKScanResolutionUI), (ScanSize{1401, 1401}));  // 2001 × 0.7 = 1400.7
  // Whole numbers are written without decimals. The text becomes part of rendition file names, so
  // its form decides whether an existing file is found again.
  EXPECT_EQ(SizeText(sizeForResolution(kZFKScanResolutionThumbnail)), "{750, 750}");
  EXPECT_EQ(SizeText({1.5, 2}), "{1.5, 2}");
  EXPECT_EQ(nameForResolution(kZFKScanResolutionThumbnail), "thumb");
  // An unknown resolution has no name, and its size is zero instead of an error.
  EXPECT_EQ(nameForResolution(3), std::nullopt);
  EXPECT_EQ(sizeForResolution(-1), ScanSize{});
  EXPECT_EQ(namedResolution(kZFKScanResolutionUI)->name, "ui");
  platform::setMainScreenSize(saved_size.width, saved_size.height);
  platform::setMainScreenScale(saved_scale);
}

// --- records

std::shared_ptr<ZFKScanPage> PageFromJson(const std::string& json) {
  // The text must be valid JSON with an object at the top; the result is dereferenced without a
  // check.
  const auto value = platform::settings::ParseJson(json);
  return BBDictionaryBackedProperties::Make<ZFKScanPage>(**value->dictionary());
}

// An uncropped page at cleaning level 2. Its rotation record is present but empty, which the
// rotation tests rely on to tell a missing key from a stored 0.
std::shared_ptr<ZFKScanPage> NewPage() {
  return PageFromJson(
      R"({"assetName":"A.jpeg","capturedSize":{"width":10,"height":20},"operationData":{"rotationData":{},)"
      R"("cropData":{"cropPoints":{"topLeft":{"x":0,"y":0},"topRight":{"x":1,"y":0},)"
      R"("bottomLeft":{"x":0,"y":1},"bottomRight":{"x":1,"y":1}}},"cleanData":{"cleaningLevel":2}}})");
}

struct Corner {
  double x, y;
};

// Reads one corner as plain numbers. The corner must exist in the record, since the pointer is not
// checked.
Corner At(const ZFKScanCropPoints& points, const BBProperty<BBObject>& which) {
  const auto p = points.corner(which);
  return {p->x.get(), p->y.get()};
}

// A clockwise quarter turn takes (x, y) to (1 - y, x), so (0.2, 0.1) becomes (0.9, 0.2).
TEST(ScanRecords, CropPointsTurnWithTheImage) {
  auto point = ZFKScanCropPoint::initWithCGPoint(0.2, 0.1);
  point->rotateOneQuarterTurnCW();
  EXPECT_DOUBLE_EQ(point->x.get(), 0.9);
  EXPECT_DOUBLE_EQ(point->y.get(), 0.2);

  auto crop = BBDictionaryBackedProperties::Make<ZFKScanCropOperationData>();
  // The corners span x from 0.1 to 0.6 and y from 0.2 to 0.8.
  auto points = ZFKScanCropPoints::initWithCGRect(0.1, 0.2, 0.5, 0.6);
  crop->cropPoints.set(BBModelPtr(points));
  // Turning changes the nested corner records in place, so a shallow copy would change along with
  // them and leave nothing to compare against.
  const Value before = Value(crop->dict()).DeepCopy();
  crop->rotateOneQuarterTurnCW();
  // The old bottom-left (0.1, 0.8) is the new top-left, turned: (0.2, 0.1).
  const Corner tl = At(*crop->points(), crop->points()->topLeft);
  EXPECT_NEAR(tl.x, 0.2, 1e-12);
  EXPECT_NEAR(tl.y, 0.1, 1e-12);
  // Together with the turn above this makes four, which must bring each corner back to its own
  // place and not merely to an equal set of points. The tolerance covers the rounding of the
  // repeated 1 - y.
  for (int i = 0; i < 3; ++i) crop->rotateOneQuarterTurnCW();
  for (const auto* which : {&crop->points()->topLeft, &crop->points()->topRight, &crop->points()->bottomLeft,
                            &crop->points()->bottomRight}) {
    const auto& original = (**(*before.dictionary())->at("cropPoints").dictionary()).at(which->name());
    EXPECT_NEAR(At(*crop->points(), *which).x, (*original.dictionary())->at("x").AsReal(), 1e-12);
    EXPECT_NEAR(At(*crop->points(), *which).y, (*original.dictionary())->at("y").AsReal(), 1e-12);
  }

  auto unit = ZFKScanCropPoints::initWithCGRect(0, 0, 1, 1);
  EXPECT_FALSE(unit->isCropped());
  // The nearest double below 1 already counts as cropped: the comparison with the full square is
  // exact and has no tolerance.
  unit->corner(unit->bottomRight)->y.set(std::nextafter(1.0, 0.0));
  EXPECT_TRUE(unit->isCropped());
}

TEST(ScanRecords, QuarterTurnsOfAPage) {
  const struct {
    const char* name;
    // Values from 0 up are stored before turning; -1 is only a mark for leaving the record empty.
    long long stored;  // -1: an empty rotation record
    long long turns;
    unsigned long long expected;
  } cases[] = {{"5 as 1", 0, 5, 1}, {"3 + 1", 3, 1, 0}, {"counter-clockwise", 0, 3, 3},
               {"negative", 1, -1, 0}, {"0 on an empty record", -1, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto page = NewPage();
    if (c.stored >= 0) page->operations()->rotation()->quarterTurnsCW.set(c.stored);
    // Turns are added to the stored value and brought into 0 to 3: 0 + 5 gives 1, 3 + 1 gives 0,
    // and 1 - 1 gives 0.
    page->rotateCWQuarterTurns(c.turns);
    EXPECT_EQ(page->operations()->rotation()->quarterTurnsCW.get(), c.expected);
    // The key is written even when the result is 0, so turning by nothing still changes an empty
    // record.
    EXPECT_EQ(page->operations()->rotation()->dict()->count("quarterTurnsCW"), 1u);
  }
  // An empty rotation record and one holding 0 read alike but differ as
  // data (the rotate stage recomputes once).
  auto empty = NewPage(), zero = NewPage();
  zero->rotateCWQuarterTurns(0);
  EXPECT_EQ(empty->operations()->rotation()->quarterTurnsCW.get(), zero->operations()->rotation()->quarterTurnsCW.get());
  EXPECT_FALSE(RecordsEqual(empty->operations()->rotation().get(), zero->operations()->rotation().get()));
  // The crop turns with the page, through the parent's JSON.
  auto turned = NewPage();
  // Moves the top-left corner to (0.2, 0). One turn takes it to (1 - 0, 0.2) and makes it the
  // top-right corner, which is the one read below.
  turned->operations()->crop()->points()->corner(turned->operations()->crop()->points()->topLeft)->x.set(0.2);
  turned->rotateCWQuarterTurns(1);
  // Reading the whole page's JSON shows that a change made deep in a nested record reaches the
  // dictionary of the page holding it.
  const auto json = platform::settings::ParseJson(turned->ToJson());
  const auto& tr = (**(**(**(**(**json->dictionary()).at("operationData").dictionary()).at("cropData").dictionary())
                             .at("cropPoints")
                             .dictionary())
                        .at("topRight")
                        .dictionary());
  EXPECT_DOUBLE_EQ(tr.at("x").AsReal(), 1.0);
  EXPECT_DOUBLE_EQ(tr.at("y").AsReal(), 0.2);
}

TEST(ScanRecords, MissingKeysReadAsZeroAndRecordsCompareByValue) {
  // The level is stored as the real 2.0 here and as the integer 2 in the other page; the two
  // records must still compare equal.
  auto page = PageFromJson(R"({"operationData":{"cleanData":{"cleaningLevel":2.0}}})");
  EXPECT_FALSE(page->operations()->clean()->grayscale.get());
  EXPECT_EQ(page->operations()->clean()->cleaningLevel.get(), 2u);
  // A missing record reads as null while a missing plain value reads as zero, false or empty text,
  // so callers have to test for a record before using it.
  EXPECT_EQ(page->operations()->rotation(), nullptr);
  EXPECT_EQ(page->asset(), "");
  auto other = PageFromJson(R"({"operationData":{"cleanData":{"cleaningLevel":2}}})");
  EXPECT_TRUE(RecordsEqual(page->operations().get(), other->operations().get()));
  // The copy shares no nested record with its source: the grayscale set on the copy must not show
  // in the page.
  auto copy = CopyRecord(*page->operations());
  copy->clean()->grayscale.set(true);
  EXPECT_FALSE(page->operations()->clean()->grayscale.get());
}

TEST(ScanRecords, DetectedCornersAreClampedOrGivenUpForSmallPages) {
  scantest::ScopedScriptedBridge bridge;
  // One corner set with each kind of trouble: a value below 0, one above 1 and one that is not a
  // number, beside values already in range.
  bridge->corners.mLeftTopX = -0.02;
  bridge->corners.mLeftTopY = 0.1;
  bridge->corners.mRightTopX = 1.03;
  bridge->corners.mRightTopY = 0.05;
  bridge->corners.mLeftBottomX = 0.1;
  bridge->corners.mLeftBottomY = 0.9;
  bridge->corners.mRightBottomX = 0.8;
  bridge->corners.mRightBottomY = std::nan("");
  const struct {
    std::array<std::int32_t, 2> size;
    // Either side below 100 gives the detection up; exactly 100 on both sides is still enough.
    bool kept;
  } cases[] = {{{99, 500}, false}, {{500, 99}, false}, {{100, 100}, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size[0] * 1000 + c.size[1]);
    bridge->final_size = c.size;
    auto page = NewPage();
    // The 8 by 8 input does not matter to the limit: what counts is the final size reported by the
    // bridge, or the last case would be given up too.
    page->autoCalculateCropPoints(scantest::PatternImage(8, 8));
    const auto points = page->operations()->crop()->points();
    if (!c.kept) {
      // Giving up leaves the page with the full square.
      EXPECT_FALSE(points->isCropped());
      continue;
    }
    EXPECT_EQ(At(*points, points->topLeft).x, 0);
    EXPECT_EQ(At(*points, points->topLeft).y, 0.1);
    EXPECT_EQ(At(*points, points->topRight).x, 1);
    EXPECT_EQ(At(*points, points->bottomLeft).y, 0.9);
    // A value that is not a number becomes 0, so none reaches the stored crop points.
    EXPECT_EQ(At(*points, points->bottomRight).y, 0);  // not a number
  }
  EXPECT_EQ(ZFKScanPage::compareWithBound(0.5), 0.5);
}

// --- analytics

class ScanAnalyticsTest : public ::testing::Test {
 protected:
  ScanAnalyticsTest() {
    userOptInStatus.set(true);
    analytics_ = ZFKAnalytics::Create(client_);
    // Creating the analytics object may record calls of its own; clearing afterwards lets the list
    // start with what the test sends.
    client_->clear();
  }
  // The scan analytics object is shared by the process, so it must let go of this fixture's
  // analytics. The next test relies on starting without one.
  ~ScanAnalyticsTest() override { ZFKScanAnalytics::shared().setAnalytics(nullptr); }

  // Keeps only the action calls, in the order they were sent, so other recorded operations do not
  // shift the indexes used by the tests.
  std::vector<RecordingAnalyticsClient::Call> Actions() const {
    std::vector<RecordingAnalyticsClient::Call> actions;
    for (const auto& call : client_->calls())
      if (call.operation == "trackAction") actions.push_back(call);
    return actions;
  }

  testing::TestFolders folders_;
  scantest::TestMainLoop main_;
  std::shared_ptr<RecordingAnalyticsClient> client_ = std::make_shared<RecordingAnalyticsClient>();
  std::shared_ptr<ZFKAnalytics> analytics_;
};

TEST_F(ScanAnalyticsTest, NothingIsSentBeforeTheAnalyticsObjectIsSet) {
  // The fixture has made an analytics object but has not handed it over, so the event is dropped
  // and not held for later.
  ZFKScanAnalytics::shared().trackLifecycleStart();
  EXPECT_TRUE(Actions().empty());
}

TEST_F(ScanAnalyticsTest, EventsCarryTheirNamesAndContextData) {
  auto& scan = ZFKScanAnalytics::shared();
  scan.setAnalytics(analytics_);
  scan.trackLifecycleSaveWithPageCount(3);
  // Orientation 4 is reported as landscape and flash 2 as auto, the three flags become yes or no,
  // and the height 2448.5 is rounded to 2449.
  scan.trackCaptureCamera(4, 2, false, 3264, 2448.5, true, false);
  scan.trackCleanOption(ZFKScanAnalytics::MANUALCLEAN_GRAYSCALE);
  scan.trackOperationClean();
  scan.trackWorkflowShareMenuStarted();
  const auto actions = Actions();
  ASSERT_EQ(actions.size(), 5u);
  EXPECT_EQ(actions[0].name, "ZFKScan:Lifecycle:Save");
  EXPECT_EQ(actions[0].data.at("qnl.event.eventInfo.zfkscan.pages"), Value(3));
  EXPECT_EQ(actions[1].name, "ZFKScan:Capture:Camera");
  const Dictionary& camera = actions[1].data;
  EXPECT_EQ(camera.at("qnl.event.eventInfo.zfkscan.orientation"), Value("landscape"));
  EXPECT_EQ(camera.at("qnl.event.eventInfo.zfkscan.flash"), Value("auto"));
  EXPECT_EQ(camera.at("qnl.event.eventInfo.zfkscan.zoom"), Value("no"));
  EXPECT_EQ(camera.at("qnl.event.eventInfo.zfkscan.resolution_width"), Value(3264));
  EXPECT_EQ(camera.at("qnl.event.eventInfo.zfkscan.resolution_height"), Value(2449));
  EXPECT_EQ(camera.at("qnl.event.eventInfo.zfkscan.edges_detected"), Value("yes"));
  EXPECT_EQ(camera.at("qnl.event.eventInfo.zfkscan.live_edge"), Value("no"));
  // The chosen clean option and the clean operation both end in ManualClean; only the middle part
  // of the name tells them apart.
  EXPECT_EQ(actions[2].name, "ZFKScan:Clean:ManualClean");
  EXPECT_EQ(actions[2].data.at("qnl.event.eventInfo.zfkscan.cleanOption"), Value("grayScale"));
  EXPECT_EQ(actions[3].name, "ZFKScan:Operation:ManualClean");
  EXPECT_EQ(actions[4].name, "ZFKScan:Workflow:Share Menu Started");
  // The wrapper's own entry is there; nothing of the scan's beyond its keys.
  EXPECT_EQ(actions[3].data.at("qnl.event.context.eventname"), Value("ZFKScan:Operation:ManualClean"));
  // Context data belongs to one event: the page count sent with the save must not turn up in a
  // later one.
  EXPECT_EQ(actions[3].data.count("qnl.event.eventInfo.zfkscan.pages"), 0u);

  const struct {
    long orientation, flash;
    // Orientations 1 and 5 count as portrait and 3 as landscape; flash 0 is off, 1 is on, and -1
    // falls back to auto like the 2 used above.
    const char *o, *f;
  } cameras[] = {{1, 0, "portrait", "off"}, {3, 1, "landscape", "on"}, {5, -1, "portrait", "auto"}};
  for (const auto& c : cameras) {
    // Clearing first makes index 0 the event of this round.
    client_->clear();
    scan.trackCaptureCamera(c.orientation, c.flash, true, 0.5, -0.5, false, true);
    // Taken as a copy because the list returned by Actions is a temporary, and a reference into it
    // would dangle after this line.
    const Dictionary data = Actions().at(0).data;
    EXPECT_EQ(data.at("qnl.event.eventInfo.zfkscan.orientation"), Value(c.o));
    EXPECT_EQ(data.at("qnl.event.eventInfo.zfkscan.flash"), Value(c.f));
    EXPECT_EQ(data.at("qnl.event.eventInfo.zfkscan.resolution_width"), Value(1));
    // Halves are rounded away from zero on both sides: 0.5 gives 1 and -0.5 gives -1.
    EXPECT_EQ(data.at("qnl.event.eventInfo.zfkscan.resolution_height"), Value(-1));
  }
}

// --- strings and the auto-crop preference

TEST(ScanStrings, KeysComeFromTheBundleOrAsThemselves) {
  // With the desktop's own message for stills that cannot be read.
  EXPECT_EQ(ZFKScanStrings::allKeys().size(), 85u);
  // Checked first and fatal, because without the bundle the lookups below could not find their
  // texts.
  ASSERT_TRUE(ZFKScanResources::bundle().has_value());
  // A key without a text comes back as itself, which is what lets the loop below spot a missing
  // entry by comparing the text with its key.
  EXPECT_EQ(ZFKScanResources::stringForKey("STR_NO_SUCH_KEY"), "STR_NO_SUCH_KEY");
  // Every key has a text of its own in the shipped table.
  for (const std::string& key : ZFKScanStrings::allKeys()) EXPECT_NE(ZFKScanResources::stringForKey(key), key);
  // The placeholders must be present in the shipped texts, or there would be no place to put the
  // number.
  EXPECT_NE(ZFKScanStrings::STR_GENERATE_PAGE_DETAIL().find("$INDEX$"), std::string::npos);
  EXPECT_NE(ZFKScanStrings::STR_PAGES().find("$PAGE_COUNT$"), std::string::npos);
  // With an empty first argument the result is empty text, not the key.
  EXPECT_EQ(ZFKScanResources::stringForKey(std::nullopt, "STR_PAGES"), "");
}

TEST(ScanStrings, AutoCropIsOnUnlessANumberSaysOtherwise) {
  testing::TestFolders folders;
  auto& defaults = platform::settings::UserDefaults::Standard();
  EXPECT_TRUE(get_scanAutoCrop());
  // Only a number or boolean can turn the preference off. The text NO is neither, so it is passed
  // over and the preference stays on.
  defaults.SetObject("scanAutoCrop", Value("NO"));
  EXPECT_TRUE(get_scanAutoCrop());
  set_scanAutoCrop(false);
  EXPECT_FALSE(get_scanAutoCrop());
  // The setter stores a real boolean, a form that the getter accepts, in place of the text.
  EXPECT_EQ(defaults.ObjectForKey("scanAutoCrop"), Value(false));
}

}  // namespace
}  // namespace pods
