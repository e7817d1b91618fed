/*
 * Turns name tables into numeric look-ups between standard string ids (SIDs), their strings,
 * character codes and glyph indices. Encodings and charsets are written as lists of names; on the
 * first request for one, its list is split into words, every word is resolved to its SID by binary
 * search, and the result is kept in a function-local static for later calls. That search needs an
 * index of the ids in string order, which is itself built on first use and depends on the string
 * table alone, so the nested initialisations can't form a cycle. SID 0, .notdef, doubles as the
 * mark of an unassigned code.
 */
#include "engine/fonts/cff_standard_data.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace morvane::fonts::parsers {
namespace {

// Source: the Compact Font Format specification (Adobe Technical Note 5176),
// Appendix A, standard strings 0 to 390 in id order.
constexpr const char* kStandardStrings[kStandardStringCount] = {
    ".notdef", "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand",
    "quoteright", "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period",
    "slash", "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
    "colon", "semicolon", "less", "equal", "greater", "question", "at", "A", "B", "C", "D", "E",
    "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X",
    "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore",
    "quoteleft", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p",
    "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "braceleft", "bar", "braceright",
    "asciitilde", "exclamdown", "cent", "sterling", "fraction", "yen", "florin", "section",
    "currency", "quotesingle", "quotedblleft", "guillemotleft", "guilsinglleft",
    "guilsinglright", "fi", "fl", "endash", "dagger", "daggerdbl", "periodcentered",
    "paragraph", "bullet", "quotesinglbase", "quotedblbase", "quotedblright", "guillemotright",
    "ellipsis", "perthousand", "questiondown", "grave", "acute", "circumflex", "tilde", "macron",
    "breve", "dotaccent", "dieresis", "ring", "cedilla", "hungarumlaut", "ogonek", "caron",
    "emdash", "AE", "ordfeminine", "Lslash", "Oslash", "OE", "ordmasculine", "ae", "dotlessi",
    "lslash", "oslash", "oe", "germandbls", "onesuperior", "logicalnot", "mu", "trademark",
    "Eth", "onehalf", "plusminus", "Thorn", "onequarter", "divide", "brokenbar", "degree",
    "thorn", "threequarters", "twosuperior", "registered", "minus", "eth", "multiply",
    "threesuperior", "copyright", "Aacute", "Acircumflex", "Adieresis", "Agrave", "Aring",
    "Atilde", "Ccedilla", "Eacute", "Ecircumflex", "Edieresis", "Egrave", "Iacute",
    "Icircumflex", "Idieresis", "Igrave", "Ntilde", "Oacute", "Ocircumflex", "Odieresis",
    "Ograve", "Otilde", "Scaron", "Uacute", "Ucircumflex", "Udieresis", "Ugrave", "Yacute",
    "Ydieresis", "Zcaron", "aacute", "acircumflex", "adieresis", "agrave", "aring", "atilde",
    "ccedilla", "eacute", "ecircumflex", "edieresis", "egrave", "iacute", "icircumflex",
    "idieresis", "igrave", "ntilde", "oacute", "ocircumflex", "odieresis", "ograve", "otilde",
    "scaron", "uacute", "ucircumflex", "udieresis", "ugrave", "yacute", "ydieresis", "zcaron",
    "exclamsmall", "Hungarumlautsmall", "dollaroldstyle", "dollarsuperior", "ampersandsmall",
    "Acutesmall", "parenleftsuperior", "parenrightsuperior", "twodotenleader",
    "onedotenleader", "zerooldstyle", "oneoldstyle", "twooldstyle", "threeoldstyle",
    "fouroldstyle", "fiveoldstyle", "sixoldstyle", "sevenoldstyle", "eightoldstyle",
    "nineoldstyle", "commasuperior", "threequartersemdash", "periodsuperior", "questionsmall",
    "asuperior", "bsuperior", "centsuperior", "dsuperior", "esuperior", "isuperior",
    "lsuperior", "msuperior", "nsuperior", "osuperior", "rsuperior", "ssuperior", "tsuperior",
    "ff", "ffi", "ffl", "parenleftinferior", "parenrightinferior", "Circumflexsmall",
    "hyphensuperior", "Gravesmall", "Asmall", "Bsmall", "Csmall", "Dsmall", "Esmall", "Fsmall",
    "Gsmall", "Hsmall", "Ismall", "Jsmall", "Ksmall", "Lsmall", "Msmall", "Nsmall", "Osmall",
    "Psmall", "Qsmall", "Rsmall", "Ssmall", "Tsmall", "Usmall", "Vsmall", "Wsmall", "Xsmall",
    "Ysmall", "Zsmall", "colonmonetary", "onefitted", "rupiah", "Tildesmall",
    "exclamdownsmall", "centoldstyle", "Lslashsmall", "Scaronsmall", "Zcaronsmall",
    "Dieresissmall", "Brevesmall", "Caronsmall", "Dotaccentsmall", "Macronsmall", "figuredash",
    "hypheninferior", "Ogoneksmall", "Ringsmall", "Cedillasmall", "questiondownsmall",
    "oneeighth", "threeeighths", "fiveeighths", "seveneighths", "onethird", "twothirds",
    "zerosuperior", "foursuperior", "fivesuperior", "sixsuperior", "sevensuperior",
    "eightsuperior", "ninesuperior", "zeroinferior", "oneinferior", "twoinferior",
    "threeinferior", "fourinferior", "fiveinferior", "sixinferior", "seveninferior",
    "eightinferior", "nineinferior", "centinferior", "dollarinferior", "periodinferior",
    "commainferior", "Agravesmall", "Aacutesmall", "Acircumflexsmall", "Atildesmall",
    "Adieresissmall", "Aringsmall", "AEsmall", "Ccedillasmall", "Egravesmall", "Eacutesmall",
    "Ecircumflexsmall", "Edieresissmall", "Igravesmall", "Iacutesmall", "Icircumflexsmall",
    "Idieresissmall", "Ethsmall", "Ntildesmall", "Ogravesmall", "Oacutesmall",
    "Ocircumflexsmall", "Otildesmall", "Odieresissmall", "OEsmall", "Oslashsmall",
    "Ugravesmall", "Uacutesmall", "Ucircumflexsmall", "Udieresissmall", "Yacutesmall",
    "Thornsmall", "Ydieresissmall", "001.000", "001.001", "001.002", "001.003", "Black", "Bold",
    "Book", "Light", "Medium", "Regular", "Roman", "Semibold",
};

// A predefined encoding as {first code, names of the codes from there on}
// runs; codes in no run are unassigned.
struct CffEncodingRun {
  // Code of the first name; each further name takes the next code up. {202, "ring cedilla"} fills
  // 202 and 203, and 204 stays unassigned because the next run starts at 205.
  int first;
  // Adjacent literals are joined by the language, so a piece that is continued must end in a
  // space. Without it two names merge into one unknown word, and the later names of the run move
  // down by one code.
  const char* names;  // space-separated
};

// Source: Appendix B of the specification (Standard Encoding).
constexpr CffEncodingRun kStandardEncodingRuns[] = {
    {32,
     "space exclam quotedbl numbersign dollar percent ampersand quoteright parenleft "
     "parenright asterisk plus comma hyphen period slash zero one two three four five six "
     "seven eight nine colon semicolon less equal greater question at A B C D E F G H I J K L "
     "M N O P Q R S T U V W X Y Z bracketleft backslash bracketright asciicircum underscore "
     "quoteleft a b c d e f g h i j k l m n o p q r s t u v w x y z braceleft bar braceright "
     "asciitilde"},
    {161,
     "exclamdown cent sterling fraction yen florin section currency quotesingle quotedblleft "
     "guillemotleft guilsinglleft guilsinglright fi fl"},
    {177, "endash dagger daggerdbl periodcentered"},
    {182,
     "paragraph bullet quotesinglbase quotedblbase quotedblright guillemotright ellipsis "
     "perthousand"},
    {191, "questiondown"},
    {193, "grave acute circumflex tilde macron breve dotaccent dieresis"},
    {202, "ring cedilla"},
    {205, "hungarumlaut ogonek caron emdash"},
    {225, "AE"},
    {227, "ordfeminine"},
    {232, "Lslash Oslash OE ordmasculine"},
    {241, "ae"},
    {245, "dotlessi"},
    {248, "lslash oslash oe germandbls"},
};

// Source: Appendix B of the specification (Expert Encoding).
constexpr CffEncodingRun kExpertEncodingRuns[] = {
    {32, "space exclamsmall Hungarumlautsmall"},
    {36,
     "dollaroldstyle dollarsuperior ampersandsmall Acutesmall parenleftsuperior "
     "parenrightsuperior twodotenleader onedotenleader comma hyphen period fraction "
     "zerooldstyle oneoldstyle twooldstyle threeoldstyle fouroldstyle fiveoldstyle "
     "sixoldstyle sevenoldstyle eightoldstyle nineoldstyle colon semicolon commasuperior "
     "threequartersemdash periodsuperior questionsmall"},
    {65, "asuperior bsuperior centsuperior dsuperior esuperior"},
    {73, "isuperior"},
    {76, "lsuperior msuperior nsuperior osuperior"},
    {82, "rsuperior ssuperior tsuperior"},
    {86, "ff fi fl ffi ffl parenleftinferior"},
    {93,
     "parenrightinferior Circumflexsmall hyphensuperior Gravesmall Asmall Bsmall Csmall Dsmall "
     "Esmall Fsmall Gsmall Hsmall Ismall Jsmall Ksmall Lsmall Msmall Nsmall Osmall Psmall Qsmall "
     "Rsmall Ssmall Tsmall Usmall Vsmall Wsmall Xsmall Ysmall Zsmall colonmonetary onefitted "
     "rupiah Tildesmall"},
    {161, "exclamdownsmall centoldstyle Lslashsmall"},
    {166, "Scaronsmall Zcaronsmall Dieresissmall Brevesmall Caronsmall"},
    {172, "Dotaccentsmall"},
    {175, "Macronsmall"},
    {178, "figuredash hypheninferior"},
    {182, "Ogoneksmall Ringsmall Cedillasmall"},
    {188,
     "onequarter onehalf threequarters questiondownsmall oneeighth threeeighths fiveeighths "
     "seveneighths onethird twothirds"},
    {200,
     "zerosuperior onesuperior twosuperior threesuperior foursuperior fivesuperior sixsuperior "
     "sevensuperior eightsuperior ninesuperior zeroinferior oneinferior twoinferior "
     "threeinferior fourinferior fiveinferior sixinferior seveninferior eightinferior "
     "nineinferior centinferior dollarinferior periodinferior commainferior Agravesmall "
     "Aacutesmall Acircumflexsmall Atildesmall Adieresissmall Aringsmall AEsmall Ccedillasmall "
     "Egravesmall Eacutesmall Ecircumflexsmall Edieresissmall Igravesmall Iacutesmall "
     "Icircumflexsmall Idieresissmall Ethsmall Ntildesmall Ogravesmall Oacutesmall "
     "Ocircumflexsmall Otildesmall Odieresissmall OEsmall Oslashsmall Ugravesmall Uacutesmall "
     "Ucircumflexsmall Udieresissmall Yacutesmall Thornsmall Ydieresissmall"},
};

// Source: Appendix C of the specification (Expert and ExpertSubset
// charsets), glyphs 1 on (glyph 0 is .notdef).
constexpr const char* kExpertCharsetNames =
    "space exclamsmall Hungarumlautsmall dollaroldstyle dollarsuperior ampersandsmall "
    "Acutesmall parenleftsuperior parenrightsuperior twodotenleader onedotenleader comma "
    "hyphen period fraction zerooldstyle oneoldstyle twooldstyle threeoldstyle fouroldstyle "
    "fiveoldstyle sixoldstyle sevenoldstyle eightoldstyle nineoldstyle colon semicolon "
    "commasuperior threequartersemdash periodsuperior questionsmall asuperior bsuperior "
    "centsuperior dsuperior esuperior isuperior lsuperior msuperior nsuperior osuperior "
    "rsuperior ssuperior tsuperior ff fi fl ffi ffl parenleftinferior parenrightinferior "
    "Circumflexsmall hyphensuperior Gravesmall Asmall Bsmall Csmall Dsmall Esmall Fsmall Gsmall "
    "Hsmall Ismall Jsmall Ksmall Lsmall Msmall Nsmall Osmall Psmall Qsmall Rsmall Ssmall Tsmall "
    "Usmall Vsmall Wsmall Xsmall Ysmall Zsmall colonmonetary onefitted rupiah Tildesmall "
    "exclamdownsmall centoldstyle Lslashsmall Scaronsmall Zcaronsmall Dieresissmall Brevesmall "
    "Caronsmall Dotaccentsmall Macronsmall figuredash hypheninferior Ogoneksmall Ringsmall "
    "Cedillasmall onequarter onehalf threequarters questiondownsmall oneeighth threeeighths "
    "fiveeighths seveneighths onethird twothirds zerosuperior onesuperior twosuperior "
    "threesuperior foursuperior fivesuperior sixsuperior sevensuperior eightsuperior "
    "ninesuperior zeroinferior oneinferior twoinferior threeinferior fourinferior fiveinferior "
    "sixinferior seveninferior eightinferior nineinferior centinferior dollarinferior "
    "periodinferior commainferior Agravesmall Aacutesmall Acircumflexsmall Atildesmall "
    "Adieresissmall Aringsmall AEsmall Ccedillasmall Egravesmall Eacutesmall Ecircumflexsmall "
    "Edieresissmall Igravesmall Iacutesmall Icircumflexsmall Idieresissmall Ethsmall "
    "Ntildesmall Ogravesmall Oacutesmall Ocircumflexsmall Otildesmall Odieresissmall OEsmall "
    "Oslashsmall Ugravesmall Uacutesmall Ucircumflexsmall Udieresissmall Yacutesmall "
    "Thornsmall Ydieresissmall";

// Word order is glyph order here too, so adding or removing a name renumbers the glyphs after it.
// The subset needs its own list because its indices differ from the full charset's: glyph 2 is
// dollaroldstyle here but exclamsmall there.
constexpr const char* kExpertSubsetCharsetNames =
    "space dollaroldstyle dollarsuperior parenleftsuperior parenrightsuperior twodotenleader "
    "onedotenleader comma hyphen period fraction zerooldstyle oneoldstyle twooldstyle "
    "threeoldstyle fouroldstyle fiveoldstyle sixoldstyle sevenoldstyle eightoldstyle "
    "nineoldstyle colon semicolon commasuperior threequartersemdash periodsuperior asuperior "
    "bsuperior centsuperior dsuperior esuperior isuperior lsuperior msuperior nsuperior "
    "osuperior rsuperior ssuperior tsuperior ff fi fl ffi ffl parenleftinferior "
    "parenrightinferior hyphensuperior colonmonetary onefitted rupiah centoldstyle figuredash "
    "hypheninferior onequarter onehalf threequarters oneeighth threeeighths fiveeighths "
    "seveneighths onethird twothirds zerosuperior onesuperior twosuperior threesuperior "
    "foursuperior fivesuperior sixsuperior sevensuperior eightsuperior ninesuperior "
    "zeroinferior oneinferior twoinferior threeinferior fourinferior fiveinferior sixinferior "
    "seveninferior eightinferior nineinferior centinferior dollarinferior periodinferior "
    "commainferior";

// Calls f(name) for each space-separated word.
template <class F>
void ForEachCffWord(const char* words, F f) {
  // A view, so nothing is copied: the words handed to f point into the caller's text and stay
  // valid only as long as it does. The tables here are string literals, which last for the whole
  // run.
  std::string_view rest(words);
  // Text of no characters gives no call at all. Two spaces in a row would give an empty word,
  // which the callers below would count as a name and so spend a code or glyph on.
  while (!rest.empty()) {
    // For the last word no space is found and end is npos, which substr takes as "to the end of
    // the text".
    const std::size_t end = rest.find(' ');
    f(rest.substr(0, end));
    // This exit is needed for termination: npos + 1 wraps to 0, so the line below would remove
    // nothing and the last word would repeat for ever.
    if (end == std::string_view::npos) break;
    // Drops the word and its space: with "ring cedilla", end is 4, five characters go, and
    // "cedilla" is left.
    rest.remove_prefix(end + 1);
  }
}

// Standard string ids sorted by their strings, for the look-up by name.
const std::array<std::uint16_t, kStandardStringCount>& SidsByName() {
  // Sorted once, on the first call; the language makes the initialisation of a local static safe
  // against concurrent first calls.
  static const auto sorted = [] {
    std::array<std::uint16_t, kStandardStringCount> ids{};
    // Start from the identity, so that sorting permutes the ids and none is lost or doubled.
    for (std::uint16_t i = 0; i < kStandardStringCount; ++i) ids[i] = i;
    // strcmp compares bytes as unsigned values, the same order as string_view's operator< in
    // FindStandardString. The two must keep agreeing or the binary search misses names. The order
    // is not that of the ids: "A" (34) is directly followed by "AE" (138).
    std::sort(ids.begin(), ids.end(), [](std::uint16_t a, std::uint16_t b) {
      return std::strcmp(kStandardStrings[a], kStandardStrings[b]) < 0;
    });
    return ids;
  }();
  // The reference is to the static array, so callers may hold on to it.
  return sorted;
}

// Resolves a table word to its SID. A name that isn't found becomes 0 instead of being skipped, so
// it still takes up its code or glyph and the names after it keep their places.
std::uint16_t RequiredSid(std::string_view name) {
  // The tables above name standard strings only; a typo fails every test.
  return FindStandardString(name).value_or(0);
}

// Expands the runs into a table indexed directly by character code. N is deduced from the array,
// so runs can be added to a table without stating a count.
template <std::size_t N>
std::array<std::uint16_t, 256> BuildCffEncoding(const CffEncodingRun (&runs)[N]) {
  // The braces zero the whole array, which is what makes codes outside the runs read as .notdef.
  std::array<std::uint16_t, 256> sids{};
  for (const CffEncodingRun& run : runs) {
    // Counting starts afresh for each run, so runs don't depend on one another's length or order
    // as long as they don't overlap; where two overlap, the later one wins.
    int code = run.first;
    // The mask keeps the index inside the 256 entries whatever a run's length. The last Expert run
    // starts at 200 and its 56 names end exactly at 255; one more name would wrap round and
    // overwrite code 0.
    ForEachCffWord(run.names, [&](std::string_view name) { sids[code++ & 255] = RequiredSid(name); });
  }
  return sids;
}

// Builds a list in which the index is the glyph and the value its SID, in the order of the words.
std::vector<std::uint16_t> BuildCffCharset(const char* names) {
  // One element of value 0, for glyph 0, which the name lists leave out. Parentheses in place of
  // the braces would mean a count of zero elements, and all glyphs would move down by one.
  std::vector<std::uint16_t> sids{0};
  ForEachCffWord(names, [&](std::string_view name) { sids.push_back(RequiredSid(name)); });
  return sids;
}

}  // namespace

