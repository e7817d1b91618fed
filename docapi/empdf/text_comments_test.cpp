// Sticky notes and free-text comments: the note icon and moves, /DA both
// ways, vector appearances with their fonts, bitmap appearances and their
// sizes, and hostile text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "docapi/empdf/ap_content_stream_writer.h"
#include "docapi/empdf/pdf_comment.h"
#include "docapi/empdf/pdf_comment_manager.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/testing/recording_client.h"
#include "docapi/empdf/text_appearance.h"
#include "docapi/nq/appearance_generator.h"
#include "engine/document/page_map.h"
#include "engine/store/array.h"
#include "engine/store/store.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

namespace prop = nqdoc::prop;
using morvane::pdf::store::Array;
using morvane::pdf::store::Dictionary;

// Property dictionaries are keyed by integer values rather than by strings, so a code such as
// prop::kRect has to be wrapped before each get or set. It mirrors noteKey in the note's own
// source.
uft::Value TK(std::int32_t code) { return uft::Value::fromInt(code); }

// Pages: Letter, Letter turned 90; object 5 a note with an empty /AP, 6 a
// free text with /DS, /RC and /AP /R.
std::string TextCommentFixture() {
  // The tests address objects by their place in this list, counted from 1: the catalog is 1, the
  // pages are 3 and 4, the note is 5 and the free text is 6. An object inserted earlier would
  // shift every "n 0 R" and each wrap(5) or wrap(6). The free text has an /R appearance but no /N,
  // so its font and size can be read from /DA alone until a test draws it.
  return folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [5 0 R 6 0 R] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 >>",
      "<< /Type /Annot /Subtype /Text /Rect [100 100 118 118] /AP << >> >>",
      "<< /Type /Annot /Subtype /FreeText /Rect [50 50 250 150] /Contents (old) /DS (font: 12pt) "
      "/RC (<p>old</p>) /DA (/Helv 12 Tf 0 g) /AP << /R 7 0 R >> >>",
      "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 0 >>\nstream\n\nendstream",
  });
}

// Letter pages turned by 0, 90, 180 and 270.
std::string TurnedPagesFixture() {
  // Page index times 90 is the page's turn, and the tests rely on it: they pick the page with
  // rotation / 90 and give the command-line tools rotation / 90 + 1.
  return folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 180 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 270 >>",
  });
}

// Each instance opens its own copy of the fixture, so changes made by one test or one table row
// don't reach the next. The client is declared before the document because members are destroyed
// in reverse order, which keeps the client alive while the document that was opened with it goes
// away.
struct TextDoc {
  testing::RecordingClient client;
  testing::DocumentPointer document;
  explicit TextDoc(std::string bytes = TextCommentFixture()) {
    client.bytes = std::move(bytes);
    document = testing::OpenDocument(client, "file:///text-comments.pdf");
  }
  PDFDocument& pdf() { return static_cast<PDFDocument&>(*document); }
  morvane::pdf::store::Store& store() { return *pdf().store(); }
  Dictionary object(int number) { return store().GetObject({number, 0}).AsDictionary(); }
  // Wraps an annotation that is already in the file, without building a new one. The page index
  // has to be the page whose /Annots lists the object; the default 0 fits objects 5 and 6. The
  // cast is unchecked.
  std::shared_ptr<PDFComment> wrap(int number, int pageIndex = 0) {
    return std::static_pointer_cast<PDFComment>(
        PDFCommentFactory::newComment(&pdf(), object(number), pdf().getPageIDForIndex(pageIndex)));
  }
  // The other overload of newComment takes no dictionary: it makes the annotation from the type,
  // page and rectangle in the request. Callers test the result for null before they use it.
  std::shared_ptr<PDFComment> create(uft::Dict& params) {
    return std::static_pointer_cast<PDFComment>(PDFCommentFactory::newComment(&pdf(), params));
  }
  // Errors can land in two places, with the document or at the client. Both lists are joined so
  // that a test can search for a method's name without knowing which way the report took.
  std::vector<std::string> reports() {
    std::vector<std::string> all = testing::RecordingClient::errorTexts(*document);
    all.insert(all.end(), client.documentErrors.begin(), client.documentErrors.end());
    return all;
  }
};

// Takes two corners, as a PDF /Rect does, and stores origin and size, as the property does. The
// corners 200, 500 and 218, 518 become x 200, y 500, width 18, height 18.
uft::Dict TextRequest(int type, int pageIndex, double x0, double y0, double x1, double y1) {
  uft::Dict params = uft::Dict::create(16);
  params.set(TK(prop::kType), uft::Value::fromInt(type));
  params.set(TK(prop::kPage), uft::Value::fromInt(pageIndex));
  putRectIntoDict(params, prop::kRect, x0, y0, x1 - x0, y1 - y0);
  return params;
}

// Components run from 0 to 1 and are stored as floats, so values such as 0, 0.5 and 1 come through
// exactly and can be compared with ==.
uft::Dict TextColorParam(double r, double g, double b) {
  uft::Dict c = uft::Dict::create(3);
  c.set(TK(prop::kRed), uft::Value::fromFloat(static_cast<float>(r)));
  c.set(TK(prop::kGreen), uft::Value::fromFloat(static_cast<float>(g)));
  c.set(TK(prop::kBlue), uft::Value::fromFloat(static_cast<float>(b)));
  return c;
}

// Lines and, for each, advances of 6 units a character.
void SetLines(uft::Dict& params, const std::vector<std::string>& lines, bool advances = true) {
  // Advances are nested one vector per line, with one number per code point across all of the
  // line's runs. "a" followed by a Han character is four bytes of UTF-8 but two runs of one code
  // point each, so its vector is 6, 6. The split comes from getFontRuns so that the count follows
  // the runs and not the bytes. An empty line gets an empty vector, which keeps lines and advances
  // in step.
  uft::Vector texts = uft::Vector::create(), widths = uft::Vector::create();
  for (const std::string& line : lines) {
    texts.append(uft::String(line));
    std::vector<FontRun> runs;
    getFontRuns(uft::String(line), runs);
    uft::Vector w = uft::Vector::create();
    for (const FontRun& run : runs)
      for (std::size_t i = 0; i < run.codePoints.size(); ++i) w.append(uft::Value::fromFloat(6));
    widths.append(w);
  }
  params.set(TK(prop::kTextLines), texts);
  if (advances) params.set(TK(prop::kTextAdvances), widths);
}

// The box is 200 x 100 with its top at 700. With a line height of 14.4 the first baseline is 700 -
// 14.4 = 685.6, the number the content checks expect. The whole text is handed over as a single
// line, so no wrapping takes part.
uft::Dict FreeTextRequest(int pageIndex, const std::string& text) {
  uft::Dict params = TextRequest(nqdoc::kCommentFreeText, pageIndex, 100, 600, 300, 700);
  params.set(TK(prop::kContents), uft::String(text));
  params.set(TK(prop::kFontName), uft::String("Helvetica"));
  params.set(TK(prop::kFontSize), uft::Value::fromFloat(12));
  params.set(TK(prop::kLineHeight), uft::Value::fromFloat(14.4f));
  SetLines(params, {text});
  return params;
}

