// The view manager over documents opened as the viewer opens them (a loader
// manager, the engine thread): the page geometry read from the document
// against pdfinfo on qpdf --rotate copies and the layouts made from it;
// the document's own permissions; page text, accessible content and the
// flattened copy; open and close notices; pausing a document in front.
// On corpus pages, the words of pdftotext land, in page view and on the
// canvas, on their ink in pdftoppm renders of the same scale.
#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "docapi/empdf/text_access.h"
#include "platform/dispatch/main_loop.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_doc_loader_manager.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_document.h"
#include "viewer/core/kn_thread_manager.h"
#include "viewer/core/pv_file.h"
#include "viewer/core/testing/recorded_analytics.h"
#include "viewer/core/testing/viewer_testing.h"

namespace folivo::opened_view_test {

namespace fs = std::filesystem;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;
using nqdoc::PageID;

class OpenedFile : public PVFile {
 public:
  OpenedFile(std::string path, bool writable) : path_(std::move(path)), writable_(writable) {}
  nq::String getFilePath() const override { return nq::String(path_.data(), path_.size()); }
  bool isAttachment() const override { return false; }
  bool isWritable() const override { return writable_; }

 private:
  std::string path_;
  bool writable_;
};

class OpenedLoader : public KNDocLoaderManager {
 public:
  OpenedLoader(const std::string& path, bool writable, std::vector<std::string>& log)
      : KNDocLoaderManager(std::make_shared<OpenedFile>(path, writable), 0), log_(log) {}
  void documentLoaded(KNDocument*) override { loaded = true; }
  void portfolioLoaded(KNDocument*) override {}
  void documentLoadFailed(KNDocument*) override {}
  void requestDocumentPasswordFromUser(KNStandardSecurityCallback* callback) override {
    answerPasswordRequest(callback, nullptr);
  }
  void saveLastViewedPosition(const KNLastViewedPosition& p) override {
    log_.push_back("position " + std::to_string(p.pageIndex) + " mode " +
                   std::to_string(p.viewMode));
  }
  void appPause() override { log_.push_back("loader paused"); }
  bool loaded = false;

 private:
  std::vector<std::string>& log_;
};

class LoggingHandler : public KNDocViewHandler {
 public:
  explicit LoggingHandler(std::vector<std::string>& log) : log_(log) {}
  void docDidOpen() override { log_.push_back("docDidOpen"); }
  void docWillClose() override { log_.push_back("docWillClose"); }
  void docWillSave() override { log_.push_back("docWillSave"); }
  void docDidSave() override { log_.push_back("docDidSave"); }
  void appPause() override { log_.push_back("appPause"); }
  void UpdatePagesInfo() override { log_.push_back("UpdatePagesInfo"); }
  void RequestCanvasRedraw(KNTileKey key) override {
    log_.push_back("redraw " + std::to_string(key.mTileSize.width) + "x" +
                   std::to_string(key.mTileSize.height));
  }

 private:
  std::vector<std::string>& log_;
};

// Device scale 2; the screen 1000 x 800 pixels.
class OpenedView : public ::testing::Test {
 protected:
  static constexpr double kDeviceScale = 2;
  void SetUp() override { KNApp::Register(new folivo::testing::TestApp(72 * kDeviceScale)); }
  void TearDown() override {
    manager.reset();
    loader.reset();
    KNApp::Destroy();
  }

