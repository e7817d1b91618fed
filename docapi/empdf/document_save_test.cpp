// The document's saves end to end: what reaches the file, what the
// document and its transaction manager say afterwards, and qpdf's view of
// the files written (skipped without qpdf).
#include "docapi/empdf/document_save.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "docapi/empdf/document_metadata.h"
#include "docapi/empdf/file_replacement.h"
#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/testing/recording_client.h"
#include "engine/foundation/base/transaction_manager.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"
#include "engine/store/security/test_encrypted_files.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

using folivo::testing::ReadFile;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;
using folivo::testing::TemporaryDirectory;
using morvane::pdf::store::Dictionary;
using morvane::pdf::store::Store;
using morvane::pdf::transactions::NullFunctor;
using morvane::pdf::transactions::TransactionLock;
using morvane::pdf::transactions::TransactionManager;

// An open document with its undo list, as the viewer holds one.
struct Editable {
  // Members are destroyed in reverse order, so the document goes first, while the client and the
  // manager it was given pointers to still exist. Keep document declared last.
  testing::RecordingClient client;
  TransactionManager manager;
  testing::DocumentPointer document;

  // The cast is unchecked; it holds because Open makes the document with a PDFProvider.
  PDFDocument& pdf() { return static_cast<PDFDocument&>(*document); }
  Store& store() { return *pdf().store(); }
  // Looked up from the trailer at each call, so a test that saves between two edits does not hold
  // on to a dictionary from before the save.
  Dictionary info() { return store().GetTrailer().AsDictionary().GetDictionary("Info"); }

  // Runs change as one recorded transaction. Both functors do nothing, yet Undo(1) takes a store
  // change back (see UndoingEveryEditAndSavingGivesTheOpenedBytes), so the undoing does not rest
  // on them. The lock lives to the end of the scope, and change has to run while it is held.
  template <class Change>
  void Edit(Change change) {
    TransactionLock lock(manager, TransactionLock::kRecord);
    manager.Record(lock, NullFunctor(), NullFunctor(), {"Undo edit", "Redo edit"});
    change();
  }
  void SetTitle(const std::string& title) {
    // The size is passed along with the pointer, so the title's length does not depend on a
    // terminating NUL.
    Edit([&] { info().SetString("Title", title.data(), title.size()); });
  }
};

// Builds a loaded document: the client gets its bytes and password and the document its manager
// before setURL, since the load is checked right after that call. With bytes given, the document
// loads from them even when the URL names no existing file, as
// AFailedUpdateKeepsTheDocumentModifiedAndItsSavedMark needs.
std::unique_ptr<Editable> Open(const std::string& url,
                               std::optional<std::string> password = std::nullopt,
                               std::optional<std::string> bytes = std::nullopt) {
  // One provider for all the tests; being static, it outlives each document made from it.
  static PDFProvider provider;
  auto editable = std::make_unique<Editable>();
  editable->client.bytes = std::move(bytes);
  if (password) editable->client.passwords.push_back(password);
  editable->document.reset(
      provider.createDocument(&editable->client, nq::String("application/pdf")));
  editable->client.document = editable->document.get();
  editable->document->setTransactionManager(&editable->manager);
  editable->document->setURL(nq::String(url.c_str()));
  // EXPECT and not ASSERT, as ASSERT's bare return does not compile in a function that returns a
  // value. A document that failed to load is therefore still handed back, with the failure
  // recorded.
  EXPECT_TRUE(editable->pdf().loaded()) << url;
  return editable;
}

std::unique_ptr<Editable> OpenFile(const std::filesystem::path& path,
                                   std::optional<std::string> password = std::nullopt) {
  return Open(testing::FileURL(path.string()), std::move(password));
}

