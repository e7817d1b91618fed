// Generated field appearances over small forms: exact content streams of
// single-line, comb and multi-line text, the default appearance and its
// font, the cutting of old text and images, geometry (rotation, borders,
// MK colours), list boxes, image appearances with a fake bitmap generator,
// reading appearances back, and hostile numbers.
#include "docapi/empdf/field_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_field.h"
#include "docapi/empdf/testing/content_check.h"
#include "docapi/empdf/testing/form_document.h"
#include "docapi/nq/appearance_generator.h"
#include "engine/store/array.h"
#include "engine/store/store.h"
#include "tests/support/pdf_writer.h"

namespace empdf {
namespace {

using morvane::pdf::store::Dictionary;
using morvane::pdf::store::ObjectKind;

std::string StreamObject(const std::string& content) {
  return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
         "\nendstream";
}

// A form with one widget (object 5) on page 1; form: more keys of the
// AcroForm dictionary; extra objects are numbered from 6.
std::string WidgetPdf(const std::string& widget, const std::string& form = "",
                      const std::vector<std::string>& extra = {}) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Fields [5 0 R] " + form + " >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R] >>",
      "<< /Type /Annot /Subtype /Widget /P 4 0 R /T (f) " + widget + " >>",
  };
  objects.insert(objects.end(), extra.begin(), extra.end());
  return folivo::testing::WritePdf(objects);
}

struct Form {
  testing::FormDocument doc;
  explicit Form(const std::string& bytes) : doc(bytes) {}
  std::shared_ptr<PDFField> widget() { return doc.field(5, 0); }
  int generate(const std::string& value, nqdoc::BitmapAppearanceGenerator* generator = nullptr) {
    return widget()->generateAppearance(nq::String(value.data(), value.size()), generator);
  }
  std::string content() {
    std::vector<char> bytes;
    if (!widget()->getAppearance(bytes, false)) return "<none>";
    return std::string(bytes.begin(), bytes.end());
  }
  Dictionary stream() { return doc.object(5).GetDictionary("AP").GetDictionary("N"); }
  Dictionary resources() {
    return stream().GetOptionalDictionary("Resources").value_or(Dictionary());
  }
  bool hasResource(const char* key) {
    const auto r = stream().GetOptionalDictionary("Resources");
    return r && !r->Get(key).IsNull();
  }
  std::vector<double> numbers(const Dictionary& d, const char* key) {
    std::vector<double> out;
    for (const auto& v : d.GetArray(key)) out.push_back(v.GetNumber());
    return out;
  }
};

const char kTextWidget[] = "/FT /Tx /Rect [0 0 100 20] /DA (/Helv 12 Tf 0 g) ";

TEST(FieldLayout, SingleLineTextIsTheThirteenLines) {
  Form form(WidgetPdf(kTextWidget));
  EXPECT_EQ(form.generate("Hi"), 1);
  EXPECT_EQ(form.content(),
            "/Tx BMC \nq\n1 1 98 18 re\nW\nn\n0 g 0 G 0 J []0 d 1 w\nBT\n/Helv 12 Tf 0 g\n"
            "2 5.548 Td\n(Hi) Tj\nET\nQ\nEMC\n");
  const Dictionary stream = form.stream();
  EXPECT_EQ(stream.GetName("Type").GetBytes(), "XObject");
  EXPECT_EQ(stream.GetName("Subtype").GetBytes(), "Form");
  EXPECT_EQ(form.numbers(stream, "BBox"), (std::vector<double>{0, 0, 100, 20}));
  EXPECT_EQ(form.numbers(stream, "Matrix"), (std::vector<double>{1, 0, 0, 1, 0, 0}));
  EXPECT_EQ(stream.GetName("Filter").GetBytes(), "FlateDecode");
  // The stream names only what its resources hold.
  const Dictionary font = form.resources().GetDictionary("Font").GetDictionary("Helv");
  EXPECT_EQ(font.GetName("BaseFont").GetBytes(), "Helvetica");
  EXPECT_EQ(form.resources().GetArray("ProcSet").size(), 2u);
}

TEST(FieldLayout, DefaultAppearanceSizesAndFonts) {
  {
    // Size 0: 0.7 of the text rectangle's height, written into the line.
    Form form(WidgetPdf("/FT /Tx /Rect [0 0 100 20] /DA (/Helv 0 Tf 0 g) "));
    ASSERT_EQ(form.generate("Hi"), 1);
    EXPECT_NE(form.content().find("BT\n/Helv 12.6 Tf 0 g\n"), std::string::npos) << form.content();
  }
  {
    // A DA naming Helvetica is rewritten to the form's Helv, which DR gains.
    Form form(WidgetPdf("/FT /Tx /Rect [0 0 100 20] /DA (/Helvetica 10 Tf 0 g) "));
    ASSERT_EQ(form.generate("Hi"), 1) << testing::RecordingClient::errorTexts(*form.doc.document)[0];
    EXPECT_EQ(form.doc.object(5).GetString("DA").GetBytes(), "/Helv 10 Tf 0 g");
    const Dictionary dr = form.doc.object(3).GetDictionary("DR").GetDictionary("Font");
    EXPECT_EQ(dr.GetDictionary("Helv").GetName("BaseFont").GetBytes(), "Helvetica");
    EXPECT_NE(form.content().find("BT\n/Helv 10 Tf 0 g\n"), std::string::npos);
  }
  {
    // No DA anywhere: the form's default becomes /Helv 0 Tf 0 g.
    Form form(WidgetPdf("/FT /Tx /Rect [0 0 100 20] "));
    ASSERT_EQ(form.generate("Hi"), 1);
    EXPECT_EQ(form.doc.object(3).GetString("DA").GetBytes(), "/Helv 0 Tf 0 g");
    EXPECT_NE(form.content().find("/Helv 12.6 Tf 0 g"), std::string::npos);
  }
  {
    // A preset size from the field wins.
    Form form(WidgetPdf(kTextWidget));
    form.widget();
    auto widget = form.widget();
    widget->setAutoFontSize(9);
    ASSERT_EQ(widget->generateAppearance("Hi", nullptr), 1);
    EXPECT_NE(form.content().find("/Helv 9 Tf 0 g"), std::string::npos) << form.content();
  }
}

