// Agreement with qpdf on linearized files: the hint tables this store reads
// equal what `qpdf --show-linearization` shows, and the page objects the
// hints lead to are those of the page tree. The files are linearized by
// `qpdf --linearize` when the test runs (from the project's fixtures, a
// document written here and a sample of the corpus), and a sample of the
// corpus's files that other producers linearized is read as it stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"
#include "engine/store/page_tree.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"
#include "tests/support/testing.h"

namespace morvane::pdf::store {
namespace {

namespace fs = std::filesystem;
using folivo::testing::RunCommand;
using folivo::testing::ShellQuote;
using folivo::testing::TemporaryFile;
using testing::LinearizedData;

// Corpus files linearized here, and files linearized by their producers,
// taken one in this many.
constexpr std::size_t kLinearizeStep = 40;
constexpr std::size_t kLinearizedStep = 4;
constexpr std::uintmax_t kLinearizeSizeLimit = 1 << 20;

// What `qpdf --show-linearization` shows.
struct QpdfHints {
  using Fields = std::map<std::string, std::int64_t>;
  struct Page {
    Fields fields;
    std::vector<std::int64_t> identifiers;
  };
  Fields linearization, page_header, shared_header, outlines;
  std::vector<Page> pages;
  std::vector<std::int64_t> group_lengths;
};

std::optional<QpdfHints> ShowLinearization(const fs::path& file) {
  const auto result =
      RunCommand("qpdf --show-linearization " + ShellQuote(file.string()) + " 2>/dev/null");
  if (result.out.find("linearization data:") == std::string::npos) return std::nullopt;
  QpdfHints hints;
  QpdfHints::Fields* section = &hints.linearization;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    if (line == "Page Offsets Hint Table") {
      section = &hints.page_header;
    } else if (line == "Shared Objects Hint Table") {
      section = &hints.shared_header;
    } else if (line == "Outlines Hint Table") {
      section = &hints.outlines;
    } else if (line.rfind("Page ", 0) == 0) {
      hints.pages.emplace_back();
      section = &hints.pages.back().fields;
    } else if (line.rfind("    identifier ", 0) == 0) {
      hints.pages.back().identifiers.push_back(std::stoll(line.substr(line.find(':') + 1)));
    } else if (line.rfind("  group length: ", 0) == 0) {
      hints.group_lengths.push_back(std::stoll(line.substr(16)));
    } else if (line.rfind("Shared Object ", 0) == 0) {
      section = nullptr;
    } else if (const auto colon = line.find(": "); colon != std::string::npos && section) {
      const std::size_t start = line.find_first_not_of(' ');
      std::int64_t value = 0;
      const char* end = line.data() + line.size();
      if (std::from_chars(line.data() + colon + 2, end, value).ptr == end)
        (*section)[line.substr(start, colon - start)] = value;
    }
  }
  return hints;
}

// qpdf shows a location at or past the hint stream shifted by its length;
// the location as the file writes it.
std::int64_t AsWritten(std::int64_t shown, const QpdfHints& hints) {
  const std::int64_t h0 = hints.linearization.at("H_offset");
  const std::int64_t h1 = hints.linearization.at("H_length");
  return shown >= h0 + h1 ? shown - h1 : shown;
}

// Compares the tables and the page look-ups; false when the store does not
// take the file as linearized, or (from_qpdf unset) finds its hint tables
// unusable: qpdf shows what it can of tables that are not what they should
// be, where this store leaves them to the page tree.
bool CompareWithQpdf(const fs::path& file, const QpdfHints& theirs, bool from_qpdf) {
  SCOPED_TRACE(file.string());
  const std::string bytes = folivo::testing::ReadFile(file);
  Store store(std::make_shared<LinearizedData>(bytes));
  if (!store.linearization_dictionary()) return false;
  if (!store.GetTrailer().AsDictionary().GetUnresolved("Encrypt").IsNull()) return false;
  if (!store.HintTablesAvailable()) {
    EXPECT_FALSE(from_qpdf) << "hint tables unusable";
    return false;
  }
  const HintTables* tables = store.hint_tables();

  const HintTables::PageOffsetHeader& page = tables->page_offset_header();
  const QpdfHints::Fields& p = theirs.page_header;
  EXPECT_EQ(page.least_objects, p.at("min_nobjects"));
  EXPECT_EQ(page.first_page_location, p.at("first_page_offset"));
  EXPECT_EQ(page.object_count_bits, p.at("nbits_delta_nobjects"));
  EXPECT_EQ(page.least_page_length, p.at("min_page_length"));
  EXPECT_EQ(page.page_length_bits, p.at("nbits_delta_page_length"));
  EXPECT_EQ(page.least_content_offset, p.at("min_content_offset"));
  EXPECT_EQ(page.content_offset_bits, p.at("nbits_delta_content_offset"));
  EXPECT_EQ(page.least_content_length, p.at("min_content_length"));
  EXPECT_EQ(page.content_length_bits, p.at("nbits_delta_content_length"));
  EXPECT_EQ(page.shared_count_bits, p.at("nbits_nshared_objects"));
  EXPECT_EQ(page.shared_identifier_bits, p.at("nbits_shared_identifier"));
  EXPECT_EQ(page.numerator_bits, p.at("nbits_shared_numerator"));
  EXPECT_EQ(page.denominator, p.at("shared_denominator"));

  EXPECT_EQ(tables->page_count(), static_cast<std::int32_t>(theirs.pages.size()));
  for (std::int32_t i = 0; i < tables->page_count() && i < std::ssize(theirs.pages); ++i) {
    const QpdfHints::Page& their = theirs.pages[i];
    EXPECT_EQ(tables->ObjectCount(i), their.fields.at("nobjects")) << "page " << i;
    EXPECT_EQ(tables->PageLength(i), their.fields.at("length")) << "page " << i;
    if (tables->SharedReferenceCount(i) != their.fields.at("nshared_objects")) {
      ADD_FAILURE() << "page " << i << ": " << tables->SharedReferenceCount(i)
                    << " shared references";
      continue;
    }
    const std::uint64_t first = tables->FirstSharedReference(i);
    for (std::size_t k = 0; k < their.identifiers.size(); ++k)
      EXPECT_EQ(tables->shared_identifiers()[first + k], their.identifiers[k]) << "page " << i;
  }

  const HintTables::SharedObjectHeader& shared = tables->shared_object_header();
  const QpdfHints::Fields& s = theirs.shared_header;
  EXPECT_EQ(shared.first_object, s.at("first_shared_obj"));
  // Always shifted here: the shared section follows the hint stream.
  EXPECT_EQ(shared.first_location,
            AsWritten(s.at("first_shared_offset"), theirs) + theirs.linearization.at("H_length"));
  EXPECT_EQ(shared.first_page_entries, s.at("nshared_first_page"));
  EXPECT_EQ(shared.total_entries, s.at("nshared_total"));
  EXPECT_EQ(shared.group_object_count_bits, s.at("nbits_nobjects"));
  EXPECT_EQ(shared.least_group_length, s.at("min_group_length"));
  EXPECT_EQ(shared.group_length_bits, s.at("nbits_delta_group_length"));
  EXPECT_EQ(shared.total_entries, theirs.group_lengths.size());
  for (std::uint32_t g = 0; g < shared.total_entries && g < theirs.group_lengths.size(); ++g)
    EXPECT_EQ(tables->GroupLength(g), theirs.group_lengths[g]) << "group " << g;

  const HintTables::GenericTable& outlines = tables->outlines();
  EXPECT_EQ(outlines.present, !theirs.outlines.empty());
  if (outlines.present && !theirs.outlines.empty()) {
    EXPECT_EQ(outlines.first_object, theirs.outlines.at("first_object"));
    EXPECT_EQ(outlines.first_location,
              AsWritten(theirs.outlines.at("first_object_offset"), theirs));
    EXPECT_EQ(outlines.object_count, theirs.outlines.at("nobjects"));
    EXPECT_EQ(outlines.group_length, theirs.outlines.at("group_length"));
  }

  // Files that number their objects in page order (as qpdf does) find their
  // pages by the hints; each is the page tree's page.
  if (from_qpdf) {
    const Dictionary root = store.GetRoot().GetDictionary("Pages");
    for (std::int32_t i = 0; i < store.GetPageCount(); ++i) {
      const std::int32_t number = store.GetPageObjectNumberFromHints(i);
      EXPECT_EQ(number, FindPageInTree(root, i).number) << "page " << i;
      EXPECT_EQ(store.GetPageIndexFromHints({number, 0}), i);
    }
  }
  return true;
}

// Linearizes a file with qpdf and compares; false when qpdf cannot.
bool LinearizeAndCompare(const fs::path& source) {
  const TemporaryFile output(".pdf", "");
  const auto result = RunCommand("qpdf --linearize " + ShellQuote(source.string()) + " " +
                                 ShellQuote(output.path().string()) + " 2>/dev/null");
  // 3: written with warnings.
  if (result.exit_code != 0 && result.exit_code != 3) return false;
  const std::optional<QpdfHints> theirs = ShowLinearization(output.path());
  if (!theirs) return false;
  EXPECT_TRUE(CompareWithQpdf(output.path(), *theirs, true)) << source;
  return true;
}

// Five pages sharing a font and an image, each with its own content, and
// an outline: shared object groups and an outline table.
std::string SharedResourcesDocument() {
  testing::TestPdf pdf;
  pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>");
  pdf.Object(3, "<< /Type /Outlines /First 4 0 R /Last 4 0 R /Count 1 >>");
  pdf.Object(4, "<< /Title (Start) /Parent 3 0 R /Dest [10 0 R /Fit] >>");
  pdf.Object(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  pdf.Stream(6,
             "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
             "/BitsPerComponent 8",
             "\x10\x20\x30\x40");
  std::string kids;
  for (int i = 0; i < 5; ++i) {
    const int page = 10 + 2 * i;
    const std::string resources = i % 2 ? "<< /Font << /F1 5 0 R >> /XObject << /I1 6 0 R >> >>"
                                        : "<< /Font << /F1 5 0 R >> >>";
    pdf.Object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources " +
                         resources + " /Contents " + std::to_string(page + 1) + " 0 R >>");
    pdf.Stream(page + 1, "",
               "BT /F1 12 Tf 20 50 Td (Page " + std::to_string(i + 1) + ") Tj ET" +
                   std::string(40 * (i + 1), ' '));
    kids += std::to_string(page) + " 0 R ";
  }
  pdf.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count 5 >>");
  pdf.FullTable(20, "/Root 1 0 R");
  return pdf.bytes();
}

TEST(LinearizationAgainstQpdf, ProjectFixturesLinearizedByQpdf) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  int compared = 0;
  for (const char* name : {"table-20-crlf.pdf", "xref-stream.pdf", "object-stream.pdf",
                           "incremental.pdf", "header-offset.pdf"})
    compared += LinearizeAndCompare(folivo::testing::FixturePath(std::string("xref/") + name));
  const TemporaryFile shared(".pdf", SharedResourcesDocument());
  compared += LinearizeAndCompare(shared.path());
  EXPECT_EQ(compared, 6);
}

