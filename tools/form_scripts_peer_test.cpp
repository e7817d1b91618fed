// The form function library and the corpus's scripted forms through
// `folivo form --set` against `mutool run` with scripts on
// (scripts/form-scripts-peer.py): every field's value as qpdf reads it and
// the text shown, as pdftotext reads it, agree. Skipped without the peers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace folivo::cli {
namespace {

using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

// A row of the fixture: a text field with its scripts and the value typed.
struct ScriptedField {
  const char* name;
  const char* keystroke;
  const char* format;
  const char* validate;
  const char* calculate;
  const char* typed;  // null: not typed (a calculated field)
};

// One field per function and argument pattern, values accepted and refused.
const ScriptedField kLibraryFields[] = {
    {"n1", "AFNumber_Keystroke(2, 0, 0, 0, \"\", true);", "AFNumber_Format(2, 0, 0, 0, \"\", true);", "", "", "12.5"},
    {"n2", "AFNumber_Keystroke(2, 0, 0, 0, \"\", true);", "AFNumber_Format(2, 0, 0, 0, \"\", true);", "", "", "12a"},
    {"n3", "AFNumber_Keystroke(2, 2, 0, 0, \"\", true);", "AFNumber_Format(2, 2, 0, 0, \"\", true);", "", "", "1234,5"},
    {"n4", "AFNumber_Keystroke(0, 1, 1, 0, \"$\", true);", "AFNumber_Format(0, 1, 1, 0, \"$\", true);", "", "", "-1234"},
    {"n5", "AFNumber_Keystroke(1, 0, 2, 0, \" EUR\", false);", "AFNumber_Format(1, 0, 2, 0, \" EUR\", false);", "",
     "", "-1234.56"},
    {"n6", "AFNumber_Keystroke(2, 3, 3, 0, \"\", true);", "AFNumber_Format(2, 3, 3, 0, \"\", true);", "", "",
     "-1234,5"},
    // Typed a character at a time, the "." of this comma-decimal field is
    // taken for its comma, as mutool (which runs no keystroke before the
    // commit) takes it.
    {"n7", "AFNumber_Keystroke(2, 3, 3, 0, \"\", true);", "AFNumber_Format(2, 3, 3, 0, \"\", true);", "", "",
     "-1234.5"},
    // Kept: mutool shows percentages without their "%" (V agrees).
    {"p1", "AFPercent_Keystroke(2, 0);", "AFPercent_Format(2, 0);", "", "", "0.5"},
    {"p2", "AFPercent_Keystroke(0, 1);", "AFPercent_Format(0, 1);", "", "", "12.344"},
    // Kept: 12.345 * 100 is 1234.5, rounded up as JavaScript's toFixed
    // rounds; mutool rounds it to even (1234), and drops the "%".
    {"p3", "AFPercent_Keystroke(0, 1);", "AFPercent_Format(0, 1);", "", "", "12.345"},
    {"d1", "AFDate_KeystrokeEx(\"mm/dd/yyyy\");", "AFDate_FormatEx(\"mm/dd/yyyy\");", "", "", "12/25/2024"},
    {"d2", "AFDate_KeystrokeEx(\"mm/dd/yyyy\");", "AFDate_FormatEx(\"mm/dd/yyyy\");", "", "", "no date"},
    {"d3", "AFDate_KeystrokeEx(\"dd-mmm-yyyy\");", "AFDate_FormatEx(\"dd-mmm-yyyy\");", "", "", "05-Mar-2024"},
    {"d4", "AFDate_Keystroke(1);", "AFDate_Format(1);", "", "", "3/5/24"},
    {"t1", "AFTime_Keystroke(0);", "AFTime_Format(0);", "", "", "12:30"},
    {"t2", "AFTime_Keystroke(1);", "AFTime_Format(1);", "", "", "13:05"},
    {"t3", "AFTime_Keystroke(3);", "AFTime_FormatEx(\"HH:MM:ss\");", "", "", "9:05:03"},
    {"z1", "AFSpecial_Keystroke(0);", "AFSpecial_Format(0);", "", "", "12345"},
    {"z2", "AFSpecial_Keystroke(0);", "AFSpecial_Format(0);", "", "", "1234"},
    {"z3", "AFSpecial_Keystroke(1);", "AFSpecial_Format(1);", "", "", "123456789"},
    {"ph", "AFSpecial_Keystroke(2);", "AFSpecial_Format(2);", "", "", "5551234567"},
    {"ss", "AFSpecial_Keystroke(3);", "AFSpecial_Format(3);", "", "", "123456789"},
    {"sx", "AFSpecial_KeystrokeEx(\"99-AAA\");", "AFSpecial_KeystrokeEx(\"99-AAA\");", "", "", "12-ABC"},
    {"r1", "", "", "AFRange_Validate(true, 0, true, 10);", "", "5"},
    {"r2", "", "", "AFRange_Validate(true, 0, true, 10);", "", "11"},
    {"sum", "", "AFNumber_Format(2, 0, 0, 0, \"\", true);", "", "AFSimple_Calculate(\"SUM\", \"n1, r1\");", nullptr},
    {"avg", "", "AFNumber_Format(2, 0, 0, 0, \"\", true);", "", "AFSimple_Calculate(\"AVG\", new Array(\"n1\", \"r1\"));",
     nullptr},
    {"prd", "", "", "", "AFSimple_Calculate(\"PRD\", \"n1, r1\");", nullptr},
    {"min", "", "", "", "AFSimple_Calculate(\"MIN\", \"n1, r1, p1\");", nullptr},
    {"max", "", "", "", "AFSimple_Calculate(\"MAX\", \"n1, r1, p1\");", nullptr},
    {"dbl", "", "AFNumber_Format(1, 0, 0, 0, \"\", true);", "",
     "event.value = this.getField(\"n1\").value * 2 + AFMakeNumber(getField(\"r1\").value);", nullptr},
};

// A PDF string of script text.
std::string PeerPdfString(const std::string& text) {
  std::string out = "(";
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

// The fixture: a page with a row per field (Helvetica 10 pt), each field's
// scripts in its additional actions and the calculated ones in CO.
std::string LibraryForm() {
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
                                      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "", "",
                                      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                                      "/Encoding /WinAnsiEncoding >>"};
  std::string refs, calculated;
  double y = 760;
  for (const ScriptedField& f : kLibraryFields) {
    std::string aa;
    const auto action = [&](const char* key, const char* script) {
      if (*script) aa += std::string("/") + key + " << /S /JavaScript /JS " + PeerPdfString(script) + " >> ";
    };
    action("K", f.keystroke);
    action("F", f.format);
    action("V", f.validate);
    action("C", f.calculate);
    const std::string rect = "[72 " + std::to_string(y) + " 272 " + std::to_string(y + 18) + "]";
    objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Tx /T (" + std::string(f.name) + ") /Rect " + rect +
                      " /P 3 0 R /F 4 /DA (/Helv 10 Tf 0 g) /AA << " + aa + ">> >>");
    const std::string ref = std::to_string(objects.size()) + " 0 R ";
    refs += ref;
    if (*f.calculate) calculated += ref;
    y -= 24;
  }
  objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + refs + "] >>";
  objects[3] = "<< /Fields [" + refs + "] /CO [" + calculated + "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 5 0 R >> >> >>";
  return folivo::testing::WritePdf(objects);
}