TEST(FieldLayout, CombCellsAndMaxLen) {
  Form form(WidgetPdf("/FT /Tx /Rect [0 0 100 20] /DA (/Helv 12 Tf 0 g) /Ff 16777216 /MaxLen 5 /Q 1 "));
  ASSERT_EQ(form.generate("123"), 1);
  // One empty cell on the left; each digit (556 units) centred in its
  // 20-point cell: (20 - 6.672) / 2 = 6.664 in, the next cell 20 on.
  EXPECT_NE(form.content().find("BT\n/Helv 12 Tf 0 g\n20 5.548 Td\n6.664 0 Td\n(1) Tj\n20 0 Td\n(2) Tj\n"
                                "20 0 Td\n(3) Tj\nET\n"),
            std::string::npos)
      << form.content();
  ASSERT_EQ(form.generate("1234567"), 1);
  const std::string content = form.content();
  EXPECT_NE(content.find("(5) Tj"), std::string::npos);
  EXPECT_EQ(content.find("(6) Tj"), std::string::npos) << content;
  EXPECT_NE(content.find("0 5.548 Td"), std::string::npos) << content;
}

TEST(FieldLayout, MultilineLinesAndControlCodes) {
  Form form(WidgetPdf("/FT /Tx /Rect [0 0 100 60] /DA (/Helv 10 Tf 0 g) /Ff 4096 "));
  ASSERT_EQ(form.generate("a\n\nb"), 1);
  // Three lines 11.56 apart (1156 / 1000 x 10), the middle one a space.
  EXPECT_NE(form.content().find("2 46.44 Td\n(a) Tj\n0 -11.56 Td\n( ) Tj\n0 -11.56 Td\n(b) Tj\nET"),
            std::string::npos)
      << form.content();
  ASSERT_EQ(form.generate("a\n"), 1);
  EXPECT_NE(form.content().find("(a) Tj\nET"), std::string::npos) << form.content();

  // Single line: CR becomes code 10, a tab a space.
  Form line(WidgetPdf(kTextWidget));
  ASSERT_EQ(line.generate("a\rb\tc"), 1);
  EXPECT_NE(line.content().find("(a\\012b c) Tj"), std::string::npos) << line.content();
}

TEST(FieldLayout, AnEmptyValueDropsTextFontsAndImages) {
  Form form(WidgetPdf(kTextWidget));
  ASSERT_EQ(form.generate("Hi"), 1);
  ASSERT_TRUE(form.hasResource("Font"));
  std::vector<unsigned char> rgb(4 * 3, 0x40);
  form.widget()->generateImageAppearance(rgb, nullptr, 2, 2);
  ASSERT_FALSE(form.resources().GetDictionary("XObject").Get("RMIm0").IsNull());
  EXPECT_EQ(form.generate(""), 1);
  EXPECT_EQ(form.content(), "");
  EXPECT_FALSE(form.hasResource("Font"));
  EXPECT_FALSE(form.hasResource("ProcSet"));
  EXPECT_FALSE(form.hasResource("XObject"));
}

TEST(FieldLayout, StripTextAndImagesMatchesWholeTokens) {
  struct Case {
    const char* content;
    const char* stripped;
    bool changed;
  };
  const Case cases[] = {
      // An image block and the text block: nothing left.
      {"q 10 0 0 10 0 0 cm /Im1 Do Q /Tx BMC BT (x) Tj ET EMC", "", true},
      // A name /Sq and a string (Do) are no operators.
      {"/Sq 1 g (Do) Tj 0 0 5 5 re f", "/Sq 1 g (Do) Tj 0 0 5 5 re f", false},
      {"/Txx BMC EMC", "/Txx BMC EMC", false},
      // The text block ends at its own EMC, nesting counted.
      {"/Tx BMC /Inner BMC EMC BT ET EMC /Other BMC EMC", "/Other BMC EMC", true},
      // An unended text block stays.
      {"/Tx BMC BT ET", "/Tx BMC BT ET", false},
      // Blocks without an XObject stay; a Q before any q goes (it restores
      // nothing the stream saved).
      {"Q q 1 g Q q /X Do Q 0 g", "q 1 g Q\n0 g", true},
      // A text block holding the q of the Q after it: that Q goes with it;
      // one holding the Q of the q before it: the q is closed at the end.
      {"q 1 0 0 1 -5 -5 cm Q /Tx BMC q 0 g BT (x) Tj ET EMC Q", "q 1 0 0 1 -5 -5 cm Q", true},
      {"q 2 w /Tx BMC BT (x) Tj ET Q EMC 0 0 5 5 re S", "q 2 w  0 0 5 5 re S\nQ", true},
      {"Q 1 g", "1 g", true},
      {"q q /X Do Q Q 1 g", "1 g", true},
      // Do outside any q ... Q: the content goes.
      {"/Im0 Do", "", true},
      // An inline image whose data hold "Do" and "Q".
      {"q BI /W 1 /H 1 ID Do Q EI Q 1 g", "q BI /W 1 /H 1 ID Do Q EI Q 1 g", false},
  };
  for (const Case& c : cases) {
    std::string content = c.content;
    EXPECT_EQ(PDFTextBasedFieldLayout::stripTextAndImages(content), c.changed) << c.content;
    EXPECT_EQ(content, c.stripped) << c.content;
  }
}

