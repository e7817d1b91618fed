#include "engine/authoring/printed_page.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/content/content_record.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"
#include "tests/support/pdf_writer.h"

namespace morvane::pdf::authoring {
namespace {

using store::testing::StreamObject;
using Names = std::map<std::string, std::string, std::less<>>;

TEST(PrintedPage, NamesAreRenamedByTokensInOnePass) {
  const Names names{{"F1", "TT500"}, {"TT500", "TT501"}, {"Cs1", "Cs502"}, {"a0", "Gs503"}};
  struct Case {
    const char* content;
    const char* renamed;
  };
  const Case cases[] = {
      // Before a space, a line feed, a delimiter or the end; whatever the operator.
      {"/F1 12 Tf /Cs1 cs /a0 gs", "/TT500 12 Tf /Cs502 cs /Gs503 gs"},
      {"/F1\n12 Tf[/Cs1]/a0", "/TT500\n12 Tf[/Cs502]/Gs503"},
      // A new name that is another old name is not renamed again.
      {"/TT500 1 Tf /F1 1 Tf", "/TT501 1 Tf /TT500 1 Tf"},
      // Longer names, #-escapes, strings, comments and inline images.
      {"/F10 /F#31 (/F1 \\) /F1) <2F4631> % /F1\n/F1",
       "/F10 /TT500 (/F1 \\) /F1) <2F4631> % /F1\n/TT500"},
      {"BI /W 1 /H 1 /CS /Cs1 /BPC 8 ID \x01/F1 EI /F1 Tf",
       "BI /W 1 /H 1 /CS /Cs1 /BPC 8 ID \x01/F1 EI /TT500 Tf"},
      {"/P <</MCID 0 /F1 1>> BDC", "/P <</MCID 0 /TT500 1>> BDC"},
  };
  for (const Case& c : cases) EXPECT_EQ(RenameResourcesInContent(c.content, names), c.renamed);
}

// A document of one 200 x 200 page whose Resources are direct.
std::string TargetPdf() {
  return folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
       "/Resources << /Font << /F1 5 0 R /TT500 5 0 R >> >> >>",
       StreamObject("", ""), "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

// A printed page whose content uses /F1, /Cs1, /a0 and /x1, with a font
// that refers back to its page (/P) and a stream with DecodeParms.
std::string PrintedPdf(const std::string& resources =
                           "<< /Font << /F1 5 0 R >> /ColorSpace << /Cs1 [/ICCBased 6 0 R] >> "
                           "/ExtGState << /a0 << /CA 0.5 >> >> /XObject << /x1 7 0 R >> >>") {
  return folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources " +
           resources + " >>",
       StreamObject("", "/Cs1 cs 1 0 0 sc /a0 gs BT /F1 12 Tf (Hi) Tj ET /x1 Do\n"),
       "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /P 3 0 R /Self 5 0 R >>",
       StreamObject("/N 3", "abc"),
       StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Filter /FlateDecode "
                    "/DecodeParms << /Predictor 1 >>",
                    std::string("x\x9c\x03\x00\x00\x00\x00\x01", 8))});
}

