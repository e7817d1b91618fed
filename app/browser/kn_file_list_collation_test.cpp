/*
 * Checks the collation's order, sections and search against three references: ICU called directly,
 * glibc's sort command, and expectations written out by hand. The tests that compare with ICU or
 * glibc draw their names from the machine's own documentation folder, so their input differs from
 * one machine to the next, while the C locale and search tests use fixed strings. Comparing with
 * ICU at run time rather than with stored results keeps those checks valid when its collation data
 * changes. Small helpers gather the names, sort them by ICU and run a shell command for its
 * output.
 */
#include "app/browser/kn_file_list_collation.h"

#include <gtest/gtest.h>
#include <unicode/alphaindex.h>
#include <unicode/coll.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pods/building-blocks/test_folders.h"

namespace app {
namespace {

// The error code overload keeps a missing or unreadable folder from throwing when it is opened:
// the loop then runs zero times and the list is empty. The names come in no particular order.
std::vector<std::string> NamesUnderDoc() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/share/doc", error))
    names.push_back(entry.path().filename().string());
  return names;
}

// The reference order. It asks the collator about pairs of names, whereas sorted() compares the
// bytes of sort keys, so equal results show that the keys carry the same order. The sort is
// stable, as sorted() is, so names that collate as equal stay in input order on both sides.
std::vector<std::string> SortedByIcu(std::vector<std::string> names, const char* locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale(locale), status));
  EXPECT_TRUE(U_SUCCESS(status));
  std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    UErrorCode s = U_ZERO_ERROR;
    return collator->compareUTF8(a, b, s) == UCOL_LESS;
  });
  return names;
}

// Returns what the command wrote to standard output. The exit status is dropped and a failed popen
// gives an empty string, so callers must judge success by the text.
std::string CommandText(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

TEST(FileListCollation, OrdersAsIcusCollatorForEnglishAndGerman) {
  std::vector<std::string> names = NamesUnderDoc();
  // Names the Debian folder lacks: accents, case, digits, umlauts.
  for (const char* extra : {"École.pdf", "ecole.pdf", "Zebra", "zebra", "Äpfel", "Apfel", "Ofen", "Öl", "file10",
                            "file9", "_underscore", "1st"})
    names.push_back(extra);
  for (const char* locale : {"en_US", "de_DE"}) {
    SCOPED_TRACE(locale);
    const KNFileListCollation collation(locale);
    const auto ours = collation.sorted(names, [](const std::string& n) { return n; });
    EXPECT_EQ(ours, SortedByIcu(names, locale));
    // Ties sorted() to compare(): no neighbour may collate after the one that follows it. Zero is
    // allowed, for names that rank as equal.
    for (std::size_t i = 1; i < ours.size(); ++i) ASSERT_LE(collation.compare(ours[i - 1], ours[i]), 0) << ours[i];
  }
}

TEST(FileListCollation, AgreementWithGlibcSortIsPrinted) {
  const std::vector<std::string> names = NamesUnderDoc();
  if (names.empty()) GTEST_SKIP() << "/usr/share/doc holds nothing here";
  // The locale is compiled into a folder of the test's own, so the
  // machine's set of locales does not matter.
  pods::testing::TestFolders folders;
  const std::string locales = folders.root() + "/locales";
  std::filesystem::create_directories(locales);
  if (std::system(("localedef -i en_US -f UTF-8 '" + locales + "/en_US.UTF-8' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "localedef cannot compile en_US.UTF-8 here";
  const std::string list = folders.root() + "/names";
  {
    // The inner block closes the stream, so the whole list is on disk before sort reads it.
    std::ofstream out(list);
    for (const auto& name : names) out << name << '\n';
  }
  // LOCPATH makes glibc look for the locale in the test's folder, and LC_ALL overrides the other
  // locale settings for this one command.
  const std::string sorted = CommandText("LOCPATH='" + locales + "' LC_ALL=en_US.UTF-8 sort '" + list + "'");
  std::vector<std::string> glibc;
  // Splits the output at newlines. For "a\nb\n" the pieces start at 0 and 2, and the next start,
  // 4, equals the size, so the last newline yields no empty name.
  for (std::size_t start = 0, end; start < sorted.size(); start = end + 1) {
    end = sorted.find('\n', start);
    if (end == std::string::npos) end = sorted.size();
    glibc.push_back(sorted.substr(start, end - start));
  }
  // Also catches a sort that failed and printed nothing. It must hold before the loops below index
  // both lists by the same position.
  ASSERT_EQ(glibc.size(), names.size());
  const KNFileListCollation collation("en_US");
  const auto ours = collation.sorted(names, [](const std::string& n) { return n; });
  std::size_t same_place = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) same_place += ours[i] == glibc[i];
  // Pairs in the same relative order: glibc's rank of each of ours.
  std::map<std::string, std::size_t> rank;
  for (std::size_t i = 0; i < glibc.size(); ++i) rank[glibc[i]] = i;
  std::size_t agreeing_neighbours = 0;
  // With glibc's order a, b, c and ours a, c, b the ranks read 0, 2, 1: one of two neighbouring
  // pairs agrees, and one name is at the same place.
  for (std::size_t i = 1; i < ours.size(); ++i) agreeing_neighbours += rank[ours[i - 1]] < rank[ours[i]];
  std::cout << "names under /usr/share/doc: " << names.size() << "; at the same place as glibc sort (en_US.UTF-8): "
            << same_place << "; neighbours in glibc's order: " << agreeing_neighbours << " of " << ours.size() - 1
            << '\n';
  // These figures are only reported. What can fail the test is the comparison of purely
  // alphanumeric names below.
  RecordProperty("same_place", static_cast<int>(same_place));
  // The two part where punctuation weighs: glibc passes over it at the
  // first level, ICU's default ranks it before letters. Names of letters
  // and digits alone come in one order.
  auto alphanumeric = [](const std::vector<std::string>& list) {
    std::vector<std::string> out;
    for (const auto& name : list)
      if (std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) != 0; }))
        out.push_back(name);
    return out;
  };
  const auto plain = alphanumeric(ours);
  // Guards against a comparison of nearly empty lists that would prove little; the folder must
  // hold more than 100 such names.
  EXPECT_GT(plain.size(), 100u);
  EXPECT_EQ(plain, alphanumeric(glibc));
}