  // Opens the file through a loader manager and puts a view manager over
  // it; false when it did not open.
  bool open(const std::string& path, bool writable = false) {
    manager.reset();
    loader = std::make_unique<OpenedLoader>(path, writable, log);
    loader->openDocument();
    drain();
    if (!loader->loaded) return false;
    manager = std::make_unique<KNDocViewManager>(loader->getDocument(), loader.get(),
                                                 nq::IntegralSize{1000, 800});
    return true;
  }
  // Runs the engine thread's queue, then the main loop's.
  void drain() {
    std::atomic<bool> over{false};
    KNThreadManager::postFunctionToBackgroundThread(
        nullptr, [&over] { over = true; }, RunnableType::Default, false);
    for (int i = 0; i < 100000 && !over.load(); ++i) {
      loop.RunUntilIdle();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    loop.RunUntilIdle();
  }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = (folder.path() / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // qpdf's copy of the file with every page's rotation set to degrees
  // (first page only when asked).
  std::string rotatedCopy(const std::string& path, int degrees, bool first_page_only = false) {
    const std::string copy =
        (folder.path() / (fs::path(path).stem().string() + "-r" + std::to_string(degrees) + ".pdf"))
            .string();
    const std::string pages = first_page_only ? " --pages " + ShellQuote(path) + " 1 --" : "";
    const int status = RunCommand("qpdf " + ShellQuote(path) + pages +
                                  " --rotate=" + std::to_string(degrees) + " " + ShellQuote(copy) +
                                  " >/dev/null 2>&1")
                           .exit_code;
    // 3: written with warnings.
    return status == 0 || status == 3 ? copy : std::string();
  }

  folivo::testing::TemporaryDirectory folder;
  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  platform::dispatch::MainLoop loop{platform::dispatch::MakeManualDriver(clock)};
  platform::dispatch::MainLoop::ScopedMain main{loop};
  std::vector<std::string> log;
  std::unique_ptr<OpenedLoader> loader;
  std::unique_ptr<KNDocViewManager> manager;
};

// pdfinfo -box of the pages: the crop box, the rotation and the shown size.
struct PeerBox {
  nq::PageGeometry geometry;
  double width = 0, height = 0;  // as shown (after the rotation)
};

std::vector<PeerBox> peerBoxes(const std::string& path, int pages) {
  const std::string info =
      RunCommand("pdfinfo -box -f 1 -l " + std::to_string(pages) + " " + ShellQuote(path)).out;
  std::vector<PeerBox> boxes(pages);
  std::istringstream lines(info);
  std::string line;
  while (std::getline(lines, line)) {
    int number = 0;
    char key[32] = {};
    if (std::sscanf(line.c_str(), "Page %d %31[^:]:", &number, key) != 2 || number < 1 ||
        number > pages)
      continue;
    PeerBox& box = boxes[number - 1];
    const char* value = line.c_str() + line.find(':') + 1;
    const std::string name = key;
    if (name == "rot") box.geometry.rotation = std::atoi(value);
    if (name == "CropBox")
      std::sscanf(value, "%lf %lf %lf %lf", &box.geometry.xMin, &box.geometry.yMin,
                  &box.geometry.xMax, &box.geometry.yMax);
  }
  for (PeerBox& box : boxes) {
    const nq::PageGeometry& g = box.geometry;
    const bool turned = g.rotation % 180 != 0;
    box.width = turned ? g.yMax - g.yMin : g.xMax - g.xMin;
    box.height = turned ? g.xMax - g.xMin : g.yMax - g.yMin;
  }
  return boxes;
}

// Pages of four boxes in turn (one offset, one landscape), or all letter
// pages.
std::string pagesPdf(int count, bool mixed) {
  const char* boxes[] = {"[0 0 612 792]", "[0 0 842 595]", "[50 60 350 560]", "[10 10 410 410]"};
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>"};
  std::string kids;
  for (int i = 0; i < count; ++i) kids += std::to_string(i + 3) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
  for (int i = 0; i < count; ++i)
    objects.push_back(std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") + boxes[mixed ? i % 4 : 0] +
                      " >>");
  return folivo::testing::WritePdf(objects);
}

// The geometry the view reads from a document (mixed and uniform page
// sizes, odd and even counts) equals pdfinfo's boxes and rotations on qpdf
// --rotate copies, and its layouts in the four paged
// modes equal those of pages given pdfinfo's shown sizes: fit zooms,
// gutters, every page's bounds and spread, the page at offsets down the
// layout, the most visible page. The continuous fit zoom is checked by
// hand: the widest shown page fills the screen's width.
TEST_F(OpenedView, GeometryAndLayoutsOfRotatedCopiesFollowPdfinfo) {
  for (const char* program : {"qpdf", "pdfinfo"})
    if (!folivo::testing::HaveProgram(program)) GTEST_SKIP() << program << " not installed";
  for (const int file : {0, 1, 2, 3}) {
    const int count = 3 + file % 2;
    const bool mixed = file < 2;
    const std::string upright =
        write((mixed ? "mixed" : "uniform") + std::to_string(count) + ".pdf", pagesPdf(count, mixed));
    for (const int rotation : {0, 90, 180, 270}) {
      SCOPED_TRACE(std::string(mixed ? "mixed, " : "uniform, ") + std::to_string(count) +
                   " pages, rotation " + std::to_string(rotation));
      const std::string copy = rotatedCopy(upright, rotation);
      ASSERT_FALSE(copy.empty());
      ASSERT_TRUE(open(copy));
      const std::vector<PeerBox> peer = peerBoxes(copy, count);
      KNDocViewNavigationState& state = *manager->getNavigationState();
      ASSERT_EQ(state.getPageCount(), count);
      KNPagesData given;
      given.sizes = std::make_shared<std::vector<nq::RealSize>>();
      given.geometries = std::make_shared<std::vector<nq::PageGeometry>>();
      double widest = 0;
      for (int i = 0; i < count; ++i) {
        const PageID page = state.pageAt(i);
        EXPECT_EQ(manager->getPageGeometry(page), peer[i].geometry) << "page " << i + 1;
        EXPECT_EQ(state.getPageGeometry(page).rotation, rotation);
        EXPECT_NEAR(state.getPageSize(i).width, peer[i].width * kDeviceScale, 1e-6);
        EXPECT_NEAR(state.getPageSize(i).height, peer[i].height * kDeviceScale, 1e-6);
        given.sizes->push_back({peer[i].width * kDeviceScale, peer[i].height * kDeviceScale});
        given.geometries->push_back(peer[i].geometry);
        given.pages.push_back(page);
        widest = std::max(widest, peer[i].width * kDeviceScale);
      }
      KNDocViewNavigationState expected(nullptr, {1000, 800});
      expected.setPagesData(given);
      for (const PDFViewMode mode : {PDFViewMode::Continuous, PDFViewMode::SinglePage,
                                     PDFViewMode::TwoPages, PDFViewMode::TwoPagesWithCover}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const int current = count - 1;
        for (KNDocViewNavigationState* s : {&state, &expected}) {
          s->setViewModeValue(mode);
          s->setCurrentPageValue(mode == PDFViewMode::Continuous ? PageID{} : s->pageAt(current));
          s->applyDefaultFit();
        }
        if (mode == PDFViewMode::Continuous) {
          EXPECT_NEAR(state.getZoom(), 1000 / widest, 1e-9);
        }
        EXPECT_EQ(state.getZoom(), expected.getZoom());
        EXPECT_EQ(state.getLayoutSize(), expected.getLayoutSize());
        EXPECT_EQ(state.getGutters(), expected.getGutters());
        for (int i = 0; i < count; ++i) {
          const PageID page = state.pageAt(i);
          EXPECT_EQ(state.getPageBounds(page), expected.getPageBounds(page)) << "page " << i;
          PageID left, right, expected_left, expected_right;
          state.getSpreadPages(page, left, right);
          expected.getSpreadPages(page, expected_left, expected_right);
          EXPECT_EQ(left, expected_left);
          EXPECT_EQ(right, expected_right);
        }
        const int height = state.getLayoutSize().height;
        for (int y = 0; y < height; y += std::max(1, height / 37))
          EXPECT_EQ(state.getPageIDAtOffset(y, PDFViewMode::Invalid, -1),
                    expected.getPageIDAtOffset(y, PDFViewMode::Invalid, -1))
              << "y " << y;
        EXPECT_EQ(state.getMostVisiblePageID(), expected.getMostVisiblePageID());
      }
    }
  }
}


// Two words on a letter page; with a square comment (its appearance drawn)
// when asked.
std::string textPagePdf(bool comment = false) {
  const std::string content =
      "BT /F1 24 Tf 72 700 Td (Hello) Tj ET BT /F1 24 Tf 300 500 Td (World) Tj ET";
  const std::string square = "1 0 0 RG 2 w 1 1 98 98 re S";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
      ">> /Contents 4 0 R " +
          std::string(comment ? "/Annots [6 0 R] " : "") + ">>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  if (comment) {
    objects.push_back(
        "<< /Type /Annot /Subtype /Square /Rect [100 100 200 200] /C [1 0 0] /P 3 0 R "
        "/AP << /N 7 0 R >> >>");
    objects.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Length " +
                      std::to_string(square.size()) + " >>\nstream\n" + square +
                      "\nendstream");
  }
  return folivo::testing::WritePdf(objects);
}

// The text services stand-in: every range copies as its text, asked on
// the engine thread (counted when asked elsewhere).
class CopyingTextServices final : public empdf::TextAccessServices {
 public:
  CopyingTextServices() { empdf::setTextAccessServices(this); }
  ~CopyingTextServices() override { empdf::setTextAccessServices(nullptr); }
  std::optional<empdf::SearchMatch> SearchRange(mvk::pdf::document&, const empdf::ContentPoint&,
                                                const empdf::ContentPoint&, bool,
                                                const std::vector<std::uint32_t>&,
                                                const empdf::SearchOptions&,
                                                empdf::SearchTurn&) override {
    return std::nullopt;
  }
  std::vector<std::pair<PageID, std::vector<empdf::SearchMatch>>> FindAll(
      mvk::pdf::document&, const empdf::ContentRange&, const std::vector<std::uint32_t>&,
      const empdf::SearchOptions&, std::exception_ptr&, const std::function<bool()>&) override {
    return {};
  }
  std::vector<std::uint32_t> CopyText(mvk::pdf::document&, const empdf::ContentRange&,
                                      bool) override {
    if (!KNThreadManager::isBackgroundThread()) off_engine.fetch_add(1);
    std::vector<std::uint32_t> units = empdf::utf8ToCodeUnits(text);
    units.pop_back();  // the NUL
    return units;
  }
  std::string text = "words";
  std::atomic<int> off_engine{0};
};

// What the document itself permits: a file qpdf encrypted without printing,
// changing or copying refuses them through both questions, and the
// application's offers it refuses count as restricted; the plain file
// restricts nothing. Codes out of range are refused.
TEST_F(OpenedView, PermissionsComeFromTheDocumentsEncryption) {
  if (!folivo::testing::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf not installed";
  const std::string plain = write("plain.pdf", textPagePdf());
  const std::string locked = (folder.path() / "locked.pdf").string();
  ASSERT_EQ(RunCommand("qpdf --encrypt '' owner 256 --print=none --modify=none --extract=n "
                       "--annotate=n --form=n -- " +
                       ShellQuote(plain) + " " + ShellQuote(locked))
                .exit_code,
            0);
  ASSERT_TRUE(open(plain));
  EXPECT_FALSE(manager->hasRestrictedOperations());
  EXPECT_TRUE(manager->IsOperationPermitted(0, 5, false));
  EXPECT_TRUE(manager->IsOperationPermittedByNonUBPerms(nqdoc::kPermObjDocument,
                                                        nqdoc::kPermOprPrint));
  EXPECT_TRUE(manager->IsOperationPermittedByNonUBPerms(nqdoc::kPermObjAnnotations,
                                                        nqdoc::kPermOprCreate));
  for (const auto& [object, operation] :
       std::vector<std::pair<int, int>>{{4, 0}, {0, 8}, {-1, 2}, {0, -1}})
    EXPECT_FALSE(manager->IsOperationPermitted(object, operation, false)) << object << operation;

  ASSERT_TRUE(open(locked));
  EXPECT_TRUE(manager->hasRestrictedOperations());
  EXPECT_FALSE(manager->IsOperationPermitted(0, 5, false));  // print
  EXPECT_FALSE(manager->IsOperationPermitted(1, 0, true));   // add a comment
  EXPECT_FALSE(manager->IsOperationPermittedByNonUBPerms(nqdoc::kPermObjDocument,
                                                         nqdoc::kPermOprPrint));
  EXPECT_FALSE(manager->IsOperationPermittedByNonUBPerms(nqdoc::kPermObjAnnotations,
                                                         nqdoc::kPermOprCreate));
  EXPECT_FALSE(manager->IsOperationPermittedByNonUBPerms(nqdoc::kPermObjDocument,
                                                         nqdoc::kPermOprCopy));
}

// A document whose rights forbid changing it (qpdf --modify=none, no user
// password) takes no page edit, as `folivo edit` refuses it: each is
// refused, leaves no step and nothing to save; the same pages in a plain
// file take them.
TEST_F(OpenedView, PageEditsOfADocumentWhoseRightsForbidChangesAreRefused) {
  if (!folivo::testing::HaveProgram("qpdf")) GTEST_SKIP() << "qpdf not installed";
  const std::string plain = write("plain.pdf", pagesPdf(3, false));
  const std::string locked = (folder.path() / "locked.pdf").string();
  ASSERT_EQ(RunCommand("qpdf --encrypt '' own 256 --modify=none -- " + ShellQuote(plain) + " " + ShellQuote(locked))
                .exit_code,
            0);
  for (const bool forbidden : {true, false}) {
    SCOPED_TRACE(forbidden ? "locked" : "plain");
    ASSERT_TRUE(open(forbidden ? locked : plain, true));
    EXPECT_EQ(manager->documentAllowsChanges(), !forbidden);
    const PageID first = manager->getPageID(0), last = manager->getPageID(2);
    EXPECT_EQ(manager->rotatePages({first}, 90, nullptr, nullptr), !forbidden);
    EXPECT_EQ(manager->movePages({first}, 3, nullptr, nullptr), !forbidden);
    EXPECT_EQ(manager->deletePages({last}, nullptr, nullptr), !forbidden);
    drain();
    EXPECT_EQ(manager->isDocumentModified(), !forbidden);
    EXPECT_EQ(manager->getPageCount(), forbidden ? 3 : 2);
  }
}

// Page text and accessible content come from the open document on the
// engine thread (its text services copy each range); the accessible items
// are the page's two words where the page draws them. The flattened copy is
// written beside the file (the comment's appearance becomes page content)
// and a folder that does not exist gives false.
TEST_F(OpenedView, PageTextAccessibleContentAndAFlattenedCopy) {
  CopyingTextServices services;
  ASSERT_TRUE(open(write("text.pdf", textPagePdf(true))));
  const PageID page = manager->getPageID(0);
  services.text = "Hello World";
  EXPECT_EQ(manager->getPageTextData(page, false).view(), "Hello World");
  services.text = "word";
  const std::vector<nqdoc::AccessibleTextItem> items = manager->getPageAccessibleContent(page);
  ASSERT_EQ(items.size(), 2u);
  // Helvetica 24: "Hello" is 54.672 points wide, "World" 62.664.
  const double starts[] = {72, 300}, widths[] = {54.672, 62.664}, baselines[] = {700, 500};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].text.view(), "word");
    EXPECT_EQ(items[i].page, page);
    EXPECT_NEAR(items[i].box.xMin, starts[i], 0.01);
    EXPECT_NEAR(items[i].box.xMax, starts[i] + widths[i], 0.01);
    EXPECT_LT(items[i].box.yMin, baselines[i]);
    EXPECT_GT(items[i].box.yMax, baselines[i] + 12);
  }
  EXPECT_EQ(services.off_engine.load(), 0);

  // Option 1 flattens only the marked ink comments: with none there is
  // nothing to write. -1 flattens every comment.
  const std::string flat = (folder.path() / "flat.pdf").string();
  EXPECT_FALSE(manager->createFlattenedCopy(nq::String(flat.data(), flat.size()), 1));
  EXPECT_FALSE(fs::exists(flat));
  EXPECT_TRUE(manager->createFlattenedCopy(nq::String(flat.data(), flat.size()), -1));
  ASSERT_TRUE(fs::exists(flat));
  if (folivo::testing::HaveProgram("qpdf")) {
    EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(flat) + " >/dev/null 2>&1").exit_code, 0);
    const std::string annots =
        RunCommand("qpdf --show-pages --with-images " + ShellQuote(flat) + " 2>&1").out;
    EXPECT_EQ(RunCommand("qpdf --json=2 --json-key=pages " + ShellQuote(flat) +
                         " | grep -c '\"/Annots\"'")
                  .out.substr(0, 1),
              "0")
        << annots;
  }
  const std::string nowhere = (folder.path() / "missing" / "flat.pdf").string();
  EXPECT_FALSE(manager->createFlattenedCopy(nq::String(nowhere.data(), nowhere.size()), -1));
  // A document that is not open makes no copy.
  KNDocument unopened;
  KNDocViewManager idle(&unopened, nullptr, {1000, 800});
  EXPECT_FALSE(idle.createFlattenedCopy(nq::String(flat.data(), flat.size()), -1));
  EXPECT_FALSE(idle.IsOperationPermittedByNonUBPerms(nqdoc::kPermObjDocument,
                                                     nqdoc::kPermOprPrint));
  EXPECT_TRUE(idle.getPageAccessibleContent(page).empty());
}

