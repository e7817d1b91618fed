// A document is modified whenever a save would write bytes other than the
// file's, whichever kinds of change made it so and whether or not they have
// undo records: every kind of change is kept while an edit of another kind
// is undone, and the file saved then holds it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/empdf/testing/recording_client.h"
#include "docapi/nq/comment.h"
#include "engine/authoring/authoring_cache.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/transaction_manager.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"
#include "engine/store/testing/pdf_syntax.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

namespace store = morvane::pdf::store;
using folivo::testing::ReadFile;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;
using morvane::pdf::document::PageID;
using morvane::pdf::transactions::NullFunctor;
using morvane::pdf::transactions::TransactionInfo;
using morvane::pdf::transactions::TransactionLock;
using morvane::pdf::transactions::TransactionManager;

// A paragraph on page 1, a text field on page 2.
std::string TwoPagesWithAField() {
  return folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [8 0 R] >> >>",
      "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      store::testing::StreamObject("",
                                   "BT /F1 10 Tf 12 TL 50 700 Td (First paragraph, its first line) Tj "
                                   "ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R /Annots [8 0 R] >>",
      store::testing::StreamObject("", "BT /F1 10 Tf 50 700 Td (page two) Tj ET"),
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (before) /Rect [50 600 250 620] "
      "/P 6 0 R >>",
  });
}

// What the paragraph editor prints for its commit.
std::string Printed() {
  return folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      store::testing::StreamObject("", "BT /F1 10 Tf 50 700 Td (Replaced words) Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
  });
}

struct Document {
  Document() {
    morvane::pdf::render::InstallDocumentFonts();
    path = folder.path() / "doc.pdf";
    original = TwoPagesWithAField();
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(original.data(), 1, original.size(), file);
    std::fclose(file);
    // The manager binds the store as the document opens.
    document.reset(provider.createDocument(&client, nq::String("application/pdf")));
    client.document = document.get();
    document->setTransactionManager(&manager);
    document->setURL(nq::String(testing::FileURL(path.string()).c_str()));
    renderer = static_cast<PDFRenderer*>(document->createRenderer(nullptr));
    engine = *document->getEngineDocument();
    const auto& map = morvane::pdf::document::GetPageMap(engine->caches(), engine->store());
    page1 = map.GetPageIDForIndex(0);
    page2 = map.GetPageIDForIndex(1);
  }
  ~Document() { renderer->release(); }

  PDFDocument& pdf() { return static_cast<PDFDocument&>(*document); }
  store::Store& store() { return engine->store(); }
  void Record(std::vector<morvane::pdf::transactions::TransactionFunction> functions = {
                  NullFunctor(), NullFunctor()}) {
    TransactionLock lock(manager, TransactionLock::kRecord);
    manager.Record(lock, std::move(functions), {"Undo", "Redo"});
  }

  // A note on page 1, as the comment tools make one: no undo record.
  void Comment() {
    uft::Dict request = uft::Dict::create(8);
    request.set(uft::Value::fromInt(nqdoc::prop::kType), uft::Value::fromInt(nqdoc::kCommentText));
    request.set(uft::Value::fromInt(nqdoc::prop::kPage), uft::Value::fromInt(page1.m_id));
    ASSERT_TRUE(pdf().createComment(request, nullptr));
  }
  // The field's value, recorded first as the form handler records it.
  void FieldValue() {
    Record();
    store().GetObject({8, 0}).AsDictionary().SetString("V", "after", 5);
  }
  // Page 1's paragraph replaced, recorded as the paragraph editor records
  // its commit.
  void Paragraph() {
    nq::RealRect box, area;
    std::string html;
    renderer->getParagraphHtml(page1, fonts, 0, box, area, html, false, 60, 703, 1, 0);
    ASSERT_FALSE(html.empty());
    renderer->notifyParagraphEditBegin(page1);
    const std::string printed = Printed();
    ASSERT_TRUE(renderer->notifyParagraphEditEnd(printed.data(), printed.size(), page1));
    PDFRenderer* r = renderer;
    const PageID page = page1;
    Record({NullFunctor(), [r, page](const TransactionInfo& info) {
              r->executeParagraphEditTransaction(page, info.phase == TransactionInfo::kAfterUndo);
              r->setTransactibleDisplyListDirtyStatus(page, info.dirty);
            }});
  }
  void PageEdit() {
    Record();
    ASSERT_TRUE(pdf().rotatePages({page2}, 1));
  }

