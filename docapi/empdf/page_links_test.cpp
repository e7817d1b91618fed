#include "docapi/empdf/page_links.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "docapi/empdf/outline.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/empdf/pdf_field.h"
#include "docapi/empdf/testing/form_document.h"
#include "docapi/empdf/testing/paged_pdf.h"

namespace empdf {
namespace {

// Two pages; the first has, in /Annots order: a Launch link and a GoTo
// link on [10 10 50 30], a URI link and a destination link on
// [100 100 150 120], a destination whose page is not in the document on
// [200 200 250 220].
std::string LinkPages(const std::string& catalog, const std::string& before = "") {
  const std::map<int, std::string> objects = {
      {3, "<< /Type /Annot /Subtype /Link /Rect [10 10 50 30] /A << /S /Launch /F (x.exe) >> >>"},
      {4, "<< /Type /Annot /Subtype /Link /Rect [50 30 10 10] /A << /S /GoTo /D [11 0 R /Fit] >> >>"},
      {5, "<< /Type /Annot /Subtype /Link /Rect [100 100 150 120] /A << /S /URI /URI (rel/page.html) >> >>"},
      {6, "<< /Type /Annot /Subtype /Link /Rect [100 100 150 120] /Dest [11 0 R /Fit] >>"},
      {7, "<< /Type /Annot /Subtype /Link /Rect [200 200 250 220] /Dest [8 0 R /Fit] >>"},
      {8, "<< /Type /Page /MediaBox [0 0 10 10] >>"},
  };
  std::string bytes = testing::PagedPdf(2, catalog, objects);
  const std::string first = "10 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>";
  const std::size_t at = bytes.find(first);
  if (at != std::string::npos)
    bytes.replace(at, first.size(),
                  "10 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Annots [" + before +
                      " 3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] >>");
  return bytes;
}

struct LinksFixture {
  testing::RecordingClient client;
  testing::DocumentPointer document;
  PDFRenderer* renderer = nullptr;
  explicit LinksFixture(const std::string& catalog = "", const std::string& before = "") {
    document = testing::OpenBytes(client, LinkPages(catalog, before));
    renderer = static_cast<PDFRenderer*>(document->createRenderer(nullptr));
  }
  ~LinksFixture() {
    if (renderer) renderer->release();
  }
  std::optional<PDFLinkTarget> tap(double x, double y, double scale, LinkHitResult* result = nullptr,
                                   int page = 0) {
    return hitTestForPDFLinks(*renderer, {x, y, document->getPageIDForIndex(page)}, result, scale);
  }
};

TEST(PageLinks, ToleranceOrderActionsAndTargets) {
  LinksFixture f;
  ASSERT_TRUE(f.renderer);
  // The Launch link (not followed) gives way to the GoTo link under it.
  LinkHitResult result;
  auto target = f.tap(30, 20, 1, &result);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->kind, 1);  // Fit
  EXPECT_EQ(target->page, f.document->getPageIDForIndex(1));
  EXPECT_DOUBLE_EQ(result.rect.xMin, 10);  // corners swapped in /Rect: normalised
  EXPECT_DOUBLE_EQ(result.rect.yMax, 30);
  EXPECT_TRUE(result.uri.empty());
  // 4 units outside at scale 1 is a hit, not at scale 2 (2.5 units).
  EXPECT_TRUE(f.tap(96, 110, 1));
  EXPECT_FALSE(f.tap(96, 110, 2));
  // Overlapping: the earlier one in /Annots (the URI) wins; a relative
  // reference resolves against the document's own URL.
  result = {};
  target = f.tap(120, 110, 1, &result);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->kind, PDFLinkTarget::kURI);
  EXPECT_EQ(result.uri, "file:///rel/page.html");
  EXPECT_EQ(target->text, result.uri);
  // A page not in the document still counts as a hit.
  target = f.tap(225, 210, 1);
  ASSERT_TRUE(target);
  EXPECT_EQ(target->kind, PDFLinkTarget::kMissingPage);
  // Nothing there, and a page without /Annots.
  EXPECT_FALSE(f.tap(70, 70, 1));
  EXPECT_FALSE(f.tap(30, 20, 1, nullptr, 1));
}

TEST(PageLinks, RelativeURIsUseTheCatalogsBase) {
  LinksFixture f("/URI << /Base (http://example.com/docs/) >>");
  LinkHitResult result;
  ASSERT_TRUE(f.tap(120, 110, 1, &result));
  EXPECT_EQ(result.uri, "http://example.com/docs/rel/page.html");
}

