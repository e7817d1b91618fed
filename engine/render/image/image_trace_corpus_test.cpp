// Images drawn per page against mutool trace: on the pages of a fixed
// corpus sample that have no annotations and no Type 3 fonts (whose glyph
// procedures the trace does not run), the images our renderer paints
// (image XObjects, inline images and stencil masks, less those skipped as
// unsupported) equal the trace's fill_image plus fill_image_mask. Skipped
// without the corpus or mutool.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "engine/codecs/jbig2/jbig2_data_block_stream.h"
#include "engine/codecs/jp2k/jpg2k_stream.h"
#include "engine/content/render_operations.h"
#include "engine/document/document.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "engine/render/testing/page_raster.h"
#include "engine/store/store.h"
#include "tests/support/testing.h"

namespace morvane::pdf::render {
namespace {

namespace ft = folivo::testing;

constexpr std::int32_t kPagesPerFile = 3;

// The painting operations counted while installed: every image paint that
// returns (the unsupported ones are taken off by their events).
struct CountedOperations {
  static inline content::RenderOperations saved;
  static inline int painted = 0;

  CountedOperations() {
    InstallRenderOperations();
    content::RenderOperations& ops = content::GetRenderOperations();
    saved = ops;
    ops.paint_image_xobject = [](RenderConsumer& c, const store::Dictionary& image) {
      saved.paint_image_xobject(c, image);
      ++painted;
    };
    ops.paint_inline_image = [](RenderConsumer& c, const content::InlineImageDLEntry& image) {
      saved.paint_inline_image(c, image);
      ++painted;
    };
    ops.make_image_mask_painter = [](RenderConsumer& c, const content::InlineImageDLEntry& image,
                                     const Matrix& m, const mvk::int_rectangle& area) {
      imaging_model::RasterPainter* painter = saved.make_image_mask_painter(c, image, m, area);
      ++painted;
      return painter;
    };
  }
  ~CountedOperations() { content::GetRenderOperations() = saved; }
};

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(ImageTraceCorpus, ImagesPerPageEqualMutoolTrace) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  if (!ft::HaveProgram("mutool")) GTEST_SKIP() << "mutool not installed";
  RegisterJpxDecodeFilter();
  mvk::pdf::RegisterJbig2DecodeFilter();
  const CountedOperations counting;
  int pages = 0, images = 0;
  for (const char* file : {
           "pypdf/003-pdflatex-image/pdflatex-image.pdf",
           "pypdf/007-imagemagick-images/imagemagick-images.pdf",
           "pypdf/008-reportlab-inline-image/inline-image.pdf",
           "pypdf/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf",
           "pypdf/011-google-doc-document/google-doc-document.pdf",
           "pypdf/019-grayscale-image/grayscale-image.pdf",
           "pypdf/023-cmyk-image/cmyk-image.pdf",
           "pdfjs/test/pdfs/160F-2019.pdf",
           "pdfjs/test/pdfs/alphatrans.pdf",
           "pdfjs/test/pdfs/bug1669099.pdf",
           "pdfjs/test/pdfs/bug1755507.pdf",
           "pdfjs/test/pdfs/issue4379.pdf",
           "pdfjs/test/pdfs/issue14297.pdf",
           "pdfjs/test/pdfs/jpx_smaskindata.pdf",
           "pdfjs/test/pdfs/S2.pdf",
       }) {
    SCOPED_TRACE(file);
    const std::filesystem::path path = corpus / file;
    mvk::pdf::document doc(mvk::make_engine_unique<store::Store>(
        mvk::make_shared_file_data_store(path.string().c_str())));
    ASSERT_TRUE(doc.store().Open());
    const std::int32_t count = std::min(doc.store().GetPageCount(), kPagesPerFile);
    for (std::int32_t i = 0; i < count; ++i) {
      SCOPED_TRACE(i + 1);
      const store::Dictionary page = doc.store().GetPageDictionary(i);
      if (auto annots = page.GetOptionalArray("Annots"); annots && annots->size() > 0) continue;
      const std::string quoted = ft::ShellQuote(path.string()) + " " + std::to_string(i + 1);
      if (ft::RunCommandWithCpuLimit("mutool info -F " + quoted + " 2>/dev/null", 60)
              .out.find("Type3") != std::string::npos)
        continue;
      const std::string trace =
          ft::RunCommandWithCpuLimit("mutool trace " + quoted + " 2>/dev/null", 60).out;
      const int expected = Count(trace, "<fill_image ") + Count(trace, "<fill_image_mask ");
      CountedOperations::painted = 0;
      const testing::PageRaster drawn = testing::DrawPage(page, doc.caches(), 18);
      const int skipped = static_cast<int>(
          std::count(drawn.events.begin(), drawn.events.end(), std::make_tuple(0, 1, 2)));
      EXPECT_EQ(CountedOperations::painted - skipped, expected);
      ++pages;
      images += expected;
    }
  }
  std::cout << pages << " pages, " << images << " images as mutool trace counts them\n";
}

}  // namespace
}  // namespace morvane::pdf::render