// Creates the file or overwrites it from the start ("wb" truncates). A failed ASSERT here returns
// from Put alone; the calling test goes on.
void Put(const std::filesystem::path& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(file);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

std::string Sample() { return ReadFile(folivo::testing::SourceDir() / "samples/sample.pdf"); }

// Reads the title through a fresh store over the saved bytes, so it is found by way of the
// trailer, not by a search of the text and not from the open document's memory. The result is
// copied into a std::string before the store is destroyed on return.
std::string TitleOf(const std::string& bytes) {
  auto store = morvane::pdf::store::testing::OpenBytes(bytes);
  return std::string(store->GetTrailer().AsDictionary().GetDictionary("Info").GetString("Title").GetBytes());
}

// Counts overlapping matches too, as each search restarts one character after the last hit: "aa"
// occurs twice in "aaa".
int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// qpdf --check passes with nothing to warn about.
void ExpectQpdfAccepts(const std::filesystem::path& path, const std::string& password = "") {
  // Without qpdf this returns quietly and the test's other checks still count, whereas
  // FOLIVO_PROGRAM_OR_SKIP gives up the whole test.
  if (!folivo::testing::HaveProgram("qpdf")) return;
  const auto result = RunCommand("qpdf --check " +
                                 (password.empty() ? "" : "--password=" + ShellQuote(password) + " ") +
                                 ShellQuote(path.string()) + " 2>&1");
  // The command ends in 2>&1, so out holds qpdf's error stream as well, both for the message here
  // and for the search for warnings.
  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_EQ(result.out.find("WARNING"), std::string::npos) << result.out;
}

TEST(DocumentSave, SaveAsOfAnUnmodifiedDocumentIsAByteCopy) {
  TemporaryDirectory folder;
  Put(folder.path() / "in.pdf", Sample());
  auto doc = OpenFile(folder.path() / "in.pdf");
  EXPECT_FALSE(doc->document->isModified());
  EXPECT_TRUE(doc->document->saveAsPDF((folder.path() / "out.pdf").c_str()));
  // No update may follow the opened bytes here, not even one with a new ModDate.
  EXPECT_EQ(ReadFile(folder.path() / "out.pdf"), Sample());
}

TEST(DocumentSave, UpdatesFollowTheOpenedBytesAndReplaceEachOther) {
  TemporaryDirectory folder;
  const auto path = folder.path() / "doc.pdf";
  const std::string opened = Sample();
  Put(path, opened);
  auto doc = OpenFile(path);
  const std::int32_t pages = doc->document->getPageCount();
  doc->SetTitle("first edit");
  // A key set straight on the page dictionary, with a name that is easy to find in the saved text
  // below.
  doc->Edit([&] { doc->store().GetPageDictionary(0).SetInteger("FolivoMark", 7); });
  EXPECT_TRUE(doc->document->isModified());
  ASSERT_TRUE(doc->document->updatePDF());
  EXPECT_FALSE(doc->document->isModified());
  std::string saved = ReadFile(path);
  // ASSERT, since the checks that follow are about an update placed after the untouched opened
  // bytes.
  ASSERT_EQ(saved.substr(0, opened.size()), opened);
  EXPECT_EQ(TitleOf(saved), "first edit");
  // A plain text search succeeds only if the changed dictionary is written uncompressed; the same
  // goes for ModDate below.
  EXPECT_NE(saved.find("/FolivoMark 7"), std::string::npos);
  EXPECT_NE(saved.find("/ModDate(D:"), std::string::npos);
  ExpectQpdfAccepts(path);

  // The document reads its new file; a second save replaces the first
  // update with one holding both edits.
  doc->Edit([&] { doc->info().SetString("Author", "me", 2); });
  ASSERT_TRUE(doc->document->updatePDF());
  saved = ReadFile(path);
  ASSERT_EQ(saved.substr(0, opened.size()), opened);
  // Only the part after the opened bytes is counted. A second update stacked on the first would
  // give 2 here; 1 shows that the new update took the old one's place.
  EXPECT_EQ(CountOf(saved.substr(opened.size()), "%%EOF"), 1);
  EXPECT_EQ(TitleOf(saved), "first edit");
  EXPECT_NE(saved.find("/Author(me)"), std::string::npos);
  // This edit was made before the first save and not touched since, so finding it shows that the
  // second update covers all changes since opening, not just those since the last save.
  EXPECT_NE(saved.find("/FolivoMark 7"), std::string::npos);
  EXPECT_EQ(doc->document->getPageCount(), pages);
  ExpectQpdfAccepts(path);
}

TEST(DocumentSave, UndoingEveryEditAndSavingGivesTheOpenedBytes) {
  TemporaryDirectory folder;
  const auto path = folder.path() / "doc.pdf";
  Put(path, Sample());
  auto doc = OpenFile(path);
  doc->SetTitle("edit");
  ASSERT_TRUE(doc->document->updatePDF());
  ASSERT_NE(ReadFile(path), Sample());
  // The saved state is now the one with the edit, so undoing moves away from it and the document
  // counts as modified although its content is again the opened one.
  doc->manager.Undo(1);
  EXPECT_TRUE(doc->document->isModified());
  // There are no changes against the opened bytes, yet the save must write: the file on disk still
  // carries the earlier update. Compare UpdateWithNothingChangedWritesNothing, where the file is
  // already right and the result is false.
  ASSERT_TRUE(doc->document->updatePDF());
  EXPECT_EQ(ReadFile(path), Sample());
}

TEST(DocumentSave, UpdateWithNothingChangedWritesNothing) {
  TemporaryDirectory folder;
  const auto path = folder.path() / "doc.pdf";
  Put(path, Sample());
  auto doc = OpenFile(path);
  // False here means that there was nothing to save, not that a save failed; callers can't tell
  // the two apart by the result alone.
  EXPECT_FALSE(doc->document->updatePDF());
  EXPECT_EQ(ReadFile(path), Sample());
}

TEST(DocumentSave, SaveAsCopyLeavesTheDocumentAsItWas) {
  TemporaryDirectory folder;
  Put(folder.path() / "in.pdf", Sample());
  auto doc = OpenFile(folder.path() / "in.pdf");
  doc->SetTitle("copied");
  // Taken before the copy, to show afterwards that the objects made for the copy used up none of
  // the document's own numbers.
  const std::int32_t highest = doc->store().GetHighestObjectNumber();
  const std::optional<morvane::pdf::store::Object> date_before =
      doc->info().GetOptionalString("ModDate");
  // The call gives no result to check, so the test judges it by the file written and by the state
  // of the document.
  doc->document->saveAsCopy((folder.path() / "copy.pdf").c_str());
  EXPECT_TRUE(doc->document->isModified());
  const std::optional<morvane::pdf::store::Object> date_after =
      doc->info().GetOptionalString("ModDate");
  // Compares whether ModDate is there, not its value: a date set on the document's own Info
  // instead of the clone would show if there was none before.
  EXPECT_EQ(date_before.has_value(), date_after.has_value());
  const std::string copy = ReadFile(folder.path() / "copy.pdf");

  EXPECT_EQ(copy.substr(0, Sample().size()), Sample());
  EXPECT_EQ(TitleOf(copy), "copied");
  EXPECT_NE(copy.find("/ModDate(D:"), std::string::npos);
  // The copy's objects were its own: the document's numbering and copy
  // mode are as before, and its Info is the same object in the copy.
  EXPECT_EQ(doc->store().GetHighestObjectNumber(), highest);
  EXPECT_FALSE(doc->store().copy_mode());
  EXPECT_TRUE(doc->store().temporary_objects().empty());
  EXPECT_EQ(morvane::pdf::store::testing::OpenBytes(copy)
                ->GetTrailer()
                .AsDictionary()
                .GetOptionalReference("Info")
                ->number,
            doc->store().GetTrailer().AsDictionary().GetOptionalReference("Info")->number);
  EXPECT_EQ(ReadFile(folder.path() / "in.pdf"), Sample());
  ExpectQpdfAccepts(folder.path() / "copy.pdf");
}

// The trailer written here names no Info, so the save has to add one to have a place for ModDate.
// The edit goes to the page for the same reason: SetTitle works on an existing Info.
TEST(DocumentSave, SaveAsGivesADocumentWithoutInfoANewOne) {
  TemporaryDirectory folder;
  const std::string opened = folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"});
  Put(folder.path() / "in.pdf", opened);
  auto doc = OpenFile(folder.path() / "in.pdf");
  doc->Edit([&] { doc->store().GetPageDictionary(0).SetInteger("Rotate", 90); });
  ASSERT_TRUE(doc->document->saveAsPDF((folder.path() / "out.pdf").c_str()));
  // Unlike saveAsCopy, saveAsPDF makes the written state the saved one, so the modified flag is
  // cleared.
  EXPECT_FALSE(doc->document->isModified());
  const std::string saved = ReadFile(folder.path() / "out.pdf");
  auto store = morvane::pdf::store::testing::OpenBytes(saved);
  EXPECT_TRUE(store->GetTrailer().AsDictionary().GetDictionary("Info").GetOptionalString("ModDate"));
  EXPECT_EQ(store->GetPageDictionary(0).GetInteger("Rotate", 0), 90);
  ExpectQpdfAccepts(folder.path() / "out.pdf");
}

TEST(DocumentSave, AFailedUpdateKeepsTheDocumentModifiedAndItsSavedMark) {
  // The document loads from the bytes handed to the client, while its URL points into a folder
  // that does not exist. Loading works and only the write can fail, with ENOENT as the folder is
  // missing.
  auto doc = Open("file:///nonexistent-folivo-folder/doc.pdf", std::nullopt, Sample());
  doc->SetTitle("cannot be saved");
  EXPECT_FALSE(doc->document->updatePDF());
  EXPECT_TRUE(doc->document->isModified());
  const auto texts = testing::RecordingClient::errorTexts(*doc->document);
  ASSERT_FALSE(texts.empty());
  // The last text is the one looked at, as the list may hold earlier entries.
  EXPECT_NE(texts.back().find("PDFDocument::updatePDF"), std::string::npos) << texts.back();
  // The reason is the system's, and the target's.
  ASSERT_TRUE(doc->pdf().lastSaveFailure());
  EXPECT_EQ(doc->pdf().lastSaveFailure()->side(), SaveFailure::Side::kTarget);
  EXPECT_EQ(doc->pdf().lastSaveFailure()->error(), ENOENT);
  // The saved state is still the opened one: undoing the edit reaches it,
  // and redoing leaves it again.
  doc->manager.Undo(1);
  EXPECT_FALSE(doc->document->isModified());
  doc->manager.Redo(1);
  EXPECT_TRUE(doc->document->isModified());
}

// The document's own file cut short after it was opened: the save names
// the source's fault, and the target stays as it was.
TEST(DocumentSave, ASourceThatShrankIsTheSourcesFault) {
  TemporaryDirectory folder;
  const auto in = folder.path() / "in.pdf";
  const auto out = folder.path() / "out.pdf";
  Put(in, Sample());
  // Old content at the target, so that a target truncated or replaced by the failed save would be
  // noticed.
  Put(out, "old");
  auto doc = OpenFile(in);
  doc->SetTitle("edited");
  // Done after opening, so the document is loaded from the full file; the save, which has to copy
  // all the opened bytes, then finds just 100 of them.
  std::filesystem::resize_file(in, 100);
  EXPECT_FALSE(doc->document->saveAsPDF(out.c_str()));
  ASSERT_TRUE(doc->pdf().lastSaveFailure());
  EXPECT_EQ(doc->pdf().lastSaveFailure()->side(), SaveFailure::Side::kSource);
  EXPECT_EQ(ReadFile(out), "old");
}

// Info entries of another kind than a string (a TeX engine's /ModDate
// false, a numeric Title) are replaced on every kind of save.
TEST(DocumentSave, InfoEntriesOfAnotherKindAreReplaced) {
  TemporaryDirectory folder;
  const auto in = folder.path() / "in.pdf";
  // WritePdf is given the objects in number order, so Info is object 4 and the bare 7 is object 5.
  // Title is thus a direct integer, ModDate a boolean, and Author a reference that resolves to an
  // integer: three ways for an entry not to be a string.
  Put(in, folivo::testing::WritePdf(
              {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",
               "<< /Title 5 /ModDate false /Author 5 0 R >>", "7"},
              "/Info 4 0 R"));
  auto doc = OpenFile(in);
  // An edit outside Info, so that the saves touch Info only for the sake of ModDate.
  doc->Edit([&] { doc->store().GetPageDictionary(0).SetInteger("Rotate", 90); });
  const auto update = folder.path() / "update.pdf";
  const auto copy = folder.path() / "copy.pdf";
  doc->document->saveAsCopy(copy.c_str());
  // saveAsCopy returns nothing, so a failure would show here.
  EXPECT_FALSE(doc->pdf().lastSaveFailure());
  ASSERT_TRUE(doc->document->saveAsPDF(update.c_str()));
  for (const auto& saved : {update, copy}) {
    auto reopened = OpenFile(saved);
    EXPECT_TRUE(reopened->info().GetOptionalString("ModDate")) << saved;
  }
  auto reopened = OpenFile(update);
  // setInfoString meets the integer Title and the Author that is a reference to an integer, both
  // still in the reopened file, and must put strings in their place.
  reopened->Edit([&] {
    setInfoString(reopened->info(), "Title", "X");
    setInfoString(reopened->info(), "Author", "Y");
  });
  EXPECT_EQ(std::string(reopened->info().GetString("Title").GetBytes()), "X");
  EXPECT_EQ(std::string(reopened->info().GetString("Author").GetBytes()), "Y");
  ExpectQpdfAccepts(update);
}

// A real save of the document's own file, killed at random points (after
// a random count of bytes written, and at each step of the replacement):
// the file is the old one or the new one, and each later save removes the
// temporary file the killed one left.
TEST(DocumentSave, AKilledSaveLeavesTheOldOrTheNewFileAndNoTemporary) {
  TemporaryDirectory folder;
  const auto path = folder.path() / "doc.pdf";
  // Large enough that the save writes many buffers.
  std::string big(600000, ' ');
  // The stream is nothing but spaces and line breaks, which is valid page content that draws
  // nothing.
  for (std::size_t i = 0; i < big.size(); i += 97) big[i] = '\n';
  const std::string old_bytes = folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>",
       "<< /Length " + std::to_string(big.size()) + " >>\nstream\n" + big + "\nendstream",
       "<< /Title (old) >>"},
      "/Info 5 0 R");
  // One save in a child: killed once kill_after bytes are written or at
  // step kill_step; its exit status.
  static std::uint64_t kill_after;
  // Static like kill_after, so that the hook lambdas can use both without a capture. The child
  // sets them after the fork, so each child has its own values and the parent's stay unset.
  static int kill_step;
  const auto save = [&](std::uint64_t after, int at_step) {
    // The hooks are set in the child alone; the parent, which runs the checks, is never killed by
    // them. The child opens the document itself, after the hooks are in place.
    const pid_t child = ::fork();
    if (child == 0) {
      kill_after = after;
      kill_step = at_step;
      setReplacementWriteHookForTesting([](std::uint64_t written) {
        // SIGKILL can't be caught, so no destructor and no cleanup runs, as in a real crash, and a
        // temporary file already made stays behind.
        if (written >= kill_after) ::raise(SIGKILL);
      });
      setReplacementStepHookForTesting([](int step) {
        if (step == kill_step) ::raise(SIGKILL);
      });
      auto doc = OpenFile(path);
      doc->SetTitle("the new title");
      // The result leaves the child as its exit status through _exit, which runs no destructors
      // and no exit handlers: the child's copies of the parent's objects, the temporary folder
      // among them, must not clean up what the parent still uses.
      const bool saved = doc->document->updatePDF();
      if (!saved && doc->pdf().lastSaveFailure())
        std::fprintf(stderr, "%s\n", doc->pdf().lastSaveFailure()->what());
      ::_exit(saved ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
  };
  const auto temporaries = [&] {
    // Counts each entry other than doc.pdf whatever its name, so the test need not know how
    // temporaries are called.
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
      n += entry.path().filename() != "doc.pdf";
    return n;
  };
  Put(path, old_bytes);
  // No write reaches 2^64-1 bytes and no step is -1, so neither hook fires and the save runs to
  // its end. The file it leaves is the model for is_new.
  const int done = save(~std::uint64_t{0}, -1);
  ASSERT_TRUE(WIFEXITED(done) && WEXITSTATUS(done) == 0);
  const std::string new_bytes = ReadFile(path);
  ASSERT_GT(new_bytes.size(), old_bytes.size());
  // The new file differs from one save to the next by its date alone.
  const auto is_new = [&](const std::string& bytes) {
    // Equal size works as a test because the date has a fixed length and the title is the same in
    // each save. The prefix, the ending and the title then rule out a file of the right size that
    // is only partly written.
    return bytes.size() == new_bytes.size() && bytes.compare(0, old_bytes.size(), old_bytes) == 0 &&
           bytes.ends_with("%%EOF\n") && bytes.find("the new title") != std::string::npos;
  };
  // A fixed seed, and a plain remainder instead of a library distribution, give the same kill
  // points on each run, so a failing round can be repeated.
  std::mt19937_64 random(20261228);
  int killed = 0;
  for (int round = 0; round < 40; ++round) {
    Put(path, old_bytes);
    // Rounds 0 to 4 kill at replacement steps 0 to 4; the other 35 kill by bytes written.
    const bool at_step = round < 5;
    // The remainder is at most new_bytes.size() - 1, less than the save writes, so the count is
    // reached by the last write at the latest and the child can't finish. A value of 0 kills it at
    // the first call of the hook.
    const int status = at_step ? save(~std::uint64_t{0}, round)
                               : save(random() % new_bytes.size(), -1);
    // Makes sure that the round tested a kill at all; a child that exited normally would make the
    // checks below meaningless.
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;
    ++killed;
    const std::string now = ReadFile(path);
    EXPECT_TRUE(now == old_bytes || is_new(now)) << "round " << round;
    // Killed after the rename, the file is the new one; before it, the old.
    if (at_step) {
      // Step 4 is the one after the rename, so only round 4 may show the new file; rounds 0 to 3
      // must show the old one.
      EXPECT_EQ(is_new(now), round == 4) << "step " << round;
    }
    // This kill's temporary at most: the earlier ones are gone.
    EXPECT_LE(temporaries(), 1) << "round " << round;
  }
  EXPECT_EQ(killed, 40);
  // A save that is not killed cleans up after the last kill too, so no temporary is left at the
  // end.
  Put(path, old_bytes);
  const int last = save(~std::uint64_t{0}, -1);
  ASSERT_TRUE(WIFEXITED(last) && WEXITSTATUS(last) == 0);
  EXPECT_TRUE(is_new(ReadFile(path)));
  EXPECT_EQ(temporaries(), 0);
}

TEST(DocumentSave, FullSaveAndRewriteWriteWholeFiles) {
  TemporaryDirectory folder;
  Put(folder.path() / "in.pdf", Sample());
  auto doc = OpenFile(folder.path() / "in.pdf");
  // The document has no edits here: fullSave writes also when nothing changed, where updatePDF
  // would return false.
  ASSERT_TRUE(doc->document->fullSave(nq::String((folder.path() / "full.pdf").c_str())));
  const std::string full = ReadFile(folder.path() / "full.pdf");
  EXPECT_EQ(full.substr(0, 5), "%PDF-");
  // A whole file has one cross-reference section, so nothing may point back to an earlier one.
  EXPECT_EQ(full.find("/Prev"), std::string::npos);
  ExpectQpdfAccepts(folder.path() / "full.pdf");
  ASSERT_TRUE(rewritePDFFile(nq::String((folder.path() / "in.pdf").c_str()),
                             nq::String((folder.path() / "rewritten.pdf").c_str())));
  // Only the sizes are compared, which shows that both ways write the same amount without asking
  // for identical bytes.
  EXPECT_EQ(ReadFile(folder.path() / "rewritten.pdf").size(), full.size());
  // A source that can't be opened comes back as false, not as an exception.
  EXPECT_FALSE(rewritePDFFile(nq::String("/nonexistent-folivo.pdf"),
                              nq::String((folder.path() / "x.pdf").c_str())));
}

TEST(DocumentSave, AnEditedPageIsSavedWithOneNewStreamAndKeepsItsOwnInMemory) {
  TemporaryDirectory folder;
  const auto path = folder.path() / "doc.pdf";
  // The content is split in the middle of a path: "re" ends the first stream and "f Q" starts the
  // second. Neither part is complete alone, so the saved stream has to hold both, in order.
  const std::string opened = folivo::testing::WritePdf(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents [4 0 R 5 0 R] >>",
       "<< /Length 14 >>\nstream\nq 0 0 10 10 re\nendstream",
       "<< /Length 4 >>\nstream\n f Q\nendstream"});
  Put(path, opened);
  auto doc = OpenFile(path);
  // Rotate 0 is the default, so the page looks the same, but the recorded change makes the
  // document modified.
  doc->Edit([&] { doc->store().GetPageDictionary(0).SetInteger("Rotate", 0); });
  // Object 3, generation 0, is the page. The mark is what makes the save write its content anew;
  // the Rotate edit alone concerns the dictionary.
  doc->store().MarkPageEdited({3, 0});
  ASSERT_TRUE(doc->document->updatePDF());
  EXPECT_FALSE(doc->document->isModified());
  // In the file: one new stream.
  auto saved = morvane::pdf::store::testing::OpenBytes(ReadFile(path));
  const Dictionary page = saved->GetPageDictionary(0);
  // Unresolved, to see the reference itself: the array of two has to be replaced by a single
  // reference.
  const morvane::pdf::store::Object contents = page.GetUnresolved("Contents");
  ASSERT_EQ(contents.GetKind(), morvane::pdf::store::ObjectKind::kReference);
  // The opened file ends at object 5, so a higher number means a new object and not one of the two
  // old streams overwritten.
  EXPECT_GT(contents.GetReference().number, 5);
  EXPECT_EQ(std::string(page.GetDictionary("Contents").GetName("Filter").GetBytes()),
            "FlateDecode");
  // In memory: the former streams again.
  EXPECT_EQ(doc->store().GetPageDictionary(0).GetArray("Contents").size(), 2u);
  ExpectQpdfAccepts(path);
}

