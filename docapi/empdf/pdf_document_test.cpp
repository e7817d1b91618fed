/*
 * Opens small PDFs through the provider and checks what a recording client hears of it: loading
 * states, error texts, requested URLs and undo labels. Many cases fill client.bytes and let the
 * OpenDocument helper create the document and give it its URL; others take a bare document from
 * the provider to see how it behaves before a URL arrives. Error strings are compared whole, so a
 * changed severity, code, URL or context makes a case fail. Further cases follow the life of a
 * released document, the page count and the answers of a renderer.
 */
#include "docapi/empdf/pdf_document.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <memory>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_renderer.h"
#include "docapi/empdf/testing/pdf_files.h"
#include "docapi/empdf/testing/recording_client.h"
#include "engine/foundation/base/transaction_manager.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

using testing::DocumentPointer;
using testing::RecordingClient;

TEST(PDFProvider, MakesDocumentsForTheExactMediaType) {
  PDFProvider provider;
  RecordingClient client;
  // Another letter case, another type, a trailing blank and an empty string each give no document:
  // the provider neither folds case nor trims.
  for (const char* type : {"APPLICATION/PDF", "text/html", "application/pdf ", ""})
    EXPECT_EQ(provider.createDocument(&client, nq::String(type)), nullptr) << type;
  DocumentPointer document(provider.createDocument(&client, nq::String("application/pdf")));
  ASSERT_NE(document, nullptr);
  EXPECT_NE(dynamic_cast<PDFDocument*>(document.get()), nullptr);
  // Creation alone sends the client no loading state and no error.
  EXPECT_TRUE(client.loadingStates.empty() && client.documentErrors.empty());
}

TEST(PDFProvider, RegistersOnceAndOpensThroughTheRegistry) {
  // The registry is shared by the whole process and may already hold providers, so the test
  // measures growth and not an absolute count.
  const std::size_t before = nqdoc::DocumentProviderRegistry::shared().providerCount();
  registerProvider();
  // The second call must add nothing: the count grows by one, not by two.
  registerProvider();
  EXPECT_EQ(nqdoc::DocumentProviderRegistry::shared().providerCount(), before + 1);

  const folivo::testing::TemporaryFile file(".pdf", testing::SmallPdf());
  RecordingClient client;
  morvane::pdf::transactions::TransactionManager manager;
  DocumentPointer document(nqdoc::createDocument(&client, nq::String("application/pdf"), &manager));
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->getTransactionManager(), &manager);
  EXPECT_EQ(nqdoc::createDocument(&client, nq::String("APPLICATION/PDF"), nullptr), nullptr);
  // Set before setURL, because loading runs inside that call: the loaded state is already recorded
  // when it returns.
  client.document = document.get();
  document->setURL(nq::String(testing::FileURL(file.path().string()).c_str()));
  EXPECT_EQ(client.loadingStates, std::vector<std::int32_t>{nqdoc::kLoadingStateLoaded});
  EXPECT_TRUE(client.documentErrors.empty());
  EXPECT_EQ(static_cast<PDFDocument&>(*document).getIntPageCount(), 1);
  ASSERT_NE(document->getEngineDocument(), nullptr);
  // The view context is the manager's client once the file is open.
  manager.NotifyClient();
  EXPECT_EQ(client.undoLabels, std::vector<std::string>{""});
}

TEST(PDFDocument, ASecondURLIsAnInternalError) {
  RecordingClient client;
  client.bytes = testing::SmallPdf();
  DocumentPointer document = testing::OpenDocument(client, "file:///first.pdf");
  document->setURL(nq::String("file:///second.pdf"));
  // The error carries the URL the document already has, not the refused one, and the client is
  // never asked for the second.
  EXPECT_EQ(
      client.documentErrors,
      std::vector<std::string>{"E_PDF_INTERNAL_ERROR  file:///first.pdf PDFDocument::setURL"});
  EXPECT_EQ(client.requestedURLs, std::vector<std::string>{"file:///first.pdf"});
}

TEST(PDFDocument, AURLWithoutAStreamFailsToLoad) {
  RecordingClient client;
  client.noStream = true;
  DocumentPointer document = testing::OpenDocument(client, "file:///none.pdf");
  EXPECT_EQ(client.documentErrors, std::vector<std::string>{"E_EMBED_CANNOT_OPEN file:///none.pdf "
                                                            "empdf::PDFDocument::setURL"});
  EXPECT_EQ(client.loadingStates, std::vector<std::int32_t>{nqdoc::kLoadingStateFailed});
  // A failed load leaves an object that can still be called; it just gives no renderer.
  EXPECT_EQ(document->createRenderer(nullptr), nullptr);
}

TEST(PDFDocument, SwappingBeforeAURLIsAFatalInternalError) {
  RecordingClient client;
  PDFProvider provider;
  DocumentPointer document(provider.createDocument(&client, nq::String("application/pdf")));
  document->swapURL(nq::String("file:///x.pdf"));
  // Three blanks stand here where the second-URL case has two, the URL and one more: the URL is
  // empty because none was set.
  EXPECT_EQ(client.documentErrors,
            std::vector<std::string>{"F_PDF_INTERNAL_ERROR   PDFDocument::swapURL"});
}

