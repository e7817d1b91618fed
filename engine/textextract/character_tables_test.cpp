/*
 * Checks the character tables and their lookups in two ways: against values written out here, and
 * against the Unicode data files installed on the machine. The data-driven tests share one path:
 * ReadUcdFile turns a file into rows of trimmed fields, the test builds the expected answer per
 * code point from them, and the lookup is compared with it. A file that cannot be read gives no
 * rows, and the test is then skipped rather than failed. Floors on the number of comparisons in
 * several of these tests catch a parse that yields too little to prove anything. The order checks
 * matter to the rest, since the lookups are binary searches.
 */
#include "engine/textextract/character_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace morvane::pdf::textextract {
namespace {

// The Unicode Character Database as Debian's unicode-data installs it.
constexpr const char* kUcd = "/usr/share/unicode/";

// An unopened file makes the first getline fail, so the result is empty, which callers take as the
// signal to skip. "05D0..05EA ; R # x" becomes {"05D0..05EA", "R"}.
std::vector<std::vector<std::string>> ReadUcdFile(const std::string& name) {
  std::vector<std::vector<std::string>> rows;
  std::ifstream in(std::string(kUcd) + name);
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    // Blank and comment-only lines hold no semicolon once the comment is cut, so callers may index
    // the fields of a row without meeting them.
    if (line.find(';') == std::string::npos) continue;
    std::vector<std::string> fields;
    std::stringstream fs(line);
    std::string field;
    // getline gives no last field after a trailing semicolon, but keeps the empty ones in between,
    // so column numbers counted from the left still hold.
    while (std::getline(fs, field, ';')) {
      // For an empty or all-space field both searches give npos; it is stored as "" to keep its
      // column. " C" gives b = 1, e = 1 and so "C".
      const auto b = field.find_first_not_of(' '), e = field.find_last_not_of(' ');
      fields.push_back(b == std::string::npos ? "" : field.substr(b, e - b + 1));
    }
    rows.push_back(fields);
  }
  return rows;
}

// "0066 0069" gives {0x66, 0x69} and an empty text gives none. stoul throws on a word that is not
// hexadecimal, so a tagged mapping such as "<compat> 0020" must be kept out by the caller.
std::vector<std::uint32_t> CodePoints(const std::string& text) {
  std::vector<std::uint32_t> out;
  std::stringstream s(text);
  std::string hex;
  while (s >> hex) out.push_back(std::stoul(hex, nullptr, 16));
  return out;
}

// The reference for the halving searches: both ends count as inside, and the rows may stand in any
// order.
template <class Row>
bool LinearRangeHit(const Row* begin, const Row* end, std::uint32_t c) {
  for (; begin != end; ++begin)
    if (begin->first <= c && c <= begin->last) return true;
  return false;
}

TEST(CharacterTables, SizesAndOrder) {
  EXPECT_EQ(std::size(kIdeographicRanges), 11u);
  EXPECT_EQ(std::size(kPunctuationRanges), 95u);
  EXPECT_EQ(std::size(kNoLineStartRanges), 65u);
  EXPECT_EQ(std::size(kNoLineEndRanges), 35u);
  EXPECT_EQ(std::size(kDashCharacters), 16u);
  EXPECT_EQ(std::size(kSpaceCharacters), 17u);
  EXPECT_EQ(std::size(kWordCharacterRanges), 318u);
  // Rows must be strictly apart, since a shared code point would leave a binary search two rows to
  // land on. Touching rows pass: 0xFF03 alone followed by 0xFF04 alone in kNoLineEndRanges.
  auto sorted = [](const auto& table) {
    for (std::size_t i = 0; i < std::size(table); ++i) {
      if (table[i].first > table[i].last) return false;
      if (i && table[i - 1].last >= table[i].first) return false;
    }
    return true;
  };
  EXPECT_TRUE(sorted(kIdeographicRanges));
  EXPECT_TRUE(sorted(kPunctuationRanges));
  EXPECT_TRUE(sorted(kNoLineStartRanges));
  EXPECT_TRUE(sorted(kNoLineEndRanges));
  EXPECT_TRUE(sorted(kWordCharacterRanges));
  EXPECT_TRUE(std::is_sorted(std::begin(kDashCharacters), std::end(kDashCharacters)));
  EXPECT_TRUE(std::is_sorted(std::begin(kSpaceCharacters), std::end(kSpaceCharacters)));
  // These rows store a length, so first + length is already one past the row, and the next row may
  // start exactly there.
  for (std::size_t i = 1; i < std::size(kScriptRanges); ++i)
    EXPECT_GE(kScriptRanges[i].first,
              kScriptRanges[i - 1].first + kScriptRanges[i - 1].length);
}

