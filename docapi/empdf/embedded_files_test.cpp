// Embedded files and portfolio folders through the document, and the
// corpus's attachment files against pdfdetach and qpdf.
#include "docapi/empdf/embedded_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/testing/paged_pdf.h"
#include "docapi/empdf/testing/recording_client.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

using folivo::testing::ReadFile;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;

// Records the file data the document streams, and stops after a number
// of blocks when asked.
class AttachmentClient : public testing::RecordingClient {
 public:
  std::vector<std::string> events;
  std::string data;
  int continueFor = -1;  // blocks allowed; -1 for all

  bool shouldContinueOperation(std::int32_t kind) override {
    EXPECT_EQ(kind, nqdoc::kOperationPortfolioFileData);
    if (continueFor == 0) return false;
    if (continueFor > 0) --continueFor;
    return true;
  }
  void portfolioFileDataBegin(const nq::String& name) override {
    events.push_back("begin " + std::string(name.view()));
  }
  void portfolioFileDataReceived(const std::uint8_t* bytes, std::size_t length) override {
    events.push_back("received " + std::to_string(length));
    data.append(reinterpret_cast<const char*>(bytes), length);
  }
  void portfolioFileDataEnd() override { events.push_back("end"); }
};

std::string AttachmentStream(const std::string& data) {
  return "<< /Type /EmbeddedFile /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

std::string PortfolioPdf(bool collection) {
  return testing::PagedPdf(
      1,
      std::string(collection ? "/Collection << /Folders 40 0 R /View /H >> " : "") +
          "/Names << /EmbeddedFiles 50 0 R >>",
      {{40, "<< /Type /Folder /ID 0 /Child 41 0 R >>"},
       {41, "<< /Name (A) /ID 1 /Child 43 0 R /Next 42 0 R >>"},
       {42, "<< /Name (C) /ID 2 >>"},
       {43, "<< /Name (B) /ID 3 /Next 43 0 R >>"},
       // Three levels: every depth is read.
       {50, "<< /Kids [51 0 R] >>"},
       {51, "<< /Kids [52 0 R 51 0 R] >>"},
       {52,
        "<< /Names [(<3>report.pdf) 60 0 R (plain.pdf) 61 0 R (<1>evil) 62 0 R "
        "(<1>dots) 63 0 R] >>"},
       {60, "<< /Type /Filespec /F (docs/report.pdf) /EF << /F 70 0 R >> >>"},
       {61, "<< /Type /Filespec /F (x.pdf) /UF (plain.pdf) /EF << /F 71 0 R >> >>"},
       {62, "<< /Type /Filespec /F (..\\\\..\\\\ev\\001il.sh) /EF << /F 72 0 R >> >>"},
       {63, "<< /Type /Filespec /F (a/..) /EF << /F 71 0 R >> >>"},
       {70, AttachmentStream("report bytes")},
       {71, AttachmentStream("")},
       {72, AttachmentStream(std::string(5000, 'x'))}});
}

struct Portfolio {
  AttachmentClient client;
  testing::DocumentPointer document;
  explicit Portfolio(bool collection = true) {
    document = testing::OpenBytes(client, PortfolioPdf(collection));
  }
  PDFDocument& pdf() { return static_cast<PDFDocument&>(*document); }
  std::vector<std::string> files(const char* path) {
    std::vector<std::string> names;
    for (const nq::String& name : pdf().getPortfolioChildrenFileNames(nq::String(path)))
      names.emplace_back(name.view());
    return names;
  }
  std::vector<std::string> folders(const char* path) {
    std::vector<std::string> names;
    for (const nq::String& name : pdf().getPortfolioChildrenFolderNames(nq::String(path)))
      names.emplace_back(name.view());
    return names;
  }
};

TEST(EmbeddedFiles, FoldersByPathAndTheirFiles) {
  Portfolio doc;
  ASSERT_TRUE(doc.pdf().isPortfolio());
  struct Case {
    const char* path;
    std::int32_t id;
    std::vector<std::string> files;
  } cases[] = {
      {"/", 0, {"plain.pdf"}},
      {"", 0, {"plain.pdf"}},
      {"/A//B/", 3, {"report.pdf"}},
      {"A", 1, {"evil.sh", kUnnamedAttachment}},
      {"/C", 2, {}},
      {"/X", -1, {}},
      {"/A/C", -1, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(doc.pdf().getPortfolioFolderIndex(nq::String(c.path)), c.id) << c.path;
    EXPECT_EQ(doc.pdf().portfolioFolderExists(nq::String(c.path)), c.id != -1) << c.path;
    EXPECT_EQ(doc.files(c.path), c.files) << c.path;
  }
  EXPECT_EQ(doc.folders("/"), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(doc.folders("/A"), (std::vector<std::string>{"B"}));  // B's Next loop ends
  EXPECT_EQ(doc.pdf().getFolderNameForIndex(0).view(), "/");
  EXPECT_EQ(doc.pdf().getFolderNameForIndex(3).view(), "B");
  EXPECT_TRUE(doc.pdf().getFolderNameForIndex(9).isNull());
  EXPECT_TRUE(doc.pdf().getFolderNameForIndex(-1).isNull());
  EXPECT_EQ(doc.pdf().getDefaultattachmentPath().view(), "report.pdf");
  EXPECT_TRUE(doc.pdf().portfolioFileExists(nq::String("/A/B"), nq::String("report.pdf")));
  EXPECT_FALSE(doc.pdf().portfolioFileExists(nq::String("/"), nq::String("report.pdf")));
}

TEST(EmbeddedFiles, WithoutCollectionEveryPathIsTheRoot) {
  Portfolio doc(false);
  EXPECT_FALSE(doc.pdf().isPortfolio());
  EXPECT_EQ(doc.pdf().getPortfolioFolderIndex(nq::String("/A/B")), 0);
  EXPECT_EQ(doc.pdf().getPortfolioFolderIndex(nq::String()), -1);
  EXPECT_EQ(doc.files("/anything"), (std::vector<std::string>{"plain.pdf"}));
  EXPECT_TRUE(doc.folders("/").empty());
  EXPECT_EQ(doc.pdf().getDefaultattachmentPath().view(), "");
}

TEST(EmbeddedFiles, FileDataInBlocksAndCancelled) {
  Portfolio doc;
  ASSERT_TRUE(doc.pdf().getPortfolioFileData(nq::String("/A/B"), nq::String("report.pdf")));
  EXPECT_EQ(doc.client.data, "report bytes");
  EXPECT_EQ(doc.client.events,
            (std::vector<std::string>{"begin report.pdf", "received 12", "received 0", "end"}));

  doc.client.events.clear();
  ASSERT_TRUE(doc.pdf().getPortfolioFileData(nq::String("/"), nq::String("plain.pdf")));
  EXPECT_EQ(doc.client.events, (std::vector<std::string>{"begin plain.pdf", "received 0", "end"}));

  doc.client.events.clear();
  doc.client.data.clear();
  doc.client.continueFor = 1;
  EXPECT_FALSE(doc.pdf().getPortfolioFileData(nq::String("/A"), nq::String("evil.sh")));
  EXPECT_EQ(doc.client.events, (std::vector<std::string>{"begin evil.sh", "received 2048"}));

  doc.client.events.clear();
  EXPECT_FALSE(doc.pdf().getPortfolioFileData(nq::String("/"), nq::String("missing")));
  EXPECT_TRUE(doc.client.events.empty());
}

TEST(EmbeddedFiles, NamesGivenToTheClientArePlainBaseNames) {
  struct Case {
    const char* name;
    const char* plain;
  } cases[] = {
      {"report.pdf", "report.pdf"},
      {"docs/report.pdf", "report.pdf"},
      {"..\\..\\x.sh", "x.sh"},
      {"a/b\\c", "c"},
      {"..", kUnnamedAttachment},
      {"a/.", kUnnamedAttachment},
      {"", kUnnamedAttachment},
      {"dir/", kUnnamedAttachment},
      {"t\x01\x1F\x7Fx\xCF\x80", "tx\xCF\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(plainFileName(c.name), c.plain) << c.name;
}

// Files whose names clash in their folder (the same name, a name the
// numbering would give, names that leave nothing) are each listed under a
// name of its own and each streams its own bytes under it.
TEST(EmbeddedFiles, NamesThatClashAreMadeUniqueAndEachFileIsItself) {
  const struct {
    const char* given;
    const char* listed;
  } files[] = {{"dup.txt", "dup.txt"},       {"dup.txt", "dup (2).txt"}, {"dup (1).txt", "dup (1).txt"},
               {"dup.txt", "dup (3).txt"},   {"..", "attachment"},       {".", "attachment (1)"},
               {"", "attachment (2)"},       {"notes", "notes"},         {"notes", "notes (1)"}};
  std::string names;
  std::map<int, std::string> objects;
  for (int i = 0; i < static_cast<int>(std::size(files)); ++i) {
    names += "(" + std::to_string(i) + ") " + std::to_string(60 + i) + " 0 R ";
    objects[60 + i] = "<< /Type /Filespec /F (" + std::string(files[i].given) + ") /EF << /F " +
                      std::to_string(80 + i) + " 0 R >> >>";
    objects[80 + i] = AttachmentStream("payload " + std::to_string(i));
  }
  objects[50] = "<< /Names [" + names + "] >>";
  AttachmentClient client;
  const testing::DocumentPointer document =
      testing::OpenBytes(client, testing::PagedPdf(1, "/Names << /EmbeddedFiles 50 0 R >>", objects));
  auto& pdf = static_cast<PDFDocument&>(*document);
  std::vector<std::string> listed;
  for (const nq::String& name : pdf.getPortfolioChildrenFileNames(nq::String("/"))) listed.emplace_back(name.view());
  ASSERT_EQ(listed.size(), std::size(files));
  for (int i = 0; i < static_cast<int>(std::size(files)); ++i) {
    SCOPED_TRACE(files[i].listed);
    EXPECT_EQ(listed[i], files[i].listed);
    client.data.clear();
    client.events.clear();
    ASSERT_TRUE(pdf.getPortfolioFileData(nq::String("/"), nq::String(files[i].listed)));
    EXPECT_EQ(client.data, "payload " + std::to_string(i));
    EXPECT_EQ(client.events.front(), std::string("begin ") + files[i].listed);
  }
}

// pdfdetach's names, in its order, and each file's bytes as pdfdetach and
// qpdf save them, on the corpus's attachment files (an encrypted one with
// its user password).
TEST(EmbeddedFiles, CorpusAttachmentsAgreeWithPdfdetachAndQpdf) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("pdfdetach");
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const std::filesystem::path folder = corpus / "qpdf/qpdf/qtest/qpdf";
  const folivo::testing::TemporaryDirectory dir;
  struct File {
    const char* name;
    const char* password;
  } files[] = {{"attachment-fields.pdf", ""},
               {"add-attachments-2.pdf", ""},
               {"job-json-add-attachments.pdf", ""},
               {"enc-XI-attachments-base.pdf", ""},
               {"enc-XI-R6,V5,U=view,attachments,cleartext-metadata.pdf", "view"}};
  for (const File& f : files) {
    const std::filesystem::path path = folder / f.name;
    if (!std::filesystem::exists(path)) continue;
    const std::string quoted = ShellQuote(path.string());
    const std::string password = std::string(" -upw ") + ShellQuote(f.password);
    std::istringstream listing(RunCommand("pdfdetach -list" + password + " " + quoted).out);
    std::vector<std::string> expected;
    std::string line;
    std::getline(listing, line);  // "N embedded files"
    while (std::getline(listing, line))
      if (const std::size_t colon = line.find(": "); colon != std::string::npos)
        expected.push_back(line.substr(colon + 2));
    EXPECT_FALSE(expected.empty()) << f.name;

    AttachmentClient client;
    if (*f.password) client.passwords.push_back(std::string(f.password));
    auto document = testing::OpenDocument(client, testing::FileURL(path.string()));
    auto& pdf = static_cast<PDFDocument&>(*document);
    ASSERT_TRUE(pdf.loaded()) << f.name;
    std::vector<std::string> names;
    for (const nq::String& name : pdf.getPortfolioChildrenFileNames(nq::String("/")))
      names.emplace_back(name.view());
    // pdfdetach's names, a name met again numbered ("auto-2 (1)"), each
    // name once.
    ASSERT_EQ(names.size(), expected.size()) << f.name;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] != expected[i]) {
        EXPECT_EQ(names[i].rfind(std::filesystem::path(expected[i]).stem().string() + " (", 0), 0u) << names[i];
      }
    }
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << f.name;

    // Bytes of each file, under its own name, against pdfdetach.
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string saved = (dir.path() / ("file" + std::to_string(i))).string();
      RunCommand("pdfdetach" + password + " -save " + std::to_string(i + 1) + " -o " +
                 ShellQuote(saved) + " " + quoted);
      client.data.clear();
      ASSERT_TRUE(pdf.getPortfolioFileData(nq::String("/"), nq::String(names[i].c_str())))
          << f.name << " " << names[i];
      EXPECT_EQ(client.data, ReadFile(saved)) << f.name << " " << names[i];
    }
    // And qpdf's reading of the first file by its key.
    const std::string keys =
        RunCommand("qpdf --password=" + ShellQuote(f.password) + " --list-attachments " + quoted)
            .out;
    const std::string first_key = keys.substr(0, keys.find(" -> "));
    if (!first_key.empty() && !names.empty()) {
      const std::string bytes =
          RunCommand("qpdf --password=" + ShellQuote(f.password) +
                     " --show-attachment=" + ShellQuote(first_key) + " " + quoted)
              .out;
      client.data.clear();
      ASSERT_TRUE(pdf.getPortfolioFileData(nq::String("/"), nq::String(names[0].c_str())));
      EXPECT_EQ(client.data, bytes) << f.name;
    }
  }
}

}  // namespace
}  // namespace empdf
