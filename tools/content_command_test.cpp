// `folivo content` and the content play of `folivo check`: one line per
// operator, expanded; the exit codes; damage printed after what parsed.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/store/test_pdf.h"
#include "engine/store/testing/pdf_syntax.h"
#include "tests/support/testing.h"
#include "tools/cli.h"
#include "tools/testing/run_cli.h"

namespace folivo::cli {
namespace {

using cli_testing::Outcome;
using cli_testing::RunCli;
using morvane::pdf::store::testing::BuildPdfFile;
using morvane::pdf::store::testing::StreamObject;

// A one-page file whose page has the content (and resources).
std::string PageFile(const std::string& content, const std::string& resources = "<< >>") {
  // Objects 5 and 6 are bare dictionaries with no stream data, and the page reaches them only when
  // resources names them. That is enough for a test that expects the Do line alone; a test that
  // follows a form needs real streams, as in FormsFile.
  return BuildPdfFile({
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources " +
              resources + " >>"},
      {4, StreamObject("", content)},
      {5, "<< /Subtype /Image >>"},
      {6, "<< /Subtype /Form /BBox [0 0 1 1] >>"},
  });
}

// The page is passed as text, not as a number, so that a test can hand the command line values
// such as "one" or "-1". The file's path differs from run to run, so it is replaced by FILE in
// both streams, which lets tests compare whole messages exactly.
Outcome Content(const std::string& bytes, const std::string& page = "1", bool forms = false) {
  testing::TemporaryFile file(".pdf", bytes);
  std::vector<std::string> arguments = {"content", file.path().string(), "--page", page};
  if (forms) arguments.push_back("--forms");
  Outcome r = RunCli(arguments);
  const std::string name = file.path().string();
  for (std::string* text : {&r.out, &r.err}) {
    // Each search starts again from the beginning of the text. The loop ends because the path,
    // which holds ".pdf", cannot occur in the FILE put in its place.
    for (std::size_t at; (at = text->find(name)) != std::string::npos;)
      text->replace(at, name.size(), "FILE");
  }
  return r;
}

TEST(CliContent, PrintsEachOperatorExpanded) {
  const Outcome r = Content(PageFile(
      "q 1 0 0 1 10 20 cm 2 0 0 2 0 0 cm 0.5 w 1 J 0 j 10 M [3 1] 0.5 d 0 0 10 10 re f "
      "0 0 m 5 5 10 10 v 1 1 9 9 y s 1 2 m 3 4 l b* 5 5 m 6 6 l W* n 0 0 m F Q "
      "BT /F#201 12 Tf 1 0 0 1 72 700 Tm 14 TL (Hi) Tj [(A) -120 (B) 3.5] TJ (x) ' 1 2 (y) \" "
      "2 Tr 50 Tz 1.25 Tc 0 Tw 3 Ts 5 6 TD T* ET "
      "/Im Do /Fm Do /Sh0 sh /CS0 cs 0.1 0.2 0.3 sc /P0 scn 1 0 0 RG 0.5 g 0 0 0 1 K "
      "/Perceptual ri 0.25 i /Span << /MCID 0 >> BDC /Tag BMC EMC EMC /M MP /D /P DP "
      "BX EX BI /W 2 /H 1 /BPC 8 /CS /G ID ab EI",
      "<< /XObject << /Im 5 0 R /Fm 6 0 R >> >>"));
  EXPECT_EQ(r.code, kExitOk) << r.err;
  EXPECT_EQ(r.err, "");
  // Shorthand comes out as the operators it stands for. 0 0 10 10 re becomes m, three l and h; v
  // repeats the current point 0 0 as its first control point, and y repeats its end point 9 9 as
  // the second. s becomes h and S, F becomes f, ' becomes T* and Tj, and 1 2 (y) " sets Tw 1 and
  // Tc 2 before them. TD stays as it is. Strings print in hexadecimal, so (Hi) is <4869>, and
  // inline image data prints as its length.
  EXPECT_EQ(r.out,
            "q\n1 0 0 1 10 20 cm\n2 0 0 2 0 0 cm\n0.5 w\n1 J\n0 j\n10 M\n[3 1] 0.5 d\n"
            "0 0 m\n10 0 l\n10 10 l\n0 10 l\nh\nf\n"
            "0 0 m\n0 0 5 5 10 10 c\n1 1 9 9 9 9 c\nh\nS\n"
            "1 2 m\n3 4 l\nh\nB*\n5 5 m\n6 6 l\nW*\nn\n0 0 m\nf\nQ\n"
            "BT\n/F#201 12 Tf\n1 0 0 1 72 700 Tm\n14 TL\n<4869> Tj\n[<41> -120 <42> 3.5] TJ\n"
            "T*\n<78> Tj\n1 Tw\n2 Tc\nT*\n<79> Tj\n2 Tr\n50 Tz\n1.25 Tc\n0 Tw\n3 Ts\n5 6 TD\n"
            "T*\nET\n/Im Do\n/Fm Do\n/Sh0 sh\n/CS0 cs\n0.1 0.2 0.3 sc\n/P0 scn\n1 0 0 RG\n"
            "0.5 g\n0 0 0 1 K\n/Perceptual ri\n0.25 i\n/Span << /MCID 0 >> BDC\n/Tag BMC\nEMC\n"
            "EMC\n/M MP\n/D /P DP\nBX\nEX\nBI /W 2 /H 1 /BPC 8 /CS /G ID [2 bytes] EI\n");
}

// Damage does not stop the play at once: 1.0 J is left out because J takes an integer, yet the 2 w
// after it is still printed. The error line and the exit code come only at the end.
TEST(CliContent, DamagedContentPrintsWhatParsedThenSaysWhere) {
  const Outcome r = Content(PageFile("1 w 1.0 J 2 w (never closed"));
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_EQ(r.out, "1 w\n2 w\n");
  EXPECT_EQ(r.err, "folivo: FILE: page 1: content damaged\n");
  // With no space between them, q1 is read as one unknown operator, not as q and a number.
  const Outcome syntax = Content(PageFile("q1 Q"));
  EXPECT_EQ(syntax.code, kExitFailure);
  EXPECT_EQ(syntax.err, "folivo: FILE: page 1: content damaged\n");
}

TEST(CliContent, PagesTheDocumentDoesNotHaveAndUsageErrors) {
  const Outcome missing = Content(PageFile("1 w"), "2");
  EXPECT_EQ(missing.code, kExitUsage);
  EXPECT_EQ(missing.err, "folivo: FILE: page 2: the document has 1 page\n");
  // Numbers below 1 have to be refused while the command line is parsed, since RunContent checks
  // only the upper bound before it subtracts 1 to get the index.
  for (const char* page : {"0", "-1", "one"}) EXPECT_EQ(Content(PageFile("1 w"), page).code, kExitUsage);
  EXPECT_EQ(RunCli({"content", "x.pdf"}).code, kExitUsage);
  EXPECT_EQ(RunCli({"content", "x.pdf", "--page"}).code, kExitUsage);
  EXPECT_EQ(RunCli({"content", "--page", "1"}).code, kExitUsage);
  // The arguments are well formed here and only opening the file fails, so the code is
  // kExitFailure and not kExitUsage.
  EXPECT_EQ(RunCli({"content", "/nonexistent.pdf", "--page", "1"}).code, kExitFailure);
}

// A page with forms (one nested, one hidden by its own OC) and a section
// that optional content hides.
std::string FormsFile(const std::string& content) {
  // Object 9 is a group that the default configuration turns off; it hides form 7 through the
  // form's own /OC, and page content through the property name /Off. Form 5 invokes form 6, and
  // form 8 names itself in its resources.
  return BuildPdfFile({
      {1, "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [9 0 R] /D << /OFF [9 0 R] >> "
          ">> >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R /Resources << "
          "/XObject << /Fm 5 0 R /Hid 7 0 R /Self 8 0 R >> /Properties << /Off 9 0 R >> >> >>"},
      {4, StreamObject("", content)},
      {5, StreamObject("/Subtype /Form /BBox [0 0 1 1] /Matrix [2 0 0 2 0 0] "
                       "/Resources << /XObject << /In 6 0 R >> >>",
                       "q 1 w /In Do Q")},
      {6, StreamObject("/Subtype /Form /BBox [0 0 1 1]", "0 0 m 1 1 l S")},
      {7, StreamObject("/Subtype /Form /BBox [0 0 1 1] /OC 9 0 R", "3 w")},
      {8, StreamObject("/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Self 8 0 R >> >>",
                       "4 w /Self Do")},
      {9, "<< /Type /OCG /Name (off) >>"},
  });
}

// The content ends with a q that is never closed, and both runs still expect kExitOk. Without the
// forms option hidden content prints like the rest, with no mark.
TEST(CliContent, FormsFollowTheirDoIndented) {
  const std::string content = "/Fm Do /Hid Do /OC /Off BDC 0 0 m 1 1 l S /Fm Do EMC q 2 w";
  const Outcome plain = Content(FormsFile(content));
  EXPECT_EQ(plain.code, kExitOk) << plain.err;
  EXPECT_EQ(plain.out,
            "/Fm Do\n/Hid Do\n/OC /Off BDC\n0 0 m\n1 1 l\nS\n/Fm Do\nEMC\nq\n2 w\n");
  const Outcome forms = Content(FormsFile(content), "1", true);
  EXPECT_EQ(forms.code, kExitOk) << forms.err;
  // Form 6 sits two levels down, so its lines have four spaces. A hidden Do is marked and not
  // followed, and the BDC and EMC around a hidden section stay unmarked. The /Matrix of form 5
  // adds no cm line.
  EXPECT_EQ(forms.out,
            "/Fm Do\n  q\n  1 w\n  /In Do\n    0 0 m\n    1 1 l\n    S\n  Q\n"
            "% hidden: /Hid Do\n/OC /Off BDC\n% hidden: 0 0 m\n% hidden: 1 1 l\n% hidden: S\n"
            "% hidden: /Fm Do\nEMC\nq\n2 w\n");
  // A form that invokes itself is printed once and reported.
  const Outcome cycle = Content(FormsFile("/Self Do 5 w"), "1", true);
  // The inner /Self Do is printed but not entered, and the page then goes on to 5 w.
  EXPECT_EQ(cycle.code, kExitFailure);
  EXPECT_EQ(cycle.out, "/Self Do\n  4 w\n  /Self Do\n5 w\n");
  EXPECT_EQ(cycle.err, "folivo: FILE: page 1: content damaged\n");
}

// Nesting can run away in two ways, by a form that reaches itself and by a long chain of different
// forms. Both must end with a reported problem, and the last file shows that ordinary nested and
// hidden forms are no problem.
TEST(CliCheck, PlaysFormsAndEndsRunawayNesting) {
  testing::TemporaryFile cycle(".pdf", FormsFile("/Self Do /Fm Do"));
  const Outcome r = RunCli({"check", cycle.path().string()});
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_NE(r.out.find("page 1: content: damaged\n"), std::string::npos) << r.out;
  // 200 forms, each invoking the next.
  std::map<std::int32_t, std::string> objects = {
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Contents 4 0 R "
          "/Resources << /XObject << /F 10 0 R >> >> >>"},
      {4, StreamObject("", "/F Do")},
  };
  // The forms are objects 10 to 209, and object 10 + i invokes 11 + i, so no form repeats and a
  // check for cycles alone would not end the descent.
  for (int i = 0; i < 200; ++i)
    objects[10 + i] = StreamObject("/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /F " +
                                       std::to_string(11 + i) + " 0 R >> >>",
                                   "/F Do");
  testing::TemporaryFile chain(".pdf", BuildPdfFile(objects));
  const Outcome deep = RunCli({"check", chain.path().string()});
  EXPECT_EQ(deep.code, kExitFailure);
  // Only the start of the line is compared, so the test does not depend on which kind of problem
  // is reported.
  EXPECT_NE(deep.out.find("page 1: content: "), std::string::npos) << deep.out;
  testing::TemporaryFile clean(".pdf", FormsFile("/Fm Do /Hid Do"));
  EXPECT_EQ(RunCli({"check", clean.path().string()}).code, kExitOk);
}

// Unlike the content command, check lists the damage among its results on the output stream, with
// a colon after "content". The second file leaves out the bad operator, to show that the exit code
// follows from the damage and not from the page's structure.
TEST(CliCheck, PlaysEveryPageAndReportsDamagedContent) {
  testing::TemporaryFile file(".pdf", PageFile("1 w 1.0 J 2 w"));
  const Outcome r = RunCli({"check", file.path().string()});
  EXPECT_EQ(r.code, kExitFailure);
  EXPECT_NE(r.out.find("page 1: content: damaged\n"), std::string::npos) << r.out;
  testing::TemporaryFile clean(".pdf", PageFile("1 w"));
  EXPECT_EQ(RunCli({"check", clean.path().string()}).code, kExitOk);
}

}  // namespace
}  // namespace folivo::cli