TEST(FieldLayout, RotationBordersAndColours) {
  const struct {
    const char* r;
    int rotation;
  } rotations[] = {{"450", 90}, {"-90", 270}, {"-180", 180}, {"45", 0}, {"100", 90}, {"1e5", 0}};
  for (const auto& c : rotations) {
    Form form(WidgetPdf(std::string(kTextWidget) + "/MK << /R " + c.r + " >> "));
    PDFTextBasedFieldLayout layout(form.widget(), "x", nullptr);
    EXPECT_EQ(layout.getRotation(), c.rotation) << c.r;
  }
  {
    Form form(WidgetPdf(std::string(kTextWidget) + "/MK << /R 90 >> "));
    ASSERT_EQ(form.generate("Hi"), 1);
    EXPECT_EQ(form.numbers(form.stream(), "BBox"), (std::vector<double>{0, 0, 20, 100}));
    EXPECT_EQ(form.numbers(form.stream(), "Matrix"), (std::vector<double>{0, 1, -1, 0, 100, 0}));
  }
  {
    // BS /W 0 with a border colour: the text rectangle is the whole box.
    Form form(WidgetPdf(std::string(kTextWidget) + "/MK << /BC [1 0 0] >> /BS << /W 0 >> "));
    PDFTextBasedFieldLayout layout(form.widget(), "x", nullptr);
    EXPECT_EQ(layout.textRect(), (FieldRect{0, 0, 100, 20}));
    // Neither BS nor Border, no colour: width 1 for the text, none for the image.
    Form plain(WidgetPdf(kTextWidget));
    PDFTextBasedFieldLayout bare(plain.widget(), "x", nullptr);
    EXPECT_EQ(bare.textRect(), (FieldRect{1, 1, 98, 18}));
    EXPECT_EQ(bare.imageRect(), (FieldRect{0, 0, 100, 20}));
  }
  // Background and border by style, over an old appearance.
  const std::string old = "<< /N 6 0 R >>";
  const struct {
    const char* mk;
    const char* bs;
    const char* start;
  } styles[] = {
      {"/BG [1] /BC [1 0 0]", "/W 2 /S /S", "1 g\n0 0 100 20 re\nf\n1 0 0 RG\n2 w\n1 1 98 18 re\ns\n/Tx BMC"},
      {"/BG [1] /BC [1 0 0]", "/W 2 /S /D /D [3 2]",
       "1 g\n0 0 100 20 re\nf\n1 0 0 RG\n2 w\n[3 2 ]0 d\n1 1 98 18 re\ns\n/Tx BMC"},
      {"/BC [0 0 1]", "/W 2 /S /U", "0 0 1 RG\n2 w\n0 1 m\n100 1 l\ns\n/Tx BMC"},
      {"/BC [0.5]", "/S /B", ".5 G\n.5 .5 99 19 re\ns\n/Tx BMC"},
      // Two numbers draw no background; four stroke in CMYK.
      {"/BG [0.5 0.5] /BC [0 0 0 1]", "/W 1", "0 0 0 1 K\n.5 .5 99 19 re\ns\n/Tx BMC"},
  };
  for (const auto& s : styles) {
    Form form(WidgetPdf(std::string(kTextWidget) + "/MK << " + s.mk + " >> /BS << " + s.bs +
                            " >> /AP " + old,
                        "", {StreamObject("0 0 1 rg 0 0 100 20 re f")}));
    ASSERT_EQ(form.generate("Hi"), 1);
    EXPECT_EQ(form.content().substr(0, std::string(s.start).size()), s.start) << form.content();
  }
  {
    // MK with no old appearance: only the text block. Without MK the old
    // drawing stays.
    Form fresh(WidgetPdf(std::string(kTextWidget) + "/MK << /BG [1] /BC [1 0 0] >> "));
    ASSERT_EQ(fresh.generate("Hi"), 1);
    EXPECT_EQ(fresh.content().substr(0, 8), "/Tx BMC ");
    Form kept(WidgetPdf(std::string(kTextWidget) + "/AP " + old, "",
                        {StreamObject("0 0 1 rg 0 0 100 20 re f /Tx BMC BT (old) Tj ET EMC")}));
    ASSERT_EQ(kept.generate("Hi"), 1);
    EXPECT_EQ(kept.content().substr(0, 35), "0 0 1 rg 0 0 100 20 re f\n/Tx BMC \nq") << kept.content();
    EXPECT_EQ(kept.content().find("(old)"), std::string::npos);
  }
}

