// Images drawn per page against mutool trace: on the first pages of the
// image-rich files and of a fixed sample of the corpus (all of it with
// FOLIVO_FULL_CORPUS set) that have no annotations and no Type 3 fonts
// (whose glyph procedures the trace does not run), the images our renderer paints
// (image XObjects, inline images and stencil masks, less those skipped as
// unsupported) equal the trace's fill_image plus fill_image_mask. Skipped
// without the corpus or mutool.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <set>
#include <vector>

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

// Files with many images, always compared.
constexpr const char* kImageFiles[] = {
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
};

// Pages where mutool trace counts an image pdftoppm does not draw either:
// a 1 x 1 JPEG under a Width of 200 and a Height of 100; a file damaged
// beyond pdftoppm's repair, whose image only mutool's repair finds.
const std::set<std::string> kPeersDisagree = {"pdfjs/test/pdfs/xobject-image.pdf page 1",
                                              "qpdf/qpdf/qtest/qpdf/issue-117.pdf page 1"};

// Of the rest of the corpus, one file in this many (all of them with
// FOLIVO_FULL_CORPUS set: scripts/image-trace-check.sh), up to this size.
constexpr std::size_t kFileStep = 12;
constexpr std::uintmax_t kSizeLimit = std::uintmax_t{4} << 20;

// The files compared: the image files, then the corpus sample.
std::vector<std::filesystem::path> TracedFiles(const std::filesystem::path& corpus) {
  std::vector<std::filesystem::path> files;
  for (const char* file : kImageFiles) files.push_back(corpus / file);
  for (const std::filesystem::path& file : ft::SampleOfCorpus(corpus, kFileStep, kSizeLimit))
    if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
  return files;
}

TEST(ImageTraceCorpus, ImagesPerPageEqualMutoolTrace) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  if (!ft::HaveProgram("mutool")) GTEST_SKIP() << "mutool not installed";
  RegisterJpxDecodeFilter();
  mvk::pdf::RegisterJbig2DecodeFilter();
  const CountedOperations counting;
  int pages = 0, images = 0;
  std::vector<std::string> differences;
  for (const std::filesystem::path& path : TracedFiles(corpus)) {
    const std::string name = std::filesystem::relative(path, corpus).string();
    SCOPED_TRACE(name);
    // A file either side cannot read (damaged beyond repair, encrypted) is
    // not compared: opening is checked elsewhere.
    std::unique_ptr<mvk::pdf::document> doc;
    std::int32_t count = 0;
    try {
      doc = std::make_unique<mvk::pdf::document>(mvk::make_engine_unique<store::Store>(
          mvk::make_shared_file_data_store(path.string().c_str())));
      if (!doc->store().Open() || !doc->store().GetTrailer().AsDictionary().Get("Encrypt").IsNull())
        continue;
      count = std::min(doc->store().GetPageCount(), kPagesPerFile);
    } catch (const std::exception&) {
      continue;
    }
    for (std::int32_t i = 0; i < count; ++i) {
      SCOPED_TRACE(i + 1);
      store::Dictionary page;
      try {
        page = doc->store().GetPageDictionary(i);
        if (auto annots = page.GetOptionalArray("Annots"); annots && annots->size() > 0) continue;
      } catch (const std::exception&) {
        continue;
      }
      const std::string quoted = ft::ShellQuote(path.string()) + " " + std::to_string(i + 1);
      if (ft::RunCommandWithCpuLimit("mutool info -F " + quoted + " 2>/dev/null", 60)
              .out.find("Type3") != std::string::npos)
        continue;
      const ft::CommandResult trace =
          ft::RunCommandWithCpuLimit("mutool trace " + quoted + " 2>/dev/null", 60);
      if (trace.exit_code != 0 || trace.out.find("<page ") == std::string::npos) continue;
      const int expected = Count(trace.out, "<fill_image ") + Count(trace.out, "<fill_image_mask ");
      CountedOperations::painted = 0;
      // A page whose drawing stops (damaged content) counts the images
      // painted before the fault.
      testing::PageRaster drawn;
      try {
        drawn = testing::DrawPage(page, doc->caches(), 18);
      } catch (const std::exception&) {
      }
      const int skipped = static_cast<int>(
          std::count(drawn.events.begin(), drawn.events.end(), std::make_tuple(0, 1, 2)));
      const std::string where = name + " page " + std::to_string(i + 1);
      if (CountedOperations::painted - skipped != expected) {
        const std::string difference = where + ": " +
                                       std::to_string(CountedOperations::painted - skipped) +
                                       " images, mutool trace " + std::to_string(expected);
        if (kPeersDisagree.count(where))
          std::cout << difference << " (pdftoppm draws no image either)\n";
        else
          differences.push_back(difference);
      }
      ++pages;
      images += expected;
    }
  }
  std::cout << pages << " pages, " << images << " images as mutool trace counts them\n";
  for (const std::string& difference : differences) std::cout << difference << "\n";
  EXPECT_TRUE(differences.empty()) << differences.size() << " pages differ";
  EXPECT_GT(pages, 50);
}

}  // namespace
}  // namespace morvane::pdf::render