// Needs an /AP with an /N stream. For the note icon the result is plain text even though its
// /Filter says FlateDecode, because the store holds the data uncompressed until it is written.
std::string NormalText(PDFComment& comment) {
  return readStreamAsString(comment.annotation().GetDictionary("AP").GetDictionary("N"));
}

std::vector<double> TextNumbers(const Array& array) {
  std::vector<double> out;
  for (std::size_t i = 0; i < array.size(); ++i) out.push_back(array.GetNumber(i));
  return out;
}

// A generator that paints a diagonal pattern with alpha and records what
// it was told.
class FakeGenerator : public nqdoc::BitmapAppearanceGenerator {
 public:
  // The text is copied out of the view, so the test can still read it after the caller's string
  // has gone.
  void setText(const nq::String& t) override { text = std::string(t.view()); }
  void setFont(const nq::String& name, float s) override {
    font = std::string(name.view());
    size = s;
  }
  void setAlignment(std::int32_t a) override { alignment = a; }
  // Red alone is kept, which is enough to tell the red text colour used in the test from black.
  void setTextColor(float r, float, float) override { red = r; }
  void setMargins(float, float, float, float) override {}
  // Colour takes three bytes a pixel and alpha one, in rows from first to last without padding.
  // Where (x + y) % 8 is below 4 the pixel is red with alpha 200, and elsewhere both planes stay
  // 0, so the image is stripes with partly and fully transparent parts rather than one flat value.
  bool generateBitmap(std::int64_t w, std::int64_t h, float resolution, bool, bool) override {
    width = w, height = h, ppi = resolution;
    rgb.assign(static_cast<std::size_t>(w * h * 3), 0);
    alpha.assign(static_cast<std::size_t>(w * h), 0);
    for (std::int64_t y = 0; y < h; ++y)
      for (std::int64_t x = 0; x < w; ++x)
        if ((x + y) % 8 < 4) {
          rgb[static_cast<std::size_t>((y * w + x) * 3)] = 255;
          alpha[static_cast<std::size_t>(y * w + x)] = 200;
        }
    return true;
  }
  // These pointers lead into the vectors and hold until generateBitmap assigns them again.
  const std::uint8_t* getImageData() override { return rgb.data(); }
  const std::uint8_t* getAlphaData() override { return alpha.data(); }
  std::size_t getImageDataSize() override { return rgb.size(); }
  std::size_t getAlphaDataSize() override { return alpha.size(); }

  std::string text, font;
  float size = 0, red = 0, ppi = 0;
  // Starts at -1 because 0 is the alignment a test expects; with 0 here the check would pass even
  // if setAlignment were never called.
  std::int32_t alignment = -1;
  std::int64_t width = 0, height = 0;
  std::vector<std::uint8_t> rgb, alpha;
};

// ---- Sticky notes

TEST(StickyNote, NewNoteGetsFlagsNamesAndTheIcon) {
  TextDoc doc;
  uft::Dict params = TextRequest(nqdoc::kCommentText, 0, 200, 500, 218, 518);
  params.set(TK(prop::kContents), uft::String("note"));
  auto note = doc.create(params);
  ASSERT_NE(note, nullptr);
  const Dictionary a = note->annotation();
  // 28 is 4 + 8 + 16. The note's own constant gives 8 | 16 = 24 and is combined with the flags
  // already there, so the 4 shows that those were kept and not overwritten.
  EXPECT_EQ(a.GetInteger("F", 0), 28);
  EXPECT_EQ(a.GetName("IT").GetBytes(), "Text");
  EXPECT_EQ(a.GetName("Name").GetBytes(), "Comment");
  // The new annotation has no size to keep, so the note takes 18 x 18 and hangs from the request's
  // top-left corner: the top is 500 + 18 = 518 and the bottom 518 - 18 = 500. The request is
  // itself 18 square, so it comes back unchanged.
  EXPECT_EQ(TextNumbers(a.GetArray("Rect")), (std::vector<double>{200, 500, 218, 518}));
  const Dictionary icon = a.GetDictionary("AP").GetDictionary("N");
  EXPECT_EQ(TextNumbers(icon.GetArray("BBox")), (std::vector<double>{0, 0, 18, 18}));
  EXPECT_EQ(icon.GetName("Filter").GetBytes(), "FlateDecode");
  const Dictionary gs0 = icon.GetDictionary("Resources").GetDictionary("ExtGState").GetDictionary("GS0");
  EXPECT_EQ(gs0.GetNumber("CA", 0), 0.6);
  EXPECT_EQ(gs0.GetNumber("ca", 0), 0.6);
  const std::string content = NormalText(*note);
  // The comparison with noteIconContent would still hold if both sides changed together. The
  // length and the fixed fragments pin the text itself, including the single space put between two
  // pieces and the double space inside one of them.
  EXPECT_EQ(content.size(), 928u);
  EXPECT_EQ(content, noteIconContent());
  EXPECT_EQ(content.substr(0, 20), "q 1 1 1 rg 0 i 1 w 4");
  EXPECT_NE(content.find("[]0 d  1 1 0 rg 0 G 0 i 0.59 w"), std::string::npos);
  EXPECT_EQ(content.back(), ' ');
  EXPECT_EQ(content.substr(content.size() - 4), "c b ");
}

TEST(StickyNote, AnExistingAppearanceStays) {
  // Object 5 has an /AP with nothing in it. writeNoteIcon asks whether the dictionary is there,
  // not whether it holds an /N, so it returns at once and the size stays 0.
  TextDoc doc;
  auto note = doc.wrap(5);
  uft::Dict none = uft::Dict::create(1);
  note->generateAppearance(none);
  EXPECT_EQ(note->annotation().GetDictionary("AP").size(), 0u);
  // An /AP of another kind is reported, never thrown at the caller.
  note->annotation().Remove("AP");
  note->annotation().SetInteger("AP", 5);
  EXPECT_NO_THROW(note->generateAppearance(none));
  bool reported = false;
  // Other reports may stand before or after the one sought, so the result is gathered over the
  // whole list instead of being read from a fixed position.
  for (const std::string& r : doc.reports()) reported |= r.find("PDFTextComment::generateAppearance") != std::string::npos;
  EXPECT_TRUE(reported);
}

TEST(StickyNote, MovesKeepTheSize) {
  struct Case {
    const char* name;
    bool hasRect;
    double x, y, w, h;
    std::vector<double> expected;
  };
  // A move takes the request's top-left corner and ignores its size. In the first row the top is
  // 400 + 300 = 700, so an 18-point note covers 682 to 700 and x 300 to 318. Rows with a zero side
  // or a NaN coordinate leave the rectangle from the fixture, 100 to 118 both ways.
  const std::vector<Case> cases = {
      {"moved", true, 300, 400, 200, 300, {300, 682, 318, 700}},
      {"no rect yet", false, 300, 400, 200, 300, {300, 682, 318, 700}},
      {"zero width", true, 300, 400, 0, 300, {100, 100, 118, 118}},
      {"zero height", true, 300, 400, 10, 0, {100, 100, 118, 118}},
      {"not finite", true, NAN, 400, 10, 10, {100, 100, 118, 118}},
  };
  for (const Case& c : cases) {
    TextDoc doc;
    auto note = doc.wrap(5);
    // Without /Rect there is no size to read and setRect falls back to 18, which is also the
    // fixture note's size; that is why the first two rows expect the same numbers.
    if (!c.hasRect) note->annotation().Remove("Rect");
    uft::Dict params = uft::Dict::create(2);
    putRectIntoDict(params, prop::kRect, c.x, c.y, c.w, c.h);
    note->setProperty(params, prop::kRect, false);
    const auto rect = note->annotation().GetOptionalArray("Rect");
    ASSERT_TRUE(rect) << c.name;
    EXPECT_EQ(TextNumbers(*rect), c.expected) << c.name;
  }
}