bool HaveFormPeers() {
  return folivo::testing::HaveProgram("mutool") && folivo::testing::HaveProgram("qpdf") &&
         folivo::testing::HaveProgram("pdftotext") &&
         RunCommand("/usr/bin/python3 -c 'import pikepdf' 2>/dev/null").exit_code == 0;
}

std::string PeerCommand(const std::string& arguments) {
  return "/usr/bin/python3 " +
         ShellQuote((folivo::testing::SourceDir() / "scripts" / "form-scripts-peer.py").string()) + " " +
         ShellQuote(FOLIVO_EXECUTABLE) + " " + arguments + " 2>&1";
}

TEST(FormScriptsPeer, LibraryFunctionsFilledAgreeWithMutool) {
  if (!HaveFormPeers()) GTEST_SKIP() << "mupdf-tools, qpdf, poppler-utils or python3-pikepdf not installed";
  const folivo::testing::TemporaryDirectory dir;
  const std::filesystem::path pdf = dir.path() / "library.pdf";
  std::ofstream(pdf, std::ios::binary) << LibraryForm();
  const std::string typed = "'a \".\" typed into a comma-decimal field is refused at its keystroke'";
  const std::string percent = "'mutool shows no \"%\"'";
  std::string arguments = "--keep library.pdf n7 " + typed + " --keep library.pdf text:n7 " + typed +
                          " --keep library.pdf text:p1 " + percent + " --keep library.pdf text:p2 " + percent +
                          " --keep library.pdf text:p3 'mutool rounds 1234.5 to even and shows no \"%\"'" +
                          " --file " + ShellQuote(pdf.string());
  for (const ScriptedField& f : kLibraryFields)
    if (f.typed) arguments += " --set " + ShellQuote(std::string(f.name) + "=" + f.typed);
  const auto r = RunCommand(PeerCommand(arguments));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find(" 0 differ"), std::string::npos) << r.out;
}

TEST(FormScriptsPeer, CorpusFormsFilledAgreeWithMutool) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  if (!HaveFormPeers()) GTEST_SKIP() << "mupdf-tools, qpdf, poppler-utils or python3-pikepdf not installed";
  struct Case {
    const char* file;
    std::vector<const char*> sets;
  };
  const Case cases[] = {
      {"issue15092.pdf", {"value1=1.5", "value2=2", "value3=4"}},
      {"issue15096.pdf", {"value1=10", "value2=2.25"}},
      {"issue18536.pdf", {"Text1=2", "Text2=3", "Text4=4", "Text5=5"}},
      {"bug1918115.pdf", {"Text4=3", "Text5=50"}},
      // The first calculate script throws; the pass goes on.
      {"issue18561.pdf", {"Text1=5", "Text2=6"}},
      {"issue17540.pdf", {"f1=10"}},
      // A date the keystroke script accepts, and one it refuses.
      {"dates.pdf", {"Date1_af_date=5-Mar-24", "Date3_af_date=not a date"}},
  };
  // Kept: the first of the two widgets of "total" carries a V of its own
  // (3); the field's value, on their parent, is what we show, mutool that V.
  std::string arguments = " --keep issue15092.pdf text:total 'a widget with a V of its own'";
  bool any = false;
  for (const Case& c : cases) {
    const std::filesystem::path pdf = corpus / "pdfjs" / "test" / "pdfs" / c.file;
    if (!std::filesystem::exists(pdf)) continue;
    any = true;
    arguments += " --file " + ShellQuote(pdf.string());
    for (const char* set : c.sets) arguments += " --set " + ShellQuote(set);
  }
  if (!any) GTEST_SKIP() << "none of the forms in the corpus";
  const auto r = RunCommand(PeerCommand(arguments));
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find(" 0 differ"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace folivo::cli