// Null for an id past the table, so callers must test the result before using it as a string. In a
// CFF font such ids, from 391 up, refer to the font's own String INDEX. Other results point to
// literals and need no freeing.
const char* StandardString(std::uint32_t sid) {
  return sid < kStandardStringCount ? kStandardStrings[sid] : nullptr;
}

// The inverse of StandardString. The name need not be null-terminated, which lets the words cut
// out of the tables be passed as they are. Finding ".notdef" gives an optional holding 0, distinct
// from the empty one for an unknown name, so test has_value() and not the number.
std::optional<std::uint16_t> FindStandardString(std::string_view name) {
  const auto& ids = SidsByName();
  // lower_bound calls this with the array element first and the sought value second, hence the two
  // different parameter types.
  auto it = std::lower_bound(ids.begin(), ids.end(), name, [](std::uint16_t id, std::string_view n) {
    return std::string_view(kStandardStrings[id]) < n;
  });
  // lower_bound yields the first string not less than the name, which may be another string or the
  // end, so both tests are needed, the end first because it can't be dereferenced. "Bolder", for
  // example, lands on "Book" and is rejected.
  if (it != ids.end() && kStandardStrings[*it] == name) return *it;
  return std::nullopt;
}

// Code 65 gives 34 ("A"): it is 33 places after 32, whose "space" is SID 1. Code 127 lies in no
// run and gives 0.
std::uint16_t StandardEncodingSid(std::uint8_t code) {
  static const std::array<std::uint16_t, 256> table = BuildCffEncoding(kStandardEncodingRuns);
  // No range check is needed: an 8-bit code can't exceed the table's last index, 255.
  return table[code];
}

// Shares SIDs with the Standard Encoding where the names agree, at other codes: "fi" is SID 109 at
// code 87 here and at 174 there. Code 35 falls between the first two runs and gives 0.
std::uint16_t ExpertEncodingSid(std::uint8_t code) {
  static const std::array<std::uint16_t, 256> table = BuildCffEncoding(kExpertEncodingRuns);
  return table[code];
}

// Element g is the SID of glyph g, with .notdef at 0. The span covers just the glyphs the charset
// defines, so compare a glyph index with its size before reading.
std::span<const std::uint16_t> ExpertCharsetSids() {
  // Static because the span returned owns nothing: with an ordinary local it would dangle as soon
  // as the function returned.
  static const std::vector<std::uint16_t> sids = BuildCffCharset(kExpertCharsetNames);
  return sids;
}

// Same layout as ExpertCharsetSids, but not interchangeable with it: element 2 is 231
// (dollaroldstyle) here and 229 (exclamsmall) there.
std::span<const std::uint16_t> ExpertSubsetCharsetSids() {
  static const std::vector<std::uint16_t> sids = BuildCffCharset(kExpertSubsetCharsetNames);
  return sids;
}

}  // namespace morvane::fonts::parsers