// ---- Default appearance

TEST(FreeTextDA, BuiltFromTheParameters) {
  struct Case {
    const char* font;
    double size;
    bool color;
    std::string expected;
  };
  // Standard fonts get short resource names, others keep their own, with a space written as #20
  // since a bare space would end the PDF name. Sizes are written with up to six decimals, so 1/3
  // becomes 0.333333. NaN and 1e40, which is beyond the largest float (about 3.4e38), become 0. A
  // missing colour is written as black and a missing font as an empty name.
  const std::vector<Case> cases = {
      {"Helvetica", 12, true, "/Helv 12 Tf 1 0 0 rg"},
      {"Times-Bold", 10.5, false, "/TiBo 10.5 Tf 0 0 0 rg"},
      {"Verdana", 9, false, "/Verdana 9 Tf 0 0 0 rg"},
      {nullptr, 12, false, "/ 12 Tf 0 0 0 rg"},
      {"My Font", 1.0 / 3, false, "/My#20Font 0.333333 Tf 0 0 0 rg"},
      {"Helvetica", NAN, false, "/Helv 0 Tf 0 0 0 rg"},
      {"Helvetica", 1e40, false, "/Helv 0 Tf 0 0 0 rg"},
  };
  // One comment serves all rows: each setDA has to replace the whole string, so anything left from
  // the row before would show up in the comparison.
  TextDoc doc;
  auto freeText = doc.wrap(6);
  for (const Case& c : cases) {
    uft::Dict params = uft::Dict::create(4);
    if (c.font) params.set(TK(prop::kFontName), uft::String(c.font));
    // Passed as a double so that 1e40 reaches setDA as a finite number; a float can't hold it, and
    // the row would then test something else.
    params.set(TK(prop::kFontSize), uft::Value::fromDouble(c.size));
    if (c.color) params.set(TK(prop::kTextColor), TextColorParam(1, 0, 0));
    static_cast<PDFFreeTextComment&>(*freeText).setDA(params);
    EXPECT_EQ(freeText->annotation().GetString("DA").GetBytes(), c.expected) << c.expected;
  }
}

// Keeps the parser's return value beside what it wrote, so that a test can check both. color()
// gives an empty vector when no colour was set; once a colour is there it reads all three
// components without checking for their absence.
struct Parsed {
  bool result = false;
  uft::Dict out;
  std::optional<double> number(std::int32_t code) const { return numberParameter(out, code); }
  std::vector<double> color() const {
    const uft::Dict c = uft::Dict::fromValue(out.get(TK(prop::kTextColor)));
    if (c.isNull()) return {};
    return {*numberParameter(c, prop::kRed), *numberParameter(c, prop::kGreen),
            *numberParameter(c, prop::kBlue)};
  }
  std::string font() const { return std::string(out.get(TK(prop::kFontName)).toString().view()); }
};

// A fresh dictionary for each call keeps values of an earlier parse from passing as results of
// this one. The cast is unchecked, so the comment must be a free text. Of the return values
// tested, those for texts with a BT are true and the one without is false.
Parsed ParseText(PDFComment& comment, const std::string& text) {
  Parsed p;
  p.out = uft::Dict::create(8);
  p.result = static_cast<PDFFreeTextComment&>(comment).parseAppearanceText(text, p.out);
  return p;
}

// A free text whose normal appearance names fonts in its resources.
void GiveFontResources(TextDoc& doc, PDFComment& comment) {
  // The fixture's free text has no /N, so this creates the whole path down to /Font. The keys are
  // stored decoded, "My Font" with a real space, and the parser has to turn /My#20Font into that
  // before it can find the entry. /N is a bare dictionary here, which is enough for looking up
  // names.
  const Dictionary fonts = comment.annotation().GetOrCreateDictionary("AP").GetOrCreateDictionary("N")
                               .GetOrCreateDictionary("Resources").GetOrCreateDictionary("Font");
  fonts.GetOrCreateDictionary("Helv").SetName("BaseFont", "Helvetica");
  fonts.GetOrCreateDictionary("My Font").SetName("BaseFont", "Arial,Bold");
  fonts.GetOrCreateDictionary("CJK").SetName("BaseFont", std::string(kJapaneseFallbackFont).c_str());
  fonts.GetOrCreateDictionary("Unic").SetName("BaseFont", "Unknown");
  (void)doc;
}

