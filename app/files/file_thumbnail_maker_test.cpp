// The first-page thumbnails made for the file lists: a PDF's first page
// drawn within the bound, upright and in its colours, into the cache the
// viewer writes, the row's icon following it; a damaged file, an
// encrypted one and a drawing told to stop give none (the encrypted one
// is marked as protected), and a failure is not tried again while the file
// stays as it is.
#include "app/files/file_thumbnail_maker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/files/file_open_utils.h"
#include "app/files/kn_password_protected_files_manager.h"
#include "app/files/pkn_file_info_utils.h"
#include "app/files/pkn_local_file_info.h"
#include "app/files/testing/local_files_environment.h"
#include "platform/dispatch/main_loop.h"
#include "platform/image/image.h"
#include "platform/ui/ui_test_support.h"
#include "pods/building-blocks/file_utilities.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// A page of width x height points: its left half red, its right half blue.
std::string HalvesPdf(int width, int height) {
  const std::string ops = "1 0 0 rg 0 0 " + std::to_string(width / 2) + " " + std::to_string(height) + " re f 0 0 1 rg " +
                          std::to_string(width / 2) + " 0 " + std::to_string(width - width / 2) + " " +
                          std::to_string(height) + " re f";
  return folivo::testing::WritePdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
                                        std::to_string(height) + "] /Contents 4 0 R >>",
                                    "<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "\nendstream"});
}

platform::Image Decoded(const std::string& png, const std::string& scratch) {
  std::ofstream(scratch, std::ios::binary) << png;
  return platform::Image::Read(scratch);
}

class Thumbnails : public ::testing::Test {
 protected:
  void SetUp() override {
    started_ = testing::StartLocalFilesTest();
    folder_ = started_.folder;
    fs::create_directories(folder_);
  }
  std::string Put(const std::string& name, const std::string& bytes) {
    const std::string path = pods::stringByStandardizingPath(folder_ + "/" + name);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Runs the main loop until the maker has nothing left and what it
  // posted has run (bounded).
  bool Settle() {
    for (int round = 0; round < 2000; ++round) {
      main_.loop.AdvanceBy(0.01);
      if (FileThumbnailMaker::shared().idle()) {
        main_.loop.AdvanceBy(0.01);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  platform::ui::testing::ManualMainLoop main_;
  testing::LocalFilesTest started_;
  std::string folder_;
};

TEST_F(Thumbnails, TheFirstPageIsDrawnWithinTheBoundUprightAndInItsColours) {
  const std::string wide = Put("Wide.pdf", HalvesPdf(600, 300));
  const FileThumbnailMaker::Drawn drawn = FileThumbnailMaker::drawFirstPage(wide, 128, nullptr);
  ASSERT_TRUE(drawn.png);
  EXPECT_FALSE(drawn.password);
  const platform::Image image = Decoded(*drawn.png, folder_ + "/drawn.png");
  EXPECT_EQ(image.width(), 128u);
  EXPECT_EQ(image.height(), 64u);
  const auto pixel = [&](std::uint32_t x, std::uint32_t y) { return image.rgba().data() + 4ull * (y * image.width() + x); };
  EXPECT_GT(pixel(20, 32)[0], 200);
  EXPECT_LT(pixel(20, 32)[2], 60);
  EXPECT_GT(pixel(108, 32)[2], 200);
  EXPECT_LT(pixel(108, 32)[0], 60);
  // A page taller than wide keeps the bound on its height; a huge page
  // is drawn as small.
  const platform::Image tall =
      Decoded(*FileThumbnailMaker::drawFirstPage(Put("Tall.pdf", HalvesPdf(200, 14400)), 128, nullptr).png,
              folder_ + "/tall.png");
  EXPECT_EQ(tall.height(), 128u);
  EXPECT_LE(tall.width(), 3u);
}

TEST_F(Thumbnails, NoneForADamagedAnEncryptedOrAStoppedDrawing) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"not a PDF", "%PDF-1.7\nthis is no document at all\n"},
      {"empty", ""},
      {"a PDF cut short", HalvesPdf(600, 300).substr(0, 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FileThumbnailMaker::Drawn drawn = FileThumbnailMaker::drawFirstPage(Put("Damaged.pdf", c.bytes), 128, nullptr);
    EXPECT_FALSE(drawn.png);
    EXPECT_FALSE(drawn.password);
  }
  const std::function<bool()> stop = [] { return true; };
  EXPECT_FALSE(FileThumbnailMaker::drawFirstPage(Put("Stopped.pdf", HalvesPdf(600, 300)), 128, stop).png);
  if (!folivo::testing::HaveProgram("qpdf")) GTEST_SKIP() << "no qpdf to encrypt with";
  const std::string plain = Put("Plain.pdf", HalvesPdf(600, 300));
  const std::string locked = pods::stringByStandardizingPath(folder_ + "/Locked.pdf");
  ASSERT_EQ(folivo::testing::RunCommand("qpdf --encrypt user owner 256 -- " + folivo::testing::ShellQuote(plain) + " " +
                                        folivo::testing::ShellQuote(locked))
                .exit_code,
            0);
  const FileThumbnailMaker::Drawn drawn = FileThumbnailMaker::drawFirstPage(locked, 128, nullptr);
  EXPECT_FALSE(drawn.png);
  EXPECT_TRUE(drawn.password);
}

// A row's icon asks for the thumbnail; it comes into the viewer's cache
// and the icon follows. A damaged file keeps its type icon and is not
// drawn again until it changes.
TEST_F(Thumbnails, ARowsIconFollowsTheThumbnailMadeForIt) {
  const std::string good = Put("Report.pdf", HalvesPdf(600, 300));
  const std::string bad = Put("Broken.pdf", "%PDF-1.7\nbroken\n");
  FileOpenUtils::shared().removeThumbnailForPath(good);
  FileOpenUtils::shared().removeThumbnailForPath(bad);
  const auto report = PKNFileInfoUtils::fileInfoForPath(good, false);
  const auto broken = PKNFileInfoUtils::fileInfoForPath(bad, false);
  ASSERT_NE(report, nullptr);
  ASSERT_NE(broken, nullptr);
  // The type icon first, then the thumbnail once made.
  EXPECT_EQ(report->icon(), PKNFileInfoUtils::fileBrowserImageForFileWithName(good));
  EXPECT_EQ(broken->icon(), PKNFileInfoUtils::fileBrowserImageForFileWithName(bad));
  ASSERT_TRUE(Settle());
  const std::optional<std::string> png = FileOpenUtils::shared().pngThumnailForPath(good);
  ASSERT_TRUE(png);
  EXPECT_EQ(Decoded(*png, folder_ + "/cached.png").width(), 128u);
  EXPECT_NE(report->icon(), PKNFileInfoUtils::fileBrowserImageForFileWithName(good));
  EXPECT_FALSE(FileOpenUtils::shared().pngThumnailForPath(bad));
  EXPECT_EQ(broken->icon(), PKNFileInfoUtils::fileBrowserImageForFileWithName(bad));
  // Asked again as it is: nothing waits. Changed into a good file: drawn.
  FileThumbnailMaker::shared().request(bad);
  EXPECT_TRUE(FileThumbnailMaker::shared().idle());
  Put("Broken.pdf", HalvesPdf(300, 300));
  FileThumbnailMaker::shared().request(bad);
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(FileOpenUtils::shared().pngThumnailForPath(bad));
}

}  // namespace
}  // namespace app