TEST(PDFDocument, RenderersAreMadeOnlyForALoadedDocument) {
  RecordingClient client;
  PDFProvider provider;
  DocumentPointer document(provider.createDocument(&client, nq::String("application/pdf")));
  EXPECT_EQ(document->createRenderer(nullptr), nullptr);
  // The refusal is quiet: neither the client nor the document's own error list hears of it.
  EXPECT_TRUE(client.documentErrors.empty());
  EXPECT_TRUE(RecordingClient::errorTexts(*document).empty());

  // An attached object keeps refusing renderers after loading.
  RecordingClient attachedClient;
  attachedClient.bytes = testing::SmallPdf();
  DocumentPointer attached = testing::OpenDocument(attachedClient, "file:///a.pdf");
  int first = 0, second = 0;
  // Attaching null counts as attaching nothing, so the renderer below is still given.
  attached->attachObjectOnce(nullptr);
  nqdoc::Renderer* renderer = attached->createRenderer(nullptr);
  ASSERT_NE(renderer, nullptr);
  renderer->release();
  attached->attachObjectOnce(&first);
  // One attached object turns renderers off, and a second one does not turn them on again.
  attached->attachObjectOnce(&second);
  EXPECT_EQ(attached->createRenderer(nullptr), nullptr);
}

TEST(PDFDocument, TheErrorListIsOneObjectWithAReferencePerCall) {
  RecordingClient client;
  PDFProvider provider;
  DocumentPointer document(provider.createDocument(&client, nq::String("application/pdf")));
  nq::ErrorList* first = document->getErrorList();
  // Each pointer stands for a reference of its own and is released once: second right here, first
  // after the document has gone.
  nq::ErrorList* second = document->getErrorList();
  EXPECT_EQ(first, second);
  second->release();
  // The caller's reference keeps the list after the document is gone.
  document.reset();
  EXPECT_EQ(first->getCount(), 0u);
  first->release();
}

// Whether the document still exists, seen through its engine document,
// which nothing else holds.
struct LifeWatch {
  // The document must be open already, since its engine document is dereferenced at once. Only a
  // weak pointer is kept, so watching does not prolong the life it measures.
  explicit LifeWatch(nqdoc::Document& document) : engine(*document.getEngineDocument()) {}
  bool alive() const { return !engine.expired(); }
  std::weak_ptr<mvk::pdf::document> engine;
};

TEST(PDFDocument, AReleasedDocumentLivesUntilItsLastRenderer) {
  // Both orders of release are tried, so the result can't hang on one particular renderer.
  for (const bool firstGoesFirst : {true, false}) {
    RecordingClient client;
    client.bytes = testing::SmallPdf();
    DocumentPointer opened = testing::OpenDocument(client, "file:///r.pdf");
    // This takes the raw pointer out of the smart pointer without giving up the reference;
    // document->release() below does that while both renderers still hold on.
    nqdoc::Document* document = opened.release();
    const LifeWatch watch(*document);
    nqdoc::Renderer* first = document->createRenderer(nullptr);
    nqdoc::Renderer* second = document->createRenderer(nullptr);
    ASSERT_TRUE(first && second);
    document->release();
    EXPECT_TRUE(watch.alive());
    (firstGoesFirst ? first : second)->release();
    EXPECT_TRUE(watch.alive());
    (firstGoesFirst ? second : first)->release();
    EXPECT_FALSE(watch.alive());
  }
  // Without a renderer the document goes as soon as its own reference does.
  RecordingClient client;
  client.bytes = testing::SmallPdf();
  DocumentPointer opened = testing::OpenDocument(client, "file:///r.pdf");
  const LifeWatch watch(*opened);
  opened.reset();
  EXPECT_FALSE(watch.alive());
}

TEST(PDFDocument, ThePageCountIsThePagesTheTreeHolds) {
  struct Case {
    std::string file;
    std::int32_t pages;  // 0: refused
  };
  // The kids decide and not /Count: 7 and 0 over two kids both give 2, and an empty /Kids is
  // refused even where /Count says 3.
  const std::vector<Case> cases = {
      {testing::PdfWithPages("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 7 >>"), 2},
      {testing::PdfWithPages("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 0 >>"), 2},
      {testing::PdfWithPages("<< /Type /Pages /Kids [3 0 R] /Count 1 >>"), 1},
      {testing::PdfWithPages("<< /Type /Pages /Kids [] /Count 3 >>"), 0},
      {testing::PdfWithPages("<< /Type /Pages /Kids [] /Count 0 >>"), 0},
  };
  for (const Case& c : cases) {
    RecordingClient client;
    client.bytes = c.file;
    DocumentPointer document = testing::OpenDocument(client, "file:///p.pdf");
    auto& pdf = static_cast<PDFDocument&>(*document);
    if (c.pages > 0) {
      EXPECT_EQ(client.loadingStates, std::vector<std::int32_t>{nqdoc::kLoadingStateLoaded});
      EXPECT_TRUE(pdf.loaded());
      EXPECT_EQ(pdf.getIntPageCount(), c.pages);
    } else {
      EXPECT_EQ(client.loadingStates, std::vector<std::int32_t>{nqdoc::kLoadingStateFailed});
      EXPECT_FALSE(pdf.loaded());
      EXPECT_TRUE(pdf.openFailed() && pdf.loadFailed());
      EXPECT_EQ(RecordingClient::errorTexts(*document),
                std::vector<std::string>{"F_PDF_MK_DOC_EXCEPTION file:///p.pdf "
                                         "PDFStreamReceiver::totalLengthReady mvk::corrupt_data"});
    }
  }
}

