// Flattening in place and into a copy: the page's new content, the names
// and placement of the drawn appearances, what leaves Annots and the form,
// and, through pdftoppm and qpdf, that the flattened page looks as the
// original with its annotations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "docapi/empdf/ap_content_stream_writer.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/testing/paged_pdf.h"
#include "docapi/empdf/pdf_comment_manager.h"
#include "docapi/empdf/testing/recording_client.h"
#include "engine/store/array.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"
#include "engine/store/test_values.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

namespace store = morvane::pdf::store;
using folivo::testing::ReadFile;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

std::string FlatStream(const std::string& dictionary, const std::string& data) {
  return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// One page (object 10) whose Resources come from the Pages node and whose
// Contents is one stream (5), with a checkbox at AS /Off, a text field
// whose appearance box lies off the origin, a hidden note with an
// appearance and a link without one.
std::string AnnotatedPdf(const std::string& extra_annotations = "",
                         const std::string& catalog_extra = "") {
  store::testing::TestPdf pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [30 0 R 31 0 R] >> " +
                    catalog_extra + " >>");
  pdf.Object(2,
             "<< /Type /Pages /Kids [10 0 R] /Count 1 /MediaBox [0 0 300 300] "
             "/Resources << /ProcSet [/PDF] >> >>");
  pdf.Object(5, FlatStream("", "0 0 1 rg 0 0 50 50 re f"));
  pdf.Object(10,
             "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Annots [30 0 R 31 0 R 32 0 R "
             "33 0 R " +
                 extra_annotations + "] >>");
  pdf.Object(
      20, FlatStream("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "1 0 0 rg 0 0 20 20 re f"));
  pdf.Object(21, FlatStream("/BBox [0 0 20 20]", "0 1 0 rg 0 0 20 20 re f"));
  pdf.Object(22, FlatStream("/Type /XObject /Subtype /Form /BBox [10 10 110 60]",
                            "0 0 0 rg 10 10 100 50 re f"));
  pdf.Object(
      23, FlatStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 0 rg 0 0 10 10 re f"));
  pdf.Object(30,
             "<< /Type /Annot /Subtype /Widget /FT /Btn /T (box) /Rect [200 200 220 220] "
             "/AS /Off /AP << /N << /On 20 0 R /Off 21 0 R >> >> /P 10 0 R >>");
  pdf.Object(31,
             "<< /Type /Annot /Subtype /Widget /FT /Tx /T (text) /Rect [100 100 200 150] "
             "/AP << /N 22 0 R >> /P 10 0 R >>");
  pdf.Object(32,
             "<< /Type /Annot /Subtype /Square /F 2 /Rect [250 10 260 20] "
             "/AP << /N 23 0 R >> >>");
  pdf.Object(33,
             "<< /Type /Annot /Subtype /Link /Rect [0 280 20 300] /Border [0 0 0] /A << /S /URI "
             "/URI (x) >> >>");
  pdf.FullTable(40, "/Root 1 0 R");
  return pdf.bytes();
}

struct Flattened {
  testing::RecordingClient client;
  testing::DocumentPointer document;
  explicit Flattened(const std::string& bytes) { document = testing::OpenBytes(client, bytes); }
  PDFDocument& pdf() { return static_cast<PDFDocument&>(*document); }
  store::Store& store() { return *pdf().store(); }
  store::Dictionary page() { return store().GetObject({10, 0}).AsDictionary(); }
  std::string contentsText(std::size_t i) {
    return readStreamAsString(page().GetArray("Contents").GetDictionary(i), 1 << 20);
  }
};

TEST(Flattening, InPlaceThePageDrawsEveryAppearanceAfterItsOwnContent) {
  Flattened doc(AnnotatedPdf());
  ASSERT_TRUE(doc.pdf().flattenPDFInPlace(0));
  const store::Dictionary page = doc.page();
  const store::Array contents = page.GetArray("Contents");
  ASSERT_EQ(contents.size(), 4u);
  EXPECT_EQ(contents.GetUnresolved(1).GetReference().number, 5);
  EXPECT_EQ(doc.contentsText(0), "q\n");
  EXPECT_EQ(doc.contentsText(2), "\nQ\n");
  for (std::size_t i : {0, 2, 3})
    EXPECT_EQ(store::testing::Describe(contents.GetDictionary(i).Get("Filter")), "/FlateDecode");

  // Three appearances drawn, in Annots order, under consecutive names: the
  // Off state, the text field's box at 10 10 placed on its Rect, and the
  // hidden square; the link has none.
  const std::string drawn = doc.contentsText(3);
  const std::regex draw(
      R"( q ([-.0-9]+) 0 0 ([-.0-9]+) ([-.0-9]+) ([-.0-9]+) cm /CprRpt(\d+) Do Q \n)");
  std::vector<std::smatch> draws;
  for (auto it = std::sregex_iterator(drawn.begin(), drawn.end(), draw);
       it != std::sregex_iterator(); ++it)
    draws.push_back(*it);
  ASSERT_EQ(draws.size(), 3u) << drawn;
  const store::Dictionary xobjects = page.GetDictionary("Resources").GetDictionary("XObject");
  const int first = std::stoi(draws[0][5]);
  const int expected_forms[] = {21, 22, 23};
  const char* placements[][4] = {
      {"1", "1", "200", "200"}, {"1", "1", "90", "90"}, {"1", "1", "250", "10"}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(std::stoi(draws[i][5]), first + static_cast<int>(i));
    for (int k = 0; k < 4; ++k) EXPECT_EQ(draws[i][k + 1].str(), placements[i][k]) << i;
    EXPECT_EQ(xobjects.GetUnresolved("CprRpt" + draws[i][5].str()).GetReference().number,
              expected_forms[i]);
  }
  EXPECT_EQ(drawn.size(), drawn.find_last_of('\n') + 1);
  // The inherited Resources came onto the page with them.
  EXPECT_EQ(store::testing::Describe(page.GetDictionary("Resources").GetUnresolved("ProcSet")),
            "[/PDF]");
  // Every annotation left the page; the form has no fields.
  EXPECT_EQ(page.GetArray("Annots").size(), 0u);
  EXPECT_EQ(doc.store().GetRoot().GetDictionary("AcroForm").GetArray("Fields").size(), 0u);
  // The Off appearance without Subtype became a form.
  EXPECT_EQ(store::testing::Describe(doc.store().GetObject({21, 0}).AsDictionary().Get("Subtype")),
            "/Form");
}

// Entries of Annots that are no annotation (null, a reference to nothing)
// leave with the annotations, as qpdf's flattening drops the whole array.
TEST(Flattening, EveryFlattenedPageIsLeftWithoutAnnotsEntries) {
  Flattened doc(AnnotatedPdf("null 99 0 R"));
  ASSERT_TRUE(doc.pdf().flattenPDFInPlace(0));
  EXPECT_EQ(doc.page().GetArray("Annots").size(), 0u);
}

TEST(Flattening, AFlattenedCommentAsksToRedrawItsOwnBox) {
  store::testing::TestPdf pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [10 0 R] /Count 1 /MediaBox [0 0 300 300] >>");
  pdf.Object(10, "<< /Type /Page /Parent 2 0 R /Annots [20 0 R] >>");
  pdf.Object(20,
             "<< /Type /Annot /Subtype /Ink /Rect [250 10 260 40] /InkList [[250 10 260 40]] "
             "/Contents (ink) >>");
  pdf.FullTable(30, "/Root 1 0 R");
  Flattened doc(pdf.bytes());
  // Comments of a page the viewer has shown are the manager's.
  CommentList* listed =
      doc.pdf().commentManager()->getPDFCommentListForPage(doc.pdf().getPageIDForIndex(0));
  ASSERT_NE(listed, nullptr);
  ASSERT_EQ(listed->size(), 1u);
  ASSERT_TRUE(doc.pdf().flattenPDFInPlace(0));
  // Its box is asked for as corners, not as an origin and a size.
  ASSERT_EQ(doc.client.reRenders.size(), 1u);
  const nq::DocRect& box = doc.client.reRenders[0];
  EXPECT_EQ(std::vector<double>({box.xMin, box.yMin, box.xMax, box.yMax}),
            std::vector<double>({250, 10, 260, 40}));
}

TEST(Flattening, PlacementMapsTheTransformedBoxOntoTheRect) {
  // A box of 50 x 20 at 5 5, turned by a quarter (Matrix 0 1 -1 0 0 0):
  // its image is x -25..-5, y 5..55, placed on a Rect 40 x 100 at 10 20.
  store::testing::TestPdf pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  pdf.Object(2, "<< /Type /Pages /Kids [10 0 R] /Count 1 >>");
  pdf.Object(10,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << >> "
             "/Annots [11 0 R 12 0 R] >>");
  pdf.Object(11, "<< /Subtype /Square /Rect [50 120 10 20] /AP << /N 13 0 R >> >>");
  pdf.Object(12, "<< /Subtype /Square /Rect [0 0 10 10] /AP << /N 14 0 R >> >>");
  pdf.Object(13, FlatStream("/Subtype /Form /BBox [5 5 55 25] /Matrix [0 1 -1 0 0 0]", ""));
  pdf.Object(14, FlatStream("/Subtype /Form /BBox [0 0 0 10]", ""));  // zero wide: scale 1
  pdf.FullTable(15, "/Root 1 0 R");
  Flattened doc(pdf.bytes());
  ASSERT_TRUE(doc.pdf().flattenPDFInPlace(0));
  const std::string drawn = doc.contentsText(2);
  EXPECT_NE(drawn.find(" q 2 0 0 2 60 10 cm /CprRpt"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find(" q 1 0 0 1 0 0 cm /CprRpt"), std::string::npos) << drawn;
  EXPECT_EQ(drawn.find('e'), std::string::npos) << "no exponent: " << drawn;
}

TEST(Flattening, FlagsOneFlattensOnlyLoadedMarkedInks) {
  Flattened doc(AnnotatedPdf());
  // No comment list was loaded and no ink is marked: nothing changes.
  EXPECT_FALSE(doc.pdf().flattenPDFInPlace(1));
  EXPECT_EQ(doc.page().GetArray("Annots").size(), 4u);
  EXPECT_FALSE(doc.store().IsModified());
}

TEST(Flattening, ACopyLeavesTheDocumentAsItWas) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const folivo::testing::TemporaryDirectory dir;
  const std::string out = (dir.path() / "flat.pdf").string();
  Flattened doc(AnnotatedPdf("", "/Perms << /UR3 << /Reference [] >> >>"));
  ASSERT_TRUE(doc.pdf().createFlattenedCopy(out.c_str(), 0));
  EXPECT_EQ(doc.page().GetArray("Annots").size(), 4u);
  EXPECT_EQ(doc.store().GetRoot().GetDictionary("AcroForm").GetArray("Fields").size(), 2u);
  EXPECT_FALSE(doc.page().GetUnresolved("Contents").GetKind() == store::ObjectKind::kArray);
  EXPECT_FALSE(doc.store().copy_mode());

  EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(out) + " >/dev/null 2>&1").exit_code, 0);
  const std::string json = RunCommand("qpdf --json=2 --json-key=acroform " + ShellQuote(out)).out;
  EXPECT_NE(json.find("\"fields\": []"), std::string::npos) << json;
  const std::string page = RunCommand("qpdf --show-object=10 " + ShellQuote(out)).out;
  EXPECT_NE(page.find("/Annots [ ]"), std::string::npos) << page;
  const std::string catalog = RunCommand("qpdf --show-object=1 " + ShellQuote(out)).out;
  EXPECT_EQ(catalog.find("/UR3"), std::string::npos) << catalog;
  EXPECT_NE(catalog.find("/Fields [ ]"), std::string::npos) << catalog;
  // Nothing to flatten: no copy.
  Flattened plain(testing::PagedPdf(1));
  EXPECT_FALSE(plain.pdf().createFlattenedCopy((dir.path() / "none.pdf").c_str(), 0));
}

// The flattened page looks as the original does with its annotations, and
// as qpdf's flattening of it (pdftoppm at 72 dpi).
TEST(Flattening, TheFlattenedPageLooksAsTheOriginal) {
  FOLIVO_PROGRAM_OR_SKIP("pdftoppm");
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const folivo::testing::TemporaryDirectory dir;
  // Without the hidden square, which the peers leave undrawn.
  std::string bytes = AnnotatedPdf();
  bytes.replace(bytes.find("/F 2 "), 5, "/F 4 ");
  const std::string original = (dir.path() / "original.pdf").string();
  {
    std::FILE* file = std::fopen(original.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  const auto render = [&](const std::string& pdf, const std::string& name) {
    const std::string base = (dir.path() / name).string();
    RunCommand("pdftoppm -r 72 -png -singlefile " + ShellQuote(pdf) + " " + ShellQuote(base));
    return ReadFile(base + ".png");
  };
  for (const bool copy : {false, true}) {
    const std::string flat = (dir.path() / (copy ? "copy.pdf" : "inplace.pdf")).string();
    Flattened doc(bytes);
    if (copy) {
      ASSERT_TRUE(doc.pdf().createFlattenedCopy(flat.c_str(), 0));
    } else {
      ASSERT_TRUE(doc.pdf().flattenPDFInPlace(0));
      ASSERT_TRUE(doc.pdf().saveAsPDF(flat.c_str()));
    }
    const std::string qpdf_flat = (dir.path() / "qpdf.pdf").string();
    RunCommand("qpdf --flatten-annotations=all " + ShellQuote(original) + " " +
               ShellQuote(qpdf_flat));
    const std::string ours = render(flat, copy ? "copy" : "inplace");
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(ours, render(original, "original")) << copy;
    EXPECT_EQ(ours, render(qpdf_flat, "qpdf")) << copy;
  }
}

// A form that asks for new appearances: a text field with a value and no
// appearance, a password field, a combo box whose stored appearance shows
// an old value; Helvetica in the form's resources.
std::string NeedAppearancesPdf(bool need) {
  store::testing::TestPdf pdf;
  pdf.Object(1, std::string("<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [30 0 R 31 0 R "
                            "32 0 R] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 40 0 R >> >>") +
                    (need ? " /NeedAppearances true" : "") + " >> >>");
  pdf.Object(2, "<< /Type /Pages /Kids [10 0 R] /Count 1 /MediaBox [0 0 300 200] >>");
  pdf.Object(10, "<< /Type /Page /Parent 2 0 R /Annots [30 0 R 31 0 R 32 0 R] >>");
  pdf.Object(30,
             "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Hello 42) /F 4 "
             "/Rect [20 150 220 180] /P 10 0 R >>");
  pdf.Object(31,
             "<< /Type /Annot /Subtype /Widget /FT /Tx /Ff 8192 /T (secret) /V (Hidden 7) /F 4 "
             "/Rect [20 100 220 130] /P 10 0 R >>");
  pdf.Object(32,
             "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (pick) /Opt [(Old) (Newer)] "
             "/V (Newer) /F 4 /Rect [20 50 220 80] /P 10 0 R /AP << /N 33 0 R >> >>");
  pdf.Object(33, FlatStream("/Type /XObject /Subtype /Form /BBox [0 0 200 30] /Resources << "
                            "/Font << /Helv 40 0 R >> >>",
                            "/Tx BMC BT /Helv 12 Tf 0 g 2 10 Td (Old) Tj ET EMC"));
  pdf.Object(40, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  pdf.FullTable(41, "/Root 1 0 R");
  return pdf.bytes();
}

// The page as pdftoppm draws it at 72 dpi, RGB bytes.
std::string DrawnPage(const std::string& pdf, const std::string& base) {
  RunCommand("pdftoppm -r 72 -singlefile " + ShellQuote(pdf) + " " + ShellQuote(base));
  const std::string ppm = ReadFile(base + ".ppm");
  const std::smatch header = [&] {
    std::smatch m;
    std::regex_search(ppm, m, std::regex(R"(^P6\s+\d+\s+\d+\s+255\s)"));
    return m;
  }();
  return header.empty() ? std::string() : ppm.substr(header.length());
}

double PageMatch(const std::string& a, const std::string& b) {
  if (a.empty() || a.size() != b.size()) return 0;
  double squares = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
    squares += d * d;
  }
  return squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / squares);
}

// Flattening a form that asks for new appearances first makes them from the
// values, as the peers draw the form: the flattened page shows the values
// (pdftotext) and looks as pdftoppm draws the original. A form that does not
// ask keeps its stored appearances and is left as it was.
TEST(Flattening, AFormAskingForNewAppearancesIsFlattenedWithItsValues) {
  FOLIVO_PROGRAM_OR_SKIP("pdftotext");
  FOLIVO_PROGRAM_OR_SKIP("pdftoppm");
  const folivo::testing::TemporaryDirectory dir;
  for (const bool need : {true, false}) {
    const std::string original = (dir.path() / "original.pdf").string();
    {
      const std::string bytes = NeedAppearancesPdf(need);
      std::FILE* file = std::fopen(original.c_str(), "wb");
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
    }
    const std::string flat = (dir.path() / (need ? "need.pdf" : "stored.pdf")).string();
    Flattened doc(NeedAppearancesPdf(need));
    ASSERT_TRUE(doc.pdf().flattenPDFInPlace(0));
    ASSERT_TRUE(doc.pdf().saveAsPDF(flat.c_str()));
    const store::Dictionary form = doc.store().GetRoot().GetDictionary("AcroForm");
    // The form asks no more.
    EXPECT_TRUE(form.GetUnresolved("NeedAppearances").IsNull());
    const std::string text = RunCommand("pdftotext " + ShellQuote(flat) + " -").out;
    const std::string widget = store::testing::Describe(doc.store().GetObject({30, 0}));
    if (need) {
      EXPECT_NE(text.find("Hello 42"), std::string::npos) << text;
      EXPECT_NE(text.find("Newer"), std::string::npos) << text;
      EXPECT_EQ(text.find("Old"), std::string::npos) << text;
      EXPECT_EQ(text.find("Hidden"), std::string::npos) << text;
      const double match = PageMatch(DrawnPage(flat, (dir.path() / "ours").string()),
                                     DrawnPage(original, (dir.path() / "theirs").string()));
      EXPECT_GE(match, 30) << text;
    } else {
      // Nothing made: the stored appearance is what is flattened.
      EXPECT_EQ(widget.find("/AP"), std::string::npos) << widget;
      EXPECT_EQ(text.find("Hello"), std::string::npos) << text;
      EXPECT_NE(text.find("Old"), std::string::npos) << text;
    }
  }
}

// A radio group whose buttons' states contradict its value (V /2, the
// first button's AS /1): asked for new appearances, each button draws the
// state the value gives it, the second its /2 and the first its Off.
TEST(Flattening, AFormAskingForNewAppearancesDrawsTheRadioButtonOfItsValue) {
  const std::string on = FlatStream("/BBox [0 0 10 10]", "0 g 0 0 10 10 re f");
  const std::string off = FlatStream("/BBox [0 0 10 10]", "");
  Flattened doc(folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /NeedAppearances true >> >>",
       "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Annots [5 0 R 6 0 R] >>",
       "<< /FT /Btn /Ff 49152 /T (choice) /V /2 /Kids [5 0 R 6 0 R] >>",
       "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [0 0 10 10] /P 3 0 R /AS /1 "
       "/AP << /N << /1 7 0 R /Off 8 0 R >> >> >>",
       "<< /Type /Annot /Subtype /Widget /Parent 4 0 R /Rect [20 0 30 10] /P 3 0 R /AS /Off "
       "/AP << /N << /2 9 0 R /Off 10 0 R >> >> >>",
       on, off, on, off}));
  ASSERT_TRUE(doc.pdf().flattenPDFInPlace(0));
  const store::Dictionary xobjects =
      doc.store().GetObject({3, 0}).AsDictionary().GetDictionary("Resources").GetDictionary("XObject");
  std::set<std::int32_t> drawn;
  for (const auto& [key, value] : xobjects) drawn.insert(value.GetReference().number);
  EXPECT_EQ(drawn, (std::set<std::int32_t>{8, 9}));
}