// Files encrypted by qpdf, revisions 2 to 6, edited and saved both ways:
// qpdf opens them with the password and shows the edit.
TEST(DocumentSave, EncryptedDocumentsAreSavedEncryptedBothWays) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  using morvane::pdf::security::testing::EncryptedFile;
  for (const auto& e : morvane::pdf::security::testing::EveryRevision()) {
    SCOPED_TRACE(e.name);
    const EncryptedFile file(e);
    TemporaryDirectory folder;
    Put(folder.path() / "in.pdf", file.bytes());
    auto doc = OpenFile(folder.path() / "in.pdf", e.user);
    ASSERT_TRUE(doc->pdf().loaded());
    // Carries the revision's name, so a title found in a file can only come from this round.
    const std::string title = std::string("saved ") + e.name;
    doc->SetTitle(title);
    // Info's number, to ask qpdf for that object in each file. One number serves all three, so the
    // full save too must keep the document's numbering.
    const std::string number =
        std::to_string(doc->store().GetTrailer().AsDictionary().GetOptionalReference("Info")->number);
    const auto update = folder.path() / "update.pdf";
    const auto full = folder.path() / "full.pdf";
    const auto copy = folder.path() / "copy.pdf";
    ASSERT_TRUE(doc->document->fullSave(nq::String(full.c_str())));
    // The copy's clone of Info is encrypted under Info's own key.
    doc->document->saveAsCopy(copy.c_str());
    // saveAsCopy has no result, so its failure would show only among the document's errors.
    EXPECT_TRUE(testing::RecordingClient::errorTexts(*doc->document).empty());
    // Comes after the full save and the copy, and must still contain the title: neither of them
    // may use up the edits that the update is made of.
    ASSERT_TRUE(doc->document->saveAsPDF(update.c_str()));
    for (const auto& saved : {update, full, copy}) {
      ExpectQpdfAccepts(saved, e.user);
      const auto shown = RunCommand("qpdf --password=" + ShellQuote(e.user) + " --show-object=" +
                                    number + " " + ShellQuote(saved.string()) + " 2>&1");
      EXPECT_NE(shown.out.find(title), std::string::npos) << saved << "\n" << shown.out;
      // Our own reader agrees.
      auto reopened = OpenFile(saved, e.user);
      EXPECT_EQ(std::string(reopened->info().GetString("Title").GetBytes()), title);
      EXPECT_EQ(reopened->document->getPageCount(), doc->document->getPageCount());
    }
  }
}