// The halving searches answer as a walk of the whole table would, for every
// code point the tables can hold.
TEST(CharacterTables, SearchesAgreeWithLinearScan) {
  // The bound lies above 0x2FA1F, the highest code point in the ideographic table, so misses past
  // the last row are tried too.
  for (std::uint32_t c = 0; c < 0x30000; ++c) {
    ASSERT_EQ(IsInTable(kIdeographicRanges, c),
              LinearRangeHit(std::begin(kIdeographicRanges), std::end(kIdeographicRanges), c))
        << c;
    ASSERT_EQ(IsInTable(kPunctuationRanges, c),
              LinearRangeHit(std::begin(kPunctuationRanges), std::end(kPunctuationRanges), c))
        << c;
    ASSERT_EQ(IsInTable(kNoLineStartRanges, c),
              LinearRangeHit(std::begin(kNoLineStartRanges), std::end(kNoLineStartRanges), c))
        << c;
    ASSERT_EQ(IsInTable(kNoLineEndRanges, c),
              LinearRangeHit(std::begin(kNoLineEndRanges), std::end(kNoLineEndRanges), c))
        << c;
    // This table holds 16-bit values while c goes beyond them: a search that cut c to 16 bits
    // would take 0x10041 for 'A', and this comparison would show it.
    ASSERT_EQ(IsInTable(kWordCharacterRanges, c),
              LinearRangeHit(std::begin(kWordCharacterRanges), std::end(kWordCharacterRanges), c))
        << c;
    // Asking for a count of exactly 1 also rejects a doubled entry, which the is_sorted check lets
    // through.
    ASSERT_EQ(IsInTable(kDashCharacters, c),
              std::count(std::begin(kDashCharacters), std::end(kDashCharacters), c) == 1)
        << c;
    ASSERT_EQ(IsInTable(kSpaceCharacters, c),
              std::count(std::begin(kSpaceCharacters), std::end(kSpaceCharacters), c) == 1)
        << c;
  }
}