TEST(FileListCollation, SectionsAreTheAlphabeticIndexBuckets) {
  for (const char* locale : {"en_US", "de_DE"}) {
    SCOPED_TRACE(locale);
    const KNFileListCollation collation(locale);
    UErrorCode status = U_ZERO_ERROR;
    icu::AlphabeticIndex index(icu::Locale(locale), status);
    ASSERT_TRUE(U_SUCCESS(status));
    std::vector<std::string> names = NamesUnderDoc();
    for (const char* extra : {"École.pdf", "Äpfel", "Öl", "Ωmega", "1st", "_x", "zz"}) names.push_back(extra);
    // ICU calls do nothing once status holds a failure, so one check after the loop covers every
    // record.
    for (const auto& name : names) index.addRecord(icu::UnicodeString::fromUTF8(name), nullptr, status);
    ASSERT_TRUE(U_SUCCESS(status));
    std::vector<std::string> titles;
    std::size_t checked = 0;
    index.resetBucketIterator(status);
    int bucket = 0;
    while (index.nextBucket(status)) {
      std::string label;
      // toUTF8String appends to its argument, hence a fresh string for each label.
      titles.push_back(index.getBucketLabel().toUTF8String(label));
      while (index.nextRecord(status)) {
        std::string name;
        index.getRecordName().toUTF8String(name);
        // The iterator also visits buckets without records, so the running count matches the
        // section numbers.
        EXPECT_EQ(collation.sectionForName(name), bucket) << name;
        ++checked;
      }
      ++bucket;
    }
    // Shows that the nested loops reached every record, so no name escaped the check.
    EXPECT_EQ(checked, names.size());
    EXPECT_EQ(collation.sectionTitles(), titles);
  }
  const KNFileListCollation english("en_US");
  const auto& titles = english.sectionTitles();
  // The 26 English letters and at least one catch-all bucket.
  ASSERT_GE(titles.size(), 27u);
  EXPECT_EQ(titles[english.sectionForName("apple")], "A");
  EXPECT_EQ(titles[english.sectionForName("École")], "E");
  EXPECT_EQ(titles[english.sectionForName("zebra")], "Z");
  // The index leads to the section of its entry.
  EXPECT_EQ(english.sectionForSectionIndexTitleAtIndex(english.sectionForName("m")), english.sectionForName("m"));
}

// Under LANG=C.UTF-8 (or C, or POSIX) ICU's default locale is en_US_POSIX,
// whose order is the code points': names are still sorted and sectioned by
// their first letter, case folded and accents by their base letter, as in
// the locale's language.
TEST(FileListCollation, TheCLocaleSortsAndSectionsByFirstLetter) {
  // By code points "Banana" would come before "apple", and "Été" after "zeta".
  const std::vector<std::string> names = {"zeta", "東京", "Ωmega", "Été", "Banana", "apple"};
  const std::vector<std::string> in_order = {"apple", "Banana", "Été", "zeta", "Ωmega", "東京"};
  // The catch-all bucket after the Latin letters: neither Greek nor Han
  // has letters of its own in an English index.
  const std::vector<std::string> sections = {"A", "B", "E", "Z", "…", "…"};
  for (const char* locale : {"en_US_POSIX", "en_US"}) {
    SCOPED_TRACE(locale);
    const KNFileListCollation collation(locale);
    EXPECT_EQ(collation.locale(), "en_US");
    EXPECT_EQ(collation.sorted(names, [](const std::string& n) { return n; }), in_order);
    std::vector<std::string> shown;
    // at() throws on a section without a title instead of reading past the end.
    for (const std::string& name : in_order) shown.push_back(collation.sectionTitles().at(collation.sectionForName(name)));
    EXPECT_EQ(shown, sections);
  }
}

TEST(FileListSearch, FindsTextInsideOthersWhateverTheCaseAndAccents) {
  const KNFileListCollation collation("en_US");
  struct Case {
    const char* pattern;
    const char* text;
    bool found;
  };
  // At primary strength "ü" equals "u", so it is found in "Mueller" through the plain u and not in
  // "Moller"; "ß" equals "ss".
  const Case cases[] = {
      {"ecole", "École normale.pdf", true}, {"ol", "École normale.pdf", true},  {"ECOLE", "école", true},
      {"norm", "École normale.pdf", true},  {"école", "ecole", true},           {"xyz", "École normale.pdf", false},
      {"ü", "Moller", false},      {"pdf", "report.PDF", true},        {"", "anything", true},             {"a", "", false},
      {"ü", "Mueller", true},               {"strasse", "Straße", true},      {"e", "É", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " in " + c.text);
    EXPECT_EQ(KNFileListSearch(collation, c.pattern).matches(c.text), c.found);
  }
  // One search, many texts.
  KNFileListSearch search(collation, "ol");
  // The first call builds the ICU search and later ones only give it a new text, so the hit after
  // a miss shows that no state is left over.
  EXPECT_TRUE(search.matches("École"));
  EXPECT_FALSE(search.matches("Report"));
  EXPECT_TRUE(search.matches("Folder"));
}

}  // namespace
}  // namespace app
