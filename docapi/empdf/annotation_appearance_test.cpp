/*
 * Draws annotation appearances into a small raster and compares single pixels, so placement,
 * clipping and the report on failure are checked by result. A drawing test builds a one-page
 * document in memory, hands its annotation and appearance to DrawAnnotationAppearance, then reads
 * bytes back from the raster. A counter in the report callback tells an appearance that quietly
 * draws nothing from one that fails, since both leave the paper white. The matrix arithmetic is
 * tested by itself first, and the last test uses the reference count of a display list to see when
 * an enumerator made in a transient heap is destroyed.
 */
#include "docapi/empdf/annotation_appearance.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_comment.h"
#include "docapi/empdf/text_appearance.h"
#include "engine/colour/unmanaged_color_space.h"
#include "engine/content/page_display_list.h"
#include "engine/document/page_map.h"
#include "engine/document/testing/test_document.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/raster/raster.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/render/page_group.h"
#include "engine/store/test_pdf.h"
#include "engine/textextract/mark_handler.h"
#include "engine/textextract/page_structure.h"
#include "engine/textextract/text_dl_consumer.h"

namespace empdf {
namespace {

using morvane::Matrix;
using morvane::Rectangle;

// Compares entry by entry, so that a failure names the entry that is off. The tolerance takes up
// the rounding left by dividing through the determinant.
void ExpectMatrixNear(const Matrix& m, const Matrix& expected) {
  EXPECT_NEAR(m.a, expected.a, 1e-12);
  EXPECT_NEAR(m.b, expected.b, 1e-12);
  EXPECT_NEAR(m.c, expected.c, 1e-12);
  EXPECT_NEAR(m.d, expected.d, 1e-12);
  EXPECT_NEAR(m.e, expected.e, 1e-12);
  EXPECT_NEAR(m.f, expected.f, 1e-12);
}

TEST(AppearanceMatrix, UndoesTheMatrixAboutTheRectsTopLeftCorner) {
  // A Rectangle is x, y, width, height, so the corner that must stay in place is (40, 40 + 20) =
  // (40, 60).
  const Rectangle rect{40, 40, 10, 20};
  ExpectMatrixNear(ComputeAppearanceMatrix(rect, {}), {1, 0, 0, 1, 0, 0});
  // A quarter turn is turned back; (40, 60) stays.
  const Matrix turned = ComputeAppearanceMatrix(rect, {0, 1, -1, 0, 7, 9});
  // The inverse of the linear part (0, 1, -1, 0) is (0, -1, 1, 0), which takes (40, 60) to (60,
  // -40). The translation (-20, 100) brings that back to (40, 60). The 7 and 9 of the given matrix
  // have no part in the result.
  ExpectMatrixNear(turned, {0, -1, 1, 0, -20, 100});
  const morvane::Point corner = morvane::TransformPoint(turned, {40, 60});
  EXPECT_NEAR(corner.x, 40, 1e-12);
  EXPECT_NEAR(corner.y, 60, 1e-12);
  // Scaling by 2 is halved about the corner.
  ExpectMatrixNear(ComputeAppearanceMatrix(rect, {2, 0, 0, 2, 0, 0}), {0.5, 0, 0, 0.5, 20, 30});
  // With all four linear entries zero the determinant is zero, so there is no inverse to
  // translate.
  EXPECT_THROW(ComputeAppearanceMatrix(rect, {0, 0, 0, 0, 1, 1}), mvk::corrupt_data);
}

// A 100 x 100 RGB raster over white paper, one pixel a unit.
class AppearanceRaster {
 public:
  // The colour space, the paper and the group are all made for device RGB, and the raster and the
  // group get the same three-channel layout. At relies on this when it reads three channels for a
  // pixel.
  AppearanceRaster()
      : rgb_(morvane::color::GetUnmanagedColorSpace(
            morvane::color::GetDeviceColorSpaceCache(lock_.context()), morvane::color::kDeviceRGB)),
        raster_(morvane::imaging_model::MakeRaster(scope_.heap(), lock_.context(), scope_.heap(),
                                                   {0, 0, 100, 100},
                                                   morvane::imaging_model::GroupRasterLayout(3, false))),
        paper_(lock_.context(), scope_.heap(), rgb_),
        group_(lock_.context(), scope_.heap(), {{0, 0, 100, 100}, 0, 100}, raster_->painterViews(),
               rgb_, morvane::imaging_model::GroupRasterLayout(3, false), paper_, true, false) {}