TEST(CharacterTables, NamedCases) {
  EXPECT_TRUE(IsInTable(kIdeographicRanges, 0x4E00));
  EXPECT_TRUE(IsInTable(kIdeographicRanges, 0x2A6DF));
  // One past the row ending at 0x9FBF, as 0x2A6DF above is the last code point inside its row:
  // both sides of an inclusive end.
  EXPECT_FALSE(IsInTable(kIdeographicRanges, 0x9FC0));
  EXPECT_TRUE(IsPunctuation('-'));
  // U+2013 and the hyphen-minus lie in no punctuation range, so these two hold only if
  // IsPunctuation also consults the dashes and U+002D. '$' (0x24) falls in the gap between the
  // rows ending at 0x23 and starting at 0x25.
  EXPECT_TRUE(IsPunctuation(0x2013));
  EXPECT_TRUE(IsPunctuation('!'));
  EXPECT_FALSE(IsPunctuation('$'));
  EXPECT_FALSE(IsPunctuation('a'));
  EXPECT_TRUE(IsInTable(kWordCharacterRanges, '\''));
  EXPECT_FALSE(IsInTable(kWordCharacterRanges, 0x4E00));

  using Fold = std::pair<std::uint32_t, std::uint32_t>;
  EXPECT_EQ(FoldLatinCharacter(0x01C5), Fold('D', 'z'));
  EXPECT_EQ(FoldLatinCharacter(0x00E9), Fold('e', 0));
  // Thorn lies inside the folded blocks yet has no base letter, so it comes back as itself. 'A'
  // below the blocks and U+0250 just past U+024F test the code points outside them.
  EXPECT_EQ(FoldLatinCharacter(0x00DE), Fold(0x00DE, 0));
  EXPECT_EQ(FoldLatinCharacter('A'), Fold('A', 0));
  EXPECT_EQ(FoldLatinCharacter(0x00DF), Fold('s', 's'));
  EXPECT_EQ(FoldLatinCharacter(0x1E9E), Fold('S', 'S'));
  EXPECT_EQ(FoldLatinCharacter(0x0141), Fold('L', 0));
  EXPECT_EQ(FoldLatinCharacter(0x1EA0), Fold('A', 0));
  EXPECT_EQ(FoldLatinCharacter(0x0250), Fold(0x0250, 0));

  using Case = std::array<std::uint32_t, 3>;
  EXPECT_EQ(mvk::fold_case(0x0130), Case({0x69, 0x307, 0}));
  // The pair shows that folding leaves the small letter alone: 0x100 moves up by one, while 0x101
  // must not go on to 0x102.
  EXPECT_EQ(mvk::fold_case(0x0100), Case({0x101, 0, 0}));
  EXPECT_EQ(mvk::fold_case(0x0101), Case({0x101, 0, 0}));
  EXPECT_EQ(mvk::fold_case(0x0391), Case({0x3B1, 0, 0}));
  EXPECT_EQ(mvk::fold_case(0x03C2), Case({0x3C3, 0, 0}));
  EXPECT_EQ(mvk::fold_case(0x0420), Case({0x440, 0, 0}));
  EXPECT_EQ(mvk::fold_case(0x04B0), Case({0x4B1, 0, 0}));
  EXPECT_EQ(mvk::fold_case(0x0531), Case({0x561, 0, 0}));
  // The full folding gives two code points here; the simple one would give the single 0x1F80.
  EXPECT_EQ(mvk::fold_case(0x1F88), Case({0x1F00, 0x3B9, 0}));
  EXPECT_EQ(mvk::fold_case(0x00B5), Case({0x3BC, 0, 0}));
  EXPECT_EQ(mvk::fold_case(0x0440), Case({0x440, 0, 0}));
  EXPECT_EQ(mvk::fold_case(0x00DF), Case({'s', 's', 0}));
  EXPECT_EQ(mvk::fold_case('Q'), Case({'q', 0, 0}));

  EXPECT_EQ(GetScriptCode(0x0627), 2);
  EXPECT_EQ(GetScriptCode(0x05D0), 19);
  EXPECT_EQ(GetScriptCode('A'), 25);
  // Digits and the section sign are Common in Unicode's data, but the table counts Common
  // characters up to U+00FF as Latin.
  EXPECT_EQ(GetScriptCode('1'), 25);
  EXPECT_EQ(GetScriptCode(0x00A7), 25);
  EXPECT_EQ(GetScriptCode(0x0301), 1);
  EXPECT_EQ(GetUnicodeScript(0x4E00), 17);
  EXPECT_EQ(GetUnicodeScript(0x3042), 20);
  EXPECT_EQ(GetUnicodeScript(0x30A2), 22);
  EXPECT_EQ(GetUnicodeScript(0xAC00), 18);
  EXPECT_EQ(GetUnicodeScript(0x0531), 3);
  EXPECT_EQ(GetUnicodeScript(0x3105), 5);
  for (std::uint32_t c : {0x3000u, 0x3004u, 0x30FBu, 0x30FCu, 0x2FA1Eu, 0x2014u})
    EXPECT_EQ(GetUnicodeScript(c), -1) << c;
}

// Full case folding (statuses C and F) of CaseFolding.txt; everything else
// unchanged.
TEST(CharacterTables, CaseFoldingMatchesUnicodeData) {
  const auto rows = ReadUcdFile("CaseFolding.txt");
  if (rows.empty()) GTEST_SKIP() << "no CaseFolding.txt (unicode-data)";
  std::map<std::uint32_t, std::vector<std::uint32_t>> folds;
  // Statuses S and T are left out because the map keeps one folding per code point: the S row of
  // U+1E9E (00DF) would replace its F row (0073 0073).
  for (const auto& row : rows)
    if (row.size() >= 3 && (row[1] == "C" || row[1] == "F"))
      folds[std::stoul(row[0], nullptr, 16)] = CodePoints(row[2]);
  int checked = 0;
  for (std::uint32_t c = 0; c <= 0x10FFFF; ++c) {
    std::vector<std::uint32_t> want{c};
    const bool covered = folds.count(c) != 0;
    if (covered) want = folds[c];
    std::vector<std::uint32_t> got;
    // Zeros only fill the unused places of the three, so they are dropped before comparing. U+0000
    // would vanish with them, hence its own line below.
    for (std::uint32_t v : mvk::fold_case(c))
      if (v) got.push_back(v);
    if (c == 0) got = {0};
    ASSERT_EQ(got, want) << std::hex << c;
    checked += covered && folds.count(c);
  }
  EXPECT_GT(checked, 1400);
}