// The outside oracles on the sample: the Title and an unused key of page 1
// saved as an update and whole; qpdf --check finds nothing new, every
// other object keeps qpdf's value (the page no more than the key changed)
// and the pages render as before (scripts/save-check.py --saved).
TEST(DocumentSave, ATitleAndAnUnusedPageKeyPassTheOracles) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  FOLIVO_PROGRAM_OR_SKIP("pdftoppm");
  const auto python = folivo::testing::PythonWith("json");
  if (!python) GTEST_SKIP() << "python3 missing";
  TemporaryDirectory folder;
  const auto in = folder.path() / "in.pdf";
  Put(in, Sample());
  auto doc = OpenFile(in);
  doc->SetTitle("folivo save-check title");
  doc->Edit([&] { doc->store().GetPageDictionary(0).SetInteger("FolivoUnused", 1); });
  // Kept for the script's --skip: Info differs on purpose, by its title and date, so it is left
  // out of the comparison. For object 4 of generation 0 the argument reads "obj:4 0 R".
  const auto info = doc->store().GetTrailer().AsDictionary().GetOptionalReference("Info");
  ASSERT_TRUE(info);
  const auto update = folder.path() / "update.pdf";
  const auto full = folder.path() / "full.pdf";
  ASSERT_TRUE(doc->document->fullSave(nq::String(full.c_str())));
  ASSERT_TRUE(doc->document->saveAsPDF(update.c_str()));
  for (const auto& saved : {update, full}) {
    // --prefix goes with the update alone, since only that file begins with the opened bytes; the
    // full save lays the objects out afresh.
    const auto result =
        RunCommand(*python + " " +
                   ShellQuote((folivo::testing::SourceDir() / "scripts/save-check.py").string()) +
                   " --saved " + ShellQuote(in.string()) + " " + ShellQuote(saved.string()) +
                   (saved == update ? " --prefix" : "") + " --added /FolivoUnused --skip " +
                   ShellQuote("obj:" + std::to_string(info->number) + " " +
                              std::to_string(info->generation) + " R") +
                   " 2>&1");
    EXPECT_EQ(result.exit_code, 0) << result.out;
    auto reopened = OpenFile(saved);
    EXPECT_EQ(std::string(reopened->info().GetString("Title").GetBytes()),
              "folivo save-check title");
    EXPECT_EQ(reopened->store().GetPageDictionary(0).GetInteger("FolivoUnused", 0), 1);
  }
}

