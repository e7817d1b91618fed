// Form, script and permission queries through the document, with qpdf's
// reading of encrypted copies as the oracle for the security bits.
#include "docapi/empdf/form_queries.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/testing/paged_pdf.h"
#include "docapi/empdf/testing/recording_client.h"
#include "engine/store/permission_handler.h"
#include "engine/store/security/test_encrypted_files.h"
#include "engine/store/store.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

// Builds a one-page PDF in memory from the given catalog entries, objects and trailer, opens it
// through the document API and keeps it open for queries. The client is declared before the
// document, so it is constructed first and destroyed last: the document is still able to reach its
// client while it is being torn down.
struct Queried {
  testing::RecordingClient client;
  testing::DocumentPointer document;
  Queried(const std::string& catalog, const std::map<int, std::string>& objects = {},
          const std::string& trailer = "") {
    // Opened in the body and not in an initializer list, because the call needs the finished
    // client.
    document = testing::OpenBytes(client, testing::PagedPdf(1, catalog, objects, trailer));
  }
  PDFDocument& pdf() { return static_cast<PDFDocument&>(*document); }
  // Takes plain integers, so that a test can also pass values outside the enumerations, such as
  // object 3 or operation 7. The last argument selects the answers without usage rights.
  std::int32_t ask(int object, int operation, bool without = false) {
    return pdf().getPermission(static_cast<nqdoc::PermReqObj>(object),
                               static_cast<nqdoc::PermReqOpr>(operation), without);
  }
  // The 21 answers, row by row: "1111333" for the document and so on.
  std::string matrix(bool without = false) {
    // Object is the row and operation the column. In "3311113 1113333 1113331" the sixth digit of
    // the first row is ask(0, 5), printing the document, and the last digit of all is ask(2, 6),
    // filling in a field.
    std::string cells;
    for (int object = 0; object < 3; ++object) {
      for (int operation = 0; operation < 7; ++operation)
        cells += std::to_string(ask(object, operation, without));
      if (object < 2) cells += ' ';
    }
    return cells;
  }
};

