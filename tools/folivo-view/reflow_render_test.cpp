// The reflow view's tiles of a page, stitched, against `folivo render
// --reflow W --dpi D` of that page: the same pixels, at each font size a
// reader can pick (D = 48 x font size x screen scale, W the column's pixels
// x 72 / D).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/image/image.h"
#include "platform/ui-gtk/testing/x_server.h"
#include "tests/support/pdf_writer.h"
#include "viewer/core/kn_reflow_view_manager.h"
#include "viewer/core/kn_surface.h"
#include "viewer/core/testing/opened_document.h"

namespace folivo {
namespace {

// Writes a two-page PDF, renders its first page as reflow tiles in process and again through the
// command line, and compares the two RGB pixel by pixel. One document stays open for all three
// font sizes. For each size the test lays the page out, requests tiles for its full height on the
// document's background thread, copies the cached tiles into one buffer, then runs the command at
// the matching resolution and width. The tile cache is shared between rounds, so each round ends
// by clearing it.
const std::string kFolivo = FOLIVO_EXECUTABLE;

// Two pages of flowing text, the first two tiles tall at the largest size.
std::string TextPdf() {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold >>"};
  // Object numbers are positions in the vector plus one: catalog 1, page tree 2, fonts 3 and 4,
  // then pages 5 and 7 with their contents at 6 and 8. The page tree's slot is held empty until
  // the loop has gathered the kids.
  std::string kids;
  for (int i = 0; i < 2; ++i) {
    // The ' operator moves down by the 11-point leading before it shows its string. With 200 lines
    // and 5 headings that is 205 moves, so the last baseline is 2370 - 2255 = 115, still on the
    // page.
    std::string ops = "BT /F1 9 Tf 30 2370 Td 11 TL ";
    for (int l = 0; l < 200; ++l) {
      if (l % 40 == 0) ops += "/F2 16 Tf (Heading " + std::to_string(l / 40 + 1) + ") ' /F1 9 Tf ";
      ops += "(Words of line " + std::to_string(l) +
             " flow into the reader's column again, and again, as the page goes on and on.) ' ";
    }
    ops += "ET";
    const int page = static_cast<int>(objects.size()) + 1;
    kids += std::to_string(page) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 2400] /Resources << /Font << /F1 3 0 R /F2 4 0 "
                      "R >> >> /Contents " + std::to_string(page + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(ops.size()) + " >>\nstream\n" + ops + "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count 2 >>";
  return testing::WritePdf(objects);
}

class ReflowRender : public testing::OpenedDocumentTest {};

TEST_F(ReflowRender, StitchedTilesEqualTheCommandLinesReflowedPage) {
  const std::string path = (folder.path() / "text.pdf").string();
  // The temporary stream closes at the end of this statement, so the whole file is written before
  // it is opened.
  std::ofstream(path, std::ios::binary) << TextPdf();
  ASSERT_TRUE(openFile(path, false));
  KNReflowViewManager* reflow = manager->getReflowViewManager();
  KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] { document()->SetViewMode(3); });
  reflow->setCurrentPage(manager->getPageID(0));
  const double dpi = 72;  // the test application's: a screen scale of 72 / 160
  for (const double size : {1.5, 2.5, 4.0}) {
    SCOPED_TRACE(size);
    // The screen's width, or the measure where that is narrower.
    const std::int32_t column =
        KNReflowViewManager::columnWidth(manager->getScreenSize().width, KNReflowViewManager::textScale(size));
    reflow->setFontSize(size);
    drain();
    const KNReflowInfoKey key = reflow->keyForPage(manager->getPageID(0));
    std::int32_t height = 0;
    KNThreadManager::postFunctionToBackgroundThreadAndWait(document(), [&] {
      // The small allowance keeps rounding noise from adding a row: 1200.0000001 gives 1200, while
      // 1200.3 gives 1201.
      height = static_cast<std::int32_t>(std::ceil(reflow->getReflowInfoImpl(key).height - 1e-6));
      KNTileKey band;
      band.mPageID = key.page;
      band.mZoomLevel = size;
      band.mTileType = kReflowTile;
      EXPECT_TRUE(reflow->requestTilesInRange(band, 0, 0, column, height, true, RunnableType::RenderTiles));
    });
    drain();
    ASSERT_GT(height, 0);
    if (size == 4.0) {
      EXPECT_GT(height, reflow->getTileSize().height) << "more than one tile";
    }

    // The tiles, stitched (BGRX).
    std::vector<std::uint8_t> stitched(static_cast<std::size_t>(column) * height * 3, 0);
    for (const KNTileKey& k : reflow->getTileCache().getKeys(key.page)) {
      std::shared_ptr<KNTile> tile = reflow->getTileCache().getTile(k, false);
      ASSERT_TRUE(tile);
      std::size_t stride = 0;
      const std::uint8_t* pixels = tile->checkOut(0, 0, k.mTileSize.width, k.mTileSize.height, &stride);
      ASSERT_TRUE(pixels);
      for (int y = 0; y < k.mTileSize.height; ++y)
        for (int x = 0; x < k.mTileSize.width; ++x) {
          const std::uint8_t* p = pixels + y * stride + 4 * static_cast<std::size_t>(x);
          // The tile's position shifts its rows and columns into the page: row 10 of a tile at y
          // 256 lands in row 266.
          std::uint8_t* q = &stitched[3 * (static_cast<std::size_t>(k.mPos.y + y) * column + k.mPos.x + x)];
          q[0] = p[2], q[1] = p[1], q[2] = p[0];
        }
      tile->checkIn(nullptr);
    }

    // Sizes 1.5, 2.5 and 4 give 32.4, 54 and 86.4 dpi. The width goes over in points, so a column
    // of 360 pixels at 54 dpi is passed as 480.
    const double d = 48 * size * (dpi / 160);
    char dpi_text[64], width_text[64];
    // Seventeen significant digits carry a double through text unchanged, so the command works
    // from the same numbers.
    std::snprintf(dpi_text, sizeof dpi_text, "%.17g", d);
    std::snprintf(width_text, sizeof width_text, "%.17g", column * 72 / d);
    const std::string out = (folder.path() / "reflow.png").string();
    ASSERT_EQ(platform::ui::testing::RunProgram(
                  {kFolivo, "render", path, "--page", "1", "--reflow", width_text, "--dpi", dpi_text, "-o", out}),
              0);
    const platform::Image render = platform::Image::Read(out);
    // Both sizes must match before the loops below, which use the render's bounds to index the
    // stitched buffer.
    ASSERT_EQ(static_cast<std::int32_t>(render.width()), column);
    ASSERT_EQ(static_cast<std::int32_t>(render.height()), height);
    // Every pixel, the rows at the tiles' seams included: a line that a
    // tile's top edge cuts is drawn in both tiles.
    std::size_t differing = 0;
    for (std::uint32_t y = 0; y < render.height(); ++y)
      for (std::uint32_t x = 0; x < render.width(); ++x) {
        const std::uint8_t* r = render.rgba().data() + 4 * (static_cast<std::size_t>(y) * render.width() + x);
        const std::uint8_t* s = &stitched[3 * (static_cast<std::size_t>(y) * column + x)];
        if (r[0] != s[0] || r[1] != s[1] || r[2] != s[2]) ++differing;
      }
    EXPECT_EQ(differing, 0u) << "of " << column * height << " pixels";
    // Keys are gathered by page alone, so tiles left from this size could be stitched into the
    // next one.
    reflow->clearAllTiles();
    drain();
  }
}

}  // namespace
}  // namespace folivo