TEST(FreeTextDA, ParsedBack) {
  TextDoc doc;
  auto ft = doc.wrap(6);
  GiveFontResources(doc, *ft);
  // One grey operand fills all three components. The font comes out as "Helvetica", the BaseFont
  // behind the resource key, and not as the key "Helv".
  Parsed p = ParseText(*ft, "/Helv 12 Tf 0.5 g");
  EXPECT_FALSE(p.result);
  EXPECT_EQ(p.color(), (std::vector<double>{0.5, 0.5, 0.5}));
  EXPECT_EQ(p.number(prop::kFontSize), 12);
  EXPECT_EQ(p.font(), "Helvetica");
  // A component above 1 is not clamped to 1: the 2 is dropped and the colour reads as black.
  EXPECT_EQ(ParseText(*ft, "2 0 0 rg").color(), (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(ParseText(*ft, "0.25 0.5 1 rg").color(), (std::vector<double>{0.25, 0.5, 1}));
  // Tfx is read as Tf, gs as g (its operand, a name, reads as 0).
  EXPECT_EQ(ParseText(*ft, "/Helv 9 Tfx").number(prop::kFontSize), 9);
  EXPECT_EQ(ParseText(*ft, "0.5 g /GS0 gs").color(), (std::vector<double>{0, 0, 0}));
  // The size is multiplied by the text matrix's scale, 10 x 2 = 20, so it is the size the text
  // shows at and not the Tf operand.
  EXPECT_EQ(ParseText(*ft, "/Helv 10 Tf 2 0 0 2 0 0 Tm").number(prop::kFontSize), 20);
  // Escaped names are the keys the writer wrote; nonstandard fonts read
  // as Helvetica, "Unknown" stays.
  EXPECT_EQ(ParseText(*ft, "/My#20Font 10 Tf").font(), "Arial,Bold");
  EXPECT_EQ(ParseText(*ft, "/CJK 10 Tf").font(), "Helvetica");
  EXPECT_EQ(ParseText(*ft, "/Unic 10 Tf").font(), "Unknown");
  // Operands before the first token do nothing.
  EXPECT_FALSE(ParseText(*ft, "Tf rg re Tm").number(prop::kFontSize));
}

TEST(FreeTextDA, AppearanceTextGivesInsets) {
  TextDoc doc;
  auto ft = doc.wrap(6);
  Parsed p = ParseText(*ft,
                   "q 10 20 200 100 re W n BT /Helv 12 Tf 1 0 0 1 0 0 Tm 12 110 Td (x) Tj 0 -15 Td "
                   "(y) Tj ET Q");
  // The clip rectangle starts at x 10 and its top is 20 + 100 = 120. The first Td moves to 12,
  // 110, so the left inset is 12 - 10 = 2 and the top inset 120 - 110 = 10. The second Td, for the
  // next line, must not change either of them.
  EXPECT_TRUE(p.result);
  EXPECT_EQ(p.number(prop::kLeftInset), 2);
  EXPECT_EQ(p.number(prop::kTopInset), 10);
  EXPECT_EQ(p.number(prop::kFontSize), 12);
  // A rectangle at y 0 takes the top as 0.
  Parsed zero = ParseText(*ft, "0 0 100 50 re BT 5 40 Td");
  // 40 is the Td's distance from 0. Measured from the rectangle's upper edge at 50 it would be 10.
  EXPECT_EQ(zero.number(prop::kTopInset), 40);
}

TEST(FreeTextDA, AHugeNumberStopsTheParse) {
  TextDoc doc;
  auto ft = doc.wrap(6);
  uft::Dict out = uft::Dict::create(4);
  // Results are written as each operator is met, so the colour ahead of the bad number is already
  // in the dictionary when the exception leaves, while the size is still missing. 1e40 doesn't fit
  // a float.
  EXPECT_THROW(static_cast<PDFFreeTextComment&>(*ft).parseAppearanceText("0.5 g /Helv 1e40 Tf", out),
               mvk::corrupt_data);
  EXPECT_FALSE(uft::Dict::fromValue(out.get(TK(prop::kTextColor))).isNull());
  EXPECT_TRUE(out.get(TK(prop::kFontSize)).isNull());
  // Through /DA the error is reported and what was read stays.
  ft->annotation().SetString("DA", "0 1 0 rg /Helv 1e40 Tf", 22);
  uft::Dict props = uft::Dict::create(4);
  // The property route goes through getDA, which catches what the parser throws. The call
  // therefore returns normally, and a caller still gets the green colour that was read before the
  // failure.
  ft->getProperty(props, prop::kDefaultAppearance);
  EXPECT_FALSE(uft::Dict::fromValue(props.get(TK(prop::kTextColor))).isNull());
  bool reported = false;
  for (const std::string& r : doc.reports()) reported |= r.find("PDFFreeTextComment::getDA") != std::string::npos;
  EXPECT_TRUE(reported);
}

TEST(FreeTextDA, SettingTheDefaultAppearanceDrawsAgain) {
  TextDoc doc;
  uft::Dict params = FreeTextRequest(0, "abc");
  auto ft = doc.create(params);
  ASSERT_NE(ft, nullptr);
  // The same request is used again with a new size and colour. It still carries the lines and
  // contents, so the redraw has text to show.
  params.set(TK(prop::kFontSize), uft::Value::fromFloat(20));
  params.set(TK(prop::kTextColor), TextColorParam(0, 1, 0));
  ft->setProperty(params, prop::kDefaultAppearance, true);
  EXPECT_EQ(ft->annotation().GetString("DA").GetBytes(), "/Helv 20 Tf 0 1 0 rg");
  // Both places are checked because a viewer may show the stored stream or build its own from /DA;
  // if one of them kept 12 points and black, the two would disagree.
  EXPECT_NE(NormalText(*ft).find("/Helv 20 Tf 0 1 0 rg\n"), std::string::npos);
  uft::Dict out = uft::Dict::create(8);
  ft->getProperty(out, prop::kDefaultAppearance);
  EXPECT_EQ(numberParameter(out, prop::kFontSize), 20);
}

TEST(FreeTextDA, LoadPropertiesFallsBackToDA) {
  TextDoc doc;
  // Object 6 has no /N to parse, so the 12 has to come from its "/Helv 12 Tf 0 g".
  auto ft = doc.wrap(6);
  uft::Dict out = uft::Dict::create(8);
  ft->loadProperties(out);
  EXPECT_EQ(numberParameter(out, prop::kFontSize), 12);
  EXPECT_EQ(std::string(out.get(TK(prop::kContents)).toString().view()), "old");
}

// ---- Vector appearances

TEST(FreeTextAppearance, LatinAndJapaneseAreVectorText) {
  TextDoc doc;
  uft::Dict params = FreeTextRequest(0, "Hello \xE4\xB8\xAD\xE6\x96\x87");
  auto ft = doc.create(params);
  ASSERT_NE(ft, nullptr);
  const std::string content = NormalText(*ft);
  // The text splits into a Latin and a Japanese run on one baseline, 700 - 14.4 = 685.6. Td is
  // relative, so the second run moves on by the width of the first: "Hello " is six characters of
  // 6 units, 36 in all. The Latin run is written one byte a character and the Japanese one as
  // UTF-16, 4E2D and 6587.
  EXPECT_EQ(content,
            "q\n100 600 200 100 re\nW\nn\nBT\n/Helv 12 Tf 0 0 0 rg\n100 685.6 Td\n<48656C6C6F20> Tj\n/" +
                std::string(kJapaneseFallbackFont) +
                " 12 Tf 0 0 0 rg\n36 0 Td\n<4E2D6587> Tj\nET\nQ\n");
  const Dictionary a = ft->annotation();
  EXPECT_EQ(a.GetName("IT").GetBytes(), "FreeTextTypewriter");
  EXPECT_EQ(a.GetString("DA").GetBytes(), "/Helv 12 Tf 0 0 0 rg");
  EXPECT_TRUE(a.Get("Popup").IsNull());
  const Dictionary form = a.GetDictionary("AP").GetDictionary("N");
  // The box is the annotation's own rectangle in page coordinates, and the content is drawn in
  // those coordinates too, with no shift to an origin at 0.
  EXPECT_EQ(TextNumbers(form.GetArray("BBox")), (std::vector<double>{100, 600, 300, 700}));
  const Dictionary fonts = form.GetDictionary("Resources").GetDictionary("Font");
  EXPECT_EQ(fonts.GetDictionary("Helv").GetName("Subtype").GetBytes(), "Type1");
  const Dictionary jp = fonts.GetDictionary(kJapaneseFallbackFont);
  EXPECT_EQ(jp.GetName("Subtype").GetBytes(), "Type0");
  EXPECT_EQ(jp.GetName("Encoding").GetBytes(), "UniJIS-UTF16-H");
  // /Helv is the document's shared font.
  const Dictionary catalog = doc.store().GetTrailer().AsDictionary().GetDictionary("Root");
  // References are compared unresolved. Once resolved, two separate but equal font dictionaries
  // could pass for a shared one.
  EXPECT_EQ(catalog.GetDictionary("AcroForm").GetDictionary("DR").GetDictionary("Font").GetUnresolved("Helv").GetReference(),
            form.GetDictionary("Resources").GetDictionary("Font").GetUnresolved("Helv").GetReference());
  // Read back: font, size, colour.
  uft::Dict out = uft::Dict::create(8);
  ft->loadProperties(out);
  EXPECT_EQ(numberParameter(out, prop::kFontSize), 12);
  EXPECT_EQ(std::string(out.get(TK(prop::kFontName)).toString().view()), "Helvetica");
}

TEST(FreeTextAppearance, ARecolouringKeepsTheText) {
  TextDoc doc;
  uft::Dict params = FreeTextRequest(0, "kept");
  auto ft = doc.create(params);
  ASSERT_NE(ft, nullptr);
  const std::string before = NormalText(*ft);
  uft::Dict border = uft::Dict::create(4);
  border.set(TK(prop::kRed), uft::Value::fromFloat(1));
  border.set(TK(prop::kGreen), uft::Value::fromFloat(0));
  border.set(TK(prop::kBlue), uft::Value::fromFloat(0));
  // The parameters hold a colour and no text, font or lines. The redraw has to recover those from
  // the comment itself, and the colour set here must not end up as the text's colour in the stream
  // or in /DA.
  ft->setProperty(border, prop::kColor, true);
  EXPECT_EQ(NormalText(*ft), before);
  EXPECT_EQ(ft->annotation().GetString("DA").GetBytes(), "/Helv 12 Tf 0 0 0 rg");
}

TEST(FreeTextAppearance, RichTextAndOtherAppearancesGo) {
  TextDoc doc;
  auto ft = doc.wrap(6);
  uft::Dict params = FreeTextRequest(0, "plain");
  // The old rich text and its style string still describe "old". Left in place, they could have a
  // viewer show that instead of the new plain text, so drawing removes them together with the /R
  // appearance.
  ft->generateAppearance(params);
  const Dictionary a = ft->annotation();
  EXPECT_TRUE(a.Get("DS").IsNull());
  EXPECT_TRUE(a.Get("RC").IsNull());
  EXPECT_TRUE(a.GetDictionary("AP").Get("R").IsNull());
  EXPECT_FALSE(a.GetDictionary("AP").Get("N").IsNull());
}

TEST(FreeTextAppearance, RotatedPageTurnsTheText) {
  TextDoc doc;
  uft::Dict params = FreeTextRequest(1, "Turned");
  auto ft = doc.create(params);
  ASSERT_NE(ft, nullptr);
  EXPECT_EQ(ft->annotation().GetInteger("Rotate", -1), 90);
  const std::string content = NormalText(*ft);
  // The first clip is the box on the page. The matrix sends (x, y) to (-y, x), and after it the
  // same box is 600 -300 100 200: its corner (600, -300) lands on (300, 600) and (700, -100) on
  // (100, 700). Text written after that runs up the page and reads level once the page is turned.
  // The 69 characters end right after the first font name.
  EXPECT_EQ(content.substr(0, 69),
            "q\n100 600 200 100 re\n0 1 -1 0 0 0 cm\n600 -300 100 200 re\nW\nn\nBT\n/Helv");
}

TEST(FreeTextAppearance, LinesAndRuns) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    bool advances;
    std::string expected;
  };
  // The block is 100 high with lines of 12, so the first baseline is 88. Td moves from the start
  // of the last positioned run, so after a line of several runs the next one has to step back by
  // what was advanced. An empty line still takes its -12 and does the step back, which leaves 0
  // for the line after it. Without advances the second run isn't moved at all. The font is set
  // again for each run.
  const std::vector<Case> cases = {
      {"no lines", {}, true, "BT\nET\n"},
      {"single runs", {"ab", "c"}, true,
       "BT\n/Helv 10 Tf 0 0 0 rg\n0 88 Td\n<6162> Tj\n/Helv 10 Tf 0 0 0 rg\n0 -12 Td\n<63> Tj\nET\n"},
      // Two runs of 6 each: the next line starts 6 back.
      {"two runs", {"a\xE4\xB8\xAD", "b"}, true,
       "BT\n/Helv 10 Tf 0 0 0 rg\n0 88 Td\n<61> Tj\n/" + std::string(kJapaneseFallbackFont) +
           " 10 Tf 0 0 0 rg\n6 0 Td\n<4E2D> Tj\n/Helv 10 Tf 0 0 0 rg\n-6 -12 Td\n<62> Tj\nET\n"},
      {"empty line between", {"a\xE4\xB8\xAD", "", "b"}, true,
       "BT\n/Helv 10 Tf 0 0 0 rg\n0 88 Td\n<61> Tj\n/" + std::string(kJapaneseFallbackFont) +
           " 10 Tf 0 0 0 rg\n6 0 Td\n<4E2D> Tj\n-6 -12 Td\n/Helv 10 Tf 0 0 0 rg\n0 -12 Td\n<62> Tj\nET\n"},
      {"no advances", {"a\xE4\xB8\xAD"}, false,
       "BT\n/Helv 10 Tf 0 0 0 rg\n0 88 Td\n<61> Tj\n/" + std::string(kJapaneseFallbackFont) +
           " 10 Tf 0 0 0 rg\n0 0 Td\n<4E2D> Tj\nET\n"},
  };
  for (const Case& c : cases) {
    uft::Dict params = uft::Dict::create(8);
    SetLines(params, c.lines, c.advances);
    params.set(TK(prop::kFontSize), uft::Value::fromFloat(10));
    params.set(TK(prop::kLineHeight), uft::Value::fromFloat(12));
    APContentStreamWriter writer;
    std::set<std::string> fonts;
    // The block starts at BT; the clip, the turn and the surrounding q and Q belong to the caller.
    // The font names come back in the set, which the caller needs to fill the form's resources.
    EXPECT_TRUE(drawFreeTextBlock(writer, {0, 0, 100, 100}, params, fonts)) << c.name;
    EXPECT_EQ(writer.content(), c.expected) << c.name;
  }
  // A character outside PDFDocEncoding in a Latin run fails the block.
  uft::Dict bad = uft::Dict::create(4);
  SetLines(bad, {"\xC8\x80"});  // U+0200, Latin without a code
  APContentStreamWriter writer;
  std::set<std::string> fonts;
  EXPECT_FALSE(drawFreeTextBlock(writer, {0, 0, 100, 100}, bad, fonts));
}