// Every code point's bidirectional class is DerivedBidiClass.txt's.
TEST(CharacterTables, BidiClassesMatchUnicodeData) {
  const auto rows = ReadUcdFile("extracted/DerivedBidiClass.txt");
  if (rows.empty()) GTEST_SKIP() << "no DerivedBidiClass.txt (unicode-data)";
  // A name's position is compared with the enum's numeric value, so this list must keep the order
  // of BidiClass: "AL" at index 2 stands for kAL.
  const std::vector<std::string> names = {"L",   "R",   "AL",  "EN",  "ES",  "ET",  "AN",  "CS",
                                          "NSM", "BN",  "B",   "S",   "WS",  "ON",  "LRE", "LRO",
                                          "RLE", "RLO", "PDF", "LRI", "RLI", "FSI", "PDI"};
  int checked = 0;
  for (const auto& row : rows) {
    const auto name = std::find(names.begin(), names.end(), row[1]);
    ASSERT_NE(name, names.end()) << row[1];
    const std::string& range = row[0];
    // "05D0..05EA" has its dots at 4, so the last code point is read from position 6. A lone code
    // point has none: substr up to npos takes the whole field, and last equals first.
    const std::size_t dots = range.find("..");
    const std::uint32_t first = std::stoul(range.substr(0, dots), nullptr, 16);
    const std::uint32_t last =
        dots == std::string::npos ? first : std::stoul(range.substr(dots + 2), nullptr, 16);
    for (std::uint32_t c = first; c <= last; ++c, ++checked)
      ASSERT_EQ(static_cast<int>(GetBidiClass(c)), name - names.begin()) << std::hex << c;
  }
  EXPECT_GT(checked, 250000);
  EXPECT_TRUE(IsRightToLeftLetter(0x05D0));
  EXPECT_TRUE(IsRightToLeftLetter(0xFEFB));
  EXPECT_FALSE(IsRightToLeftLetter(0x0660));  // an Arabic digit is AN
  EXPECT_FALSE(IsRightToLeftLetter('a'));
}

TEST(CharacterTables, CompatibilityFormsAreNfkc) {
  struct Case {
    std::uint32_t c;
    std::vector<std::uint32_t> form;
  };
  const Case cases[] = {
      {'a', {'a'}},
      {0x00E9, {0x00E9}},  // a canonical composition is kept
      {0x00A0, {0x20}},
      {0xFB01, {'f', 'i'}},
      {0xFF21, {'A'}},
      {0x2460, {'1'}},
      {0x1E9B, {0x1E61}},  // long s with dot: decomposed, composed again
      {0x320E, {'(', 0xAC00, ')'}},  // jamo composed into a syllable
      {0xFE8E, {0x0627}},
      {0xFEDF, {0x0644}},
      {0xFEFB, {0x0644, 0x0627}},
      {0xAC00, {0xAC00}},
  };
  for (const Case& c : cases) {
    std::uint32_t out[kMaxCompatibilityLength];
    const int n = GetCompatibilityForm(c.c, out);
    // The vector is built from the returned count, so a wrong count fails as well as a wrong
    // character.
    EXPECT_EQ(std::vector<std::uint32_t>(out, out + n), c.form) << std::hex << c.c;
  }
  std::uint32_t longest[kMaxCompatibilityLength];
  // The longest form fills the buffer to its last place, which is why callers must size theirs by
  // kMaxCompatibilityLength.
  EXPECT_EQ(GetCompatibilityForm(0xFDFA, longest), kMaxCompatibilityLength);
}