// A linearized file whose table lists the catalog, or the page tree's
// root, in use at offset 0: other readers find the object by scanning, and
// so does the store, whichever way it opens.
TEST(LinearizationAgainstQpdf, AnObjectListedAtOffsetZeroIsFound) {
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const TemporaryFile source(".pdf", SharedResourcesDocument());
  const TemporaryFile output(".pdf", "");
  ASSERT_EQ(RunCommand("qpdf --linearize --object-streams=disable " +
                       ShellQuote(source.path().string()) + " " +
                       ShellQuote(output.path().string()))
                .exit_code,
            0);
  const std::string linearized = folivo::testing::ReadFile(output.path());
  Store reader(
      std::make_shared<mvk::owned_memory_data_store>(linearized.data(), linearized.size()));
  const ObjectReference catalog = *GetObjectReference(reader.GetRoot());
  const ObjectReference pages = *GetObjectReference(reader.GetRoot().GetDictionary("Pages"));
  for (const ObjectReference zeroed : {catalog, pages}) {
    SCOPED_TRACE(zeroed.number);
    const XRefEntry entry = reader.FindXRefEntry(zeroed.number);
    ASSERT_EQ(entry.type, XRefEntry::kInUse);
    char listed[11];
    std::snprintf(listed, sizeof listed, "%010llu", static_cast<unsigned long long>(entry.offset()));
    std::string bytes = linearized;
    const std::size_t at = bytes.find(std::string(listed) + " 00000 n");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 10, "0000000000");
    for (const bool progressive : {false, true}) {
      std::shared_ptr<mvk::data_store> data =
          progressive ? std::make_shared<LinearizedData>(bytes)
                      : std::make_shared<mvk::owned_memory_data_store>(bytes.data(), bytes.size());
      Store store(data);
      EXPECT_EQ(store.GetPageCount(), 5) << progressive;
      EXPECT_EQ(store.GetRoot().GetDictionary("Pages").GetInteger("Count", 0), 5) << progressive;
      EXPECT_EQ(store.GetPageDictionary(4).GetArray("MediaBox").GetInteger(2), 200) << progressive;
    }
  }
}