// A copy of a form asking for new appearances shows the values as flattening
// in place does, and as both peers draw the form (the original by pdftoppm,
// qpdf's own flattening with appearances made); the open document is left
// as it was: its form, its widgets, its modified flag, what a save writes.
// Unsaved edits reach the copy.
TEST(Flattening, ACopyOfAFormAskingForNewAppearancesShowsTheValuesAndChangesNothing) {
  FOLIVO_PROGRAM_OR_SKIP("pdftotext");
  FOLIVO_PROGRAM_OR_SKIP("pdftoppm");
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const folivo::testing::TemporaryDirectory dir;
  const std::string bytes = NeedAppearancesPdf(true);
  const auto file = [&](const std::string& name) { return (dir.path() / name).string(); };
  {
    std::FILE* out = std::fopen(file("original.pdf").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  const auto drawn = [&](const std::string& name) { return DrawnPage(file(name), file(name + "-page")); };
  // Without ModDate, which each save sets to its time.
  const auto saved = [&](const std::string& name) {
    return std::regex_replace(ReadFile(file(name)), std::regex(R"(/ModDate ?\(D:[^)]*\))"), "");
  };

  Flattened in_place(bytes);
  ASSERT_TRUE(in_place.pdf().flattenPDFInPlace(0));
  ASSERT_TRUE(in_place.pdf().saveAsPDF(file("inplace.pdf").c_str()));

  Flattened doc(bytes);
  ASSERT_TRUE(doc.pdf().createFlattenedCopy(file("copy.pdf").c_str(), 0));
  EXPECT_FALSE(doc.store().copy_mode());
  EXPECT_FALSE(doc.pdf().isModified());
  EXPECT_TRUE(doc.store().GetRoot().GetDictionary("AcroForm").GetBool("NeedAppearances", false));
  EXPECT_EQ(doc.store().GetRoot().GetDictionary("AcroForm").GetArray("Fields").size(), 3u);
  EXPECT_TRUE(doc.store().GetObject({30, 0}).AsDictionary().GetUnresolved("AP").IsNull());
  EXPECT_EQ(store::testing::Describe(doc.store().GetObject({32, 0}).AsDictionary().Get("AP")),
            "<</N 33 0 R>>");
  EXPECT_EQ(doc.page().GetArray("Annots").size(), 3u);
  ASSERT_TRUE(doc.pdf().saveAsPDF(file("after.pdf").c_str()));
  EXPECT_EQ(ReadFile(file("after.pdf")), bytes);

  const std::string copy = ReadFile(file("copy.pdf"));
  EXPECT_EQ(copy.compare(0, bytes.size(), bytes), 0) << "the original bytes come first";
  EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(file("copy.pdf")) + " >/dev/null 2>&1").exit_code, 0);
  const std::string text = RunCommand("pdftotext " + ShellQuote(file("copy.pdf")) + " -").out;
  EXPECT_NE(text.find("Hello 42"), std::string::npos) << text;
  EXPECT_NE(text.find("Newer"), std::string::npos) << text;
  EXPECT_EQ(text.find("Old"), std::string::npos) << text;
  EXPECT_EQ(text.find("Hidden"), std::string::npos) << text;
  const std::string json = RunCommand("qpdf --json=2 --json-key=acroform " + ShellQuote(file("copy.pdf"))).out;
  EXPECT_NE(json.find("\"fields\": []"), std::string::npos) << json;
  EXPECT_EQ(drawn("copy.pdf"), drawn("inplace.pdf"));
  RunCommand("qpdf --generate-appearances --flatten-annotations=all " + ShellQuote(file("original.pdf")) +
             " " + ShellQuote(file("qpdf.pdf")));
  EXPECT_GE(PageMatch(drawn("copy.pdf"), drawn("original.pdf")), 30);
  // The peers differ on the password (qpdf shows its characters, poppler
  // asterisks): its rows, 70 to 100 from the top, are left out.
  const auto without_password = [](std::string page) {
    for (std::size_t at = 70 * 300 * 3; at < 100 * 300 * 3 && at < page.size(); ++at) page[at] = '\xff';
    return page;
  };
  // As near to qpdf's as poppler's drawing is.
  const std::string qpdf_page = without_password(drawn("qpdf.pdf"));
  EXPECT_GE(PageMatch(without_password(drawn("copy.pdf")), qpdf_page),
            PageMatch(without_password(drawn("original.pdf")), qpdf_page) - 0.5);

  // With an unsaved edit: the copy has it, the document keeps it unsaved
  // and saves the same bytes as before the copy.
  Flattened edited(bytes);
  ASSERT_TRUE(edited.pdf().rotatePages({edited.pdf().getPageIDForIndex(0)}, 1));
  edited.pdf().saveAsCopy(file("before-edited.pdf").c_str());
  ASSERT_TRUE(edited.pdf().createFlattenedCopy(file("copy-edited.pdf").c_str(), 0));
  EXPECT_TRUE(edited.pdf().isModified());
  edited.pdf().saveAsCopy(file("after-edited.pdf").c_str());
  EXPECT_EQ(saved("after-edited.pdf"), saved("before-edited.pdf"));
  const std::string info = RunCommand("pdfinfo " + ShellQuote(file("copy-edited.pdf"))).out;
  EXPECT_NE(info.find("Page rot:        90"), std::string::npos) << info;
  EXPECT_NE(RunCommand("pdftotext " + ShellQuote(file("copy-edited.pdf")) + " -").out.find("Hello 42"),
            std::string::npos);
}