// A tap reads only the annotations whose rectangles lie near it, found
// through the page's index, so that a page of 100,000 comments answers at
// once: an annotation elsewhere in /Annots that cannot be read hides none
// of the links under the tap, on the first tap or the next.
// A link that would open a file of this computer or run a program, alone
// under the tap, is hit as one not followed (the viewer says so), with its
// rectangle; a named action still leads nowhere.
TEST(PageLinks, ALinkToAProgramOrAFileIsHitAsNotFollowed) {
  for (const std::string action : {"/S /Launch /F (x.exe)", "/S /JavaScript /JS (app.alert\\(1\\))",
                                   "/S /GoToR /F (other.pdf) /D [0 /Fit]"}) {
    SCOPED_TRACE(action);
    LinksFixture f("", "<< /Type /Annot /Subtype /Link /Rect [60 60 90 90] /A << " + action + " >> >>");
    ASSERT_TRUE(f.renderer);
    LinkHitResult result;
    const auto target = f.tap(75, 75, 1, &result);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->kind, PDFLinkTarget::kNotFollowed);
    EXPECT_DOUBLE_EQ(result.rect.xMin, 60);
    EXPECT_DOUBLE_EQ(result.rect.yMax, 90);
    EXPECT_TRUE(result.uri.empty());
  }
  LinksFixture named("", "<< /Type /Annot /Subtype /Link /Rect [60 60 90 90] /A << /S /Named /N /NextPage >> >>");
  ASSERT_TRUE(named.renderer);
  EXPECT_FALSE(named.tap(75, 75, 1));
}

TEST(PageLinks, ATapReadsOnlyTheAnnotationsNearIt) {
  const struct {
    const char* what;
    const char* before;
  } cases[] = {
      {"a missing object", "40 0 R"},
      {"a number", "7"},
      {"no rectangle", "<< /Type /Annot /Subtype /Link /Dest [11 0 R /Fit] >>"},
      {"a rectangle of two numbers", "<< /Type /Annot /Subtype /Square /Rect [1 2] /A << /S /URI /URI (x) >> >>"},
      {"a comment far away", "<< /Type /Annot /Subtype /Text /Rect [180 80 190 90] /Dest [11 0 R /Fit] >>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LinksFixture f("", c.before);
    ASSERT_TRUE(f.renderer);
    for (int tap = 0; tap < 2; ++tap) {
      LinkHitResult result;
      const auto target = f.tap(30, 20, 1, &result);
      ASSERT_TRUE(target) << "tap " << tap;
      EXPECT_EQ(target->kind, 1);
      EXPECT_DOUBLE_EQ(result.rect.xMax, 50);
      EXPECT_EQ(f.tap(120, 110, 1)->kind, PDFLinkTarget::kURI);
      EXPECT_FALSE(f.tap(70, 70, 1));
    }
  }
  // An annotation of any subtype that names a destination is a link.
  LinksFixture far("", cases[4].before);
  EXPECT_TRUE(far.tap(185, 85, 1));
}

TEST(RendererHitTests, FieldsAndCommentsAreForwarded) {
  // One text field whose widget's /Rect has its corners swapped.
  const std::map<int, std::string> objects = {
      {3, "<< /FT /Tx /T (name) /Type /Annot /Subtype /Widget /Rect [120 80 20 40] /P 10 0 R >>"},
  };
  std::string bytes = testing::PagedPdf(1, "/AcroForm << /Fields [3 0 R] >>", objects);
  const std::string plain = "/MediaBox [0 0 200 100] >>";
  bytes.replace(bytes.find(plain), plain.size(), "/MediaBox [0 0 200 100] /Annots [3 0 R] >>");
  testing::FormDocument form(bytes);
  auto* renderer = static_cast<PDFRenderer*>(form.document->createRenderer(nullptr));
  ASSERT_TRUE(renderer);
  nq::String type;
  const std::shared_ptr<PDFField> hit = renderer->hitTest({50, 60, form.page(0)}, &type, 0);
  ASSERT_TRUE(hit);
  EXPECT_EQ(testing::FormDocument::number(hit), 3);
  EXPECT_FALSE(renderer->hitTest({190, 95, form.page(0)}, &type, 0));
  morvane::pdf::document::PageID page;
  const nq::DocRect box = renderer->getFieldBounds(hit, &page);
  EXPECT_DOUBLE_EQ(box.xMin, 20);
  EXPECT_DOUBLE_EQ(box.yMin, 40);
  EXPECT_DOUBLE_EQ(box.xMax, 120);
  EXPECT_DOUBLE_EQ(box.yMax, 80);
  EXPECT_EQ(page, form.page(0));
  const nq::DocRect none = renderer->getFieldBounds(nullptr, &page);
  EXPECT_DOUBLE_EQ(none.xMax, 0);
  EXPECT_EQ(page.m_id, -2);
  uft::Dict properties;
  EXPECT_EQ(renderer->hitTestForComments({50, 60, form.page(0)}, properties, 1), nullptr);
  renderer->release();

  // Without form fields: an empty handle.
  LinksFixture plainDocument;
  nq::String none2;
  EXPECT_FALSE(plainDocument.renderer->hitTest({30, 20, plainDocument.document->getPageIDForIndex(0)},
                                                &none2, 0));
}

}  // namespace
}  // namespace empdf