// Opt-in (FOLIVO_LARGE_FILE_TESTS=1; it writes some 5 GB): a sparse file
// of 2.5 GB whose Info lies past 2^31 is saved with an update and whole;
// both reopen with the edit.
TEST(DocumentSave, ALargeSparseFileIsSavedBothWays) {
  // Only the presence of the variable counts, so setting it to 0 also turns the test on.
  if (!std::getenv("FOLIVO_LARGE_FILE_TESTS")) GTEST_SKIP() << "set FOLIVO_LARGE_FILE_TESTS=1";
  TemporaryDirectory folder;
  const auto path = folder.path() / "large.pdf";
  std::string head =
      "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n"
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n3 0 obj\n"
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>\nendobj\n";
  // Position i holds the offset of object i + 1, the order in which the table is written below;
  // the first is 9, just after the header line.
  std::vector<std::uint64_t> offsets{head.find("1 0 obj"), head.find("2 0 obj"),
                                     head.find("3 0 obj")};
  // NUL is white space between objects; the hole takes no disk.
  const std::uint64_t far = 2'500'000'000;
  std::string tail = "4 0 obj\n<< /Title (large) >>\nendobj\n";
  offsets.push_back(far);
  // Must be taken while tail holds only object 4, whose 36 bytes put the table at 2500000036.
  const std::uint64_t xref = far + tail.size();
  // Five entries, objects 0 to 4, starting with the free entry 0 that the format asks for.
  tail += "xref\n0 5\n0000000000 65535 f\r\n";
  for (const std::uint64_t offset : offsets) {
    char line[32];
    // Each entry must be exactly 20 bytes: ten digits, a space, five digits, a space, the letter
    // and a two-byte line end. The offset 2500000000 fills all ten digits, and the cast matches
    // %llu on platforms where uint64_t is another type.
    std::snprintf(line, sizeof line, "%010llu 00000 n\r\n",
                  static_cast<unsigned long long>(offset));
    tail += line;
  }
  tail += "trailer\n<< /Size 5 /Root 1 0 R /Info 4 0 R >>\nstartxref\n" + std::to_string(xref) +
          "\n%%EOF\n";
  {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(head.data(), 1, head.size(), file);
    // fseeko takes an off_t, where fseek's long may be 32 bits and too small for this offset.
    // Writing after a seek past the end leaves a gap that reads as zeros.
    ASSERT_EQ(fseeko(file, static_cast<off_t>(far), SEEK_SET), 0);
    std::fwrite(tail.data(), 1, tail.size(), file);
    // Checked because buffered bytes may reach the disk only here, so a full disk can show up as
    // late as this.
    ASSERT_EQ(std::fclose(file), 0);
  }
  auto doc = OpenFile(path);
  doc->SetTitle("large, saved");
  const auto update = folder.path() / "update.pdf";
  const auto full = folder.path() / "full.pdf";
  ASSERT_TRUE(doc->document->fullSave(nq::String(full.c_str())));
  ASSERT_TRUE(doc->document->saveAsPDF(update.c_str()));
  // The update repeats the opened bytes, gap included, so it stays above 2.5 GB; the full save
  // writes only the objects and drops the gap.
  EXPECT_GT(std::filesystem::file_size(update), far);
  EXPECT_LT(std::filesystem::file_size(full), 10'000u);
  for (const auto& saved : {update, full}) {
    SCOPED_TRACE(saved);
    auto reopened = OpenFile(saved);
    // The reader must have followed the table's offsets past 2^31 = 2147483648. A repaired file
    // could show the right title too, and so hide a wrong offset.
    EXPECT_FALSE(reopened->store().repaired());
    EXPECT_EQ(std::string(reopened->info().GetString("Title").GetBytes()), "large, saved");
    EXPECT_EQ(reopened->document->getPageCount(), 1);
  }
}

}  // namespace
}  // namespace empdf
