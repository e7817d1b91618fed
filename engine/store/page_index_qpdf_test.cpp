// Page indexes and page byte ranges against qpdf on the shared corpus: the
// index of every page object of a sample of files (those qpdf reads without
// a warning) is its position in `qpdf --show-pages`; on `qpdf --linearize`
// copies of a smaller sample, where the hint tables answer, too, and every
// object a page reaches directly (its dictionary, contents and resources,
// at the offsets `qpdf --show-xref` gives) lies inside the page's ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/foundation/data_io/file_data_store.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"
#include "engine/store/store.h"
#include "engine/store/test_pdf.h"
#include "tests/support/testing.h"

namespace morvane::pdf::store {
namespace {

namespace fs = std::filesystem;
using folivo::testing::CommandResult;
using folivo::testing::ShellQuote;

// A peer's run, its CPU time bounded: a peer may loop on a damaged file
// (pdfinfo does on one of the corpus).
CommandResult RunPeer(const std::string& command) {
  return folivo::testing::RunCommandWithCpuLimit(command, 30);
}

constexpr std::size_t kIndexStep = 8;
constexpr std::size_t kLinearizedIndexStep = 8;
constexpr std::uintmax_t kIndexSizeLimit = 2u << 20;

// qpdf --show-pages: each page's object, in order; empty when qpdf warns.
std::vector<ObjectReference> QpdfPages(const fs::path& file) {
  const auto result = RunPeer("qpdf --show-pages " + ShellQuote(file.string()) + " 2>/dev/null");
  std::vector<ObjectReference> pages;
  if (result.exit_code != 0) return pages;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    int page = 0, number = 0, generation = 0;
    if (std::sscanf(line.c_str(), "page %d: %d %d R", &page, &number, &generation) == 3)
      pages.push_back({number, generation});
  }
  return pages;
}

bool Encrypted(const fs::path& file) {
  return RunPeer("qpdf --is-encrypted " + ShellQuote(file.string()) + " 2>/dev/null").exit_code ==
         0;
}

// The pages' indexes through the store; the number of pages compared.
int CompareIndexes(Store& store, const std::vector<ObjectReference>& pages) {
  for (std::size_t k = 0; k < pages.size(); ++k) {
    try {
      EXPECT_EQ(store.GetPageIndexOfReference(pages[k]), static_cast<std::int32_t>(k))
          << "page object " << pages[k].number;
      EXPECT_EQ(store.GetPageIndex(store.GetObject(pages[k])), static_cast<std::int32_t>(k));
    } catch (const std::exception& e) {
      ADD_FAILURE() << "page " << k << ": " << typeid(e).name();
    }
  }
  return static_cast<int>(pages.size());
}

// Files where qpdf finds a page by the Kids that list it and the Parent
// climb cannot: a page whose Parent does not list it has no index.
constexpr std::string_view kParentDoesNotListThePage[] = {
    "duplicate-page-inherited-2-fixed.pdf",
};

TEST(PageIndexAgainstQpdf, PagesOfCorpusFiles) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  int files = 0, pages = 0;
  for (const fs::path& file :
       folivo::testing::SampleOfCorpus(corpus, kIndexStep, kIndexSizeLimit)) {
    if (Encrypted(file) ||
        std::find(std::begin(kParentDoesNotListThePage), std::end(kParentDoesNotListThePage),
                  file.filename().string()) != std::end(kParentDoesNotListThePage))
      continue;
    const std::vector<ObjectReference> theirs = QpdfPages(file);
    if (theirs.empty()) continue;
    SCOPED_TRACE(file.string());
    Store store(mvk::make_shared_file_data_store(file.c_str()));
    pages += CompareIndexes(store, theirs);
    ++files;
  }
  std::printf("page indexes: %d pages of %d files compared\n", pages, files);
  EXPECT_GT(files, 100);
}

// Where qpdf --show-xref puts each object: its offset, or for an object in
// an object stream that stream's offset.
std::map<std::int32_t, std::uint64_t> QpdfOffsets(const fs::path& file) {
  const auto result = RunPeer("qpdf --show-xref " + ShellQuote(file.string()) + " 2>/dev/null");
  std::map<std::int32_t, std::uint64_t> offsets;
  std::map<std::int32_t, std::int32_t> in_stream;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    int number = 0, generation = 0, stream = 0, index = 0;
    unsigned long long offset = 0;
    if (std::sscanf(line.c_str(), "%d/%d: uncompressed; offset = %llu", &number, &generation,
                    &offset) == 3) {
      offsets[number] = offset;
    } else if (std::sscanf(line.c_str(), "%d/%d: compressed; stream = %d, index = %d", &number,
                           &generation, &stream, &index) == 4) {
      in_stream[number] = stream;
    }
  }
  for (const auto& [number, stream] : in_stream)
    if (offsets.count(stream)) offsets[number] = offsets[stream];
  return offsets;
}