  static inline PDFProvider provider;
  folivo::testing::TemporaryDirectory folder;
  std::filesystem::path path;
  std::string original;
  testing::RecordingClient client;
  TransactionManager manager;
  testing::DocumentPointer document;
  PDFRenderer* renderer = nullptr;
  std::shared_ptr<mvk::pdf::document> engine;
  PageID page1, page2;
  morvane::pdf::authoring::PlatformFontTable fonts{{"Helvetica", 0}};
};

struct Kind {
  const char* name;
  std::function<void(Document&)> make;
  // Whether a saved file holds the change.
  std::function<bool(const std::filesystem::path&)> saved;
};

bool HasComment(const std::filesystem::path& file) {
  auto opened = store::testing::OpenBytes(ReadFile(file));
  const auto annots = opened->GetPageDictionary(0).GetOptionalArray("Annots");
  return annots && annots->size() > 0;
}
bool HasFieldValue(const std::filesystem::path& file) {
  auto opened = store::testing::OpenBytes(ReadFile(file));
  return opened->GetObject({8, 0}).AsDictionary().GetString("V").GetBytes() == "after";
}
bool HasParagraph(const std::filesystem::path& file) {
  return RunCommand("pdftotext -q -f 1 -l 1 " + ShellQuote(file.string()) + " -")
             .out.find("Replaced words") != std::string::npos;
}
bool HasPageEdit(const std::filesystem::path& file) {
  auto opened = store::testing::OpenBytes(ReadFile(file));
  return opened->GetPageDictionary(1).GetInteger("Rotate", 0) == 90;
}

const Kind kKinds[] = {
    {"comment", &Document::Comment, HasComment},
    {"field value", &Document::FieldValue, HasFieldValue},
    {"paragraph", &Document::Paragraph, HasParagraph},
    {"page edit", &Document::PageEdit, HasPageEdit},
};

void ExpectQpdfAccepts(const std::filesystem::path& file) {
  const auto checked = RunCommand("qpdf --check " + ShellQuote(file.string()) + " 2>&1");
  EXPECT_EQ(checked.exit_code, 0) << checked.out;
  EXPECT_EQ(checked.out.find("WARNING"), std::string::npos) << checked.out;
}

// One change of each kind, then an edit of another kind and its undo: the
// document is still modified, and saving it keeps the change and drops
// the undone edit.
TEST(UnsavedEdits, EveryKindOfChangeOutlivesTheUndoOfAnotherKind) {
  FOLIVO_PROGRAM_OR_SKIP("pdftotext");
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  for (const Kind& kept : kKinds) {
    for (const Kind& undone : kKinds) {
      // Comments have no undo of their own.
      if (&kept == &undone || std::string(undone.name) == "comment") continue;
      SCOPED_TRACE(std::string(kept.name) + " kept, " + undone.name + " undone");
      Document doc;
      kept.make(doc);
      undone.make(doc);
      doc.manager.Undo(1);
      EXPECT_TRUE(doc.document->isModified());
      ASSERT_TRUE(doc.document->updatePDF());
      EXPECT_TRUE(kept.saved(doc.path));
      EXPECT_FALSE(undone.saved(doc.path));
      ExpectQpdfAccepts(doc.path);
      EXPECT_FALSE(doc.document->isModified());
    }
  }
}

// Saved with the change, the undo of another kind leaves the file as it is
// and the document unmodified; the same change made after the undo, or a
// change undone alone, leave it modified and unmodified as the bytes say.
TEST(UnsavedEdits, TheSavedFileDecidesAroundUndoAndRedo) {
  {
    SCOPED_TRACE("comment saved, page edit undone");
    Document doc;
    doc.Comment();
    ASSERT_TRUE(doc.document->updatePDF());
    doc.PageEdit();
    doc.manager.Undo(1);
    EXPECT_FALSE(doc.document->isModified());
  }
  {
    SCOPED_TRACE("page edit undone, then a comment, then the redo");
    Document doc;
    doc.PageEdit();
    doc.manager.Undo(1);
    doc.Comment();
    doc.manager.Redo(1);
    EXPECT_TRUE(doc.document->isModified());
    doc.manager.Undo(1);
    EXPECT_TRUE(doc.document->isModified());
    ASSERT_TRUE(doc.document->updatePDF());
    EXPECT_TRUE(HasComment(doc.path));
    EXPECT_FALSE(HasPageEdit(doc.path));
  }
  {
    SCOPED_TRACE("a page edit undone alone");
    Document doc;
    doc.PageEdit();
    doc.manager.Undo(1);
    EXPECT_FALSE(doc.document->isModified());
    EXPECT_EQ(ReadFile(doc.path), doc.original);
  }
}

}  // namespace
}  // namespace empdf