// qpdf's forms asking for new appearances: a flattened copy draws as
// flattening in place does (which the edit check compares with the peers),
// is clean for qpdf, and leaves the open document asking for them.
TEST(Flattening, CopiesOfCorpusFormsAskingForNewAppearancesDrawAsFlatteningInPlace) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("pdftoppm");
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const folivo::testing::TemporaryDirectory dir;
  int compared = 0;
  for (const char* name : {"need-appearances", "need-appearances-utf8", "need-appearances-more",
                           "need-appearances-more2", "more-choices", "resource-from-dr"}) {
    SCOPED_TRACE(name);
    const std::filesystem::path file = corpus / "qpdf/qpdf/qtest/qpdf" / (std::string(name) + ".pdf");
    if (!std::filesystem::exists(file)) continue;
    const std::string url = testing::FileURL(file.string());
    const std::string in_place = (dir.path() / (std::string(name) + "-inplace.pdf")).string();
    const std::string copy = (dir.path() / (std::string(name) + "-copy.pdf")).string();
    {
      testing::RecordingClient client;
      const testing::DocumentPointer document = testing::OpenDocument(client, url);
      auto& pdf = static_cast<PDFDocument&>(*document);
      ASSERT_TRUE(pdf.flattenPDFInPlace(0));
      ASSERT_TRUE(pdf.saveAsPDF(in_place.c_str()));
    }
    testing::RecordingClient client;
    const testing::DocumentPointer document = testing::OpenDocument(client, url);
    auto& pdf = static_cast<PDFDocument&>(*document);
    ASSERT_TRUE(pdf.createFlattenedCopy(copy.c_str(), 0));
    EXPECT_FALSE(pdf.isModified());
    EXPECT_TRUE(pdf.needAppearances());
    EXPECT_EQ(RunCommand("qpdf --check " + ShellQuote(copy) + " >/dev/null 2>&1").exit_code, 0);
    const std::string ours = DrawnPage(copy, copy + "-page");
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(ours, DrawnPage(in_place, in_place + "-page"));
    ++compared;
  }
  EXPECT_EQ(compared, 6);
}