TEST(FieldLayout, FontResourcesNameWhatTheFormHolds) {
  // A direct font of the form's resources is referred to through a copy.
  Form direct(WidgetPdf("/FT /Tx /Rect [0 0 100 20] /DA (/F1 12 Tf 0 g) ",
                        "/DR << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >>"));
  ASSERT_EQ(direct.generate("Hi"), 1);
  EXPECT_EQ(direct.resources().GetDictionary("Font").GetDictionary("F1").GetName("BaseFont").GetBytes(),
            "Courier");
  EXPECT_TRUE(direct.resources().GetDictionary("Font").GetUnresolved("F1").GetKind() ==
              ObjectKind::kReference);
  // Courier's 600 units: "Hi" is 14.4 wide, centred in 98 from 1.
  Form centred(WidgetPdf("/FT /Tx /Rect [0 0 100 20] /DA (/F1 12 Tf 0 g) /Q 1 ",
                         "/DR << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >>"));
  ASSERT_EQ(centred.generate("Hi"), 1);
  EXPECT_NE(centred.content().find("\n42.8 "), std::string::npos) << centred.content();
}

TEST(FieldLayout, WithoutTheFontInDRTheOldAppearancesFontIsKept) {
  const std::string old = "/Tx BMC BT /F1 12 Tf 2 5 Td (old) Tj ET EMC";
  const std::string stream = "<< /Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << /Font << /F1 7 0 R >> >> "
                             "/Length " + std::to_string(old.size()) + " >>\nstream\n" + old + "\nendstream";
  const std::string courier = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>";
  Form form(WidgetPdf("/FT /Tx /Rect [0 0 100 20] /DA (/F1 12 Tf 0 g) /Q 1 /AP << /N 6 0 R >> ", "", {stream, courier}));
  ASSERT_EQ(form.generate("Hi"), 1);
  const auto font = form.resources().GetDictionary("Font").GetUnresolved("F1");
  ASSERT_TRUE(font.GetKind() == ObjectKind::kReference);
  EXPECT_EQ(font.GetReference().number, 7);
  // Courier's widths: "Hi" centred.
  EXPECT_NE(form.content().find("\n42.8 "), std::string::npos) << form.content();
  // Its encoding shows what the built-in font's does not: still text.
  ASSERT_EQ(form.generate("caf\xC3\xA9"), 1);
  EXPECT_NE(form.content().find("(caf\\351) Tj"), std::string::npos) << form.content();
  EXPECT_EQ(form.resources().GetDictionary("Font").GetUnresolved("F1").GetReference().number, 7);
}