  morvane::imaging_model::TransparencyGroup& group() { return group_; }
  // Reads the pixel straight from the colour plane's memory. Nothing checks the range, so x and y
  // have to stay within 0 to 99. Row 0 is the top of the page under the matrices used here, which
  // turn y over.
  std::array<int, 3> At(int x, int y) const {
    const morvane::imaging_model::PlaneView* colour = raster_->colour();
    const morvane::imaging_model::PlaneDescriptor& d = *colour->descriptor;
    std::array<int, 3> out{};
    // The descriptor gives the distance in the data between neighbours in x, in y and between
    // channels, so this holds for interleaved and for planar layouts alike.
    for (int i = 0; i < 3; ++i)
      out[i] = colour->data[d.firstOffset + x * d.xStep + y * d.yStep + i * d.channelStep];
    return out;
  }

 private:
  // The order of these members matters, as C++ constructs them from the top down and destroys them
  // from the bottom up. The lock gives the context and the scope gives the heap that the later
  // members are built with, and the group paints into the raster's views. Moving the lock or the
  // scope down would hand an unconstructed member to the others.
  morvane::ContextLock lock_;
  mvk::transient_heap_scope scope_;
  morvane::color::ColorSpaceRef rgb_;
  const morvane::imaging_model::Raster* raster_;
  morvane::imaging_model::PageBackdrop paper_;
  morvane::imaging_model::SimpleTransparencyGroup group_;
};

constexpr std::array<int, 3> kRed{255, 0, 0};
constexpr std::array<int, 3> kWhite{255, 255, 255};

// The dictionaries are looked up in the document's store, so the document travels with them. Being
// declared first, it is destroyed last, after the dictionaries.
struct AppearanceCase {
  std::unique_ptr<mvk::pdf::document> document;
  morvane::pdf::document::PageID page;
  morvane::pdf::store::Dictionary annotation;
  morvane::pdf::store::Dictionary appearance;
};

// Builds a page of 100 x 100 units with one annotation, object 4, whose normal appearance is the
// form in object 5. The rect and the form's entries are pasted into the file's text as they come,
// which lets a test write missing, singular or oversized values that a typed parameter could not
// carry.
AppearanceCase AppearanceDocument(const std::string& rect, const std::string& formEntries,
                                  const std::string& content) {
  morvane::pdf::render::InstallDocumentFonts();
  AppearanceCase made{mvk::pdf::testing::OpenDocument({
                          {1, "<< /Type /Catalog /Pages 2 0 R >>"},
                          {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                          {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [4 0 R] >>"},
                          {4, "<< /Type /Annot /Subtype /Square /Rect " + rect + " /AP << /N 5 0 R >> >>"},
                          {5, morvane::pdf::store::testing::StreamObject(
                                  "/Type /XObject /Subtype /Form " + formEntries, content)},
                      }),
                      {}, morvane::pdf::store::Dictionary(), morvane::pdf::store::Dictionary()};
  // EXPECT is used because an ASSERT returns from the function without a value, which does not
  // compile where an AppearanceCase has to be returned.
  EXPECT_TRUE(made.document->store().Open());
  made.page = morvane::pdf::document::GetPageMap(made.document->caches(), made.document->store())
                  .GetPageIDForIndex(0);
  const morvane::pdf::store::Dictionary page =
      morvane::pdf::document::GetPageDictionary(made.document->store(), made.page);
  // Both dictionaries are reached by the path a reader takes, from the page's Annots to AP and its
  // N entry, so the indirect references 4 0 R and 5 0 R are followed on the way.
  made.annotation = page.GetArray("Annots").Get(0).AsDictionary();
  made.appearance = made.annotation.GetDictionary("AP").GetDictionary("N");
  return made;
}

TEST(AnnotationAppearance, PlacedByTheCallersMatrixWithItsOwnMatrixUndone) {
  struct Case {
    const char* what;
    std::string rect, form;
    Matrix ctm;
    std::vector<std::pair<int, int>> red, white;
  };
  const std::string square = "1 0 0 rg 0 0 20 10 re f";
  // Under {1, 0, 0, -1, 0, 100} a form y becomes 100 - y, so the 20 x 10 square covers columns 0
  // to 19 and rows 90 to 99. The white pixel (65, 35) lies inside the Rect, where the square would
  // be if it were placed there. For the quarter turn the square starts at (-20, 100), and {1, 0,
  // 0, -1, 30, 150} takes that corner to (10, 50), so it covers columns 10 to 29 and rows 40 to
  // 49.
  const Case cases[] = {
      // The identity: the form's own coordinates through the caller's
      // matrix (y down here), wherever the Rect is.
      {"identity", "[60 60 80 70]", "/BBox [0 0 20 10]", {1, 0, 0, -1, 0, 100},
       {{5, 95}, {19, 91}}, {{25, 95}, {5, 85}, {65, 35}}},
      // A quarter turn is drawn unrotated: 20 wide, 10 tall, moved by the
      // undoing about (40, 60) to (-20, 100), then by the caller's matrix.
      {"quarter turn", "[40 40 50 60]", "/BBox [0 0 20 10] /Matrix [0 1 -1 0 0 0]",
       {1, 0, 0, -1, 30, 150}, {{11, 49}, {29, 41}}, {{20, 55}, {35, 45}, {9, 45}}},
  };
  for (const Case& c : cases) {
    AppearanceCase a = AppearanceDocument(c.rect, c.form, square);
    AppearanceRaster raster;
    morvane::pdf::render::NullClient client;
    int reports = 0;
    DrawAnnotationAppearance(client, *a.document, 2, a.page, c.ctm, raster.group(), a.annotation,
                             a.appearance, [&](std::exception_ptr) { ++reports; });
    // Checked before the pixels, since a reported failure would explain a white pixel where red is
    // expected.
    EXPECT_EQ(reports, 0) << c.what;
    for (auto [x, y] : c.red) EXPECT_EQ(raster.At(x, y), kRed) << c.what << " " << x << "," << y;
    for (auto [x, y] : c.white)
      EXPECT_EQ(raster.At(x, y), kWhite) << c.what << " " << x << "," << y;
  }
}

TEST(AnnotationAppearance, NothingOrAReportWhereItCannotBeDrawn) {
  // 400 digits are far beyond the largest double, about 1.8e308, so the number cannot be held as a
  // finite value.
  const std::string huge(400, '9');
  struct Case {
    const char* what;
    std::string rect, form;
    int reports;
  };
  // A BBox of zero width is a valid way to draw nothing and gives no report, while a BBox that is
  // not there at all counts as a failure. Exactly one report is expected for each failing case, so
  // a failure must not be passed on twice.
  const Case cases[] = {
      {"zero-width BBox", "[0 0 20 10]", "/BBox [5 0 5 10]", 0},
      {"singular Matrix", "[0 0 20 10]", "/BBox [0 0 20 10] /Matrix [0 0 0 0 0 0]", 1},
      {"Rect not finite", "[0 0 " + huge + " 10]", "/BBox [0 0 20 10]", 1},
      {"BBox not finite", "[0 0 20 10]", "/BBox [0 0 " + huge + " 10]", 1},
      {"Matrix not finite", "[0 0 20 10]", "/BBox [0 0 20 10] /Matrix [" + huge + " 0 0 1 0 0]", 1},
      {"no BBox", "[0 0 20 10]", "", 1},
  };
  for (const Case& c : cases) {
    AppearanceCase a = AppearanceDocument(c.rect, c.form, "1 0 0 rg 0 0 20 10 re f");
    AppearanceRaster raster;
    morvane::pdf::render::NullClient client;
    int reports = 0;
    DrawAnnotationAppearance(client, *a.document, 2, a.page, {1, 0, 0, -1, 0, 100},
                             raster.group(), a.annotation, a.appearance,
                             [&](std::exception_ptr) { ++reports; });
    EXPECT_EQ(reports, c.reports) << c.what;
    // This is a pixel the same square turns red under the same matrix when it does draw, so white
    // here means that nothing of the form got through.
    EXPECT_EQ(raster.At(5, 95), kWhite) << c.what;
  }
  // No appearance at all: nothing, quietly.
  AppearanceCase a = AppearanceDocument("[0 0 20 10]", "/BBox [0 0 20 10]", "");
  AppearanceRaster raster;
  morvane::pdf::render::NullClient client;
  int reports = 0;
  DrawAnnotationAppearance(client, *a.document, 2, a.page, {}, raster.group(), a.annotation,
                           std::nullopt, [&](std::exception_ptr) { ++reports; });
  EXPECT_EQ(reports, 0);
}

// A picture appearance made in this session (a signature from a photo, a
// text box drawn as a bitmap) draws at once, before the file is saved and
// read again, its mask's clear part showing the paper.
TEST(AnnotationAppearance, APictureMadeInThisSessionDrawsBeforeASave) {
  AppearanceCase a = AppearanceDocument("[20 20 60 40]", "/BBox [0 0 40 20]", "");
  // 8 x 8: four rows of red over four clear ones.
  std::vector<std::uint8_t> rgb, alpha;
  // Pixels are counted row by row, eight to a row, so i < 32 is rows 0 to 3. The colour is red in
  // the clear rows too: if the mask were ignored, the lower half would come out red and the white
  // checks below would fail.
  for (int i = 0; i < 64; ++i) {
    rgb.insert(rgb.end(), {255, 0, 0});
    alpha.push_back(i < 32 ? 255 : 0);
  }
  generateAppearanceWithImage(nullptr, a.annotation, rgb.data(), rgb.size(), alpha.data(), alpha.size(), 8, 8,
                              {20, 20, 40, 20}, 0);
  // a.appearance was looked up before the picture was made, so the N entry is looked up again to
  // get the new form.
  const morvane::pdf::store::Dictionary appearance = a.annotation.GetDictionary("AP").GetDictionary("N");
  AppearanceRaster raster;
  morvane::pdf::render::NullClient client;
  int reports = 0;
  DrawAnnotationAppearance(client, *a.document, 2, a.page, {1, 0, 0, -1, 0, 100}, raster.group(), a.annotation,
                           appearance, [&](std::exception_ptr) { ++reports; });
  EXPECT_EQ(reports, 0);
  // The form's own 40 x 20 through the caller's matrix (y down here): the
  // image's first rows, opaque, are its upper half, red; the clear rows
  // under them and the page around show the paper.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{2, 82}, {38, 88}})
    EXPECT_EQ(raster.At(x, y), kRed) << x << "," << y;
  // The picture covers columns 0 to 39 and rows 80 to 99, red down to row 89. (2, 94) and (38, 98)
  // are in its clear half, (45, 85) is to its right and (20, 75) is above it.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{2, 94}, {38, 98}, {45, 85}, {20, 75}})
    EXPECT_EQ(raster.At(x, y), kWhite) << x << "," << y;
}

// An enumerator cannot be constructed without a handler. The test below does not run the
// enumerator, so the methods do nothing and those with a result return false.
class IdleHandler final : public morvane::pdf::textextract::MarkHandler {
 public:
  bool BeginTextRun(const morvane::pdf::render::GState&, const morvane::pdf::textextract::ContentPoint&,
                    const morvane::pdf::textextract::LeafContent&,
                    const morvane::pdf::textextract::NodeLayout&,
                    const morvane::pdf::render::TextContext&, bool, bool) override {
    return false;
  }
  void EndTextRun(const morvane::pdf::textextract::LeafContent&) override {}
  bool BeginString(const morvane::pdf::textextract::ContentPoint&,
                   const morvane::pdf::textextract::LeafContent&,
                   const morvane::pdf::textextract::NodeLayout&, const std::uint8_t*,
                   const std::uint8_t*, const morvane::pdf::text::CharCodeMap*, bool) override {
    return false;
  }
  void EndString(const morvane::pdf::textextract::ContentPoint&,
                 const morvane::pdf::textextract::LeafContent&) override {}
  bool BeginGlyph(const morvane::pdf::textextract::ContentPoint&,
                  const morvane::pdf::textextract::LeafContent&,
                  const morvane::pdf::textextract::NodeLayout&, bool) override {
    return false;
  }
  void EndGlyph(const morvane::pdf::textextract::ContentPoint&,
                const morvane::pdf::textextract::LeafContent&) override {}
  void AddCharacter(const morvane::pdf::textextract::ContentPoint&, std::uint32_t, bool) override {}
  void Path(const morvane::pdf::textextract::ContentPoint&,
            const morvane::pdf::textextract::LeafContent&,
            const morvane::pdf::textextract::NodeLayout&, morvane::PathIterator,
            morvane::PathIterator, bool, int, int) override {}
  void Image(const Matrix&, const Matrix&, const morvane::pdf::textextract::ContentPoint&,
             const morvane::pdf::textextract::LeafContent&,
             const morvane::pdf::textextract::NodeLayout&) override {}
  void InlineImage(const Matrix&, const Matrix&, const morvane::pdf::textextract::ContentPoint&,
                   const morvane::pdf::textextract::LeafContent&,
                   const morvane::pdf::textextract::NodeLayout&) override {}
  void BeginMarkedContent(const morvane::pdf::content::BeginMarkedContentDLEntry&) override {}
  void EndMarkedContent() override {}
  void EndOfLeaf(const morvane::pdf::textextract::LeafContent&) override {}
};

TEST(AnnotationAppearance, AnEnumeratorInTheHeapGoesWithItsMark) {
  AppearanceCase a = AppearanceDocument("[0 0 20 10]", "/BBox [0 0 20 10]", "");
  morvane::ContextLock lock;
  const std::shared_ptr<morvane::pdf::document::PageDisplayList> list =
      morvane::pdf::document::GetRepresentation(
          morvane::pdf::document::GetPageDisplayListCache(a.document->caches()),
          morvane::pdf::document::GetPageDictionary(a.document->store(), a.page));
  // The structure, the setup and the handler are declared outside the inner block, so they outlive
  // the enumerator that is constructed with them.
  morvane::pdf::textextract::PageStructure structure(a.page);
  morvane::pdf::textextract::TextConsumerSetup setup(&a.document->caches());
  IdleHandler handler;
  // Taken after the look-up, so it already counts the holders that stay, and whatever comes on top
  // of it belongs to the enumerator.
  const long held = list.use_count();
  {
    mvk::transient_heap_scope scope;
    morvane::pdf::textextract::StructureEnumerator* enumerator =
        NewStructureEnumeratorInHeap(scope.heap(), setup, list, a.page, handler, structure);
    ASSERT_NE(enumerator, nullptr);
    EXPECT_GT(list.use_count(), held);
  }
  // The heap gave back its memory at the end of the block. If it did so without running the
  // enumerator's destructor, the reference to the list would be left over and the count would stay
  // above held.
  EXPECT_EQ(list.use_count(), held);
}

}  // namespace
}  // namespace empdf