TEST(FreeTextAppearance, RunBytes) {
  // Runs with the UTF-16 encoding or an unknown one are written as big-endian UTF-16. U+20000 less
  // 0x10000 is 0x10000, whose upper ten bits give D840 and lower ten DC00; U+1F600 gives D83D DE00
  // the same way. A value past U+10FFFF becomes FFFD. PDFDocEncoding has a single byte for the
  // euro, A0, and none for U+0200, so there the whole run fails.
  EXPECT_EQ(*encodeRunText({"UniJIS-UTF16-H", "x", {0x4E2D, 0x6587}}), "\x4E\x2D\x65\x87");
  // The length is given because the last byte is 0, at which a plain literal would end.
  EXPECT_EQ(*encodeRunText({"UniJIS-UTF16-H", "x", {0x20000}}), std::string("\xD8\x40\xDC\x00", 4));
  EXPECT_EQ(*encodeRunText({"UnknownEncoding", "Unknown", {0x1F600}}), std::string("\xD8\x3D\xDE\x00", 4));
  EXPECT_EQ(*encodeRunText({"UnknownEncoding", "Unknown", {0xFFFFFFFFu}}), "\xFF\xFD");
  EXPECT_EQ(*encodeRunText({"PDFDocEncoding", "Helvetica", {'A', 0x20AC}}), "A\xA0");
  EXPECT_FALSE(encodeRunText({"PDFDocEncoding", "Helvetica", {0x200}}));
}