TEST(PrintedPage, PlacedContentLosesOnlyItsWhiteRectangleFills) {
  const PrintedPagePlacement placement{{2, 0, 0, 2, 10, -20.5}};
  struct Case {
    const char* content;
    const char* placed;
  };
  const Case cases[] = {
      // The web print's background behind the text.
      {"q 1 1 1 rg 0 0 699 16 re f Q", "q 1 1 1 rg 0 0 699 16 re n Q"},
      {"1 g 0 0 5 5 re 1 1 2 2 re f*", "1 g 0 0 5 5 re 1 1 2 2 re n"},
      {"0 0 0 0 k 0 0 5 5 re F", "0 0 0 0 k 0 0 5 5 re n"},
      // Coloured, non-rectangular or restored to black: kept.
      {"0 0 0 rg 0 0 5 5 re f", "0 0 0 rg 0 0 5 5 re f"},
      {"1 1 1 rg 0 0 m 5 0 l 5 5 l h f", "1 1 1 rg 0 0 m 5 0 l 5 5 l h f"},
      {"0 g q 1 g Q 0 0 5 5 re f", "0 g q 1 g Q 0 0 5 5 re f"},
      {"1 1 1 rg 0 0 5 5 re S", "1 1 1 rg 0 0 5 5 re S"},
      // Strings and inline images are not read as operators.
      {"1 1 1 rg BT (re f) Tj ET", "1 1 1 rg BT (re f) Tj ET"},
      {"1 g BI /W 1 /H 1 ID re f EI 0 0 1 1 re f", "1 g BI /W 1 /H 1 ID re f EI 0 0 1 1 re n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlacePrintedContent(c.content, placement), std::string("q 2 0 0 2 10 -20.5 cm\n") +
                                                             c.placed + "\nQ\n")
        << c.content;
}

TEST(PrintedPage, EveryResourceIsCopiedUnderAFreshNameAndTheContentFollows) {
  const std::unique_ptr<store::Store> doc = store::testing::OpenBytes(TargetPdf());
  const store::Dictionary page = doc->GetPageDictionary(0);
  const store::Dictionary resources = page.GetDictionary("Resources");
  const std::string printed = PrintedPdf();
  const PrintedPageCopy copy = CopyPrintedPageIntoStore(printed.data(), printed.size(), *doc,
                                                        resources, store::ObjectReference{3, 0});
  // TT500 is taken: the next number.
  EXPECT_EQ(copy.names,
            (Names{{"Cs1", "Cs501"}, {"F1", "TT501"}, {"a0", "Gs501"}, {"x1", "Xo501"}}));
  const store::Dictionary font = resources.GetDictionary("Font").GetDictionary("TT501");
  EXPECT_EQ(font.GetName("BaseFont").GetBytes(), "Times-Roman");
  // The font's page is the edited page; its reference to itself, its copy.
  EXPECT_EQ(font.GetUnresolved("P").GetReference(), (store::ObjectReference{3, 0}));
  EXPECT_EQ(font.GetUnresolved("Self").GetReference(),
            resources.GetDictionary("Font").GetUnresolved("TT501").GetReference());
  EXPECT_EQ(resources.GetDictionary("ColorSpace").GetArray("Cs501").GetName(0).GetBytes(),
            "ICCBased");
  EXPECT_DOUBLE_EQ(resources.GetDictionary("ExtGState").GetDictionary("Gs501").GetNumber("CA", 0),
                   0.5);
  // The form keeps its encoded bytes with Filter and DecodeParms.
  const store::Dictionary form = resources.GetDictionary("XObject").GetDictionary("Xo501");
  EXPECT_EQ(form.GetName("Filter").GetBytes(), "FlateDecode");
  EXPECT_EQ(form.GetDictionary("DecodeParms").GetInteger("Predictor", 0), 1);
  EXPECT_EQ(form.GetInteger("Length", 0), 8);
  // The layer: Contents only, the names renamed.
  const store::Dictionary layer = doc->GetObject(copy.layer).AsDictionary();
  EXPECT_EQ(layer.size(), 1u);
  const document::PageContentRecord record(layer);
  std::string content;
  const mvk::owned_data_block_stream data = record.OpenContentStream();
  for (mvk::data_block b = data->next_block(); !b.empty(); b = data->next_block())
    content.append(reinterpret_cast<const char*>(b.data), b.length);
  EXPECT_EQ(content.substr(0, 59), "/Cs501 cs 1 0 0 sc /Gs501 gs BT /TT501 12 Tf (Hi) Tj ET /Xo");
  EXPECT_EQ(layer.GetDictionary("Contents").GetName("Filter").GetBytes(), "FlateDecode");
}

TEST(PrintedPage, DamagedPrintsAreRefused) {
  const std::unique_ptr<store::Store> doc = store::testing::OpenBytes(TargetPdf());
  const store::Dictionary resources = doc->GetPageDictionary(0).GetDictionary("Resources");
  const auto copy = [&](const std::string& bytes) {
    return CopyPrintedPageIntoStore(bytes.data(), bytes.size(), *doc, resources, std::nullopt);
  };
  // No Font in the resources.
  EXPECT_THROW(copy(PrintedPdf("<< /ColorSpace << >> >>")), mvk::corrupt_data);
  EXPECT_THROW(copy("not a PDF at all"), std::exception);
  EXPECT_THROW(CopyPrintedPageIntoStore(nullptr, 0, *doc, resources, std::nullopt),
               mvk::corrupt_data);
  // Resources nested past the depth bound.
  std::string deep = "<< /Font << /F1 ";
  for (int i = 0; i < 70; ++i) deep += "[";
  for (int i = 0; i < 70; ++i) deep += "]";
  deep += " >> >>";
  EXPECT_THROW(copy(PrintedPdf(deep)), std::exception);
}

}  // namespace
}  // namespace morvane::pdf::authoring