// WinAnsi maps 0xA0 to a space too: a space is written as 0x20, the code
// that copies back as a space, on one line, on many and in combs.
TEST(FieldLayout, SpacesAreWrittenWithTheFontsOwnSpaceCode) {
  const std::string helvetica =
      "/DR << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
      "/Encoding /WinAnsiEncoding >> >> >>";
  const struct {
    const char* flags;
    const char* shown;  // a string the appearance shows
  } cases[] = {{"", "(a b c)"}, {"/Ff 4096 ", "(a b c)"}, {"/Ff 16777216 /MaxLen 8 ", "( )"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    Form form(WidgetPdf(std::string("/FT /Tx /Rect [0 0 200 40] /DA (/F1 12 Tf 0 g) ") + c.flags,
                        helvetica));
    ASSERT_EQ(form.generate("a b c"), 1);
    EXPECT_EQ(form.content().find("\\240"), std::string::npos) << form.content();
    EXPECT_EQ(form.content().find('\xA0'), std::string::npos) << form.content();
    EXPECT_NE(form.content().find(c.shown), std::string::npos) << form.content();
  }
}

TEST(FieldLayout, ContentKeptFromTheOldAppearanceKeepsItsResources) {
  // The kept text object names F1_1, which only the old stream's
  // resources hold, an object of their own other streams may share.
  const std::string old = "BT /F1_1 12 Tf ET /Tx BMC BT /F1 12 Tf (old) Tj ET EMC";
  const std::string stream = "<< /Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources 8 0 R /Length " +
                             std::to_string(old.size()) + " >>\nstream\n" + old + "\nendstream";
  Form form(WidgetPdf("/FT /Tx /Rect [0 0 100 20] /DA (/F1 12 Tf 0 g) /AP << /N 6 0 R >> ",
                      "/DR << /Font << /F1 9 0 R >> >>",
                      {stream, "<< >>", "<< /Font << /F1_1 10 0 R >> >>",
                       "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
                       "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}));
  ASSERT_EQ(form.generate("Hi"), 1);
  const Dictionary fonts = form.resources().GetDictionary("Font");
  EXPECT_EQ(fonts.GetUnresolved("F1_1").GetReference().number, 10);
  EXPECT_EQ(fonts.GetUnresolved("F1").GetReference().number, 9);
  EXPECT_EQ(form.content().substr(0, 17), "BT /F1_1 12 Tf ET") << form.content();
  // The shared resources are as they were.
  EXPECT_TRUE(form.doc.object(8).GetDictionary("Font").Get("F1").IsNull());
  // Emptied, the field keeps the font its kept content names.
  ASSERT_EQ(form.generate(""), 1);
  EXPECT_EQ(form.resources().GetDictionary("Font").GetUnresolved("F1_1").GetReference().number, 10);
}

TEST(FieldLayout, RegeneratingKeepsTheStreamObject) {
  Form form(WidgetPdf(kTextWidget));
  ASSERT_EQ(form.generate("Hi"), 1);
  const auto first = form.doc.object(5).GetDictionary("AP").GetUnresolved("N").GetReference();
  ASSERT_EQ(form.generate("Hello"), 1);
  EXPECT_EQ(form.doc.object(5).GetDictionary("AP").GetUnresolved("N").GetReference(), first);
  EXPECT_NE(form.content().find("(Hello) Tj"), std::string::npos);
  EXPECT_EQ(form.numbers(form.stream(), "BBox"), (std::vector<double>{0, 0, 100, 20}));
}

TEST(FieldLayout, FactoryChoosesByFieldType) {
  const struct {
    const char* keys;
    int kind;  // 0 none, 1 text, 2 list
  } cases[] = {
      {"/FT /Tx", 1},           {"/FT /Ch /Ff 131072", 1}, {"/FT /Ch", 2},
      {"/FT /Ch /Ff 131072.0", 2}, {"/FT /Btn", 0},        {"/FT /Sig", 0}, {"", 0},
  };
  for (const auto& c : cases) {
    Form form(WidgetPdf(std::string(c.keys) + " /Rect [0 0 100 20]"));
    PDFFieldLayout* layout = PDFFieldLayoutFactory::create(&form.doc.pdf(), form.widget(), "", nullptr);
    const int kind = !layout ? 0 : dynamic_cast<PDFListBoxLayout*>(layout) ? 2 : 1;
    EXPECT_EQ(kind, c.kind) << c.keys;
    PDFFieldLayoutFactory::destroy(layout);
  }
  Form box(WidgetPdf("/FT /Btn /Rect [0 0 10 10]"));
  EXPECT_EQ(box.generate("x"), 0);
}

// ---- List boxes

std::string ListPdf(const std::string& extraKeys, int options, const std::string& old) {
  std::string opt = "[";
  for (int i = 0; i < options; ++i) opt += "(o" + std::to_string(i) + ") ";
  opt += "]";
  return WidgetPdf("/FT /Ch /Rect [0 0 100 60] /DA (/Helv 12 Tf 0 g) /Opt " + opt + " /AP << /N 6 0 R >> " +
                       extraKeys,
                   "", {StreamObject(old)});
}

const char kOldList[] =
    "/Tx BMC q 1 1 98 58 re W n 0.6 0.75 0.85 rg 1 45 98 14 re f BT /Helv 12 Tf 0 g 2 48 Td (o0) Tj "
    "0 -14 Td (o1) Tj ET Q EMC";

TEST(FieldLayout, ListBoxesScrollAndHighlight) {
  {
    Form form(ListPdf("", 10, kOldList));
    PDFListBoxLayout layout(form.widget(), "8");
    ASSERT_EQ(layout.generateAppearance(), 1);
    EXPECT_EQ(layout.itemRect(), (FieldRect{1, 45, 98, 14}));
    EXPECT_EQ(layout.topIndex(), 6u);
    EXPECT_EQ(form.doc.object(5).GetInteger("TI", -1), 6);
    const std::string content = form.content();
    // Five items shown (ceiling of 58 / 14), from o6; o8 highlighted third.
    EXPECT_NE(content.find("/Tx BMC \nq\n1 1 98 58 re\nW\nn\n.6 .75 .85 rg\n1 17 98 14 re\nf\n0 g 0 G\n"),
              std::string::npos)
        << content;
    for (const char* shown : {"(o6)", "(o7)", "(o8)", "(o9)"})
      EXPECT_NE(content.find(shown), std::string::npos) << shown;
    EXPECT_EQ(content.find("(o5)"), std::string::npos);
    // Tm only in every text line: no Td, the DA once.
    EXPECT_EQ(content.find("Tm"), std::string::npos);
    EXPECT_NE(content.find("ET\nQ EMC\n"), std::string::npos) << content;
  }
  {
    Form form(ListPdf("", 5, kOldList));
    PDFListBoxLayout layout(form.widget(), "2,x,20");
    EXPECT_EQ(layout.selection(), (std::vector<std::int64_t>{2, 0}));
    ASSERT_EQ(layout.generateAppearance(), 1);
    EXPECT_EQ(layout.topIndex(), 1u);
  }
  {
    // A highlight 20 high sets the item height; one 30 high does not
    // (no line spacing either: nothing rewritten).
    Form twenty(ListPdf("", 5, "/Tx BMC 1 g 1 39 98 20 re f BT /Helv 12 Tf 2 42 Td (o0) Tj ET EMC"));
    PDFListBoxLayout a(twenty.widget(), "1");
    ASSERT_EQ(a.generateAppearance(), 1);
    EXPECT_EQ(a.itemRect().height, 20);
    const std::string thirty = "/Tx BMC 1 g 1 29 98 30 re f BT /Helv 12 Tf 2 42 Td (o0) Tj ET EMC";
    Form high(ListPdf("", 5, thirty));
    ASSERT_EQ(high.generate("1"), 1);
    EXPECT_EQ(high.content(), thirty);
  }
  {
    // Lines placed with Tm only give no spacing: the old appearance stays.
    const std::string tm = "/Tx BMC BT /Helv 12 Tf 1 0 0 1 2 48 Tm (o0) Tj 1 0 0 1 2 34 Tm (o1) Tj ET EMC";
    Form form(ListPdf("", 5, tm));
    ASSERT_EQ(form.generate("1"), 1);
    EXPECT_EQ(form.content(), tm);
  }
  {
    // Tiny or huge item heights, and a million options, cost nothing.
    const std::string tiny = "/Tx BMC BT /Helv 0.001 Tf 2 48 Td (a) Tj 0 -0.0001 Td (b) Tj ET EMC";
    Form form(ListPdf("", 5, tiny));
    ASSERT_EQ(form.generate("1"), 1);
    EXPECT_EQ(form.content(), tiny);
  }
  {
    // An old appearance marking its list text but holding none is laid
    // out anew: items 1.1 font sizes apart from the top of the text
    // rectangle, shown from the first option while the selection is in
    // view, else scrolled to it. One without the mark stays.
    const struct {
      const char* selection;
      std::uint64_t top;
      const char* highlight;
    } cases[] = {{"1", 0, "1 32.6 98 13.2 re"}, {"8", 6, "1 19.4 98 13.2 re"}, {"", 0, nullptr}};
    for (const auto& c : cases) {
      Form form(ListPdf("", 10, "/Tx BMC EMC"));
      PDFListBoxLayout layout(form.widget(), c.selection);
      ASSERT_EQ(layout.generateAppearance(), 1);
      EXPECT_DOUBLE_EQ(layout.itemRect().y, 45.8) << c.selection;
      EXPECT_DOUBLE_EQ(layout.itemRect().height, 13.2) << c.selection;
      EXPECT_EQ(layout.topIndex(), c.top) << c.selection;
      const std::string content = form.content();
      if (c.highlight) {
        EXPECT_NE(content.find(c.highlight), std::string::npos) << content;
      }
      EXPECT_NE(content.find("(o" + std::to_string(c.top) + ") Tj"), std::string::npos) << content;
      EXPECT_NE(content.find("ET\nQ\nEMC\n"), std::string::npos) << content;
    }
    const std::string drawn = "0 g 0 0 100 60 re f";
    Form form(ListPdf("", 5, drawn));
    ASSERT_EQ(form.generate("1"), 1);
    EXPECT_EQ(form.content(), drawn);
  }
  {
    // A kid widget writes TI to its field.
    const std::string bytes = folivo::testing::WritePdf({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>",
        "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        "<< /Fields [6 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /P 4 0 R /Parent 6 0 R /Rect [0 0 100 60] "
        "/AP << /N 7 0 R >> >>",
        "<< /T (list) /FT /Ch /DA (/Helv 12 Tf 0 g) /Kids [5 0 R] /Opt [(a) (b) (c) (d) (e) (f) (g) (h)] >>",
        StreamObject(kOldList),
    });
    Form form(bytes);
    ASSERT_EQ(form.generate("7"), 1);
    EXPECT_EQ(form.doc.object(6).GetInteger("TI", -1), 4);
    EXPECT_TRUE(form.doc.object(5).Get("TI").IsNull());
  }
}

TEST(FieldLayout, AMillionOptionsCostWhatVisibleItemsCost) {
  std::string opt = "[";
  for (int i = 0; i < 1000000; ++i) opt += "(x)";
  opt += "]";
  Form form(WidgetPdf("/FT /Ch /Rect [0 0 100 60] /DA (/Helv 12 Tf 0 g) /Opt " + opt +
                          " /AP << /N 6 0 R >> ",
                      "", {StreamObject(kOldList)}));
  PDFListBoxLayout layout(form.widget(), "999999");
  ASSERT_EQ(layout.generateAppearance(), 1);
  EXPECT_EQ(layout.topIndex(), 999996u);
  std::size_t shown = 0;
  for (std::size_t at = form.content().find("(x) Tj"); at != std::string::npos;
       at = form.content().find("(x) Tj", at + 1))
    ++shown;
  EXPECT_EQ(shown, 4u);
}

// ---- Images

class FakeGenerator final : public nqdoc::BitmapAppearanceGenerator {
 public:
  void setText(const nq::String& t) override { text = std::string(t.view()); }
  void setFont(const nq::String& name, float size) override {
    font = std::string(name.view());
    fontSize = size;
  }
  void setAlignment(std::int32_t a) override { alignment = a; }
  void setTextColor(float r, float g, float b) override { color = {r, g, b}; }
  void setMargins(float l, float t, float r, float b) override { margins = {l, t, r, b}; }
  void setCombCount(std::uint64_t n) override { comb = n; }
  bool generateBitmap(std::int64_t w, std::int64_t h, float dpi, bool transparent,
                      bool singleLine) override {
    width = w;
    height = h;
    resolution = dpi;
    this->transparent = transparent;
    this->singleLine = singleLine;
    rgb.resize(static_cast<std::size_t>(w * h * 3));
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i % 251);
    return true;
  }
  const std::uint8_t* getImageData() override { return rgb.data(); }
  const std::uint8_t* getAlphaData() override { return nullptr; }
  std::size_t getImageDataSize() override { return rgb.size(); }
  std::size_t getAlphaDataSize() override { return 0; }

  std::string text, font;
  float fontSize = 0, resolution = 0;
  std::int32_t alignment = -1;
  std::vector<float> color, margins;
  std::uint64_t comb = 0;
  std::int64_t width = 0, height = 0;
  bool transparent = true, singleLine = false;
  std::vector<std::uint8_t> rgb;
};

TEST(FieldLayout, TextTheFontCannotShowBecomesAnImage) {
  Form form(WidgetPdf("/FT /Tx /Rect [0 0 100 20] /DA (/Helv 12 Tf 1 0 0 rg) /Q 2 "));
  FakeGenerator generator;
  ASSERT_EQ(form.generate("\xE4\xB8\xAD", &generator), 2);
  EXPECT_EQ(generator.width, 409);
  EXPECT_EQ(generator.height, 75);
  EXPECT_EQ(generator.resolution, 300);
  EXPECT_EQ(generator.text, "\xE4\xB8\xAD");
  EXPECT_EQ(generator.font, "Helvetica");
  EXPECT_EQ(generator.fontSize, 12);
  EXPECT_EQ(generator.alignment, 2);
  EXPECT_EQ(generator.color, (std::vector<float>{1, 0, 0}));
  EXPECT_FALSE(generator.transparent);
  EXPECT_TRUE(generator.singleLine);
  EXPECT_EQ(form.content(), "q\n98 0 0 18 1 1 cm\n/RMIm0 Do\nQ\n");
  const Dictionary image = form.resources().GetDictionary("XObject").GetDictionary("RMIm0");
  EXPECT_EQ(image.GetInteger("Width", 0), 409);
  EXPECT_EQ(image.GetInteger("Height", 0), 75);
  EXPECT_EQ(image.GetName("ColorSpace").GetBytes(), "DeviceRGB");
  EXPECT_EQ(image.GetArray("Mask").size(), 6u);
  EXPECT_EQ(readStreamAsString(image).size(), 409u * 75 * 3);
  EXPECT_FALSE(form.hasResource("Font"));

  // Back to text: the image goes; so it does when no generator renders
  // the next value.
  ASSERT_EQ(form.generate("ok"), 1);
  EXPECT_FALSE(form.hasResource("XObject"));
  ASSERT_EQ(form.generate("\xE4\xB8\xAD", &generator), 2);
  ASSERT_TRUE(form.hasResource("XObject"));
  ASSERT_EQ(form.generate("\xE6\x96\x87"), 2);
  EXPECT_FALSE(form.hasResource("XObject"));
  EXPECT_EQ(form.content(), "");

  // Comb fields render cells.
  Form comb(WidgetPdf("/FT /Tx /Rect [0 0 100 20] /DA (/Helv 12 Tf 0 g) /Ff 16777216 /MaxLen 4 "));
  FakeGenerator cells;
  ASSERT_EQ(comb.generate("\xE4\xB8\xAD", &cells), 2);
  EXPECT_EQ(cells.comb, 4u);
  EXPECT_EQ(cells.margins, (std::vector<float>{0, 0, 0, 0}));
}

TEST(FieldLayout, NoImageIsDrawnWithoutItsResource) {
  {
    Form form(WidgetPdf(kTextWidget));
    EXPECT_EQ(form.generate("\xE4\xB8\xAD"), 2);
    EXPECT_EQ(form.content().find("RMIm0"), std::string::npos) << form.content();
    EXPECT_FALSE(form.hasResource("XObject"));
  }
  {
    // A text rectangle of no size: no bitmap asked for.
    Form form(WidgetPdf("/FT /Tx /Rect [0 0 2 20] /DA (/Helv 12 Tf 0 g) "));
    FakeGenerator generator;
    EXPECT_EQ(form.generate("\xE4\xB8\xAD", &generator), 2);
    EXPECT_EQ(generator.width, 0);
    EXPECT_EQ(form.content().find("RMIm0"), std::string::npos);
  }
  {
    // A huge Rect: the resolution drops until the bitmap fits 4096 x 4096.
    Form form(WidgetPdf("/FT /Tx /Rect [0 0 100000 20000] /DA (/Helv 12 Tf 0 g) "));
    FakeGenerator generator;
    EXPECT_EQ(form.generate("\xE4\xB8\xAD", &generator), 2);
    EXPECT_LE(generator.width, 4096);
    EXPECT_LE(generator.height, 4096);
    EXPECT_GE(generator.width, 4000);
    EXPECT_LT(generator.resolution, 3);
  }
}

TEST(FieldLayout, SuppliedPicturesWithAndWithoutAlpha) {
  Form form(WidgetPdf(kTextWidget + std::string("/MK << /BC [0 0 1] >> /V (x) ")));
  ASSERT_EQ(form.generate("Hi"), 1);
  std::vector<unsigned char> rgb(4 * 2 * 3, 0x80);
  auto alpha = std::make_shared<std::vector<unsigned char>>(4 * 2, 0xFF);
  form.widget()->generateImageAppearance(rgb, alpha, 4, 2);
  const std::string content = form.content();
  // The widget has MK but the old appearance was ours: border drawn again,
  // the image in the coloured border's inset, no text.
  EXPECT_EQ(content, "0 0 1 RG\n.5 .5 99 19 re\ns\nq\n98 0 0 18 1 1 cm\n/RMIm0 Do\nQ\n");
  Dictionary image = form.resources().GetDictionary("XObject").GetDictionary("RMIm0");
  EXPECT_EQ(image.GetInteger("Width", 0), 4);
  EXPECT_EQ(image.GetDictionary("SMask").GetName("ColorSpace").GetBytes(), "DeviceGray");
  EXPECT_TRUE(image.Get("Mask").IsNull());
  EXPECT_FALSE(form.hasResource("Font"));

  form.widget()->generateImageAppearance(rgb, nullptr, 4, 2);
  image = form.resources().GetDictionary("XObject").GetDictionary("RMIm0");
  EXPECT_EQ(image.GetArray("Mask").size(), 6u);
  EXPECT_TRUE(image.Get("SMask").IsNull());
  // Sizes that do not match the bytes, or zero: nothing changes.
  const std::string before = form.content();
  form.widget()->generateImageAppearance(rgb, nullptr, 5, 2);
  form.widget()->generateImageAppearance(rgb, nullptr, 0, 2);
  EXPECT_EQ(form.content(), before);

  form.widget()->removeImageAppearance();
  EXPECT_EQ(form.content(), "0 0 1 RG\n.5 .5 99 19 re\ns\n");
  EXPECT_FALSE(form.hasResource("XObject"));

  // Without MK and other content: an empty stream.
  Form bare(WidgetPdf(kTextWidget));
  bare.widget()->generateImageAppearance(rgb, nullptr, 4, 2);
  bare.widget()->removeImageAppearance();
  EXPECT_EQ(bare.content(), "");
  EXPECT_FALSE(bare.hasResource("XObject"));
  EXPECT_FALSE(bare.hasResource("Font"));
}

// ---- Reading back, hostile numbers

TEST(FieldLayout, GetAppearanceAnswersTheBytesUnchanged) {
  const std::string binary = "BT (\xE9\xFF\x01) Tj ET q /Im Do Q /Tx BMC (\xFE\xFF) Tj EMC";
  for (const char* type : {"/FT /Tx", "/FT /Btn"}) {
    Form form(WidgetPdf(std::string(type) + " /Rect [0 0 10 10] /AP << /N 6 0 R >>", "",
                        {StreamObject(binary)}));
    std::vector<char> content;
    ASSERT_TRUE(form.widget()->getAppearance(content, false));
    EXPECT_EQ(std::string(content.begin(), content.end()), binary);
    ASSERT_TRUE(form.widget()->getAppearance(content, true));
    const std::string expected = std::string(type) == "/FT /Tx" ? "BT (\xE9\xFF\x01) Tj ET" : binary;
    EXPECT_EQ(std::string(content.begin(), content.end()), expected);
  }
  Form none(WidgetPdf(kTextWidget));
  std::vector<char> content;
  EXPECT_FALSE(none.widget()->getAppearance(content, true));
  EXPECT_FALSE(none.widget()->getAppearance(content, false));
}

// The DA goes into the stream as content: only its state operators with
// their operands are written, so a DA holding text, stray tokens or a
// malformed number still gives a stream a reader parses whole.
TEST(FieldLayout, TheDefaultAppearanceIsWrittenAsStateOperatorsOnly) {
  const struct {
    const char* da;
    const char* line;  // null: no font, no appearance
  } cases[] = {
      {"0 0 1 rg /Helv 12 Tf (x) Tj 2 w", "BT\n0 0 1 rg /Helv 12 Tf 2 w\n"},
      {"/Helv 12 Tf 1 2 g 0.5 g BT ET", "BT\n/Helv 12 Tf 0.5 g\n"},
      {"/Helv 1e5 Tf 0 g", "BT\n/Helv 12.6 Tf 0 g\n"},
      {"/Helv 0.00Helv00 .001 Tf 2 48 Td (a) Tj 0 -0.00001 Tfw 0 g", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.da);
    Form form(WidgetPdf(std::string("/FT /Tx /Rect [0 0 100 20] /DA (") + c.da + ") "));
    const int result = form.generate("Hi");
    if (!c.line) {
      EXPECT_NE(result, 1);
      continue;
    }
    ASSERT_EQ(result, 1);
    EXPECT_NE(form.content().find(c.line), std::string::npos) << form.content();
    EXPECT_TRUE(testing::ParsesAsFiniteContent(form.content())) << form.content();
  }
}

TEST(FieldLayout, NumbersThatAreNotFiniteCountAsAbsent) {
  const std::string huge(400, '9');
  const std::string cases[] = {
      "/FT /Tx /Rect [0 0 100 20] /DA (/Helv 1e999 Tf nan g) /BS << /W " + huge + " >> "
      "/MK << /BC [" + huge + " 0 0] /BG [1] /R " + huge + " >> /AP << /N 6 0 R >> ",
      "/FT /Tx /Rect [0 0 " + huge + " 20] /DA (/Helv 12 Tf 0 g) ",
      "/FT /Tx /Rect [0 0 100 20] /DA (/Helv -" + huge + " Tf 0 g) /Ff 16777216 /MaxLen 2147483647 ",
  };
  for (const std::string& keys : cases) {
    Form form(WidgetPdf(keys, "", {StreamObject("0 g")}));
    FakeGenerator generator;
    const int result = form.generate("Ab 12", &generator);
    EXPECT_GE(result, 0);
    const std::string content = form.content();
    for (const char* bad : {"inf", "nan", "e+"})
      EXPECT_EQ(content.find(bad), std::string::npos) << keys.substr(0, 80) << "\n" << content;
    EXPECT_LE(generator.width, 4096);
  }
}

}  // namespace
}  // namespace empdf