// Pages of text ("WORD 1", "WORD 2"...), the words of each content stream
// between two paddings of some 8 KB, so that they lie in blocks of the
// file an open (which reads the pages' dictionaries) leaves unread.
std::string paddedTextPagesPdf(int count, const std::string& word) {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
  std::string kids;
  for (int i = 0; i < count; ++i) {
    kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
    const std::string padding = "%" + std::string(8000, 'x') + "\n";
    const std::string ops =
        padding + "BT /F1 24 Tf 72 700 Td (" + word + " " + std::to_string(i + 1) + ") Tj ET\n" + padding;
    objects.push_back("<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "endstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>";
  return folivo::testing::WritePdf(objects);
}

// Another program writes the open document's file in place (as cp over it
// does), then empties it: the document keeps the bytes it opened, and its
// copy as it stands (its first page turned) is that document with the
// turn, each page's words its own, the far pages' (which the open never
// read) too.
TEST_F(OpenedView, AFileRewrittenOrEmptiedUnderTheDocumentLeavesItAsItOpened) {
  for (const char* program : {"pdftotext", "pdfinfo"})
    if (!folivo::testing::HaveProgram(program)) GTEST_SKIP() << program << " is not installed";
  const std::string path = write("kept.pdf", paddedTextPagesPdf(40, "Kept"));
  ASSERT_TRUE(open(path, true));
  ASSERT_TRUE(manager->rotatePages({manager->getPageID(0)}, 90, nullptr, nullptr));
  drain();
  const struct {
    const char* change;
    std::string bytes;
  } changes[] = {{"written in place", paddedTextPagesPdf(40, "Other")}, {"emptied", ""}};
  for (const auto& change : changes) {
    SCOPED_TRACE(change.change);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << change.bytes;
    const std::string copy = (folder.path() / "copy.pdf").string();
    ASSERT_TRUE(manager->createCurrentCopy(nq::String(copy.data(), copy.size()), 0, false));
    for (const int page : {1, 20, 40}) {
      const std::string words = "Kept " + std::to_string(page) + "\n";
      EXPECT_EQ(RunCommand("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                           ShellQuote(copy) + " - 2>&1")
                    .out.substr(0, words.size()),
                words);
    }
    EXPECT_NE(RunCommand("pdfinfo -f 1 -l 1 " + ShellQuote(copy) + " | grep 'Page    1 rot'").out.find("90"),
              std::string::npos);
  }
}

// The screen's didOpen tells the handlers, then sends the open event on
// the engine thread; closing through the loader manager tells them the
// document will close and sends the close event, the open facts in it.
TEST_F(OpenedView, OpenAndCloseAreToldAndReported) {
  folivo::testing::RecordedAnalytics analytics;
  ASSERT_TRUE(open(write("text.pdf", textPagePdf())));
  manager->addHandler(new LoggingHandler(log));
  manager->didOpen();
  drain();
  const std::string p = "qnl.event.context.pdfviewer.";
  ASSERT_EQ(analytics.names(), std::vector<std::string>{"PDFViewer:Document Opened"});
  const KNAnalyticsContext opened = analytics.last("PDFViewer:Document Opened");
  EXPECT_EQ(opened.at(p + "page_count"), "1");
  EXPECT_EQ(opened.at(p + "session_open_reading_mode"), analyticsViewModeCode(static_cast<int>(manager->getViewMode())));
  loader->setDocumentState(DocumentState::Closed);
  drain();
  ASSERT_EQ(analytics.names(), (std::vector<std::string>{"PDFViewer:Document Opened", "PDFViewer:Document Closed"}));
  const KNAnalyticsContext closed = analytics.last("PDFViewer:Document Closed");
  EXPECT_EQ(closed.at(p + "page_count"), "1");
  EXPECT_EQ(closed.count(p + "session_open_reading_mode"), 0u);
  EXPECT_EQ(closed.count(p + "session_close_reading_mode"), 1u);
  EXPECT_EQ(log.front(), "docDidOpen");
  EXPECT_NE(std::find(log.begin(), log.end(), "docWillClose"), log.end());
}

// Pages 1, 2, 1, 3, 4, 5, 6 become current: the first five distinct pages
// are sampled, in that order, each with its box after rotation.
TEST_F(OpenedView, TheFirstFiveDistinctPagesAreSampled) {
  folivo::testing::RecordedAnalytics analytics;
  const std::string path = rotatedCopy(write("mixed.pdf", pagesPdf(7, true)), 90);
  ASSERT_TRUE(open(path));
  KNDocument* document = loader->getDocument();
  const auto page = [&](int index) {
    nqdoc::PageID id;
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [&] { id = document->getPageID(index); });
    return id;
  };
  // A change that replaces a pending one samples only the later page.
  KNThreadManager::pauseBackgroundThread();
  manager->SetCurrentPageID(page(0), false);
  KNThreadManager::resumeBackgroundThread();
  for (int index : {1, 0, 2, 3, 4, 5}) {
    manager->SetCurrentPageID(page(index), false);
    drain();
  }
  loader->setDocumentState(DocumentState::Closed);
  drain();
  const KNAnalyticsContext closed = analytics.last("PDFViewer:Document Closed");
  const std::string p = "qnl.event.context.pdfviewer.";
  // Turned a quarter, every box lies on its side.
  EXPECT_EQ(closed.at(p + "document_size"),
            "0:792.0000x612.0000,1:595.0000x842.0000,2:500.0000x300.0000,3:400.0000x400.0000,4:792.0000x612.0000");
  EXPECT_EQ(closed.at(p + "num_glyphs"), "0:0,1:0,2:0,3:0,4:0");
  EXPECT_EQ(closed.at(p + "is_scan_font_resources"), "False");
  EXPECT_EQ(closed.at(p + "has_comments"), "False");
  EXPECT_EQ(closed.at(p + "page_count"), "7");
}

// The file with a sticky note added to its first page by an incremental
// update (the page is object 3).
std::string stickyNoteCopy(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::string file = bytes.str();
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 5 0 R >> "
                           ">> /Contents 4 0 R /Annots [90 0 R] >>";
  const std::string note = "<< /Type /Annot /Subtype /Text /Rect [100 100 120 120] /Contents (Note) /P 3 0 R >>";
  std::string update;
  std::vector<std::pair<int, std::size_t>> offsets;
  for (const auto& [number, body] : std::vector<std::pair<int, std::string>>{{3, page}, {90, note}}) {
    offsets.emplace_back(number, file.size() + update.size());
    update += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  }
  const std::size_t previous = std::stoul(file.substr(file.rfind("startxref") + 10));
  const std::size_t xref = file.size() + update.size();
  update += "xref\n";
  for (const auto& [number, offset] : offsets) {
    char line[32];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    update += std::to_string(number) + " 1\n" + line;
  }
  update += "trailer\n<< /Size 91 /Root 1 0 R /Prev " + std::to_string(previous) + " >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n";
  return file + update;
}

// A page with fonts and a comment; a document closed before any page
// became current has no statistics at all.
TEST_F(OpenedView, SampleFactsAndACloseWithoutSamples) {
  for (const bool sampled : {true, false}) {
    folivo::testing::RecordedAnalytics analytics;
    ASSERT_TRUE(open(write("commented.pdf", stickyNoteCopy(write("plain.pdf", textPagePdf())))));
    KNDocument* document = loader->getDocument();
    if (sampled) {
      nqdoc::PageID id;
      KNThreadManager::postFunctionToBackgroundThreadAndWait(document, [&] { id = document->getPageID(0); });
      manager->SetCurrentPageID(id, false);
      drain();
    }
    loader->setDocumentState(DocumentState::Closed);
    drain();
    const KNAnalyticsContext closed = analytics.last("PDFViewer:Document Closed");
    const std::string p = "qnl.event.context.pdfviewer.";
    EXPECT_EQ(closed.at(p + "is_scan_font_resources"), sampled ? "True" : "False");
    EXPECT_EQ(closed.at(p + "has_comments"), sampled ? "True" : "False");
    EXPECT_EQ(closed.count(p + "page_area"), sampled ? 1u : 0u);
    if (sampled) {
      EXPECT_EQ(closed.at(p + "page_area"), "0:" + std::string("484704.0000"));
      EXPECT_EQ(closed.at(p + "num_glyphs"), "0:10");
    }
  }
}

// Pausing the application with the document in front saves it (the
// handlers hear the save) before the position is reported.
TEST_F(OpenedView, PausingADocumentInFrontSavesItFirst) {
  ASSERT_TRUE(open(write("text.pdf", textPagePdf()), true));
  manager->addHandler(new LoggingHandler(log));
  manager->applyLastViewedPosition({0, {0, 0}, 0, 0, 2});
  log.clear();
  manager->appPause(false);
  const std::vector<std::string> expected = {"appPause", "docWillSave", "docDidSave",
                                             "position 0 mode 2", "loader paused"};
  EXPECT_EQ(log, expected);
}

struct PeerWord {
  std::string text;
  nq::RealRect box;  // points from the shown crop box's top-left corner
};

double xmlNumber(const std::string& xml, std::size_t at, const std::string& name) {
  const std::size_t start = xml.find(name + "=\"", at);
  return start == std::string::npos ? 0
                                    : std::strtod(xml.c_str() + start + name.size() + 2, nullptr);
}

std::vector<PeerWord> peerWordsOfFirstPage(const std::string& path) {
  const std::string xml =
      RunCommand("pdftotext -cropbox -f 1 -l 1 -bbox-layout " + ShellQuote(path) + " - 2>/dev/null")
          .out;
  std::vector<PeerWord> words;
  for (std::size_t at = xml.find("<word "); at != std::string::npos;
       at = xml.find("<word ", at + 1)) {
    const std::size_t text = xml.find('>', at) + 1, end = xml.find("</word>", text);
    if (end == std::string::npos) break;
    words.push_back({xml.substr(text, end - text),
                     {xmlNumber(xml, at, "xMin"), xmlNumber(xml, at, "yMin"),
                      xmlNumber(xml, at, "xMax"), xmlNumber(xml, at, "yMax")}});
  }
  return words;
}

// A grey picture of pdftoppm -gray (binary PGM).
struct GreyPicture {
  int width = 0, height = 0;
  std::string pixels;
  // Whether a pixel darker than mid-grey lies in the rectangle (cut to the
  // picture).
  bool hasInk(int x0, int y0, int x1, int y1) const {
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
      for (int x = std::max(x0, 0); x < std::min(x1, width); ++x)
        if (static_cast<unsigned char>(pixels[static_cast<std::size_t>(y) * width + x]) < 128)
          return true;
    return false;
  }
};

GreyPicture peerRender(const std::string& path, double dpi, const fs::path& prefix) {
  GreyPicture picture;
  std::ostringstream command;
  command << "pdftoppm -cropbox -gray -singlefile -f 1 -l 1 -r " << dpi << " " << ShellQuote(path) << " "
          << ShellQuote(prefix.string());
  if (RunCommand(command.str()).exit_code != 0) return picture;
  const std::string pgm = folivo::testing::ReadFile(prefix.string() + ".pgm");
  int max = 0;
  if (std::sscanf(pgm.c_str(), "P5 %d %d %d", &picture.width, &picture.height, &max) != 3)
    return picture;
  picture.pixels = folivo::testing::PnmPixels(pgm);
  if (picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height)
    picture = {};
  return picture;
}

// First pages of corpus files (one with a crop box inside its media box,
// one whose box starts below 0, one turned by its own rotation) and their
// qpdf --rotate copies: each word of pdftotext on the upright page, taken
// to page space, goes through the view (device scale 2, zoom 1.5) to the
// page view and to the canvas. There it lands where pdftotext puts it on
// the copy, scaled, within one pixel; the canvas rectangle less the page's
// origin is the page-view rectangle within a pixel; and the rectangle holds
// the word's ink in pdftoppm's render of the copy at 72 x 2 x 1.5 dpi. The
// page-view rectangle comes back to page space within half a pixel.
TEST_F(OpenedView, CorpusWordsLandOnTheirInkInPeerRenders) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  for (const char* program : {"qpdf", "pdftotext", "pdfinfo", "pdftoppm"})
    if (!folivo::testing::HaveProgram(program)) GTEST_SKIP() << program << " not installed";
  const double zoom = 1.5, scale = kDeviceScale * zoom;
  const char* files[] = {
      "pypdf/002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf",
      "pypdf/021-pdfa/crazyones-pdfa.pdf",
      "pdfjs/test/pdfs/160F-2019.pdf",
      "pdfjs/test/pdfs/highlight.pdf",
      "pdfjs/test/pdfs/hello_world_rotated.pdf",
  };
  int copies = 0;
  for (const char* name : files) {
    const fs::path file = corpus / name;
    if (!fs::exists(file)) continue;
    SCOPED_TRACE(name);
    const std::string upright = rotatedCopy(file.string(), 0, true);
    ASSERT_FALSE(upright.empty());
    const std::vector<PeerWord> reference = peerWordsOfFirstPage(upright);
    ASSERT_FALSE(reference.empty());
    const nq::PageGeometry box = peerBoxes(upright, 1)[0].geometry;
    for (const int rotation : {0, 90, 180, 270}) {
      SCOPED_TRACE(rotation);
      const std::string copy = rotatedCopy(upright, rotation);
      ASSERT_FALSE(copy.empty());
      ASSERT_TRUE(open(copy));
      ++copies;
      KNDocViewNavigationState& state = *manager->getNavigationState();
      state.setViewMode(PDFViewMode::Continuous);
      // A screen narrow enough for the smallest page to fit below the zoom.
      manager->setScreenSize({600, 500});
      state.setZoomAndScrollOffset({0, 0}, zoom);
      ASSERT_EQ(state.getZoom(), zoom);
      const PageID page = manager->getPageID(0);
      ASSERT_EQ(manager->getPageGeometry(page).rotation, rotation);
      const nq::IntegralRect bounds = manager->getPageBoundsInLayout(page);
      const GreyPicture render = peerRender(copy, 72 * scale, folder.path() / "render");
      ASSERT_GT(render.width, 0);
      EXPECT_NEAR(render.width, bounds.xMax - bounds.xMin, 1);
      EXPECT_NEAR(render.height, bounds.yMax - bounds.yMin, 1);
      const std::vector<PeerWord> shown = peerWordsOfFirstPage(copy);
      ASSERT_EQ(shown.size(), reference.size());
      int inked = 0;
      for (std::size_t i = 0; i < reference.size(); ++i) {
        const nq::RealRect& r = reference[i].box;
        const nq::RealRect in_page{box.xMin + r.xMin, box.yMax - r.yMax, box.xMin + r.xMax,
                                   box.yMax - r.yMin};
        const nq::RealRect view = state.convertPageRectToPageView(in_page, page, zoom);
        // The copy's words come in the order of the shown page: the same
        // word is the one of the same text nearest to where it lands.
        double nearest = 1e300;
        const PeerWord* same = nullptr;
        for (const PeerWord& word : shown) {
          if (word.text != reference[i].text) continue;
          const double d = std::abs(word.box.xMin * scale - view.xMin) +
                           std::abs(word.box.yMin * scale - view.yMin);
          if (d < nearest) nearest = d, same = &word;
        }
        ASSERT_NE(same, nullptr) << reference[i].text;
        EXPECT_NEAR(view.xMin, same->box.xMin * scale, 1) << reference[i].text;
        EXPECT_NEAR(view.yMin, same->box.yMin * scale, 1) << reference[i].text;
        EXPECT_NEAR(view.xMax, same->box.xMax * scale, 1) << reference[i].text;
        EXPECT_NEAR(view.yMax, same->box.yMax * scale, 1) << reference[i].text;
        const nq::IntegralRect canvas =
            manager->convertPageRectToCanvas({in_page.xMin, in_page.yMin, in_page.xMax,
                                              in_page.yMax},
                                             page);
        EXPECT_NEAR(canvas.xMin - bounds.xMin, view.xMin, 1) << reference[i].text;
        EXPECT_NEAR(canvas.yMin - bounds.yMin, view.yMin, 1) << reference[i].text;
        EXPECT_NEAR(canvas.xMax - bounds.xMin, view.xMax, 1) << reference[i].text;
        EXPECT_NEAR(canvas.yMax - bounds.yMin, view.yMax, 1) << reference[i].text;
        const nq::RealRect back = state.convertPageViewRectToPage(view, page, zoom);
        EXPECT_NEAR(back.xMin, in_page.xMin, 0.5 / scale + 1e-9);
        EXPECT_NEAR(back.yMin, in_page.yMin, 0.5 / scale + 1e-9);
        EXPECT_NEAR(back.xMax, in_page.xMax, 0.5 / scale + 1e-9);
        EXPECT_NEAR(back.yMax, in_page.yMax, 0.5 / scale + 1e-9);
        if (render.hasInk(canvas.xMin - bounds.xMin - 1, canvas.yMin - bounds.yMin - 1,
                          canvas.xMax - bounds.xMin + 1, canvas.yMax - bounds.yMin + 1))
          ++inked;
      }
      // Words drawn in white or left invisible hold no ink.
      EXPECT_GE(inked, static_cast<int>(reference.size()) * 9 / 10)
          << inked << " of " << reference.size();
      std::printf("%s rotation %d: %d of %zu words on their ink\n", name, rotation, inked,
                  reference.size());
    }
  }
  EXPECT_GT(copies, 0);
}

// refreshPagesInfo reads the pages again, redraws the screen and tells the
// handlers.
TEST_F(OpenedView, RefreshingThePagesInfoRedrawsAndTellsTheHandlers) {
  ASSERT_TRUE(open(write("text.pdf", textPagePdf())));
  manager->addHandler(new LoggingHandler(log));
  log.clear();
  manager->refreshPagesInfo();
  EXPECT_EQ(log, std::vector<std::string>{"UpdatePagesInfo"});
  loop.RunUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"UpdatePagesInfo", "redraw 1000x800"}));
  EXPECT_EQ(manager->getPageCount(), 1);
}

}  // namespace folivo::opened_view_test
