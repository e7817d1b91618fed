#include "engine/textextract/mcid_content_extractor.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/document/document.h"
#include "engine/document/testing/test_document.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/test_pdf.h"

namespace mvk::pdf {
namespace {

// Codes 09 and 96 stand for a tab and U+0096; the others for themselves.
constexpr const char* kControlsToUnicode =
    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
    "/CMapName /Test def 1 begincodespacerange <00> <FF> endcodespacerange\n"
    "2 beginbfchar <09> <0009> <96> <0096> endbfchar\n"
    "1 beginbfrange <20> <7E> <0020> endbfrange\n"
    "endcmap CMapName currentdict /CMap defineresource pop end end\n";

// A tagged one-page document whose content is given; /Im1 and /Im2 are DCT
// images, /Im3 a Flate image, /Im4 a DCT image mask without a colour space.
std::unique_ptr<document> ExtractionPage(const std::string& content) {
  morvane::pdf::render::InstallDocumentFonts();
  morvane::pdf::textextract::InstallContentExtractor();
  auto doc = testing::OpenDocument({
      {1, "<< /Type /Catalog /Pages 2 0 R /MarkInfo << /Marked true >> >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3,
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /StructParents 0 /Contents 4 0 R "
       "/Resources << /Font << /F1 5 0 R >> /XObject << /Im1 7 0 R /Im2 8 0 R /Im3 9 0 R "
       "/Im4 10 0 R /Bad 11 0 R >> >> >>"},
      {4, morvane::pdf::store::testing::StreamObject("", content)},
      {5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>"},
      {6, morvane::pdf::store::testing::StreamObject("", kControlsToUnicode)},
      {7, morvane::pdf::store::testing::StreamObject(
              "/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB "
              "/BitsPerComponent 8 /Filter /DCTDecode",
              "x")},
      {8, morvane::pdf::store::testing::StreamObject(
              "/Type /XObject /Subtype /Image /Width 8 /Height 6 /ColorSpace /DeviceGray "
              "/BitsPerComponent 8 /Filter [/DCTDecode]",
              "x")},
      {9, morvane::pdf::store::testing::StreamObject(
              "/Type /XObject /Subtype /Image /Width 3 /Height 3 /ColorSpace /DeviceRGB "
              "/BitsPerComponent 8 /Filter /FlateDecode",
              "x")},
      {10, morvane::pdf::store::testing::StreamObject(
               "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ImageMask true "
               "/Filter /DCTDecode",
               "x")},
      {11, morvane::pdf::store::testing::StreamObject(
               "/Type /XObject /Subtype /Image /Width 0 /Height 1 /ColorSpace /DeviceRGB", "x")},
  });
  EXPECT_TRUE(doc->store().Open());
  return doc;
}

std::vector<marked_content_item> Extract(document& doc, std::int32_t mcid) {
  const structure_element owner(doc, doc.store().GetObject({1, 0}).AsDictionary());
  return structure_content(doc, owner, 0, mcid).extract_content();
}

std::vector<int> Kinds(const std::vector<marked_content_item>& items) {
  std::vector<int> kinds;
  for (const marked_content_item& item : items) kinds.push_back(item.kind);
  return kinds;
}

std::vector<std::uint32_t> CodePoints(const marked_content_item& item) {
  return std::get<text_content>(item.content).code_points;
}

TEST(McidContentExtractor, TextOfTheTargetSequenceOnly) {
  auto doc =
      ExtractionPage("BT /F1 12 Tf 10 10 Td (a) Tj /P <</MCID 3>> BDC (Hi) Tj EMC (b) Tj ET");
  const std::vector<marked_content_item> three = Extract(*doc, 3);
  ASSERT_EQ(Kinds(three), (std::vector<int>{1}));
  EXPECT_EQ(CodePoints(three[0]), (std::vector<std::uint32_t>{'H', 'i'}));
  EXPECT_TRUE(Extract(*doc, 4).empty());
}

TEST(McidContentExtractor, NestedSequencesKeepItGoingAndControlsAreDropped) {
  auto doc = ExtractionPage(
      "BT /F1 12 Tf /P <</MCID 1>> BDC (A) Tj /Span BMC (B\t\226C) Tj EMC (D) Tj EMC (E) Tj ET");
  const std::vector<marked_content_item> items = Extract(*doc, 1);
  ASSERT_EQ(Kinds(items), (std::vector<int>{1}));
  EXPECT_EQ(CodePoints(items[0]), (std::vector<std::uint32_t>{'A', 'B', 'C', 'D'}));
}

TEST(McidContentExtractor, TextPathsAndImagesAlternate) {
  auto doc = ExtractionPage(
      "/Figure <</MCID 2>> BDC BT /F1 12 Tf (x) Tj ET 0 0 5 5 re f 1 1 m 2 2 l S "
      "BT /F1 12 Tf (y) Tj ET q 10 0 0 10 0 0 cm /Im1 Do /Im2 Do /Im3 Do BI /W 1 /H 1 /CS /G "
      "/BPC 8 ID \x01 EI Q EMC");
  const std::vector<marked_content_item> items = Extract(*doc, 2);
  ASSERT_EQ(Kinds(items), (std::vector<int>{1, 5, 1, 3, 2, 4}));
  const image_content& jpeg = std::get<image_content>(items[3].content);
  EXPECT_EQ(jpeg.width, 8u);  // the second image replaced the first
  EXPECT_EQ(jpeg.height, 6u);
  EXPECT_EQ(structure_reference(*jpeg.image).number, 8);
  const image_content& inline_image = std::get<image_content>(items[5].content);
  EXPECT_EQ(inline_image.width, 0u);
  EXPECT_FALSE(inline_image.image);
}

TEST(McidContentExtractor, PlacedSizeWidensToWholeUnits) {
  auto doc = ExtractionPage("/Figure <</MCID 0>> BDC 200 0 0 100 10.5 20 cm /Im3 Do EMC");
  const std::vector<marked_content_item> items = Extract(*doc, 0);
  ASSERT_EQ(Kinds(items), (std::vector<int>{2}));
  const image_content& image = std::get<image_content>(items[0].content);
  EXPECT_EQ(image.placed_width, 201u);
  EXPECT_EQ(image.placed_height, 100u);
  EXPECT_EQ(image.width, 3u);
}

// An image without pixels ends the extraction; an XObject that is not
// there draws nothing.
TEST(McidContentExtractor, BadImagesEndTheExtraction) {
  auto doc = ExtractionPage("/Figure <</MCID 0>> BDC /Bad Do EMC /P <</MCID 1>> BDC /Nope Do EMC");
  EXPECT_THROW(Extract(*doc, 0), corrupt_data);
  EXPECT_TRUE(Extract(*doc, 1).empty());
}

TEST(McidContentExtractor, AnUnclosedTargetDeliversOnlyClosedItems) {
  auto doc = ExtractionPage("/P <</MCID 0>> BDC BT /F1 12 Tf (x) Tj ET 0 0 1 1 re f");
  EXPECT_EQ(Kinds(Extract(*doc, 0)), (std::vector<int>{1}));
}

TEST(McidContentExtractor, MimeTypeOfImages) {
  struct Case {
    const char* entries;
    const char* mime;
  };
  const Case cases[] = {
      {"/Filter /DCTDecode /ColorSpace /DeviceRGB", "image/jpeg"},
      {"/Filter /DCTDecode /ColorSpace [/ICCBased 3 0 R]", "image/jpeg"},
      {"/Filter /DCTDecode /ImageMask true", "image/jpeg"},
      {"/Filter /DCTDecode /ColorSpace /DeviceCMYK", "image/png"},
      {"/Filter [/FlateDecode /DCTDecode] /ColorSpace /DeviceRGB", "image/png"},
      {"/Filter /DCTDecode /ColorSpace /DeviceRGB /SMask << /Width 4 /Height 2 >>", "image/png"},
      {"/Filter /DCTDecode /ColorSpace /DeviceRGB /SMask << /Width 2 /Height 2 >>", "image/jpeg"},
      {"/Filter /FlateDecode /ColorSpace /DeviceGray", "image/png"},
  };
  for (const Case& c : cases) {
    auto doc = testing::OpenDocument({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
        {4, morvane::pdf::store::testing::StreamObject(
                std::string("/Subtype /Image /Width 4 /Height 2 ") + c.entries, "x")},
    });
    EXPECT_EQ(extracted_image_mime_type(doc->store().GetObject({4, 0}).AsDictionary()), c.mime)
        << c.entries;
  }
}

}  // namespace
}  // namespace mvk::pdf