std::string ScriptDeflated(const std::string& bytes) {
  // compressBound gives the worst-case size, so compress has room whatever the input. The length
  // goes in as the capacity and comes back as the bytes written, which is why the string is cut to
  // it afterwards.
  uLongf length = compressBound(bytes.size());
  std::string out(length, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &length,
           reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
  out.resize(length);
  return out;
}

// The /Length counts the data alone; the line break before endstream lies outside it.
std::string QueryStream(const std::string& dictionary, const std::string& data) {
  return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// The answer table: rows document, annotations, fields; columns create,
// delete, modify, copy, print high, print, fill in.
TEST(Permissions, AnswersFollowSignaturesUsageRightsAndTheTable) {
  // The lambda is called on the spot with 2, so docmdp is a finished string that holds /P 2.
  const std::string docmdp = [](int p) {
    return "/Perms << /DocMDP << /Reference [<< /TransformMethod /DocMDP /TransformParams << /P " +
           std::to_string(p) + " >> >>] >> >>";
  }(2);
  // Each case has two expected matrices. They differ only where a usage rights entry is present:
  // the second ignores that entry and equals the plain document's. With UR3 granting /Annots
  // [/Create] the second row starts 100, create but neither delete nor modify. Its /FillIn under
  // /Form leaves the last digit 0, while the next case, with /FullSave, makes it 1.
  struct Case {
    const char* what;
    std::string catalog;
    std::map<int, std::string> objects;
    const char* withRights;
    const char* withoutRights;
  } cases[] = {
      {"nothing", "", {}, "3311113 1113333 1113331", "3311113 1113333 1113331"},
      {"certified, P 2",
       "/AcroForm << /SigFlags 3 /Fields [] >> " + docmdp,
       {},
       "0001113 0003333 0003331",
       "0001113 0003333 0003331"},
      {"SigFlags 0 ignores DocMDP",
       "/AcroForm << /SigFlags 0 /Fields [] >> " + docmdp,
       {},
       "3311113 1113333 1113331",
       "3311113 1113333 1113331"},
      {"no AcroForm, DocMDP P 1",
       "/Perms << /DocMDP << /Reference [<< /TransformMethod /DocMDP /TransformParams << /P 1 "
       ">> >>] >> >>",
       {},
       "0001110 0003330 0003330",
       "0001110 0003330 0003330"},
      {"DocMDP P 3 keeps annotations",
       "/Perms << /DocMDP << /Reference [<< /TransformMethod /DocMDP /TransformParams << /P 3 "
       ">> >>] >> >>",
       {},
       "0001113 1113333 0003331",
       "0001113 1113333 0003331"},
      {"a field locked with P 1",
       "/AcroForm << /SigFlags 3 /Fields [5 0 R 6 0 R] >>",
       {{5, "<< /FT /Tx /T (t) >>"}, {6, "<< /FT /Sig /T (s) /Lock << /P 1 >> >>"}},
       "0001110 0003330 0003330",
       "0001110 0003330 0003330"},
      {"a lock inherited through Kids, fields that loop",
       "/AcroForm << /SigFlags 3 /Fields [5 0 R] >>",
       {{5, "<< /FT /Sig /T (p) /Kids [6 0 R 5 0 R] >>"},
        {6, "<< /T (k) /Kids [7 0 R] /Lock << /P 2 >> >>"},
        {7, "<< /Subtype /Widget /Parent 6 0 R >>"}},
       "0001113 0003333 0003331",
       "0001113 0003333 0003331"},
      {"UR3 granting annotation Create only",
       "/Perms << /UR3 << /Reference [<< /TransformMethod /UR3 /TransformParams << /Annots "
       "[/Create] /Form [/FillIn] >> >>] >> >>",
       {},
       "0001113 1003333 0003330",
       "3311113 1113333 1113331"},
      {"UR3 with FullSave reads Form",
       "/Perms << /UR3 << /Reference [<< /TransformMethod /UR3 /TransformParams << /Document "
       "[/FullSave] /Form [/FillIn] >> >>] >> >>",
       {},
       "0001113 0003333 0003331",
       "3311113 1113333 1113331"},
      {"legacy UR reads Form",
       "/Perms << /UR << /Reference [<< /TransformMethod /UR /TransformParams << /Form [/Add "
       "/FillIn] >> >>] >> >>",
       {},
       "0001113 0003333 1003331",
       "3311113 1113333 1113331"},
  };
  for (const Case& c : cases) {
    Queried doc(c.catalog, c.objects);
    EXPECT_EQ(doc.matrix(), c.withRights) << c.what;
    EXPECT_EQ(doc.matrix(true), c.withoutRights) << c.what;
    // An object outside the table answers 2 and an operation outside it answers 3, whatever the
    // document holds. The 3 also stands inside the matrices, for pairs such as creating the plain
    // document.
    EXPECT_EQ(doc.ask(3, 0), 2) << c.what;
    EXPECT_EQ(doc.ask(0, 7), 3) << c.what;
  }
}

// Printing is granted in all the well-formed cases above, so a 0 for it here comes from the failed
// read of the form. The failure must turn into a refusal plus a report to the client, not into an
// exception.
TEST(Permissions, MalformedEntriesAnswerNoAndReport) {
  Queried doc("/AcroForm << /SigFlags 3 >>");  // no Fields
  EXPECT_EQ(doc.ask(0, 5), 0);
  EXPECT_FALSE(testing::RecordingClient::errorTexts(doc.pdf()).empty());
}

TEST(Permissions, TheSecurityHandlerPartOfTheTable) {
  using morvane::pdf::permissions::SecurityHandlerAnswer;
  // In two's complement -4 has all bits set but the lowest two.
  const std::int32_t all = -4;
  // The cover of an encrypted payload with every bit: no edit, but print
  // and copy; any other document with every bit: everything.
  EXPECT_EQ(SecurityHandlerAnswer(all, false, 0, 2), 0);
  EXPECT_EQ(SecurityHandlerAnswer(all, false, 1, 0), 0);
  EXPECT_EQ(SecurityHandlerAnswer(all, false, 2, 6), 0);
  EXPECT_EQ(SecurityHandlerAnswer(all, false, 2, 0), 0);
  EXPECT_EQ(SecurityHandlerAnswer(all, false, 0, 5), 1);
  EXPECT_EQ(SecurityHandlerAnswer(all, false, 0, 3), 1);
  for (const auto& [object, operation] :
       std::initializer_list<std::pair<int, int>>{{0, 2}, {1, 0}, {1, 2}, {2, 0}, {2, 6}})
    EXPECT_EQ(SecurityHandlerAnswer(all, true, object, operation), 1);
  // Open with fill-in only: fields filled, nothing else.
  EXPECT_EQ(SecurityHandlerAnswer(0x100, true, 2, 6), 1);
  // Deleting a field is granted with 0x28 and refused with 0x20 alone, so the 0x08 bit counts as
  // well. The encrypted copies below are held to the same rule, where fields need both other and
  // annotations.
  EXPECT_EQ(SecurityHandlerAnswer(0x100, true, 2, 0), 0);
  EXPECT_EQ(SecurityHandlerAnswer(0x28, true, 2, 1), 1);
  EXPECT_EQ(SecurityHandlerAnswer(0x20, true, 2, 1), 0);
}

// qpdf's copies with each restriction: print, copy and the edits follow
// what qpdf reads of P.
TEST(Permissions, EncryptedCopiesFollowQpdf) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  using morvane::pdf::security::testing::EncryptedFile;
  using morvane::pdf::security::testing::Encryption;
  // The empty restriction is the control: a copy with nothing taken away. The other entries remove
  // or lower one right each, and the text is added to the checks so that a failure names its copy.
  for (const char* restriction : {"", "--modify=none", "--print=none", "--print=low", "--extract=n",
                                  "--annotate=n", "--form=n"}) {
    const Encryption e{restriction, "", "owner", restriction, 256, 6};
    const EncryptedFile file(e);
    const std::map<std::string, std::string> qpdf = file.QpdfReport("");
    testing::RecordingClient client;
    auto document = testing::OpenBytes(client, file.bytes());
    auto& pdf = static_cast<PDFDocument&>(*document);
    // Answers of a file that did not open would say nothing about its permissions, so the test
    // stops here.
    ASSERT_TRUE(pdf.loaded()) << restriction;
    const auto ask = [&](int object, int operation) {
      return pdf.getPermission(static_cast<nqdoc::PermReqObj>(object),
                               static_cast<nqdoc::PermReqOpr>(operation), false);
    };
    // The key's presence is checked on its own. Without that, a key missing from qpdf's report
    // would read as a refusal and could agree with a wrong 0.
    const auto allowed = [&](const char* key) {
      EXPECT_TRUE(qpdf.count(key)) << key;
      return qpdf.count(key) && qpdf.at(key) == "allowed" ? 1 : 0;
    };
    EXPECT_EQ(ask(0, 5), allowed("print low resolution")) << restriction;
    EXPECT_EQ(ask(0, 4), allowed("print high resolution")) << restriction;
    EXPECT_EQ(ask(0, 3), allowed("extract for any purpose")) << restriction;
    const int other = allowed("modify other"), annotations = allowed("modify annotations");
    EXPECT_EQ(ask(0, 2), other) << restriction;
    // Create, delete and modify. Annotations follow one right, while fields need both; the bool of
    // the && compares as 0 or 1 with the answer.
    for (int operation : {0, 1, 2}) {
      EXPECT_EQ(ask(1, operation), annotations) << restriction;
      EXPECT_EQ(ask(2, operation), other && annotations) << restriction;
    }
    // Filling in is the looser rule: either right is enough, so a copy that refuses only the form
    // right still allows it through the annotation right.
    EXPECT_EQ(ask(2, 6), allowed("modify forms") || annotations) << restriction;
  }
}

TEST(FormQueries, XFAFormsAndTheirDynamicFlag) {
  // The packet leaves config and acrobat open and has a space inside the start tag. It is found
  // all the same, because the reader scans for one element and does not parse the XML.
  const std::string required =
      QueryStream("", "<config><acrobat><dynamicRender >required</dynamicRender>");
  const std::string interactive = QueryStream("", "<dynamicRender>interactive</dynamicRender>");
  struct Case {
    const char* what;
    std::string catalog;
    std::map<int, std::string> objects;
    std::string trailer;
    // The expected answer of isXFAForm, the flag it writes and the answer of hasAcroFormFields.
    // The first case lists a field and still expects false for the last, so an XFA form is not
    // counted as one with AcroForm fields.
    bool xfa, dynamic, fields;
  } cases[] = {
      {"a stream, required",
       "/AcroForm << /XFA 5 0 R /Fields [6 0 R] >>",
       {{5, required}, {6, "<< >>"}},
       "",
       true,
       true,
       false},
      {"a stream, interactive",
       "/AcroForm << /XFA 5 0 R >>",
       {{5, interactive}},
       "",
       true,
       false,
       false},
      {"packets: only config is read",
       "/AcroForm << /XFA [(template) 5 0 R (config) 6 0 R] >>",
       {{5, required}, {6, interactive}},
       "",
       true,
       false,
       false},
      {"packets: config required",
       "/AcroForm << /XFA [(template) 5 0 R (config) 6 0 R] >>",
       {{5, interactive}, {6, required}},
       "",
       true,
       true,
       false},
      {"no XFA, fields", "/AcroForm << /Fields [6 0 R] >>", {{6, "<< >>"}}, "", false, false, true},
      {"no XFA, empty fields", "/AcroForm << /Fields [] >>", {}, "", false, false, false},
      {"no AcroForm", "", {}, "", false, false, false},
  };
  for (const Case& c : cases) {
    Queried doc(c.catalog, c.objects, c.trailer);
    // Starts as true, so the cases that expect false also prove that isXFAForm writes the flag,
    // even when its own answer is false.
    bool dynamic = true;
    EXPECT_EQ(doc.pdf().isXFAForm(&dynamic), c.xfa) << c.what;
    EXPECT_EQ(dynamic, c.dynamic) << c.what;
    EXPECT_EQ(doc.pdf().hasAcroFormFields(), c.fields) << c.what;
  }
}

TEST(FormQueries, NeedAppearancesAndItsRemoval) {
  Queried doc("/AcroForm << /NeedAppearances true /Fields [] >>");
  EXPECT_TRUE(doc.pdf().needAppearances());
  doc.pdf().deleteNeedAppearancesKey();
  EXPECT_FALSE(doc.pdf().needAppearances());
  // Without an AcroForm the removal must do nothing at all: it creates no form, leaves the store
  // unmodified and reports no error.
  Queried none("");
  none.pdf().deleteNeedAppearancesKey();
  EXPECT_FALSE(none.pdf().needAppearances());
  EXPECT_FALSE(none.pdf().store()->IsModified());
  EXPECT_TRUE(testing::RecordingClient::errorTexts(none.pdf()).empty());
}

// The UTF-16 bytes are FE FF and then B, ( and ) in two bytes each, eight in all. The length is
// passed because the text holds zero bytes, and the literal is split after \x00 because the hex
// escape would otherwise take the B as a further digit.
TEST(FormQueries, DocumentScriptsOneALine) {
  // A script ending in a // comment would swallow the next one if they
  // were joined directly; the second tree level is read too, and a UTF-16
  // stream is decoded.
  const std::string utf16 = std::string(
      "\xFE\xFF\x00"
      "B\x00"
      "(\x00"
      ")",
      8);
  Queried doc("/Names << /JavaScript 5 0 R >>",
              {{5, "<< /Kids [6 0 R 7 0 R] >>"},
               {6, "<< /Names [(a) << /S /JavaScript /JS (A\\(\\); // note) >>] >>"},
               {7, "<< /Names [(b) << /S /JavaScript /JS 8 0 R >>] >>"},
               {8, QueryStream("", utf16)}});
  // The line break stands between the scripts only: none follows the last one.
  EXPECT_EQ(std::string(doc.pdf().getDocumentJavaScript().c_str()), "A(); // note\nB()");
}

TEST(FormQueries, ElementScanRules) {
  // The text runs to the next "<", whose tag is not looked at, and loses its white space, so "re
  // quired<" gives "required". An attribute in the start tag, an end tag in its place, or no "<"
  // after the text each make the element not found.
  struct Case {
    const char* data;
    bool found;
    const char* text;
  } cases[] = {
      {"<a><dynamicRender>required</dynamicRender>", true, "required"},
      {"<dynamicRender >re quired<", true, "required"},
      {"<dynamicRender x='1'>required<", false, ""},
      {"</dynamicRender>required<", false, ""},
      {"<dynamicRender>required", false, ""},
  };
  for (const Case& c : cases) {
    // The stream is fetched by its object number, so the Metadata entry only gives it a place in
    // the file.
    Queried doc("/Metadata 5 0 R", {{5, QueryStream("", c.data)}});
    // Fresh for each case, so the empty text expected with a false answer shows that a failed scan
    // leaves nothing behind.
    std::string text;
    const morvane::pdf::store::Dictionary stream =
        doc.pdf().store()->GetObject({5, 0}).AsDictionary();
    EXPECT_EQ(findElementText(stream, "dynamicRender", &text), c.found) << c.data;
    EXPECT_EQ(text, c.text) << c.data;
  }
}

// The limit counts decoded bytes: the spaces shrink to a small file, yet unpack to 17 MiB. The
// answer keeps the first 16 << 20 = 16,777,216 of them and the overrun is reported, so a cut
// script does not pass unnoticed.
TEST(FormQueries, AScriptStreamIsReadTo16MiB) {
  // A Flate stream of 17 MiB of spaces.
  const std::string big(std::size_t{17} << 20, ' ');
  const std::string packed = ScriptDeflated(big);
  Queried doc("/Names << /JavaScript << /Names [(a) << /JS 5 0 R >>] >> >>",
              {{5, QueryStream("/Filter /FlateDecode", packed)}});
  EXPECT_EQ(doc.pdf().getDocumentJavaScript().length(), kStreamBytesLimit);
  EXPECT_FALSE(testing::RecordingClient::errorTexts(doc.pdf()).empty());
}

}  // namespace
}  // namespace empdf