TEST(LinearizationAgainstQpdf, CorpusFilesLinearizedByQpdf) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const std::vector<fs::path> files =
      folivo::testing::CorpusPdfFiles(corpus / "pdfjs", kLinearizeSizeLimit);
  int compared = 0;
  for (std::size_t k = 0; k < files.size(); k += kLinearizeStep) {
    const std::string quoted = ShellQuote(files[k].string());
    if (RunCommand("qpdf --is-encrypted " + quoted + " 2>/dev/null").exit_code == 0) continue;
    compared += LinearizeAndCompare(files[k]);
  }
  std::cout << "compared the hint tables of " << compared << " files linearized by qpdf\n";
  EXPECT_GT(compared, 0);
}

TEST(LinearizationAgainstQpdf, CorpusFilesLinearizedByTheirProducers) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  const std::vector<fs::path> files = folivo::testing::CorpusPdfFiles(corpus, kLinearizeSizeLimit);
  int linearized = 0, compared = 0;
  for (const fs::path& file : files) {
    // Only files that start with a linearization dictionary.
    const std::string start = folivo::testing::ReadFile(file).substr(0, 1024);
    if (start.find("/Linearized") == std::string::npos) continue;
    if (linearized++ % kLinearizedStep != 0) continue;
    const std::optional<QpdfHints> theirs = ShowLinearization(file);
    if (!theirs) continue;
    compared += CompareWithQpdf(file, *theirs, false);
  }
  std::cout << "compared the hint tables of " << compared << " of " << linearized
            << " files linearized by their producers\n";
  EXPECT_GT(compared, 0);
}

}  // namespace
}  // namespace morvane::pdf::store
