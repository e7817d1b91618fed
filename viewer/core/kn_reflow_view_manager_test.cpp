// The reflow view's state on an opened document: the font sizes a double
// tap and a pinch reach, the pinch limits, the reading position's bounds
// (never above the top of a short page), the layout heights asked of the
// renderer for the pages near the current one, and what a rotation or a
// screen change throws away.
#include "viewer/core/kn_reflow_view_manager.h"

#include <gtest/gtest.h>

#include "tests/support/pdf_writer.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_tile_ios.h"
#include "viewer/core/testing/opened_document.h"

namespace folivo {
namespace {

using Reflow = KNReflowViewManager;

// Page 0 long text (taller than the screen once flowed), page 1 one line,
// page 2 a picture only, pages 3 to 5 one line each.
std::string ReflowPdf() {
  std::string lines = "BT /F1 36 Tf 20 3250 Td 40 TL ";
  for (int i = 0; i < 80; ++i) lines += "(Line " + std::to_string(i) + " of words that flow into the column.) ' ";
  lines += "ET";
  const std::string line = "BT /F1 10 Tf 20 250 Td (Words to flow) Tj ET";
  const std::string picture = "q 600 0 0 800 0 0 cm /Im1 Do Q";
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                      "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                      "/BitsPerComponent 8 /Length 1 >>\nstream\n\x80\nendstream"};
  std::string kids;
  const std::vector<std::string> contents = {lines, line, picture, line, line, line};
  for (const std::string& ops : contents) {
    const std::string height = &ops == &contents[0] ? "3300" : "800";
    const int page = static_cast<int>(objects.size()) + 1;
    kids += std::to_string(page) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 " + height + "] /Resources << /Font << /F1 3 0 R >> "
                      "/XObject << /Im1 4 0 R >> >> /Contents " +
                      std::to_string(page + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contents.size()) + " >>";
  return testing::WritePdf(objects);
}

// Records the reflow events the view's handlers hear.
struct Listener : KNDocViewHandler {
  void ReflowInfoReady(const KNReflowInfoKey& key, const KNReflowInfo& info) override {
    ready.push_back({key, info});
  }
  void ReflowFontSizeChanged(double size) override { sizes.push_back(size); }
  std::vector<std::pair<KNReflowInfoKey, KNReflowInfo>> ready;
  std::vector<double> sizes;
};

class ReflowViewManager : public testing::OpenedDocumentTest {
 protected:
  void SetUp() override {
    OpenedDocumentTest::SetUp();
    const std::string path = (folder.path() / "reflow.pdf").string();
    std::ofstream(path, std::ios::binary) << ReflowPdf();
    ASSERT_TRUE(openFile(path, false));
    listener = new Listener;
    manager->addHandler(listener);
    reflow = manager->getReflowViewManager();
    ASSERT_NE(reflow, nullptr);
  }
  nqdoc::PageID page(int index) const { return manager->getPageID(index); }
  // The renderer's answer for the page at the current size, cached.
  KNReflowInfo fetch(int index) {
    KNReflowInfo info;
    KNThreadManager::postFunctionToBackgroundThreadAndWait(
        document(), [&] { info = reflow->getReflowInfoImpl(reflow->keyForPage(page(index))); });
    drain();
    return info;
  }
  Listener* listener = nullptr;
  Reflow* reflow = nullptr;
};

TEST(ReflowFontSizes, PinchesPickTheNearestSizeOnTheirSide) {
  struct Row {
    double from, factor, to;
  };
  for (const Row& r : std::vector<Row>{{2.0, 1.3, 2.5},   // 2.6: nearer 2.5
                                       {2.0, 0.5, 1.5},   // 1.0: below the smallest
                                       {2.0, 1.0, 2.0},   // nothing
                                       {2.0, 1.75, 3.5},  // 3.5 exactly
                                       {2.0, 1.625, 3.5}, // 3.25: as near 3.0 as 3.5, the larger
                                       {4.0, 2.0, 4.0},   // nothing larger
                                       {1.5, 0.5, 1.5},
                                       {3.0, 0.9, 2.5},   // 2.7: nearer 2.5, below the current
                                       {2.5, 100, 4.0}}) {
    const auto at = std::find(Reflow::kFontSizes.begin(), Reflow::kFontSizes.end(), r.from);
    const std::int32_t index = static_cast<std::int32_t>(at - Reflow::kFontSizes.begin());
    EXPECT_EQ(Reflow::kFontSizes[static_cast<std::size_t>(Reflow::scaledFontSizeIndex(index, r.factor))], r.to)
        << r.from << " x " << r.factor;
  }
}

TEST_F(ReflowViewManager, DoubleTapsPinchesAndUnknownSizes) {
  // The measure (360 points) fits the 1000-pixel screen at 72 dpi up to
  // 4.0; the fitted size stops at 3.0, below two larger ones.
  EXPECT_EQ(reflow->getFontSize(), 3.0) << "the size fitted to the screen";
  EXPECT_EQ(reflow->chosenFontSize(), 0) << "none chosen yet";
  reflow->setFontSize(4.0);
  reflow->cycleFontSize();
  EXPECT_EQ(reflow->getFontSize(), 1.5) << "after the largest the smallest";
  reflow->cycleFontSize();
  EXPECT_EQ(reflow->getFontSize(), 2.0);
  reflow->scaleFontSize(1.3);
  EXPECT_EQ(reflow->getFontSize(), 2.5);
  reflow->setFontSize(2.0);
  reflow->scaleFontSize(0.5);
  EXPECT_EQ(reflow->getFontSize(), 1.5);
  drain();
  listener->sizes.clear();
  reflow->scaleFontSize(1);
  drain();
  EXPECT_EQ(reflow->getFontSize(), 1.5);
  EXPECT_TRUE(listener->sizes.empty()) << "a pinch of 1 changes nothing";
  drain();
  reflow->setFontSize(2.2);
  drain();
  EXPECT_EQ(reflow->getFontSize(), 2.0) << "a size off the table is the default";
  EXPECT_EQ(listener->sizes, std::vector<double>{2.0}) << "told on the main loop";
}

TEST_F(ReflowViewManager, KeysStepTheSizeADoubleClickTogglesItAndTheChoiceIsKept) {
  struct Row {
    const char* what;
    void (*act)(Reflow&);
    double to;
  };
  // Before the reader chooses, the size follows the window: 3.0 no longer
  // fits 300 pixels at 72 dpi, 2.5 does.
  reflow->handleScreenSizeChange({300, 800});
  drain();
  EXPECT_EQ(reflow->getFontSize(), 2.5);
  reflow->handleScreenSizeChange({1000, 800});
  drain();
  EXPECT_EQ(reflow->getFontSize(), 3.0);
  EXPECT_EQ(reflow->chosenFontSize(), 0);
  const Row rows[] = {
      {"Ctrl+plus", [](Reflow& r) { r.stepFontSize(true); }, 3.5},
      {"Ctrl+plus", [](Reflow& r) { r.stepFontSize(true); }, 4.0},
      {"Ctrl+plus past the largest", [](Reflow& r) { r.stepFontSize(true); }, 4.0},
      {"a double click off the fitted size", [](Reflow& r) { r.toggleFontSize(); }, 3.0},
      {"a double click at the fitted size", [](Reflow& r) { r.toggleFontSize(); }, 4.0},
      {"Ctrl+0", [](Reflow& r) { r.fitFontSize(); }, 3.0},
      {"Ctrl+minus", [](Reflow& r) { r.stepFontSize(false); }, 2.5},
      {"Ctrl+minus", [](Reflow& r) { r.stepFontSize(false); }, 2.0},
      {"Ctrl+minus", [](Reflow& r) { r.stepFontSize(false); }, 1.5},
      {"Ctrl+minus past the smallest", [](Reflow& r) { r.stepFontSize(false); }, 1.5},
  };
  for (const Row& row : rows) {
    row.act(*reflow);
    drain();
    EXPECT_EQ(reflow->getFontSize(), row.to) << row.what;
  }
  EXPECT_EQ(reflow->chosenFontSize(), 1.5);
  reflow->handleScreenSizeChange({300, 800});
  drain();
  EXPECT_EQ(reflow->getFontSize(), 1.5) << "a chosen size stays";
  reflow->handleScreenSizeChange({1000, 800});
  drain();
  // Kept with the file's reading position, and taken back from it.
  EXPECT_EQ(manager->getNavigationPosition().reflowFontSize, 1.5f);
  reflow->restoreFontSize(3.5);
  EXPECT_EQ(reflow->getFontSize(), 3.5);
  reflow->restoreFontSize(2.2);
  EXPECT_EQ(reflow->getFontSize(), 3.5) << "a size off the table is ignored";
  // The column: the screen's width up to the measure, centred.
  EXPECT_EQ(Reflow::columnWidth(1000, 1.2), 432);
  EXPECT_EQ(Reflow::columnWidth(400, 1.2), 400);
  EXPECT_EQ(reflow->stripOffset(page(0), 4.0), 284);
}

TEST_F(ReflowViewManager, PinchLimitsAndTheImagePage) {
  reflow->setFontSize(2.0);
  const KNReflowInfoKey text = reflow->keyForPage(page(0));
  EXPECT_DOUBLE_EQ(reflow->getMaximumFontScale(text), 2.0);
  EXPECT_DOUBLE_EQ(reflow->getMinimumFontScale(text), 0.75);
  reflow->setCurrentPage(page(2));
  const KNReflowInfo picture = fetch(2);
  EXPECT_TRUE(picture.notReflowable);
  // Shown as its picture fitted to the column: 600 x 800 at 1000 wide.
  EXPECT_NEAR(picture.height, 800.0 * 1000 / 600, 1);
  const KNReflowInfoKey image = reflow->keyForPage(page(2));
  EXPECT_EQ(reflow->getMaximumFontScale(image), 1);
  EXPECT_EQ(reflow->getMinimumFontScale(image), 1);
}

TEST_F(ReflowViewManager, HeightsAreAskedInTheBackgroundForPagesNearTheCurrentOne) {
  reflow->setCurrentPage(page(1));
  // Other pages are laid out once the current page's screen is painted.
  fetch(1);
  reflow->fetchVisibleContent();
  drain();
  ASSERT_TRUE(reflow->areVisibleTilesReady());
  listener->ready.clear();
  const KNReflowInfoKey next = reflow->keyForPage(page(2));
  const KNReflowInfoKey far = reflow->keyForPage(page(5));
  EXPECT_EQ(reflow->getReflowInfo(next).height, 0) << "not known yet";
  EXPECT_EQ(reflow->getReflowInfo(far).height, 0);
  drain();
  ASSERT_EQ(listener->ready.size(), 1u) << "the far page is not laid out";
  EXPECT_EQ(listener->ready[0].first.page, page(2));
  EXPECT_TRUE(listener->ready[0].second.notReflowable);
  EXPECT_TRUE(reflow->cachedReflowInfo(next));
  EXPECT_FALSE(reflow->cachedReflowInfo(far));
  // At another font size only a known image page is near.
  KNReflowInfoKey other = reflow->keyForPage(page(1));
  other.fontSize = 3.5;
  EXPECT_FALSE(reflow->isPageNearCurrent(other));
  other.page = page(2);
  EXPECT_TRUE(reflow->isPageNearCurrent(other));
}

TEST_F(ReflowViewManager, ThePositionStaysWithinTheStrip) {
  reflow->setFontSize(4.0);
  reflow->setCurrentPage(page(0));
  const KNReflowInfo info = fetch(0);
  ASSERT_FALSE(info.notReflowable);
  ASSERT_GT(info.height, 800) << "the long page is taller than the screen";
  const std::int32_t end = static_cast<std::int32_t>(std::round(info.height)) - 800;
  struct Row {
    std::int32_t y, position;
  };
  for (const Row& r : std::vector<Row>{{-50, 0}, {0, 0}, {100, 100}, {end, end}, {end + 1, end}, {1 << 30, end}}) {
    reflow->setReflowPosition(r.y);
    EXPECT_EQ(reflow->getReflowPosition(), r.position) << r.y;
  }
  // Another page starts at its top; the same page keeps the position.
  reflow->setReflowPosition(100);
  reflow->setCurrentPage(page(0));
  EXPECT_EQ(reflow->getReflowPosition(), 100);
  reflow->setCurrentPage(page(1));
  EXPECT_EQ(reflow->getReflowPosition(), 0);
  // A page shorter than the screen: its bound is the top, never above it.
  ASSERT_LT(fetch(1).height, 800);
  for (const std::int32_t y : {-5, 0, 30, 5000}) {
    reflow->setReflowPosition(y);
    EXPECT_EQ(reflow->getReflowPosition(), 0) << y;
  }
  // Unknown height: the top.
  reflow->setCurrentPage(page(3));
  reflow->setReflowPosition(40);
  EXPECT_EQ(reflow->getReflowPosition(), 0);
  // An invalid page stands for the first.
  reflow->setCurrentPage(nqdoc::PageID{});
  EXPECT_EQ(reflow->getCurrentPage(), page(0));
}

TEST_F(ReflowViewManager, RotationDropsThePagesHeightsAtEverySizeAndItsTiles) {
  reflow->setCurrentPage(page(0));
  for (const double size : Reflow::kFontSizes) {
    reflow->setFontSize(size);
    fetch(0);
    fetch(1);
  }
  KNTileCacheIOS& cache = reflow->getTileCache();
  KNTileKey key{{0, 0}, 1, page(0), reflow->getTileSize(), kReflowTile};
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] { cache.getTile(key, true); });
  ASSERT_EQ(cache.getKeys(page(0)).size(), 1u);
  manager->rotatePages({page(0)}, 90, nullptr, nullptr);
  drain();
  for (const double size : Reflow::kFontSizes) {
    EXPECT_FALSE(reflow->cachedReflowInfo({page(0), size, 1000})) << size;
    EXPECT_TRUE(reflow->cachedReflowInfo({page(1), size, 1000})) << "other pages keep theirs";
  }
  EXPECT_TRUE(cache.getKeys(page(0)).empty());
}

}  // namespace
}  // namespace folivo
