// Inline images of real files against poppler: the samples of every gray,
// RGB and 1-bit inline image a page draws (forms included) equal the
// pixels pdfimages writes for it. Runs when the corpus and pdfimages are
// there; a fixed list of corpus files that hold inline images.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "engine/content/gstate_consumer.h"
#include "engine/content/inline_image_dl_entry.h"
#include "engine/content/page_display_list.h"
#include "engine/document/document_caches.h"
#include "engine/document/page_map.h"
#include "engine/store/testing/pdf_syntax.h"
#include "tests/support/testing.h"

namespace morvane::pdf::content {
namespace {

// Keeps every inline image played: its kind and its samples.
class InlineImageCollector : public render::GStateConsumer {
 public:
  using GStateConsumer::GStateConsumer;

  struct Image {
    std::int32_t width, height;
    std::int64_t bits;
    std::uint64_t components;
    bool mask;
    std::string samples;
  };

  void DoInlineImage(const InlineImageDLEntry& image) override {
    images.push_back({image.width(), image.height(), image.bits_per_component(),
                      image.components(), image.image_mask(),
                      std::string(reinterpret_cast<const char*>(image.samples()),
                                  image.sample_bytes())});
  }
  std::vector<Image> images;
};

// Empty when a equals b, else where they first differ.
std::string Difference(const std::string& a, const std::string& b) {
  if (a == b) return "";
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return std::to_string(a.size()) + " bytes against " + std::to_string(b.size()) +
         ", first difference at " + std::to_string(i);
}

// The numbers pdfimages gives the inline images of a page.
std::vector<int> PopplerInlineImages(const std::filesystem::path& file, int page) {
  const auto listed = folivo::testing::RunCommand(
      "pdfimages -list -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
      folivo::testing::ShellQuote(file.string()));
  std::vector<int> numbers;
  std::istringstream lines(listed.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("[inline]") == std::string::npos) continue;
    std::istringstream fields(line);
    int page_number = 0, number = 0;
    fields >> page_number >> number;
    numbers.push_back(number);
  }
  return numbers;
}

TEST(InlineImagePoppler, SamplesEqualWhatPdfimagesWrites) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("pdfimages");
  // Files of the corpus that hold inline images: DCT, flate and plain
  // data, masks, images inside forms, a colour space named in resources.
  // (Left out: bug1799927.pdf, whose inline images after the first
  // pdfimages misreads, and qpdf's inline-images.pdf, whose Flate data
  // poppler reports as broken.)
  const char* const kFiles[] = {
      "pdfjs/test/pdfs/bug1065245.pdf",
      "pdfjs/test/pdfs/issue11124.pdf",
      "pdfjs/test/pdfs/issue4436r.pdf",
      "pdfjs/test/pdfs/issue4706.pdf",
      "pdfjs/test/pdfs/issue5896.pdf",
      "pypdf/008-reportlab-inline-image/inline-image.pdf",
      "qpdf/qpdf/qtest/qpdf/large-inline-image.pdf",
      "qpdf/qpdf/qtest/qpdf/nested-form-xobjects-inline-images.pdf",
      "qpdf/qpdf/qtest/qpdf/inline-image-colorspace-lookup.pdf",
  };
  int compared = 0;
  for (const char* name : kFiles) {
    const std::filesystem::path file = corpus / name;
    if (!std::filesystem::exists(file)) continue;
    const auto store = store::testing::OpenBytes(folivo::testing::ReadFile(file));
    document::DocumentCaches caches(*store);
    const document::PageMap map(*store);
    for (int page = 1; page <= std::min(map.GetPageCount(), 3); ++page) {
      const std::vector<int> numbers = PopplerInlineImages(file, page);
      if (numbers.empty()) continue;
      auto list = document::MakePageDisplayList(
          document::GetPageDictionary(*store, map.GetPageIDForIndex(page - 1)), &caches);
      render::GStateConsumerContextImpl<render::GState> context(nullptr);
      InlineImageCollector collector(&caches, context, &list->content_record());
      try {
        collector.PlayDisplayList(*list);
      } catch (const std::exception&) {
      }
      ASSERT_EQ(collector.images.size(), numbers.size()) << name << " page " << page;
      folivo::testing::TemporaryDirectory out;
      folivo::testing::RunCommand("pdfimages -f " + std::to_string(page) + " -l " +
                                  std::to_string(page) + " " +
                                  folivo::testing::ShellQuote(file.string()) + " " +
                                  folivo::testing::ShellQuote((out.path() / "i").string()) +
                                  " 2>/dev/null");
      for (std::size_t k = 0; k < numbers.size(); ++k) {
        const InlineImageCollector::Image& image = collector.images[k];
        const bool gray = image.components == 1 && image.bits == 8;
        const bool rgb = image.components == 3 && image.bits == 8;
        const bool bitmap = image.components == 1 && image.bits == 1;
        if (!gray && !rgb && !bitmap) continue;
        // pdfimages writes this one white; its Flate data inflate (zlib)
        // to the samples read here.
        if (std::string_view(name).ends_with("large-inline-image.pdf") && numbers[k] == 3) continue;
        char stem[16];
        std::snprintf(stem, sizeof stem, "i-%03d", numbers[k]);
        // pdfimages writes some gray images as colour: each grey thrice.
        std::filesystem::path written;
        for (const char* suffix : {".pbm", ".pgm", ".ppm"}) {
          if (std::filesystem::exists(out.path() / (std::string(stem) + suffix)))
            written = out.path() / (std::string(stem) + suffix);
        }
        ASSERT_FALSE(written.empty()) << name << " page " << page << " image " << numbers[k];
        std::string pixels = folivo::testing::PnmPixels(folivo::testing::ReadFile(written));
        if (gray && written.extension() == ".ppm" && pixels.size() == 3 * image.samples.size()) {
          std::string grey;
          for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
            EXPECT_TRUE(pixels[i] == pixels[i + 1] && pixels[i] == pixels[i + 2]);
            grey += pixels[i];
          }
          pixels = grey;
        }
        std::string ours = image.samples;
        if (bitmap && !image.mask) {
          // A bitmap's 1 is black, a DeviceGray sample's 1 white; the bits
          // after the last pixel of a row are nobody's.
          const std::size_t row = (static_cast<std::size_t>(image.width) + 7) / 8;
          const auto last = static_cast<std::uint8_t>(0xFF00 >> (image.width % 8 ? image.width % 8 : 8));
          for (char& c : pixels) c = static_cast<char>(~c);
          for (std::size_t i = row - 1; i < ours.size() && i < pixels.size(); i += row) {
            ours[i] = static_cast<char>(ours[i] & last);
            pixels[i] = static_cast<char>(pixels[i] & last);
          }
        }
        EXPECT_EQ(Difference(ours, pixels), "")
            << name << " page " << page << " image " << numbers[k] << " (" << image.width << "x"
            << image.height << " " << image.components << "x" << image.bits << ")";
        ++compared;
      }
    }
  }
  if (compared == 0) GTEST_SKIP() << "no inline image of the sample in the corpus";
  RecordProperty("compared", compared);
  std::printf("inline images compared with pdfimages: %d\n", compared);
}

}  // namespace
}  // namespace morvane::pdf::content