TEST(PDFDocument, APortfolioIsKnownByItsCollection) {
  morvane::pdf::store::testing::TestPdf pdf;
  // Apart from /Collection this is an ordinary one-page file, so that entry alone has to make the
  // difference.
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R /Collection << /View /D >> >>");
  pdf.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  pdf.Object(3, "<< /Type /Page /Parent 2 0 R >>");
  pdf.FullTable(4, "/Root 1 0 R");
  RecordingClient client;
  client.bytes = pdf.bytes();
  DocumentPointer document = testing::OpenDocument(client, "file:///c.pdf");
  EXPECT_TRUE(document->isPortfolio());
  RecordingClient plainClient;
  plainClient.bytes = testing::SmallPdf();
  EXPECT_FALSE(testing::OpenDocument(plainClient, "file:///d.pdf")->isPortfolio());
}

// A save killed midway leaves its temporary file beside the document; the
// next open removes it, though the user only reads and never saves. A
// temporary of a writer still running, and the document, stay.
TEST(PDFDocument, OpeningAFileRemovesWhatKilledSavesOfItLeft) {
  folivo::testing::TemporaryDirectory folder;
  // A child that exits at once and is waited for yields the id of a process that has ended, which
  // plays the killed writer.
  const pid_t gone = ::fork();
  ASSERT_GE(gone, 0);
  // _exit skips exit handlers and stream buffers inherited from the test process, so the child
  // leaves no trace in the test's output.
  if (gone == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  // The stream is a temporary that closes at the end of the statement, so each file is complete on
  // disk before the document opens.
  const auto put = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(folder.path() / name, std::ios::binary) << bytes;
  };
  const std::string dead = ".doc.pdf.folivo-" + std::to_string(gone) + "-7";
  // The parent of the test process plays the writer that is still running.
  const std::string running = ".doc.pdf.folivo-" + std::to_string(::getppid()) + "-8";
  // The process has ended here too, but the name belongs to another document, so opening doc.pdf
  // must leave it alone.
  const std::string other = ".other.pdf.folivo-" + std::to_string(gone) + "-9";
  put("doc.pdf", testing::SmallPdf());
  for (const std::string& name : {dead, running, other}) put(name, "partial");
  RecordingClient client;
  DocumentPointer document =
      testing::OpenDocument(client, testing::FileURL((folder.path() / "doc.pdf").string()));
  EXPECT_TRUE(static_cast<PDFDocument&>(*document).loaded());
  EXPECT_FALSE(std::filesystem::exists(folder.path() / dead));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / running));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / other));
  EXPECT_EQ(folivo::testing::ReadFile(folder.path() / "doc.pdf"), testing::SmallPdf());
}

TEST(PDFRenderer, KeepsItsViewAndAnswersItsConstants) {
  RecordingClient client;
  client.bytes = testing::SmallPdf();
  DocumentPointer document = testing::OpenDocument(client, "file:///r.pdf");
  auto* renderer = static_cast<PDFRenderer*>(document->createRenderer(nullptr));
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->constantQueryA(), 0);
  EXPECT_EQ(renderer->constantQueryB(), 1);
  EXPECT_EQ(renderer->constantQueryC(), 11);
  // Layouts 0 to 2 are supported; -1 and 3 test both edges of that range.
  for (const std::int32_t layout : {-1, 0, 1, 2, 3, 33})
    EXPECT_EQ(renderer->isPixelLayoutSupported(layout), layout >= 0 && layout <= 2) << layout;
  // These are the values before anything is set: a width of 500 and a default matrix.
  EXPECT_EQ(renderer->viewportWidth(), 500.0);
  EXPECT_EQ(renderer->matrix(), nqdoc::Matrix{});
  renderer->setViewportSize(7, 320, 480);
  renderer->setMatrix({2, 0, 0, 2, 10, 20});
  EXPECT_EQ(renderer->viewportHeight(), 480.0);
  EXPECT_EQ(renderer->matrix(), (nqdoc::Matrix{2, 0, 0, 2, 10, 20}));
  EXPECT_FALSE(renderer->currentPage().empty());
  EXPECT_EQ(renderer->heldRangeColor(), 0x808080u);
  EXPECT_EQ(renderer->selectionHighlightIndex(), -1);
  renderer->release();
}

}  // namespace
}  // namespace empdf
