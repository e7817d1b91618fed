/*
 * Each test edits a paragraph through the renderer of a small PDF in a temporary folder, then
 * looks at the page's layered display list, the store in memory and the files that saves write. An
 * edit runs in a fixed order: the HTML export picks the runs under a point, the begin hides them,
 * the end turns printed bytes into a new layer, and a transaction record moves the page to that
 * layer. Undo and redo replay the record's functor. The saved files are read back with pdftotext
 * and qpdf, so those checks do not rest on this engine's own reader.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/pdf_renderer.h"
#include "docapi/empdf/testing/recording_client.h"
#include "docapi/empdf/text_ranges.h"
#include "engine/authoring/authoring_cache.h"
#include "engine/content/page_display_list.h"
#include "engine/document/page_map.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/transaction_manager.h"
#include "engine/render/document_fonts_installer.h"
#include "engine/store/store.h"
#include "engine/store/testing/pdf_syntax.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

using morvane::pdf::document::PageID;
using morvane::pdf::store::testing::StreamObject;
using morvane::pdf::transactions::NullFunctor;
using morvane::pdf::transactions::TransactionInfo;
using morvane::pdf::transactions::TransactionLock;
using morvane::pdf::transactions::TransactionManager;

// Two paragraphs on page 1 (its Resources direct); page 2 draws text but
// has no resources.
std::string EditablePdf() {
  // References go by place in the list, counted from 1: page 1 is object 3, page 2 object 6. A
  // body inserted in the middle would shift the later references. The first paragraph has its
  // baselines at 700 and, one leading of 12 lower, 688; the second stands at 500. The tests'
  // points (60, 703) and (60, 503) fall on the first lines of the two.
  return folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      StreamObject("",
                   "BT /F1 10 Tf 12 TL 50 700 Td (First paragraph, its first line) Tj T* "
                   "(and its second line of text) Tj ET "
                   "BT /F1 10 Tf 12 TL 50 500 Td (Second paragraph, one line) Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R >>",
      StreamObject("", "BT 50 700 Td (no font) Tj ET"),
  });
}

// What the editor prints: a page whose content uses /F1 and /Cs1.
std::string PrintedPdf(const std::string& text = "Replaced words") {
  // The text goes into a PDF literal string unescaped, so it must hold no backslash or unbalanced
  // parenthesis. It is drawn at 50 700 like the first paragraph, so the point that found the old
  // text also finds the new. Its /F1 is Times-Roman while the page's own /F1 is Helvetica, a clash
  // of names that the commit has to resolve.
  return folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> /ColorSpace << /Cs1 [/CalRGB << /WhitePoint "
      "[0.9505 1 1.089] >>] >> >> >>",
      StreamObject("", "/Cs1 cs 0 0 1 sc\nBT /F1 10 Tf 50 700 Td (" + text + ") Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>",
  });
}

// The first paragraph of EditablePdf inside a form that pages 1 and 2 draw.
std::string FormParagraphPdf() {
  // Both pages draw object 7, so an edit written into the shared form would show on page 2 as
  // well. The second paragraph is in page 1's own content, outside the form.
  return folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> /XObject << /Fx1 7 0 R >> >> >>",
      StreamObject("", "/Fx1 Do BT /F1 10 Tf 12 TL 50 500 Td (Second paragraph, one line) Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 8 0 R "
      "/Resources << /XObject << /Fx1 7 0 R >> >> >>",
      StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                   "/Resources << /Font << /F1 5 0 R >> >>",
                   "BT /F1 10 Tf 12 TL 50 700 Td (First paragraph, its first line) Tj T* "
                   "(and its second line of text) Tj ET"),
      StreamObject("", "/Fx1 Do"),
  });
}

// One open document with its renderer, engine and undo manager, and the helpers that take an edit
// through its steps.
struct EditFixture {
  // The PDF must have two pages, since the IDs of both are read here. The file is on disk before
  // the document opens it by URL, because the update tests later write to that same path. The
  // fonts are installed before anything is opened or played.
  explicit EditFixture(std::string pdf = EditablePdf()) {
    morvane::pdf::render::InstallDocumentFonts();
    path = folder.path() / "doc.pdf";
    original = std::move(pdf);
    Put(path, original);
    document = testing::OpenDocument(client, testing::FileURL(path.string()));
    document->setTransactionManager(&manager);
    renderer = static_cast<PDFRenderer*>(document->createRenderer(nullptr));
    engine = *document->getEngineDocument();
    const auto& map = morvane::pdf::document::GetPageMap(engine->caches(), engine->store());
    page1 = map.GetPageIDForIndex(0);
    page2 = map.GetPageIDForIndex(1);
  }
  // The destructor's body runs before the members are destroyed, so the renderer is released while
  // its document still lives.
  ~EditFixture() { renderer->release(); }

  static void Put(const std::filesystem::path& to, const std::string& bytes) {
    // Binary mode keeps the bytes as given; the update test compares them with the start of the
    // saved file.
    FILE* file = std::fopen(to.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }

  // Empty when no paragraph lies under the point. The call is more than a query: the export notes
  // the chosen runs in the page's record and the renderer keeps that record, which is where the
  // next begin finds what to hide. A begin therefore needs an export of the same page just before
  // it.
  std::string Html(double x, double y, const PageID& page) {
    nq::RealRect box, area;
    std::string html;
    renderer->getParagraphHtml(page, fonts, 0, box, area, html, false, x, y, 1, 0);
    return html;
  }
  std::shared_ptr<morvane::pdf::document::PageDisplayList> List(const PageID& page) {
    return renderer->getTransactibleDisplayListPtr(page);
  }
  // What the tool handler does for one commit: the end, then, when it
  // committed, the undo record (which moves the page's layer).
  bool Commit(const PageID& page, const std::string* printed) {
    // A null pointer with length 0 tells the end to delete the paragraph, which commits an empty
    // layer. A failed end has already cancelled the edit of the page it was given, so there is
    // nothing to record.
    if (!renderer->notifyParagraphEditEnd(printed ? printed->data() : nullptr,
                                          printed ? printed->size() : 0, page))
      return false;
    TransactionLock lock(manager, TransactionLock::kRecord);
    // The functor stays in the manager after this call returns, so it captures the renderer
    // pointer and the page by value. It must not run once the fixture has released the renderer.
    PDFRenderer* r = renderer;
    manager.Record(lock,
                   {NullFunctor(),
                    [r, page](const TransactionInfo& info) {
                      // Only the phase after an undo moves down; the others move up. For a first
                      // edit, recording goes from layer 0 to 1, an undo back to 0 and a redo to 1
                      // again.
                      r->executeParagraphEditTransaction(page,
                                                         info.phase == TransactionInfo::kAfterUndo);
                      // Set after the move, so that it applies to the layer arrived at: a dirty
                      // mark does not take on layer 0, where a first edit starts.
                      r->setTransactibleDisplyListDirtyStatus(page, info.dirty);
                    }},
                   {"Undo", "Redo"});
    return true;
  }
  // A whole edit of page 1: export, begin, commit. False when no paragraph lies under the point or
  // when the end is refused.
  bool Edit(double x, double y, const std::string* printed) {
    if (Html(x, y, page1).empty()) return false;
    renderer->notifyParagraphEditBegin(page1);
    return Commit(page1, printed);
  }
  morvane::pdf::store::Store& store() { return engine->store(); }

  folivo::testing::TemporaryDirectory folder;
  std::filesystem::path path;
  std::string original;
  // Members are destroyed in reverse order, so the document goes before the client and the manager
  // it was given, and the folder holding its file goes last.
  testing::RecordingClient client;
  TransactionManager manager;
  testing::DocumentPointer document;
  // Not owned by a smart pointer; the destructor gives it back with release().
  PDFRenderer* renderer;
  std::shared_ptr<mvk::pdf::document> engine;
  PageID page1, page2;
  morvane::pdf::authoring::PlatformFontTable fonts{{"Helvetica", 0}};
};

// Each save writes the edited drawing of the form again as a new form for
// the file, and takes it out of the page's resources afterwards: saved
// twice, the page names one new form, the document none.
TEST(ParagraphEditHooks, AParagraphOfAFormIsWrittenInANewFormForEachSaveOnly) {
  FOLIVO_PROGRAM_OR_SKIP("pdftotext");
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  EditFixture f(FormParagraphPdf());
  const std::string printed = PrintedPdf();
  // The point lies in the form's text, so the edited runs belong to the form and not to the page's
  // own content.
  ASSERT_TRUE(f.Edit(60, 703, &printed));
  const auto first = f.folder.path() / "first.pdf";
  const auto second = f.folder.path() / "second.pdf";
  ASSERT_TRUE(f.document->saveAsPDF(first.c_str()));
  // Nothing is edited between the two saves, so a form name left behind by the first would show up
  // as a second one here.
  ASSERT_TRUE(f.document->saveAsPDF(second.c_str()));
  for (const auto& saved : {first, second}) {
    SCOPED_TRACE(saved.filename().string());
    const std::string page1 = folivo::testing::RunCommand(
        "pdftotext -q -f 1 -l 1 " + folivo::testing::ShellQuote(saved.string()) + " -").out;
    EXPECT_NE(page1.find("Replaced words"), std::string::npos) << page1;
    EXPECT_EQ(page1.find("First paragraph"), std::string::npos) << page1;
    EXPECT_NE(page1.find("Second paragraph, one line"), std::string::npos) << page1;
    const std::string page2 = folivo::testing::RunCommand(
        "pdftotext -q -f 2 -l 2 " + folivo::testing::ShellQuote(saved.string()) + " -").out;
    // Page 2 still draws the shared form with its old text.
    EXPECT_NE(page2.find("First paragraph"), std::string::npos) << page2;
    // Object 3 is page 1, and its Resources are direct, so the printed dictionary includes the
    // XObject names.
    const std::string shown = folivo::testing::RunCommand(
        "qpdf --show-object=3 " + folivo::testing::ShellQuote(saved.string())).out;
    std::size_t names = 0;
    // The form's original name, /Fx1, does not match /Fm, so only names added by the save are
    // counted.
    for (std::size_t at = shown.find("/Fm"); at != std::string::npos; at = shown.find("/Fm", at + 1))
      ++names;
    EXPECT_EQ(names, 1u) << shown;
  }
  // The page as it stands in memory after both saves: just /Fx1 is left.
  const auto xobjects =
      f.store().GetObject({3, 0}).AsDictionary().GetDictionary("Resources").GetDictionary("XObject");
  EXPECT_EQ(xobjects.size(), 1u);
}

TEST(ParagraphEditHooks, TheHtmlOfTheParagraphUnderThePoint) {
  EditFixture f;
  const std::string html = f.Html(60, 703, f.page1);
  // The match runs on into the br tag, so it also checks that the paragraph's first line ends
  // there.
  EXPECT_NE(html.find(">First paragraph, its first line</span><br class='as'"), std::string::npos)
      << html;
  EXPECT_NE(html.find("and its second line of text"), std::string::npos);
  EXPECT_EQ(html.find("Second paragraph"), std::string::npos);
  // The lowest text stands at 500, so nothing lies under this point and the export leaves the
  // string empty.
  EXPECT_TRUE(f.Html(300, 300, f.page1).empty());
}

TEST(ParagraphEditHooks, AnEditFromTheSelectionMarksItsEnds) {
  EditFixture f;
  // Calls the renderer directly, because the fixture's Html always passes false for the selection.
  const auto html = [&](bool useSelection) {
    nq::RealRect box, area;
    std::string out;
    f.renderer->getParagraphHtml(f.page1, f.fonts, 0, box, area, out, useSelection, 60, 703, 1, 0);
    return out;
  };
  const std::string mark = "<span class='PDFTextSelectionBoundaryChar'>";
  // No selection yet: nothing to mark.
  EXPECT_EQ(html(true).find(mark), std::string::npos);
  // The word "paragraph" of the first line selected.
  nqdoc::Location *s = nullptr, *e = nullptr;
  // Besides returning the word's ends, this call leaves them as the renderer's selection, which
  // the next export reads.
  ASSERT_TRUE(f.renderer->getWordBoundary({90, 703, f.page1}, 6, &s, &e, 0, 1).ok);
  // Takes over the two raw locations, so they are freed when the test ends.
  const RendererHighlights::LocationPointer start(s), end(e);
  const std::string marked = html(true);
  // The first and the last selected character are each wrapped in a mark of their own. In the
  // run's text "paragraph" covers characters 6 to 14, so the marks hold the "p" at 6 and the "h"
  // at 14, with "aragrap" unmarked between them.
  EXPECT_NE(marked.find("First " + mark + "p</span>aragrap" + mark + "h</span>, its first line"),
            std::string::npos)
      << marked;
  // The selection still stands; it is the flag that keeps the marks out.
  EXPECT_EQ(html(false).find(mark), std::string::npos);
  // A selection in another paragraph marks nothing of this one.
  nqdoc::Location *s2 = nullptr, *e2 = nullptr;
  // Both ends are found, since the search covers the runs of the whole layer, but the exported
  // paragraph's run indices do not include the run they lie in.
  ASSERT_TRUE(f.renderer->getWordBoundary({60, 503, f.page1}, 6, &s2, &e2, 0, 1).ok);
  const RendererHighlights::LocationPointer start2(s2), end2(e2);
  EXPECT_EQ(html(true).find(mark), std::string::npos);
}

TEST(ParagraphEditHooks, BeginHidesTheRunsAndCancelRestoresThem) {
  EditFixture f;
  ASSERT_FALSE(f.Html(60, 703, f.page1).empty());
  f.renderer->notifyParagraphEditBegin(f.page1);
  const auto list = f.List(f.page1);
  EXPECT_TRUE(list->edit_open());
  // One hidden entry for each Tj of the paragraph, which draws its two lines separately.
  EXPECT_EQ(list->played_hidden_entries().size(), 2u);
  f.renderer->notifyParagraphEditCancel(f.page1);
  EXPECT_FALSE(list->edit_open());
  EXPECT_TRUE(list->played_hidden_entries().empty());
  EXPECT_EQ(list->current_layer(), 0u);
  EXPECT_FALSE(f.Html(60, 703, f.page1).empty());
  // An edit begun and cancelled must not make a save treat the page as edited.
  EXPECT_TRUE(f.store().TakeEditedPages().empty());
}

TEST(ParagraphEditHooks, ACommitAddsALayerWithTheCopiedResources) {
  EditFixture f;
  const std::string printed = PrintedPdf();
  ASSERT_TRUE(f.Edit(60, 703, &printed));
  const auto list = f.List(f.page1);
  EXPECT_EQ(list->current_layer(), 1u);
  EXPECT_EQ(list->layer_counter(), 2);
  // The two runs hidden by the begin stay hidden after the commit; otherwise the old text would be
  // drawn under the new.
  EXPECT_EQ(list->hidden_entries().size(), 2u);
  EXPECT_TRUE(list->dirty());
  // The old text is gone, the new one is a paragraph of layer 1.
  const std::string html = f.Html(60, 703, f.page1);
  EXPECT_NE(html.find("Replaced words"), std::string::npos) << html;
  EXPECT_EQ(html.find("First paragraph"), std::string::npos);
  // The commit adds the print's resources to the page's own dictionary in memory, where the new
  // layer looks up its names.
  const morvane::pdf::store::Dictionary resources =
      f.store().GetPageDictionary(0).GetDictionary("Resources");
  const morvane::pdf::store::Dictionary font = resources.GetDictionary("Font");
  // The page's own /F1 and the copied one.
  EXPECT_EQ(font.size(), 2u);
  bool renamedFont = false;
  // With 0 as its start, rfind matches at the beginning of the key only, so this is a prefix test.
  // The copy has a TT name because /F1 is already taken on the page.
  for (const auto& [key, value] : font) renamedFont |= key.rfind("TT", 0) == 0;
  EXPECT_TRUE(renamedFont);
  ASSERT_TRUE(resources.GetOptionalDictionary("ColorSpace"));
  // The page had no ColorSpace of its own, so the first entry is the copied one.
  EXPECT_EQ(resources.GetDictionary("ColorSpace").begin().operator*().first.substr(0, 2), "Cs");
  // The page is an edited page once, however often it is committed.
  const std::string again = PrintedPdf("Again");
  ASSERT_TRUE(f.Edit(60, 703, &again));
  EXPECT_EQ(f.store().TakeEditedPages().size(), 1u);
}

TEST(ParagraphEditHooks, UndoRedoAndADiscardedBranch) {
  EditFixture f;
  const std::string one = PrintedPdf("One"), two = PrintedPdf("Two"), three = PrintedPdf("Three");
  ASSERT_TRUE(f.Edit(60, 703, &one));
  // The text under the point is now "One", so this edit replaces the first edit's layer text and
  // not the page's.
  ASSERT_TRUE(f.Edit(60, 703, &two));
  const auto list = f.List(f.page1);
  EXPECT_EQ(list->current_layer(), 2u);
  {
    // The record of this state: the page's layer and the two edits'
    // finished, and the next one's empty vectors; the last text is a
    // paragraph of layer 2 alone.
    const morvane::ContextLock lock;
    const auto record = morvane::pdf::authoring::GetPageRecord(f.engine->caches(), f.page1);
    ASSERT_EQ(record->runsByLayer.size(), 4u);
    ASSERT_EQ(record->paragraphsByLayer.size(), 4u);
    EXPECT_TRUE(record->runsByLayer[1].empty()) << "the first edit's text was edited again";
    EXPECT_FALSE(record->paragraphsByLayer[2].empty());
    EXPECT_TRUE(record->runsByLayer[3].empty() && record->linesByLayer[3].empty() &&
                record->paragraphsByLayer[3].empty());
    const auto hit = record->FindParagraphAt(60, 703, 0);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->layer, 2u);
  }
  f.manager.Undo(1);
  EXPECT_EQ(list->current_layer(), 1u);
  // An export alone opens no edit, so the redo after it can still move the layer.
  EXPECT_NE(f.Html(60, 703, f.page1).find(">One<"), std::string::npos);
  f.manager.Redo(1);
  EXPECT_NE(f.Html(60, 703, f.page1).find(">Two<"), std::string::npos);
  f.manager.Undo(1);
  // A third commit after the undo drops the second layer and its entries.
  ASSERT_TRUE(f.Edit(60, 703, &three));
  // The new layer is numbered from the current one: 1 plus 1 is 2 again, not 3.
  EXPECT_EQ(list->current_layer(), 2u);
  // The page's two runs, then "One"'s run (hidden by the third edit as by
  // the discarded second).
  EXPECT_EQ(list->hidden_entries().size(), 3u);
  EXPECT_NE(f.Html(60, 703, f.page1).find(">Three<"), std::string::npos);
  f.manager.Redo(1);
  EXPECT_EQ(list->current_layer(), 2u) << "nothing to redo";
  // Undo to the page's own content: clean, not an edited page.
  f.manager.Undo(2);
  EXPECT_EQ(list->current_layer(), 0u);
  EXPECT_FALSE(list->dirty());
  EXPECT_TRUE(f.store().TakeEditedPages().empty());
  EXPECT_NE(f.Html(60, 703, f.page1).find("First paragraph"), std::string::npos);
  // Nothing moves below 0, nor while an edit is open.
  f.renderer->executeParagraphEditTransaction(f.page1, true);
  EXPECT_EQ(list->current_layer(), 0u);
  ASSERT_FALSE(f.Html(60, 703, f.page1).empty());
  f.renderer->notifyParagraphEditBegin(f.page1);
  // Layers 1 and 2 still exist above, so it is the open edit alone that stops this move up. The
  // edit stays open to the end of the test, so the fixture is also taken down with one open.
  f.renderer->executeParagraphEditTransaction(f.page1, false);
  EXPECT_EQ(list->current_layer(), 0u);
  f.renderer->setTransactibleDisplyListDirtyStatus(f.page1, true);
  EXPECT_FALSE(list->dirty()) << "layer 0 is never dirty";
}

TEST(ParagraphEditHooks, NoBytesDeletesAndFailuresCancel) {
  EditFixture f;
  ASSERT_TRUE(f.Edit(60, 703, nullptr));
  EXPECT_TRUE(f.Html(60, 703, f.page1).empty()) << "deleted";
  EXPECT_FALSE(f.Html(60, 503, f.page1).empty()) << "the other paragraph stays";
  // Another page's end: reported, and nothing of page 1's open edit commits.
  ASSERT_FALSE(f.Html(60, 503, f.page1).empty());
  f.renderer->notifyParagraphEditBegin(f.page1);
  const std::string printed = PrintedPdf();
  // Counted beforehand, because the check is that the next call adds a report.
  const std::size_t reports = testing::RecordingClient::errorTexts(*f.document).size();
  // The renderer's kept record names page 1, so the end is refused before the bytes are read. It
  // then cancels the edit of the page it was given, page 2, which leaves page 1's edit open for
  // the explicit cancel below.
  EXPECT_FALSE(f.renderer->notifyParagraphEditEnd(printed.data(), printed.size(), f.page2));
  EXPECT_GT(testing::RecordingClient::errorTexts(*f.document).size(), reports);
  f.renderer->notifyParagraphEditCancel(f.page1);
  // Damaged bytes: reported, the edit cancelled, nothing added.
  ASSERT_FALSE(f.Html(60, 503, f.page1).empty());
  f.renderer->notifyParagraphEditBegin(f.page1);
  const std::string junk = "%PDF-1.4 junk";
  // Here the page is the right one and it is reading the print that fails, so the end itself
  // cancels the edit and no cancel call is needed.
  EXPECT_FALSE(f.renderer->notifyParagraphEditEnd(junk.data(), junk.size(), f.page1));
  const auto list = f.List(f.page1);
  EXPECT_FALSE(list->edit_open());
  // The deletion's layer is still the current one; the failed commit added none.
  EXPECT_EQ(list->current_layer(), 1u);
}

// The saved file as poppler reads it.
std::string PopplerText(const std::filesystem::path& path) {
  // The tool's error output is joined to the text, so a file it complains about shows that in the
  // failure message and in whole-text comparisons.
  return folivo::testing::RunCommand("pdftotext -layout " +
                                     folivo::testing::ShellQuote(path.string()) + " - 2>&1")
      .out;
}

TEST(ParagraphEditHooks, EverySavePathWritesTheEditedPage) {
  FOLIVO_PROGRAM_OR_SKIP("pdftotext");
  EditFixture f;
  const std::string printed = PrintedPdf();
  ASSERT_TRUE(f.Edit(60, 703, &printed));
  const auto expectEdited = [&](const std::filesystem::path& path) {
    SCOPED_TRACE(path.filename().string());
    const std::string text = PopplerText(path);
    EXPECT_NE(text.find("Replaced words"), std::string::npos) << text;
    EXPECT_EQ(text.find("First paragraph"), std::string::npos) << text;
    EXPECT_NE(text.find("Second paragraph, one line"), std::string::npos) << text;
    // Without qpdf only this structure check is left out; the text checks still count.
    if (folivo::testing::HaveProgram("qpdf")) {
      const auto check = folivo::testing::RunCommand(
          "qpdf --check " + folivo::testing::ShellQuote(path.string()) + " 2>&1");
      EXPECT_EQ(check.exit_code, 0) << check.out;
    }
  };
  const auto as = f.folder.path() / "as.pdf";
  const auto copy = f.folder.path() / "copy.pdf";
  const auto full = f.folder.path() / "full.pdf";
  ASSERT_TRUE(f.document->saveAsPDF(as.c_str()));
  f.document->saveAsCopy(copy.c_str());
  ASSERT_TRUE(f.document->fullSave(nq::String(full.c_str())));
  // The update writes to the opened path itself, which is why f.path stands beside the three new
  // files in the list below.
  ASSERT_TRUE(f.document->updatePDF());
  for (const auto& path : {as, copy, full, f.path}) expectEdited(path);
  // An update keeps the opened bytes as its prefix.
  EXPECT_EQ(folivo::testing::ReadFile(f.path).compare(0, f.original.size(), f.original), 0);
  // In memory the page keeps its own content, and saving again writes the
  // edit again.
  const auto again = f.folder.path() / "again.pdf";
  ASSERT_TRUE(f.document->saveAsPDF(again.c_str()));
  expectEdited(again);
  // Undone, a save writes the page's own text.
  f.manager.Undo(1);
  const auto undone = f.folder.path() / "undone.pdf";
  ASSERT_TRUE(f.document->fullSave(nq::String(undone.c_str())));
  const std::string text = PopplerText(undone);
  EXPECT_NE(text.find("First paragraph"), std::string::npos) << text;
  EXPECT_EQ(text.find("Replaced words"), std::string::npos) << text;
}

// EditablePdf with a square on page 1 (its appearance object 8) and, when
// asked, a form that asks for new appearances.
std::string AnnotatedEditablePdf(bool need) {
  // The square's appearance is appended as object 8, so objects 1 to 7 keep the numbers they have
  // in EditablePdf. The square sits near the bottom of the page, clear of both paragraphs.
  return folivo::testing::WritePdf({
      std::string("<< /Type /Catalog /Pages 2 0 R") +
          (need ? " /AcroForm << /Fields [] /NeedAppearances true >>" : "") + " >>",
      "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> /Annots [<< /Subtype /Square /Rect [500 10 520 30] "
      "/AP << /N 8 0 R >> >>] >>",
      StreamObject("",
                   "BT /F1 10 Tf 12 TL 50 700 Td (First paragraph, its first line) Tj T* "
                   "(and its second line of text) Tj ET "
                   "BT /F1 10 Tf 12 TL 50 500 Td (Second paragraph, one line) Tj ET"),
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 7 0 R >>",
      StreamObject("", "BT 50 700 Td (no font) Tj ET"),
      StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 0 1 rg 0 0 20 20 re f"),
  });
}

// A flattened copy has the unsaved edit too, in both of its ways: copy
// mode, and the working copy of a form asking for new appearances; the
// document keeps the edit unsaved and its page its own content.
TEST(ParagraphEditHooks, AFlattenedCopyHasTheEditedPage) {
  FOLIVO_PROGRAM_OR_SKIP("pdftotext");
  // False takes the copy mode, true the working copy, because only then does the file ask for new
  // appearances.
  for (const bool need : {false, true}) {
    SCOPED_TRACE(need);
    EditFixture f(AnnotatedEditablePdf(need));
    const std::string printed = PrintedPdf();
    ASSERT_TRUE(f.Edit(60, 703, &printed));
    const auto copy = f.folder.path() / "flat.pdf";
    ASSERT_TRUE(f.document->createFlattenedCopy(copy.c_str(), 0));
    const std::string text = PopplerText(copy);
    EXPECT_NE(text.find("Replaced words"), std::string::npos) << text;
    EXPECT_EQ(text.find("First paragraph"), std::string::npos) << text;
    // Writing the copy must not count as saving the document itself.
    EXPECT_TRUE(f.document->isModified());
  }
}

TEST(ParagraphEditHooks, UndoneEditsSaveTheOriginalText) {
  FOLIVO_PROGRAM_OR_SKIP("pdftotext");
  const std::string printed = PrintedPdf();
  {
    // Edit, undo, save.
    EditFixture f;
    // Read from the untouched file, so the saved text can be compared whole, including its layout.
    const std::string original = PopplerText(f.path);
    ASSERT_TRUE(f.Edit(60, 703, &printed));
    f.manager.Undo(1);
    const auto saved = f.folder.path() / "undone.pdf";
    ASSERT_TRUE(f.document->fullSave(nq::String(saved.c_str())));
    EXPECT_EQ(PopplerText(saved), original);
  }
  {
    // Edit, save, undo, save: the update's page is the original's again.
    EditFixture f;
    // Taken before the first update, which writes over this path.
    const std::string original = PopplerText(f.path);
    ASSERT_TRUE(f.Edit(60, 703, &printed));
    ASSERT_TRUE(f.document->updatePDF());
    // Shows that the first update did write the edit; without it the last comparison would also
    // pass if neither update had changed the page.
    EXPECT_NE(PopplerText(f.path), original);
    f.manager.Undo(1);
    // The second update is appended after the edited one, and a reader takes the newest version of
    // the page, so it has to write the original content again.
    ASSERT_TRUE(f.document->updatePDF());
    EXPECT_EQ(PopplerText(f.path), original);
  }
}

}  // namespace
}  // namespace empdf