// ---- Bitmap appearances

TEST(FreeTextAppearance, TextWithoutFontsBecomesABitmap) {
  TextDoc doc;
  uft::Dict params = FreeTextRequest(0, "\xCE\xB1\xCE\xB2 Greek");
  auto generator = std::make_shared<FakeGenerator>();
  // The test keeps its own shared pointer, so it can read what the generator was told after the
  // comment has been made.
  params.set(TK(prop::kBitmapGenerator), makeBitmapGeneratorParameter(generator));
  params.set(TK(prop::kTextColor), TextColorParam(1, 0, 0));
  auto ft = doc.create(params);
  ASSERT_NE(ft, nullptr);
  EXPECT_EQ(generator->text, "\xCE\xB1\xCE\xB2 Greek");
  EXPECT_EQ(generator->font, "Helvetica");
  EXPECT_EQ(generator->size, 12);
  EXPECT_EQ(generator->alignment, 0);
  EXPECT_EQ(generator->red, 1);
  // 200 x 100 points at 300 ppi: 834 x 417 pixels, under 3 MiB of RGBA.
  EXPECT_EQ(generator->ppi, 300);
  EXPECT_EQ(generator->width, 834);
  const Dictionary form = ft->annotation().GetDictionary("AP").GetDictionary("N");
  const Dictionary image = form.GetDictionary("Resources").GetDictionary("XObject").GetDictionary("RMIm0");
  EXPECT_EQ(image.Get("Width").GetInteger64(), 834);
  // A PDF image has no alpha channel of its own, so the generator's second plane has to be stored
  // as a separate soft mask.
  EXPECT_FALSE(image.Get("SMask").IsNull());
  // Saved, the bitmap appearance is sound for qpdf.
  if (folivo::testing::HaveProgram("qpdf")) {
    folivo::testing::TemporaryDirectory dir;
    const std::string saved = (dir.path() / "bitmap.pdf").string();
    ASSERT_TRUE(doc.pdf().saveAsPDF(saved.c_str()));
    // Standard error is joined to the output so that warnings are caught in check.out and shown
    // when the test fails.
    const auto check = folivo::testing::RunCommand("qpdf --check " + folivo::testing::ShellQuote(saved) + " 2>&1");
    EXPECT_EQ(check.exit_code, 0) << check.out;
    EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
  }
  // Without a generator the text is printed with the desktop's faces.
  TextDoc other;
  uft::Dict bare = FreeTextRequest(0, "\xCE\xB1");
  auto printed = other.create(bare);
  ASSERT_NE(printed, nullptr);
  EXPECT_FALSE(printed->annotation().GetDictionary("AP").Get("N").IsNull());
}