void AddReference(const Object& value, std::vector<std::int32_t>& numbers) {
  if (value.GetKind() == ObjectKind::kReference) numbers.push_back(value.GetReference().number);
}

// The references among the elements of an array or dictionary.
void AddElementReferences(const Object& container, std::vector<std::int32_t>& numbers) {
  if (container.GetKind() == ObjectKind::kArray) {
    const Array array = container.AsArray();
    for (std::size_t i = 0; i < array.size(); ++i) AddReference(array.GetUnresolved(i), numbers);
  } else if (container.GetKind() == ObjectKind::kDictionary) {
    const Dictionary dictionary = container.AsDictionary();
    for (const auto& entry : dictionary)
      AddReference(dictionary.GetUnresolved(entry.first), numbers);
  }
}

// The objects a page reaches directly: itself, its contents, its resource
// dictionary, its resource categories and the objects they name.
std::vector<std::int32_t> PageObjects(Store& store, ObjectReference page) {
  std::vector<std::int32_t> numbers{page.number};
  const Dictionary dictionary = store.GetObject(page).AsDictionary();
  AddReference(dictionary.GetUnresolved("Contents"), numbers);
  AddElementReferences(dictionary.Get("Contents"), numbers);
  AddReference(dictionary.GetUnresolved("Resources"), numbers);
  const Object resources = dictionary.Get("Resources");
  if (resources.GetKind() == ObjectKind::kDictionary) {
    for (const auto& entry : resources.AsDictionary()) {
      AddReference(resources.AsDictionary().GetUnresolved(entry.first), numbers);
      AddElementReferences(resources.AsDictionary().Get(entry.first), numbers);
    }
  }
  return numbers;
}

bool InRanges(const std::vector<mvk::byte_range>& ranges, std::uint64_t offset) {
  for (const mvk::byte_range& range : ranges)
    if (offset >= range.offset && offset < range.offset + range.length) return true;
  return false;
}

TEST(PageIndexAgainstQpdf, LinearizedCopiesAnswerFromTheirHintsAndRanges) {
  FOLIVO_CORPUS_OR_SKIP(corpus);
  FOLIVO_PROGRAM_OR_SKIP("qpdf");
  int files = 0, pages = 0, objects = 0, with_first_page = 0;
  double share = 0;
  for (const fs::path& file :
       folivo::testing::SampleOfCorpus(corpus, kLinearizedIndexStep, kIndexSizeLimit / 2)) {
    // Files of several pages: the first page's ranges come from E alone.
    if (Encrypted(file) || QpdfPages(file).size() < 2) continue;
    const folivo::testing::TemporaryFile copy(".pdf", "");
    const auto made = RunPeer("qpdf --linearize " + ShellQuote(file.string()) + " " +
                              ShellQuote(copy.path().string()) + " 2>/dev/null");
    if (made.exit_code != 0 && made.exit_code != 3) continue;
    const std::vector<ObjectReference> theirs = QpdfPages(copy.path());
    if (theirs.empty()) continue;
    SCOPED_TRACE(file.string());
    const std::string bytes = folivo::testing::ReadFile(copy.path());
    Store store(std::make_shared<testing::LinearizedData>(bytes));
    ASSERT_TRUE(store.linearization_dictionary());
    EXPECT_TRUE(store.HintTablesAvailable());
    pages += CompareIndexes(store, theirs);
    ++files;

    const std::map<std::int32_t, std::uint64_t> offsets = QpdfOffsets(copy.path());
    // qpdf's hints leave out a later page's references to objects in the
    // first page's object streams; a reader has fetched that part of the
    // file (up to E) first.
    const std::uint64_t first_page_end = static_cast<std::uint64_t>(
        store.linearization_dictionary()->AsDictionary().GetRequiredInteger64("E"));
    for (std::size_t k = 0; k < theirs.size(); ++k) {
      const std::vector<mvk::byte_range> ranges =
          store.GetPageByteRanges(static_cast<std::int32_t>(k));
      std::uint64_t asked = 0;
      for (const mvk::byte_range& range : ranges) asked += range.length;
      share += static_cast<double>(asked) / static_cast<double>(bytes.size());
      for (const std::int32_t number : PageObjects(store, theirs[k])) {
        const auto found = offsets.find(number);
        if (found == offsets.end()) continue;
        if (k > 0 && found->second < first_page_end && !InRanges(ranges, found->second)) {
          ++with_first_page;
          continue;
        }
        EXPECT_TRUE(InRanges(ranges, found->second))
            << "page " << k << " object " << number << " at " << found->second;
        ++objects;
      }
    }
  }
  std::printf(
      "linearized copies: %d pages of %d files, %d objects inside their page's ranges, %d more "
      "in the first page's part; mean share of the file asked for a page %.3f\n",
      pages, files, objects, with_first_page, pages ? share / pages : 0.0);
  EXPECT_GT(files, 10);
}

}  // namespace
}  // namespace morvane::pdf::store