// A letter with a canonical decomposition folds to the base letter of the
// full decomposition; every letter whose name says "LATIN CAPITAL/SMALL
// LETTER X WITH ..." folds to X.
TEST(CharacterTables, LatinFoldingMatchesUnicodeData) {
  const auto rows = ReadUcdFile("UnicodeData.txt");
  if (rows.empty()) GTEST_SKIP() << "no UnicodeData.txt (unicode-data)";
  std::map<std::uint32_t, std::vector<std::uint32_t>> decomposition;
  std::map<std::uint32_t, std::string> names;
  for (const auto& row : rows) {
    const std::uint32_t c = std::stoul(row[0], nullptr, 16);
    names[c] = row[1];
    // Field 5 is the decomposition. One starting with '<' is a compatibility mapping, not a
    // canonical one, and its tag would make CodePoints throw.
    if (!row[5].empty() && row[5][0] != '<') decomposition[c] = CodePoints(row[5]);
  }
  int decomposed = 0, named = 0;
  for (std::uint32_t c = 0xC0; c <= 0x1EFF; ++c) {
    // Jumps from the end of the first folded block to the start of the second; the rest of the
    // body then handles 0x1E00 itself.
    if (c == 0x250) c = 0x1E00;
    const auto fold = FoldLatinCharacter(c);
    // Follows the first character of each mapping until one has none: U+1E08 leads to U+00C7 and
    // then to 'C'.
    std::uint32_t base = c;
    while (decomposition.count(base)) base = decomposition[base][0];
    // Letters with no decomposition, such as U+0141, and chains ending outside ASCII, such as
    // U+01FC ending at U+00C6, are not judged here.
    if (base != c && base < 0x80) {
      EXPECT_EQ(fold, std::make_pair(base, 0u)) << std::hex << c;
      ++decomposed;
    }
    const std::string& name = names[c];
    for (const char* prefix : {"LATIN CAPITAL LETTER ", "LATIN SMALL LETTER "}) {
      const std::string p = prefix;
      // The 7 is one letter plus the six characters of " WITH ". Requiring " WITH " right after
      // that letter passes over names like "AE WITH ACUTE"; "WITH SMALL LETTER" marks digraphs
      // such as U+01C5, which fold to two letters.
      if (name.rfind(p, 0) != 0 || name.size() < p.size() + 7 ||
          name.compare(p.size() + 1, 6, " WITH ") != 0 ||
          name.find("WITH SMALL LETTER") != std::string::npos)
        continue;
      char letter = name[p.size()];
      // Names spell the letter in capitals. Position 6 is 'S' in "LATIN SMALL" and 'C' in "LATIN
      // CAPITAL", so only small letters are lowered: 'E' becomes 'e'.
      if (p[6] == 'S') letter = static_cast<char>(letter - 'A' + 'a');
      if (fold.second == 0 && fold.first < 0x80) {
        EXPECT_EQ(fold.first, static_cast<std::uint32_t>(letter)) << std::hex << c << " " << name;
        ++named;
      } else {
        // A named letter that comes back unchanged or as two letters fails here instead of merely
        // lowering the count.
        ADD_FAILURE() << std::hex << c << " " << name << " is not folded";
      }
    }
  }
  EXPECT_GT(decomposed, 400);
  EXPECT_GT(named, 500);
}

// Every row's script is the one Scripts.txt gives its code points, in
// ICU's numbers for the scripts callers name; common and unknown code
// points beyond Latin-1 are not covered.
TEST(CharacterTables, ScriptsMatchUnicodeData) {
  const auto rows = ReadUcdFile("Scripts.txt");
  if (rows.empty()) GTEST_SKIP() << "no Scripts.txt (unicode-data)";
  const std::map<std::string, int> known = {
      {"Inherited", 1}, {"Arabic", 2},    {"Armenian", 3}, {"Bopomofo", 5},  {"Cyrillic", 8},
      {"Greek", 14},    {"Han", 17},      {"Hangul", 18},  {"Hebrew", 19},   {"Hiragana", 20},
      {"Katakana", 22}, {"Latin", 25},    {"Thai", 38},    {"Devanagari", 10}};
  // The last index is 0x2FA1D. Code points no row lists stay "Unknown", for which -1 is expected.
  std::vector<std::string> script(0x2FA1E, "Unknown");
  for (const auto& row : rows) {
    const auto dots = row[0].find("..");
    const std::uint32_t first = std::stoul(row[0].substr(0, dots), nullptr, 16);
    const std::uint32_t last =
        dots == std::string::npos ? first : std::stoul(row[0].substr(dots + 2), nullptr, 16);
    // Scripts.txt also lists code points above the vector's end, so the size test keeps the writes
    // inside it.
    for (std::uint32_t c = first; c <= last && c < script.size(); ++c) script[c] = row[1];
  }
  for (std::uint32_t c = 0; c < script.size(); ++c) {
    const std::int32_t got = GetScriptCode(c);
    const std::string& s = script[c];
    // Scripts without an entry in known are checked only for having some number other than 0,
    // Inherited's 1 and Latin's 25; their exact number is not compared.
    if (s == "Common")
      ASSERT_EQ(got, c <= 0xFF ? 25 : -1) << std::hex << c;
    else if (s == "Unknown")
      ASSERT_EQ(got, -1) << std::hex << c;
    else if (known.count(s))
      ASSERT_EQ(got, known.at(s)) << std::hex << c << " " << s;
    else
      ASSERT_TRUE(got >= 0 && got != 0 && got != 1 && got != 25) << std::hex << c << " " << s;
  }
}

}  // namespace
}  // namespace morvane::pdf::textextract