// Text no standard or CJK font shows (Cyrillic, Arabic, Greek beside
// Cyrillic) in a box typed upright on a page turned by 0, 90, 180 or 270 (its
// Rect turned with the page): printed with the desktop's faces, the form
// holds a subset embedded from them and the print turned onto the box.
// Saved, pdftoppm and mutool draw it inside the box as a line across the
// screen from the box's top-left corner, and pdftotext reads it back.
TEST(FreeTextAppearance, OtherScriptsArePrintedWithAnEmbeddedSubsetUprightOnEveryTurn) {
  // At 72 dpi a pixel is a point, but pixel rows count down from the top. Upright, the top is 792
  // - 600 = 192. On the page turned by 90 the rectangle's y becomes the screen's x and its x the
  // screen's y; by 180 x becomes 612 - x and y stays; by 270 x is 792 - y and y is 612 - x, so 200
  // to 400 shows at 392 to 592.
  struct Case {
    int rotation;
    std::vector<double> rect;
    std::string text, matrix;
    // Where the box shows at 72 dpi: left, top, right, bottom pixels.
    int left, top, right, bottom;
  };
  const std::string cyrillic = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80";
  const std::string arabic = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x84\xD9\x85";
  // Ελληνικά beside the Cyrillic. (Han beside it is printed too, but
  // cairo's subset of a CID-keyed CJK face leaks a block per print.)
  const std::string mixed = "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC " + cyrillic;
  // Each matrix lays an upright print of 200 x 40 onto the rectangle. For 90 it sends (0, 0) to
  // (140, 300) and (200, 40) to (100, 500), which are opposite corners of that row's box. The
  // turned pages have rectangles 40 wide and 200 high for the same reason.
  const std::vector<Case> cases = {
      {0, {100, 560, 300, 600}, cyrillic, "q 1 0 0 1 100 560 cm", 100, 192, 300, 232},
      {90, {100, 300, 140, 500}, cyrillic, "q 0 1 -1 0 140 300 cm", 300, 100, 500, 140},
      {180, {300, 600, 500, 640}, arabic, "q -1 0 0 -1 500 640 cm", 112, 600, 312, 640},
      {270, {400, 200, 440, 400}, mixed, "q 0 -1 1 0 400 400 cm", 392, 172, 592, 212},
  };
  // One document collects all four comments, one per page, since it is saved once and then drawn
  // page by page in the second loop.
  TextDoc doc(TurnedPagesFixture());
  for (const Case& c : cases) {
    uft::Dict params = TextRequest(nqdoc::kCommentFreeText, c.rotation / 90, c.rect[0], c.rect[1], c.rect[2], c.rect[3]);
    params.set(TK(prop::kContents), uft::String(c.text));
    params.set(TK(prop::kFontName), uft::String("Helvetica"));
    params.set(TK(prop::kFontSize), uft::Value::fromFloat(12));
    params.set(TK(prop::kLineHeight), uft::Value::fromFloat(14.4f));
    params.set(TK(prop::kTextColor), TextColorParam(0, 0, 1));
    SetLines(params, {c.text});
    auto ft = doc.create(params);
    ASSERT_NE(ft, nullptr) << c.rotation;
    EXPECT_EQ(TextNumbers(ft->annotation().GetArray("Rect")), c.rect) << c.rotation;
    const Dictionary form = ft->annotation().GetDictionary("AP").GetDictionary("N");
    EXPECT_EQ(TextNumbers(form.GetArray("BBox")), c.rect) << c.rotation;
    // The appearance only calls the nested form. The matrix and the embedded fonts belong to that
    // inner form, which the checks below therefore look into.
    EXPECT_EQ(NormalText(*ft), "/Print Do\n") << c.rotation;
    const Dictionary print = form.GetDictionary("Resources").GetDictionary("XObject").GetDictionary("Print");
    EXPECT_EQ(TextNumbers(print.GetArray("BBox")), c.rect) << c.rotation;
    // Just the start is compared: the rest is the printed drawing, whose exact text the test
    // doesn't fix.
    EXPECT_EQ(readStreamAsString(print).substr(0, c.matrix.size()), c.matrix) << c.rotation;
    const Dictionary fonts = print.GetDictionary("Resources").GetDictionary("Font");
    ASSERT_GT(fonts.size(), 0u) << c.rotation;
    for (const auto& [name, value] : fonts) {
      const Dictionary font = fonts.GetDictionary(name);
      const std::string base(font.GetName("BaseFont").GetBytes());
      // A subset font's name starts with a tag of six letters and a plus sign, so the plus stands
      // at index 6.
      EXPECT_EQ(base.find('+'), 6u) << "a subset: " << base;
      EXPECT_FALSE(font.Get("ToUnicode").IsNull()) << base;
      // cairo writes a face's subset as a simple font, a composite one
      // past 256 glyphs.
      const Dictionary descriptor =
          font.GetName("Subtype").GetBytes() == "Type0"
              ? font.GetArray("DescendantFonts").GetDictionary(0).GetDictionary("FontDescriptor")
              : font.GetDictionary("FontDescriptor");
      // Which of the three keys is used depends on the font's format. Any one of them means the
      // font program is in the file.
      EXPECT_TRUE(!descriptor.Get("FontFile").IsNull() || !descriptor.Get("FontFile2").IsNull() ||
                  !descriptor.Get("FontFile3").IsNull())
          << base;
    }
    // Read back for typing again: the font, size and colour it was made
    // with.
    uft::Dict out = uft::Dict::create(8);
    ft->loadProperties(out);
    EXPECT_EQ(numberParameter(out, prop::kFontSize), 12) << c.rotation;
    EXPECT_EQ(std::string(out.get(TK(prop::kFontName)).toString().view()), "Helvetica") << c.rotation;
    const uft::Dict color = uft::Dict::fromValue(out.get(TK(prop::kTextColor)));
    ASSERT_FALSE(color.isNull()) << c.rotation;
    EXPECT_EQ(numberParameter(color, prop::kBlue), 1) << c.rotation;
  }
  // The skip stands after the structural checks, so those still run where the tools aren't
  // installed.
  if (!folivo::testing::HaveProgram("pdftoppm") || !folivo::testing::HaveProgram("mutool") ||
      !folivo::testing::HaveProgram("pdftotext"))
    GTEST_SKIP() << "pdftoppm, mutool or pdftotext missing";
  folivo::testing::TemporaryDirectory dir;
  const std::string saved = (dir.path() / "scripts.pdf").string();
  ASSERT_TRUE(doc.pdf().saveAsPDF(saved.c_str()));
  for (const Case& c : cases) {
    const std::string page = std::to_string(c.rotation / 90 + 1);
    const std::string ppm = (dir.path() / "mu.ppm").string();
    // mutool writes to a file that is used again for each page, so it has to run before the list
    // below reads it. pdftoppm is given no output name and writes to standard output.
    folivo::testing::RunCommand("mutool draw -q -r 72 -o " + folivo::testing::ShellQuote(ppm) + " " +
                                folivo::testing::ShellQuote(saved) + " " + page);
    const std::vector<std::pair<std::string, std::string>> drawings = {
        {"pdftoppm", folivo::testing::RunCommand("pdftoppm -r 72 -f " + page + " -l " + page + " " +
                                                 folivo::testing::ShellQuote(saved) + " 2>/dev/null")
                         .out},
        {"mutool", folivo::testing::ReadFile(ppm)}};
    for (const auto& [peer, drawing] : drawings) {
      const std::string pixels = folivo::testing::PnmPixels(drawing);
      // Turned by 90 or 270, the page is drawn 792 wide and 612 high. The size check right after
      // it keeps the pixel loop inside the buffer, and stops the test if a tool failed and left
      // nothing to read.
      const int width = c.rotation % 180 == 0 ? 612 : 792, height = c.rotation % 180 == 0 ? 792 : 612;
      ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width) * height * 3) << peer << " " << c.rotation;
      // The bounds start inside out, so the first inked pixel sets all four. Without ink x1 and y1
      // stay at -1 and the count check fails.
      int x0 = width, y0 = height, x1 = -1, y1 = -1, inked = 0;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          // Read as unsigned because char may be signed, and a full 255 would then compare as -1.
          const auto* p = reinterpret_cast<const unsigned char*>(pixels.data()) + (static_cast<std::size_t>(y) * width + x) * 3;
          // The text's blue.
          if (!(p[2] > 150 && p[0] < 150 && p[1] < 150)) continue;
          ++inked;
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
      const std::string where = peer + " at " + std::to_string(c.rotation) + ": ink " + std::to_string(x0) + "," +
                                std::to_string(y0) + " to " + std::to_string(x1) + "," + std::to_string(y1);
      EXPECT_GT(inked, 60) << where;
      // One pixel of slack on each side allows for smoothed glyph edges.
      EXPECT_GE(x0, c.left - 1) << where;
      EXPECT_GE(y0, c.top - 1) << where;
      EXPECT_LE(x1, c.right + 1) << where;
      EXPECT_LE(y1, c.bottom + 1) << where;
      // A line across the screen, from the box's top-left corner (the
      // Arabic line from its top-right).
      EXPECT_GT(x1 - x0, 2 * (y1 - y0)) << where;
      EXPECT_LT(y0 - c.top, 8) << where;
      if (c.text == arabic)
        EXPECT_LT(c.right - x1, 130) << where;
      else
        EXPECT_LT(x0 - c.left, 6) << where;
    }
    const std::string text =
        folivo::testing::RunCommand("pdftotext -f " + page + " -l " + page + " " + folivo::testing::ShellQuote(saved) + " -").out;
    // What is looked for differs by row: the Cyrillic part for the mixed text, one letter for the
    // Arabic, and the whole text for the others.
    EXPECT_NE(text.find(c.text == mixed ? cyrillic : c.text == arabic ? std::string("\xD8\xA8") : c.text), std::string::npos)
        << c.rotation << ": " << text;
  }
}

TEST(FreeTextAppearance, BitmapOfATurnedPageSwapsItsSides) {
  TextDoc doc;
  uft::Dict params = TextRequest(nqdoc::kCommentFreeText, 1, 100, 100, 150, 200);
  params.set(TK(prop::kContents), uft::String("\xCE\xB1"));
  auto generator = std::make_shared<FakeGenerator>();
  params.set(TK(prop::kBitmapGenerator), makeBitmapGeneratorParameter(generator));
  auto ft = doc.create(params);
  ASSERT_NE(ft, nullptr);
  // 50 x 100 points turned: 100 x 50 at 300 ppi.
  EXPECT_EQ(generator->width, 417);
  // The page is turned by 90, so the bitmap is made as wide as the box is high. 100 / 72 x 300 is
  // 416.7 and 50 / 72 x 300 is 208.3, both rounded up so that the edge isn't cut.
  EXPECT_EQ(generator->height, 209);
}