// Encrypted forms: with an empty user password the working copy opens as
// the document did, and the copy (encrypted as the document is) shows the
// values; a document opened with a password keeps none to open the
// working copy with, and its copy has the stored appearances.
TEST(Flattening, ACopyOfAnEncryptedFormAskingForNewAppearances) {
  FOLIVO_PROGRAM_OR_SKIP("pdftotext");
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const folivo::testing::TemporaryDirectory dir;
  const std::string plain = (dir.path() / "plain.pdf").string();
  {
    const std::string bytes = NeedAppearancesPdf(true);
    std::FILE* out = std::fopen(plain.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  for (const std::string user : {"", "user"}) {
    SCOPED_TRACE(user);
    const std::string encrypted = (dir.path() / ("encrypted-" + user + ".pdf")).string();
    ASSERT_EQ(RunCommand("qpdf --encrypt " + ShellQuote(user) + " owner 256 -- " + ShellQuote(plain) +
                         " " + ShellQuote(encrypted))
                  .exit_code,
              0);
    testing::RecordingClient client;
    client.passwords.push_back(user);
    const testing::DocumentPointer document =
        testing::OpenDocument(client, testing::FileURL(encrypted));
    auto& pdf = static_cast<PDFDocument&>(*document);
    ASSERT_TRUE(pdf.loaded());
    const std::string copy = (dir.path() / ("copy-" + user + ".pdf")).string();
    ASSERT_TRUE(pdf.createFlattenedCopy(copy.c_str(), 0));
    EXPECT_FALSE(pdf.isModified());
    EXPECT_TRUE(pdf.needAppearances());
    EXPECT_NE(RunCommand("qpdf --show-encryption --password=" + ShellQuote(user) + " " + ShellQuote(copy))
                  .out.find("R = 6"),
              std::string::npos);
    const std::string text =
        RunCommand("pdftotext -upw " + ShellQuote(user) + " " + ShellQuote(copy) + " -").out;
    EXPECT_EQ(text.find("Hello 42") != std::string::npos, user.empty()) << text;
    EXPECT_EQ(text.find("Old") != std::string::npos, !user.empty()) << text;
  }
}

}  // namespace
}  // namespace empdf
