// What deleting pages does to the destinations that led to them: outline
// items, named destinations and links to a page gone go nowhere, the rest
// as they were; qpdf checks the saved file and pikepdf finds no
// destination outside the page tree, on a small file and over the corpus.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "docapi/empdf/pdf_document.h"
#include "docapi/empdf/testing/recording_client.h"
#include "engine/foundation/base/transaction_manager.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"
#include "engine/store/test_values.h"
#include "engine/store/testing/pdf_syntax.h"
#include "tests/support/pdf_writer.h"
#include "tests/support/testing.h"

namespace empdf {
namespace {

namespace fs = std::filesystem;
namespace store = morvane::pdf::store;
using folivo::testing::RunCommand;
using folivo::testing::RunCommandWithCpuLimit;
using folivo::testing::ShellQuote;
using morvane::pdf::transactions::NullFunctor;
using morvane::pdf::transactions::TransactionLock;
using morvane::pdf::transactions::TransactionManager;

// Three pages; outline items, named destinations (both kinds) and links
// lead to each, page 2 (object 5) the one to delete.
std::string LinkedPages() {
  return folivo::testing::WritePdf({
      "<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R "
      "/Dests << /byname [5 0 R /Fit] /kept [7 0 R /Fit] >> "
      "/Names << /Dests << /Names [(bystring) [5 0 R /XYZ 0 0 0] (other) [3 0 R /Fit]] >> >> >>",
      "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Annots [15 0 R 16 0 R] >>",
      store::testing::StreamObject("", "0 0 m 10 10 l S"),
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 6 0 R >>",
      store::testing::StreamObject("", "0 0 m 20 20 l S"),
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 8 0 R >>",
      store::testing::StreamObject("", "0 0 m 30 30 l S"),
      "<< /Type /Outlines /First 10 0 R /Last 13 0 R /Count 5 >>",
      "<< /Title (One) /Parent 9 0 R /Next 11 0 R /Dest [3 0 R /Fit] >>",
      "<< /Title (Two) /Parent 9 0 R /Prev 10 0 R /Next 12 0 R /First 14 0 R /Last 14 0 R "
      "/Count 1 /Dest [5 0 R /Fit] >>",
      "<< /Title (Two by action) /Parent 9 0 R /Prev 11 0 R /Next 13 0 R "
      "/A << /S /GoTo /D [5 0 R /Fit] >> >>",
      "<< /Title (Two by string) /Parent 9 0 R /Prev 12 0 R /Dest (bystring) >>",
      "<< /Title (Three) /Parent 11 0 R /Dest [7 0 R /Fit] >>",
      "<< /Type /Annot /Subtype /Link /Rect [0 0 100 100] /Dest /byname >>",
      "<< /Type /Annot /Subtype /Link /Rect [100 0 200 100] /A << /S /GoTo /D /kept >> >>",
  });
}

void Put(const fs::path& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(file);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// What pikepdf finds leading outside the page tree, a line each.
std::string Dangling(const std::string& python, const fs::path& file) {
  const auto result = RunCommandWithCpuLimit(
      ShellQuote(python) + " " +
          ShellQuote((folivo::testing::SourceDir() / "tests/support/dangling_destinations.py").string()) +
          " " + ShellQuote(file.string()) + " 2>&1",
      60);
  if (result.exit_code != 0) return "pikepdf failed: " + result.out;
  return result.out == "\n" ? "" : result.out;
}

// qpdf --check's complaints; empty when it is clean.
std::string QpdfComplaints(const fs::path& file) {
  const auto result = RunCommandWithCpuLimit("qpdf --check " + ShellQuote(file.string()) + " 2>&1", 60);
  if (result.exit_code == 0 && result.out.find("WARNING") == std::string::npos) return "";
  return result.out.empty() ? "qpdf failed" : result.out;
}

std::string Shown(const store::Object& object) { return store::testing::Describe(object); }

TEST(PageDestinations, WhatLedToADeletedPageGoesNowhereAndComesBackWithTheUndo) {
  FOLIVO_PYTHON_OR_SKIP(python, "pikepdf");
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  folivo::testing::TemporaryDirectory folder;
  const fs::path path = folder.path() / "linked.pdf";
  Put(path, LinkedPages());
  testing::RecordingClient client;
  TransactionManager manager;
  // The manager binds the store as the document opens.
  static PDFProvider provider;
  testing::DocumentPointer document(provider.createDocument(&client, nq::String("application/pdf")));
  client.document = document.get();
  document->setTransactionManager(&manager);
  document->setURL(nq::String(testing::FileURL(path.string()).c_str()));
  auto& pdf = static_cast<PDFDocument&>(*document);
  {
    TransactionLock lock(manager, TransactionLock::kRecord);
    manager.Record(lock, NullFunctor(), NullFunctor(), {"Undo", "Redo"});
  }
  ASSERT_TRUE(pdf.deletePages({{1, pdf.getPageIDForIndex(1)}}));
  store::Store& s = *pdf.store();
  const auto object = [&](std::int32_t number) { return s.GetObject({number, 0}).AsDictionary(); };
  // Kept where they lead to a page still there.
  EXPECT_EQ(Shown(object(10).Get("Dest")), "[3 0 R /Fit]");
  EXPECT_EQ(Shown(object(14).Get("Dest")), "[7 0 R /Fit]");
  EXPECT_EQ(Shown(object(16).GetDictionary("A").Get("D")), "/kept");
  // Gone where they led to page 2; the items keep their titles and
  // children.
  EXPECT_TRUE(object(11).GetUnresolved("Dest").IsNull());
  EXPECT_EQ(Shown(object(11).GetUnresolved("First")), "14 0 R");
  EXPECT_TRUE(object(12).GetUnresolved("A").IsNull());
  EXPECT_TRUE(object(13).GetUnresolved("Dest").IsNull());
  EXPECT_EQ(Shown(object(13).Get("Title")), "(Two by string)");
  EXPECT_TRUE(object(15).GetUnresolved("Dest").IsNull());
  const store::Dictionary root = s.GetRoot();
  EXPECT_TRUE(root.GetDictionary("Dests").Get("byname").IsNull());
  EXPECT_EQ(Shown(root.GetDictionary("Dests").Get("kept")), "[7 0 R /Fit]");
  EXPECT_EQ(Shown(root.GetDictionary("Names").GetDictionary("Dests").Get("Names")),
            "[(other) [3 0 R /Fit]]");

  const fs::path saved = folder.path() / "saved.pdf";
  ASSERT_TRUE(document->saveAsPDF(saved.c_str()));
  EXPECT_EQ(Dangling(python, saved), "");
  EXPECT_EQ(QpdfComplaints(saved), "");
  // The original, for the oracle's sake, has what the deletion drops.
  const fs::path before = folder.path() / "before.pdf";
  Put(before, LinkedPages());
  EXPECT_EQ(Dangling(python, before), "");

  manager.Undo(1);
  EXPECT_EQ(Shown(object(11).Get("Dest")), "[5 0 R /Fit]");
  EXPECT_EQ(Shown(object(15).Get("Dest")), "/byname");
  EXPECT_EQ(Shown(s.GetRoot().GetDictionary("Dests").Get("byname")), "[5 0 R /Fit]");
}

// Every other page of each corpus file with an outline deleted and the
// file saved: nothing leads outside the page tree where pikepdf read the
// original, and qpdf checks the saved file clean where it checked the
// original so.
TEST(PageDestinations, CorpusFilesWithEveryOtherPageDeletedLeadNowhereOutsideTheTree) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PYTHON_OR_SKIP(python, "pikepdf");
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  constexpr std::uintmax_t kSizeLimit = 8u << 20;
  folivo::testing::TemporaryDirectory folder;
  int edited = 0;
  for (const fs::path& file : folivo::testing::SampleOfCorpus(corpus, 2, kSizeLimit)) {
    const std::string bytes = folivo::testing::ReadFile(file);
    if (bytes.find("/Outlines") == std::string::npos) continue;
    const fs::path copy = folder.path() / "edited.pdf";
    Put(copy, bytes);
    testing::RecordingClient client;
    testing::DocumentPointer document = testing::OpenDocument(client, testing::FileURL(copy.string()));
    auto& pdf = static_cast<PDFDocument&>(*document);
    if (!pdf.loaded() || pdf.getPageCount() < 2) continue;
    std::set<nqdoc::PageSetEntry> pages;
    for (std::int32_t index = 1; index < pdf.getPageCount(); index += 2)
      pages.insert({index, pdf.getPageIDForIndex(index)});
    if (!pdf.deletePages(pages)) continue;
    const fs::path saved = folder.path() / "saved.pdf";
    if (!document->saveAsPDF(saved.c_str())) continue;
    SCOPED_TRACE(file.string());
    ++edited;
    if (Dangling(python, file).rfind("pikepdf failed", 0) != 0) {
      EXPECT_EQ(Dangling(python, saved), "");
    }
    if (QpdfComplaints(file).empty()) {
      EXPECT_EQ(QpdfComplaints(saved), "");
    }
  }
  EXPECT_GT(edited, 0);
}

}  // namespace
}  // namespace empdf