TEST(FreeTextAppearance, BitmapSizes) {
  struct Case {
    double width, height;
    bool ok;
    std::int64_t pw, ph;
    float ppi;
  };
  // The expected resolutions follow the RGBA size at 300 ppi. 200 x 250 needs 834 x 1042 x 4 =
  // 3,476,112 bytes there and gets 144. 500 x 400 needs 2084 x 1667 x 4 = 13,896,112 and goes
  // straight to 72, although 144 would take just 3,200,000. A side of 0.001 still gets one pixel,
  // while zero, NaN and sizes over the bound are refused.
  const std::vector<Case> cases = {
      {100, 50, true, 417, 209, 300},   {500, 400, true, 500, 400, 72},
      {1000, 1000, true, 1000, 1000, 72}, {200, 250, true, 400, 500, 144},
      {0, 50, false, 0, 0, 0},          {100, 0.001, true, 417, 1, 300},
      // 5,242,880 bytes exactly at 300 (1,310,720 x 1 pixels) steps down
      // like any larger size.
      {314572.7, 0.001, true, 314573, 1, 72},
      {NAN, 50, false, 0, 0, 0},        {1e30, 1e30, false, 0, 0, 0},
      // 64 MiB at 72 is the bound.
      {8192, 2048, true, 8192, 2048, 72}, {8193, 2048, false, 0, 0, 0},
  };
  // Guards the boundary row: it means something only if float arithmetic really rounds this width
  // up to 1,310,720 pixels, which at 4 bytes each is exactly 5,242,880.
  ASSERT_EQ(std::ceil(314572.7f / 72.0f * 300.0f), 1310720.0f);
  for (const Case& c : cases) {
    const ImageSize s = checkImageSizeForOverflow(c.width, c.height, nullptr);
    EXPECT_EQ(s.ok, c.ok) << c.width << " x " << c.height;
    // For a refused size the other fields carry no meaning, so they aren't compared.
    if (!c.ok) continue;
    EXPECT_EQ(s.width, c.pw) << c.width;
    EXPECT_EQ(s.height, c.ph) << c.width;
    EXPECT_EQ(s.resolution, c.ppi) << c.width;
  }
}

// ---- Hostile text

TEST(FreeTextHostile, LongAndBrokenTextIsBounded) {
  TextDoc doc;
  auto ft = doc.wrap(6);
  // A million operands and operators, with a Tf at every seventh place. The first Tf has no
  // operands before it, and later ones follow six numbers, so the size that comes out is the last
  // number, 1.
  std::string tokens;
  for (int i = 0; i < 1000000; ++i) tokens += i % 7 == 0 ? "Tf " : "1 ";
  ft->annotation().SetString("DA", tokens.data(), tokens.size());
  uft::Dict out = uft::Dict::create(8);
  ft->getProperty(out, prop::kDefaultAppearance);
  EXPECT_EQ(numberParameter(out, prop::kFontSize), 1);
  Parsed p = ParseText(*ft, tokens + "BT");
  EXPECT_TRUE(p.result);

  // Controls and a lone surrogate in /Contents: vector text of what can be
  // encoded, or a bitmap; never a crash.
  const std::string contents("\xFE\xFF\x00\x41\x00\x07\xD8\x00\x00\x42", 10);
  // The length is passed because the bytes include zeros. After the byte order mark they hold "A",
  // a control character, half of a surrogate pair and "B".
  ft->annotation().SetString("Contents", contents.data(), contents.size());
  uft::Dict none = uft::Dict::create(1);
  ft->generateAppearance(none);
  // A rectangle of 1e30: the image path refuses it, the vector path clips.
  ft->annotation().Remove("Rect");
  const Array rect = ft->annotation().GetOrCreateArray("Rect");
  // The values are appended at the array's current size, so the old /Rect had to be removed first;
  // otherwise these would be elements five to eight and the rectangle would stay as it was.
  for (const double v : {0.0, 0.0, 1e30, 1e30}) rect.SetReal(rect.size(), v);
  uft::Dict greek = uft::Dict::create(2);
  // Greek has no standard font here, which sends the drawing to the image path, where the size is
  // checked.
  greek.set(TK(prop::kContents), uft::String("\xCE\xB1"));
  greek.set(TK(prop::kBitmapGenerator), makeBitmapGeneratorParameter(std::make_shared<FakeGenerator>()));
  ft->generateAppearance(greek);
  bool reported = false;
  for (const std::string& r : doc.reports())
    reported |= r.find("checkImageSizeForOverflow") != std::string::npos;
  EXPECT_TRUE(reported);
}

// Lines of a script no CMap holds are drawn with the Helvetica CID font;
// flattened and saved, the peers extract them through its identity
// ToUnicode map.
TEST(FreeTextAppearance, TheUnknownFontExtractsThroughItsToUnicode) {
  if (!folivo::testing::HaveProgram("qpdf") || !folivo::testing::HaveProgram("pdftotext"))
    GTEST_SKIP() << "qpdf or pdftotext missing";
  TextDoc doc;
  uft::Dict params = FreeTextRequest(0, "x");
  auto ft = doc.create(params);
  ASSERT_NE(ft, nullptr);
  uft::Dict greek = uft::Dict::create(8);
  SetLines(greek, {"Greek \xCE\xB1\xCE\xB2\xCE\xB3"});
  greek.set(TK(prop::kFontSize), uft::Value::fromFloat(12));
  APContentStreamWriter writer;
  std::set<std::string> fonts;
  // The block is drawn directly, past the choice that gives Greek text in a comment to a bitmap or
  // a print. That makes it possible to test the fallback font on its own.
  ASSERT_TRUE(drawFreeTextBlock(writer, {100, 600, 200, 100}, greek, fonts));
  EXPECT_EQ(fonts, (std::set<std::string>{"Helvetica", "Unknown"}));
  // Given from the top edge with a negative height: 700 - 100 = 600, so this is the same box as
  // the annotation's.
  writer.setBoundingBox({100, 700, 200, -100});
  const auto form = writer.createFormXObject(doc.store());
  installNormalAppearance(ft->annotation(), form);
  // The content names its fonts, and the set filled while drawing says which ones. They are added
  // to the form's resources here, and without them those names would lead nowhere. The font
  // collected as "Unknown" is found under the key "Unic".
  addFontResources(doc.store().GetObject(form).AsDictionary(), doc.store(), fonts);
  const Dictionary unic = doc.store().GetObject(form).AsDictionary().GetDictionary("Resources").GetDictionary("Font").GetDictionary("Unic");
  EXPECT_EQ(unic.GetName("Subtype").GetBytes(), "Type0");
  folivo::testing::TemporaryDirectory dir;
  const std::string saved = (dir.path() / "greek.pdf").string();
  const std::string flat = (dir.path() / "flat.pdf").string();
  ASSERT_TRUE(doc.pdf().saveAsPDF(saved.c_str()));
  const auto check = folivo::testing::RunCommand("qpdf --check " + folivo::testing::ShellQuote(saved) + " 2>&1");
  EXPECT_EQ(check.exit_code, 0) << check.out;
  // Flattening moves the appearance into the page's own content, so the extraction below reads it
  // as ordinary page text.
  ASSERT_EQ(folivo::testing::RunCommand("qpdf --flatten-annotations=all " + folivo::testing::ShellQuote(saved) + " " +
                                        folivo::testing::ShellQuote(flat)).exit_code, 0);
  const std::string text =
      folivo::testing::RunCommand("pdftotext -f 1 -l 1 " + folivo::testing::ShellQuote(flat) + " - 2>/dev/null").out;
  EXPECT_NE(text.find("Greek \xCE\xB1\xCE\xB2\xCE\xB3"), std::string::npos) << text;
  if (folivo::testing::HaveProgram("mutool")) {
    const std::string mu =
        folivo::testing::RunCommand("mutool draw -q -F txt " + folivo::testing::ShellQuote(flat) + " 1 2>/dev/null").out;
    EXPECT_NE(mu.find("\xCE\xB1\xCE\xB2\xCE\xB3"), std::string::npos) << mu;
  }
}

}  // namespace
}  // namespace empdf
