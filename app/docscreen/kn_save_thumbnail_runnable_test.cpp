// The first page's thumbnail kept for the file browser, on the recording
// back end: it shows what pdftoppm draws of the page at its size, an
// encrypted document keeps none (its file is marked protected instead), an
// attachment none, and redraws of other tiles store nothing.
#include "app/docscreen/kn_save_thumbnail_runnable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "app/docscreen/pkn_document_view_controller_reader.h"
#include "app/docscreen/testing/reader_scene.h"
#include "app/files/file_open_utils.h"
#include "app/files/kn_password_protected_files_manager.h"
#include "platform/image/image.h"
#include "pods/building-blocks/file_utilities.h"
#include "tests/support/testing.h"
#include "viewer/core/kn_doc_view_manager.h"
#include "viewer/core/kn_thumbnail_manager.h"

namespace app {
namespace {

using testing::CountedFileInfo;
using testing::ReaderScene;

std::string Sample(ReaderScene& s, const std::string& name) {
  const std::string path = (s.dir / name).string();
  std::filesystem::copy_file(folivo::testing::SourceDir() / "samples/sample.pdf", path,
                             std::filesystem::copy_options::overwrite_existing);
  return path;
}

// Opens the file and waits until the first page's thumbnail is stored, or
// a while has passed.
std::optional<std::string> StoredThumbnail(ReaderScene& s, const std::string& path) {
  FileOpenUtils::shared().removeThumbnailForPath(path);
  s.open(std::make_shared<CountedFileInfo>(path));
  if (!s.shown()) return std::nullopt;
  s.until([&] { return FileOpenUtils::shared().pngThumnailForPath(path).has_value(); }, 200);
  s.settle();
  return FileOpenUtils::shared().pngThumnailForPath(path);
}

TEST(FirstPageThumbnail, ItShowsWhatPdftoppmDrawsOfThePage) {
  if (!testing::HaveCommand("pdftoppm")) GTEST_SKIP() << "no pdftoppm";
  ReaderScene s;
  const std::string path = Sample(s, "thumbnailed.pdf");
  const std::optional<std::string> png = StoredThumbnail(s, path);
  ASSERT_TRUE(png.has_value()) << "no thumbnail stored";
  const platform::Image image =
      platform::Image::Decode(reinterpret_cast<const std::uint8_t*>(png->data()), png->size());
  ASSERT_FALSE(image.empty());
  // The page's proportions, within the thumbnail box.
  EXPECT_NEAR(static_cast<double>(image.width()) / image.height(), 612.0 / 792, 0.02);
  std::string rgb;
  for (std::size_t i = 0; i < image.rgba().size(); i += 4)
    rgb.append(reinterpret_cast<const char*>(image.rgba().data() + i), 3);
  const std::string ppm = (s.dir / "expected").string();
  ASSERT_EQ(folivo::testing::RunCommand(
                "pdftoppm -f 1 -l 1 -singlefile -scale-to-x " + std::to_string(image.width()) +
                " -scale-to-y " + std::to_string(image.height()) + " " +
                folivo::testing::ShellQuote(path) + " " + folivo::testing::ShellQuote(ppm))
                .exit_code,
            0);
  const auto pixels = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return folivo::testing::PnmPixels(
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  };
  const std::string expected = pixels(ppm + ".ppm");
  const double ours = folivo::testing::PixelPsnr(rgb, expected);
  // At thumbnail size the peers themselves disagree by more than 30 dB
  // allows (edges of small text fall on other pixels), so the bar is how
  // close mutool comes to pdftoppm, where mutool is there to ask.
  double bar = 25;
  if (testing::HaveCommand("mutool")) {
    const std::string mu = (s.dir / "mutool.ppm").string();
    ASSERT_EQ(folivo::testing::RunCommand("mutool draw -q -w " + std::to_string(image.width()) + " -h " +
                                          std::to_string(image.height()) + " -o " + folivo::testing::ShellQuote(mu) +
                                          " " + folivo::testing::ShellQuote(path) + " 1 2>/dev/null")
                  .exit_code,
              0);
    const double peers = folivo::testing::PixelPsnr(pixels(mu), expected);
    std::printf("thumbnail %ux%u: %.1f dB against pdftoppm (mutool against pdftoppm: %.1f dB)\n", image.width(),
                image.height(), ours, peers);
    bar = std::min(30.0, peers - 1);
  }
  EXPECT_GE(ours, bar);
}

TEST(FirstPageThumbnail, AnEncryptedDocumentKeepsNoneAndIsMarkedProtected) {
  if (!testing::HaveCommand("qpdf")) GTEST_SKIP() << "no qpdf";
  ReaderScene s;
  const std::string plain = Sample(s, "plain.pdf"), locked = (s.dir / "locked.pdf").string();
  // No password to open it with, but a security handler all the same.
  ASSERT_EQ(folivo::testing::RunCommand("qpdf --encrypt '' owner 256 -- " + plain + " " + locked)
                .exit_code,
            0);
  EXPECT_FALSE(StoredThumbnail(s, locked).has_value());
  EXPECT_TRUE(KNPasswordProtectedFilesManager::shared().isPasswordProtectedFile(
      pods::trimmedPathFromFullPath(locked)));
  EXPECT_FALSE(KNPasswordProtectedFilesManager::shared().isPasswordProtectedFile(
      pods::trimmedPathFromFullPath(plain)));
}

TEST(FirstPageThumbnail, RedrawsOfOtherTilesStoreNothing) {
  ReaderScene s;
  const std::string path = Sample(s, "other.pdf");
  ASSERT_TRUE(StoredThumbnail(s, path).has_value());
  auto* screen = dynamic_cast<PKNDocumentViewControllerReader*>(s.shown());
  ASSERT_NE(screen, nullptr);
  folivo::KNDocViewManager* manager = screen->docViewManager();
  FileOpenUtils::shared().removeThumbnailForPath(path);
  // The second page's thumbnail, and the first page's tile on screen.
  screen->requestCanvasRedraw(
      manager->getThumbnailManager()->getThumbnailTileKey(manager->getPageID(1)));
  folivo::KNTileKey screen_tile;
  screen_tile.mPageID = manager->getPageID(0);
  screen_tile.mZoomLevel = manager->getZoom();
  screen_tile.mTileSize = {256, 256};
  screen->requestCanvasRedraw(screen_tile);
  s.settle();
  EXPECT_FALSE(FileOpenUtils::shared().pngThumnailForPath(path).has_value());
  // The first page's, once painted: stored again.
  screen->requestCanvasRedraw(
      manager->getThumbnailManager()->getThumbnailTileKey(manager->getPageID(0)));
  s.settle();
  EXPECT_TRUE(FileOpenUtils::shared().pngThumnailForPath(path).has_value());
}

}  // namespace
}  // namespace app
