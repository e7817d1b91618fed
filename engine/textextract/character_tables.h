// The engine's one answer to the small questions text matching, copying,
// word detection, line breaking and paragraph inference ask about a
// character: what it folds to (case, diacritics), whether it is
// ideographic, punctuation, a dash or a space, whether a line may start or
// end with it, and which script it belongs to. Every caller uses these
// tables so that search, copy and layout classify alike.
//
// All tables are constant, sorted ascending and non-empty. The folding and
// script tables are generated from the Unicode Character Database by
// scripts/gen-char-tables.py (character_tables_data.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <utility>

namespace morvane::pdf::textextract {

// An inclusive range of code points.
struct CodePointRange {
  std::uint32_t first;
  std::uint32_t last;
};

// An inclusive range of 16-bit code units.
struct CodeUnitRange {
  std::uint16_t first;
  std::uint16_t last;
};

// A run of code points of one script: [first, first + length).
struct ScriptRange {
  std::uint32_t first;
  std::uint16_t length;
  std::int32_t script;
};

// The CJK blocks: Hangul Jamo, CJK radicals to ideographs, Yi, Hangul
// syllables, compatibility ideographs, vertical forms, half- and
// full-width forms and the supplementary ideographs.
inline constexpr CodePointRange kIdeographicRanges[] = {
    {0x1100, 0x11FF}, {0x2E80, 0x2FDF}, {0x2FF0, 0x4DBF}, {0x4E00, 0x9FBF},
    {0xA000, 0xA4CF}, {0xAC00, 0xD7AF}, {0xF900, 0xFAFF}, {0xFE10, 0xFE1F},
    {0xFF00, 0xFFEF}, {0x20000, 0x2A6DF}, {0x2F800, 0x2FA1F},
};

// Punctuation, without the hyphen-minus and the dashes (kDashCharacters).
inline constexpr CodePointRange kPunctuationRanges[] = {
    {0x0021, 0x0023}, {0x0025, 0x002A}, {0x002C, 0x002C}, {0x002E, 0x002F}, {0x003A, 0x003B},
    {0x003F, 0x0040}, {0x005B, 0x005D}, {0x005F, 0x005F}, {0x007B, 0x007B}, {0x007D, 0x007D},
    {0x00A1, 0x00A1}, {0x00AB, 0x00AB}, {0x00B7, 0x00B7}, {0x00BB, 0x00BB}, {0x00BF, 0x00BF},
    {0x037E, 0x037E}, {0x0387, 0x0387}, {0x055A, 0x055F}, {0x0589, 0x0589}, {0x05BE, 0x05BE},
    {0x05C0, 0x05C0}, {0x05C3, 0x05C3}, {0x05C6, 0x05C6}, {0x05F3, 0x05F4}, {0x060C, 0x060D},
    {0x061B, 0x061B}, {0x061E, 0x061F}, {0x066A, 0x066D}, {0x06D4, 0x06D4}, {0x0700, 0x070D},
    {0x07F7, 0x07F9}, {0x0964, 0x0965}, {0x0970, 0x0970}, {0x0DF4, 0x0DF4}, {0x0E4F, 0x0E4F},
    {0x0E5A, 0x0E5B}, {0x0F04, 0x0F12}, {0x0F3A, 0x0F3D}, {0x0F85, 0x0F85}, {0x0FD0, 0x0FD1},
    {0x104A, 0x104F}, {0x10FB, 0x10FB}, {0x1361, 0x1368}, {0x166D, 0x166E}, {0x169B, 0x169C},
    {0x16EB, 0x16ED}, {0x1735, 0x1736}, {0x17D4, 0x17D6}, {0x17D8, 0x17DA}, {0x1800, 0x1805},
    {0x1807, 0x180A}, {0x1944, 0x1945}, {0x19DE, 0x19DF}, {0x1A1E, 0x1A1F}, {0x1B5A, 0x1B60},
    {0x2016, 0x2027}, {0x2030, 0x205E}, {0x207D, 0x207E}, {0x208D, 0x208E}, {0x2329, 0x232A},
    {0x2768, 0x27C6}, {0x27E6, 0x27EB}, {0x2983, 0x2998}, {0x29D8, 0x29DB}, {0x29FC, 0x29FD},
    {0x2CF9, 0x2CFC}, {0x2CFE, 0x2CFF}, {0x2E00, 0x2E16}, {0x2E1C, 0x2E1D}, {0x3001, 0x3003},
    {0x3008, 0x3011}, {0x3014, 0x301B}, {0x301D, 0x301F}, {0x303D, 0x303D}, {0x30FB, 0x30FB},
    {0xA874, 0xA877}, {0xFD3E, 0xFD3F}, {0xFE10, 0xFE19}, {0xFE30, 0xFE30}, {0xFE33, 0xFE52},
    {0xFE54, 0xFE57}, {0xFE59, 0xFE61}, {0xFE68, 0xFE68}, {0xFE6A, 0xFE6B}, {0xFF01, 0xFF03},
    {0xFF05, 0xFF0A}, {0xFF0C, 0xFF0C}, {0xFF0E, 0xFF0F}, {0xFF1A, 0xFF1B}, {0xFF1F, 0xFF20},
    {0xFF3B, 0xFF3D}, {0xFF3F, 0xFF3F}, {0xFF5B, 0xFF5B}, {0xFF5D, 0xFF5D}, {0xFF5F, 0xFF65},
};

// Characters that must not begin a line (closing brackets, small kana...).
inline constexpr CodePointRange kNoLineStartRanges[] = {
    {0x0021, 0x0021}, {0x0025, 0x0025}, {0x0029, 0x0029}, {0x002C, 0x002E}, {0x003A, 0x003B},
    {0x003F, 0x003F}, {0x005D, 0x005D}, {0x007D, 0x007D}, {0x00B0, 0x00B0}, {0x00B7, 0x00B7},
    {0x2010, 0x2010}, {0x2013, 0x2015}, {0x2019, 0x2019}, {0x201D, 0x201D}, {0x2022, 0x2022},
    {0x2025, 0x2027}, {0x2030, 0x2030}, {0x2032, 0x2033}, {0x2103, 0x2103}, {0x2109, 0x2109},
    {0x222E, 0x222E}, {0x3001, 0x3002}, {0x3005, 0x3005}, {0x3009, 0x3009}, {0x300B, 0x300B},
    {0x300D, 0x300D}, {0x300F, 0x300F}, {0x3011, 0x3011}, {0x3015, 0x3015}, {0x3017, 0x3017},
    {0x3041, 0x3041}, {0x3043, 0x3043}, {0x3045, 0x3045}, {0x3047, 0x3047}, {0x3049, 0x3049},
    {0x3063, 0x3063}, {0x3083, 0x3083}, {0x3085, 0x3085}, {0x3087, 0x3087}, {0x308E, 0x308E},
    {0x309B, 0x309E}, {0x30A1, 0x30A1}, {0x30A3, 0x30A3}, {0x30A5, 0x30A5}, {0x30A7, 0x30A7},
    {0x30A9, 0x30A9}, {0x30C3, 0x30C3}, {0x30E3, 0x30E3}, {0x30E5, 0x30E5}, {0x30E7, 0x30E7},
    {0x30EE, 0x30EE}, {0x30F5, 0x30F6}, {0x30FB, 0x30FE}, {0xFE30, 0xFE30}, {0xFE34, 0xFE34},
    {0xFE4F, 0xFE4F}, {0xFF01, 0xFF01}, {0xFF05, 0xFF05}, {0xFF09, 0xFF09}, {0xFF0B, 0xFF0E},
    {0xFF1A, 0xFF1B}, {0xFF1E, 0xFF1F}, {0xFF3D, 0xFF3D}, {0xFF5D, 0xFF5D}, {0xFFE0, 0xFFE0},
};

// Characters that must not end a line (opening brackets, currency signs...).
inline constexpr CodePointRange kNoLineEndRanges[] = {
    {0x0024, 0x0024}, {0x0028, 0x0028}, {0x005B, 0x005C}, {0x007B, 0x007B}, {0x00A7, 0x00A7},
    {0x2014, 0x2014}, {0x2018, 0x2018}, {0x201C, 0x201C}, {0x2026, 0x2026}, {0x2035, 0x2035},
    {0x203B, 0x203B}, {0x20A9, 0x20A9}, {0x20AC, 0x20AC}, {0x2211, 0x2211}, {0x2234, 0x2235},
    {0x3008, 0x3008}, {0x300A, 0x300A}, {0x300C, 0x300C}, {0x300E, 0x300E}, {0x3010, 0x3010},
    {0x3012, 0x3012}, {0x3014, 0x3014}, {0x3016, 0x3016}, {0xFE5F, 0xFE5F}, {0xFE69, 0xFE69},
    {0xFE6B, 0xFE6B}, {0xFF03, 0xFF03}, {0xFF04, 0xFF04}, {0xFF08, 0xFF08}, {0xFF1C, 0xFF1C},
    {0xFF20, 0xFF20}, {0xFF3B, 0xFF3B}, {0xFF5B, 0xFF5B}, {0xFFE1, 0xFFE1}, {0xFFE5, 0xFFE5},
};

// Dashes and hyphens other than U+002D, which callers test on its own.
inline constexpr std::uint16_t kDashCharacters[] = {
    0x058A, 0x1806, 0x2010, 0x2011, 0x2012, 0x2013, 0x2015, 0x2E17,
    0x301C, 0x3030, 0x30A0, 0xFE31, 0xFE32, 0xFE58, 0xFE63, 0xFF0D,
};

// Space separators other than U+0020.
inline constexpr std::uint16_t kSpaceCharacters[] = {
    0x00A0, 0x1680, 0x180E, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005,
    0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x202F, 0x205F, 0x3000,
};

// Word characters: the apostrophe, the decimal digits and the letters of
// the alphabetic scripts; not the CJK ideographs and not Hiragana.
extern const CodeUnitRange kWordCharacterRanges[318];

// Generated from the Unicode Character Database.
extern const ScriptRange kScriptRanges[770];
// One byte per code point of U+00C0-U+024F, then of U+1E00-U+1EFF: below
// 128 the ASCII letter it folds to, 128 unchanged, b above 128 the two
// letters of row b - 129 of kLatinTwoLetterFolds.
extern const std::uint8_t kLatinFoldingBytes[656];
inline constexpr char kLatinTwoLetterFolds[17][3] = {
    "AE", "ss", "ae", "OE", "oe", "OI", "oi", "DZ", "Dz", "dz", "LJ", "Lj", "lj", "NJ", "Nj", "nj", "SS",
};

// Case folding: rows {first, last, action}, the action a delta added to
// the code point or one of these markers.
inline constexpr std::int32_t kCaseFoldEvenOdd = 0x40000000;  // +1 when of first's parity
inline constexpr std::int32_t kCaseFoldSpecial = 0x40000001;  // see kSpecialCaseFoldings
struct CaseFoldingRow {
  std::uint64_t first;
  std::uint64_t last;
  std::int32_t action;
};
struct SpecialCaseFolding {
  std::uint32_t code;
  std::uint32_t folded[3];
};
extern const CaseFoldingRow kCaseFoldingRows[302];
// Sorted by code.
extern const SpecialCaseFolding kSpecialCaseFoldings[104];

// The bidirectional classes (UAX #9).
enum class BidiClass : std::uint8_t {
  kL, kR, kAL, kEN, kES, kET, kAN, kCS, kNSM, kBN, kB, kS, kWS, kON,
  kLRE, kLRO, kRLE, kRLO, kPDF, kLRI, kRLI, kFSI, kPDI,
};
// Code points [first, last] of one class other than L.
struct BidiRange {
  std::uint32_t first;
  std::uint32_t last;
  BidiClass bidi;
};
extern const BidiRange kBidiRanges[787];

// A character NFKC changes: its form is count characters of
// kCompatibilityCharacters from offset.
struct CompatibilityForm {
  std::uint32_t code;
  std::uint16_t offset;
  std::uint8_t count;
};
inline constexpr int kMaxCompatibilityLength = 18;  // U+FDFA
extern const CompatibilityForm kCompatibilityForms[4928];
extern const std::uint32_t kCompatibilityCharacters[6796];

// Binary searches; callers never pass an empty table.
bool IsInSortedRangeTable(const CodePointRange* first, const CodePointRange* end,
                          std::uint32_t c);
bool IsInSortedRangeTable(const CodeUnitRange* first, const CodeUnitRange* end, std::uint32_t c);
bool IsInSortedCharTable(const std::uint16_t* first, const std::uint16_t* end, std::uint32_t c);

template <class Table>
bool IsInTable(const Table& table, std::uint32_t c) {
  if constexpr (std::is_same_v<std::remove_cv_t<std::remove_extent_t<Table>>, std::uint16_t>)
    return IsInSortedCharTable(std::begin(table), std::end(table), c);
  else
    return IsInSortedRangeTable(std::begin(table), std::end(table), c);
}

// U+002D, the dashes and the punctuation ranges.
bool IsPunctuation(std::uint32_t c);

// The base letter of a Latin letter with diacritics, strokes, hooks or
// bars (U+00C0-U+024F, U+1E00-U+1EFF), or the two letters of one drawn as
// two (second non-zero); every other code point unchanged.
std::pair<std::uint32_t, std::uint32_t> FoldLatinCharacter(std::uint32_t c);

// The script of a code point in ICU's numbering (1 Inherited, 2 Arabic,
// 8 Cyrillic, 14 Greek, 17 Han, 18 Hangul, 19 Hebrew, 20 Hiragana,
// 22 Katakana, 25 Latin, ...); -1 when no row covers it (common punctuation
// and symbols beyond Latin-1, unassigned code points).
std::int32_t GetScriptCode(std::uint32_t c);

// The bidirectional class of a code point (DerivedBidiClass.txt).
BidiClass GetBidiClass(std::uint32_t c);
// R or AL: a letter of a script written right to left.
bool IsRightToLeftLetter(std::uint32_t c);

// The NFKC form of the one character c (presentation forms as the letters
// they show, ligatures and compatibility characters decomposed, canonical
// compositions kept) into out (kMaxCompatibilityLength); answers how many,
// 1 with c itself when NFKC keeps it.
int GetCompatibilityForm(std::uint32_t c, std::uint32_t* out);
inline std::int32_t GetUnicodeScript(std::uint32_t c) { return GetScriptCode(c); }

}  // namespace morvane::pdf::textextract

namespace mvk {

// Unicode full case folding (CaseFolding.txt, statuses C and F) of every
// script that has case: one to three code points, the missing ones 0
// (U+00DF gives "ss", U+03C2 final sigma U+03C3). Code points without case
// come back unchanged.
std::array<std::uint32_t, 3> fold_case(std::uint32_t c);

}  // namespace mvk
