/*
 * Turns compact strings of glyph names into 256-entry tables indexed by character code, and
 * derives UTF-16 tables from them. BuildEncoding expands the run arrays into name tables, while
 * StandardEncoding fills its own from the CFF standard encoding data. BuildUnicodeTable then maps
 * a finished name table through GlyphNameToUnicode. Each table is a function-local static, built
 * on first request and kept for the rest of the program, so the lookups by name hand out pointers
 * that callers must not free.
 */
#include "engine/fonts/encoding_tables.h"

#include "engine/fonts/cff_standard_data.h"
#include "engine/fonts/glyph_names.h"

namespace morvane::pdf::text {
namespace {

// Source: PDF 1.7 (ISO 32000-1), Annex D, Tables D.1 and D.2. Runs of
// consecutive codes from a first code; "-" leaves a code unassigned.
struct EncodingRun {
  // Code of the first word; each later word takes the next code, so inserting or dropping a word
  // shifts all that follow it in the run.
  int first;
  // Words are separated by exactly one space. A second space would be read as an empty word and
  // use up a code.
  const char* names;
};

// Covers codes 32 to 126, so "A" lands on 65 and "asciitilde" on 126. The adjacent literals join
// into one string, which is why each piece but the last ends in a space: without it two names
// would fuse and the later codes would move down by one. Codes 39 and 96 are quotesingle and grave
// here, where StandardEncoding has quoteright and quoteleft.
constexpr const char* kAsciiNames =
    "space exclam quotedbl numbersign dollar percent ampersand quotesingle parenleft parenright "
    "asterisk plus comma hyphen period slash zero one two three four five six seven eight nine "
    "colon semicolon less equal greater question at A B C D E F G H I J K L M N O P Q R S T U V "
    "W X Y Z bracketleft backslash bracketright asciicircum underscore grave a b c d e f g h i j "
    "k l m n o p q r s t u v w x y z braceleft bar braceright asciitilde";

// Code 127 lies in neither run and stays null. The "-" entries keep later names in place: dieresis
// is 172, "-" holds 173, and AE falls on 174.
constexpr EncodingRun kMacRomanRuns[] = {
    {32, kAsciiNames},
    {128,
     "Adieresis Aring Ccedilla Eacute Ntilde Odieresis Udieresis aacute agrave acircumflex "
     "adieresis atilde aring ccedilla eacute egrave ecircumflex edieresis iacute igrave "
     "icircumflex idieresis ntilde oacute ograve ocircumflex odieresis otilde uacute ugrave "
     "ucircumflex udieresis dagger degree cent sterling section bullet paragraph germandbls "
     "registered copyright trademark acute dieresis - AE Oslash - plusminus - - yen mu - - - - "
     "- ordfeminine ordmasculine - ae oslash questiondown exclamdown logicalnot - florin - - "
     "guillemotleft guillemotright ellipsis space Agrave Atilde Otilde OE oe endash emdash "
     "quotedblleft quotedblright quoteleft quoteright divide - ydieresis Ydieresis fraction "
     "currency guilsinglleft guilsinglright fi fl daggerdbl periodcentered quotesinglbase "
     "quotedblbase perthousand Acircumflex Ecircumflex Aacute Edieresis Egrave Iacute "
     "Icircumflex Idieresis Igrave Oacute Ocircumflex - Ograve Uacute Ucircumflex Ugrave "
     "dotlessi circumflex tilde macron breve dotaccent ring cedilla hungarumlaut ogonek caron"},
};

// The second run starts at 127, directly after the ASCII names, and leaves no gap up to 255. Names
// repeat (space at 32 and 160, hyphen at 45 and 173), so a name does not identify a single code.
constexpr EncodingRun kWinAnsiRuns[] = {
    {32, kAsciiNames},
    {127,
     "bullet Euro bullet quotesinglbase florin quotedblbase ellipsis dagger daggerdbl "
     "circumflex perthousand Scaron guilsinglleft OE bullet Zcaron bullet bullet quoteleft "
     "quoteright quotedblleft quotedblright bullet endash emdash tilde trademark scaron "
     "guilsinglright oe bullet zcaron Ydieresis space exclamdown cent sterling currency yen "
     "brokenbar section dieresis copyright ordfeminine guillemotleft logicalnot hyphen "
     "registered macron degree plusminus twosuperior threesuperior acute mu paragraph "
     "periodcentered cedilla onesuperior ordmasculine guillemotright onequarter onehalf "
     "threequarters questiondown Agrave Aacute Acircumflex Atilde Adieresis Aring AE Ccedilla "
     "Egrave Eacute Ecircumflex Edieresis Igrave Iacute Icircumflex Idieresis Eth Ntilde "
     "Ograve Oacute Ocircumflex Otilde Odieresis multiply Oslash Ugrave Uacute Ucircumflex "
     "Udieresis Yacute Thorn germandbls agrave aacute acircumflex atilde adieresis aring ae "
     "ccedilla egrave eacute ecircumflex edieresis igrave iacute icircumflex idieresis eth "
     "ntilde ograve oacute ocircumflex otilde odieresis divide oslash ugrave uacute "
     "ucircumflex udieresis yacute thorn ydieresis"},
};

// Source: PDF 1.7, Annex D, Table D.3 (MacExpertEncoding).
constexpr EncodingRun kMacExpertRuns[] = {
    {32,
     "space exclamsmall Hungarumlautsmall centoldstyle dollaroldstyle dollarsuperior "
     "ampersandsmall Acutesmall parenleftsuperior parenrightsuperior twodotenleader "
     "onedotenleader comma hyphen period fraction zerooldstyle oneoldstyle twooldstyle "
     "threeoldstyle fouroldstyle fiveoldstyle sixoldstyle sevenoldstyle eightoldstyle "
     "nineoldstyle colon semicolon - threequartersemdash - questionsmall"},
    {68, "Ethsmall - - onequarter onehalf threequarters oneeighth threeeighths fiveeighths "
         "seveneighths onethird twothirds"},
    {86,
     "ff fi fl ffi ffl parenleftinferior - parenrightinferior Circumflexsmall hypheninferior "
     "Gravesmall Asmall Bsmall Csmall Dsmall Esmall Fsmall Gsmall Hsmall Ismall Jsmall Ksmall "
     "Lsmall Msmall Nsmall Osmall Psmall Qsmall Rsmall Ssmall Tsmall Usmall Vsmall Wsmall "
     "Xsmall Ysmall Zsmall colonmonetary onefitted rupiah Tildesmall"},
    {129, "asuperior centsuperior"},
    {135,
     "Aacutesmall Agravesmall Acircumflexsmall Adieresissmall Atildesmall Aringsmall "
     "Ccedillasmall Eacutesmall Egravesmall Ecircumflexsmall Edieresissmall Iacutesmall "
     "Igravesmall Icircumflexsmall Idieresissmall Ntildesmall Oacutesmall Ogravesmall "
     "Ocircumflexsmall Odieresissmall Otildesmall Uacutesmall Ugravesmall Ucircumflexsmall "
     "Udieresissmall - eightsuperior fourinferior threeinferior sixinferior eightinferior "
     "seveninferior Scaronsmall - centinferior twoinferior - Dieresissmall - Caronsmall "
     "osuperior fiveinferior - commainferior periodinferior Yacutesmall - dollarinferior - - "
     "Thornsmall - nineinferior zeroinferior Zcaronsmall AEsmall Oslashsmall "
     "questiondownsmall oneinferior Lslashsmall"},
    {201, "Cedillasmall"},
    {207, "OEsmall figuredash hyphensuperior"},
    {214, "exclamdownsmall - Ydieresissmall - onesuperior twosuperior threesuperior "
          "foursuperior fivesuperior sixsuperior sevensuperior ninesuperior zerosuperior - "
          "esuperior rsuperior tsuperior - - isuperior ssuperior dsuperior"},
    {241, "lsuperior Ogoneksmall Brevesmall Macronsmall bsuperior nsuperior msuperior "
          "commasuperior periodsuperior Dotaccentsmall Ringsmall"},
};

template <std::size_t N>
EncodingNames BuildEncoding(const EncodingRun (&runs)[N]) {
  // Value-initialised to null, so codes outside the runs and those marked "-" need no further
  // handling.
  EncodingNames names{};
  for (const EncodingRun& run : runs) {
    int code = run.first;
    const char* p = run.names;
    // The bound on code keeps a run that is too long from writing past the table; its surplus
    // words are dropped.
    while (*p && code < 256) {
      const char* end = p;
      while (*end && *end != ' ') ++end;
      // The view ends at a space, not at a terminator, so its pointer could not serve as a C
      // string: it would read on through the rest of the run.
      const std::string_view word(p, static_cast<std::size_t>(end - p));
      // The words are the glyph names of the standard list or of CFF's
      // standard strings; keep pointers to those constant strings.
      if (word != "-") {
        const auto sid = fonts::parsers::FindStandardString(word);
        const auto list = fonts::StandardGlyphList();
        // CFF's standard strings are tried first. The glyph list result is dereferenced directly,
        // so a word added to a run must be in one of the two lists.
        names[code] = sid ? fonts::parsers::StandardString(*sid)
                          : fonts::FindInNameTable(list.data(), word, list.size())->name;
      }
      // Advances for "-" as well, which is how a skipped code takes up its place.
      ++code;
      // Steps over the separator, or stays on the terminator so that the loop ends.
      p = *end ? end + 1 : end;
    }
  }
  return names;
}

// A 0 in the result means either that the code has no name or that its name has no Unicode value;
// callers cannot tell the two apart.
std::array<std::uint16_t, 256> BuildUnicodeTable(const EncodingNames& names, bool small_capitals) {
  std::array<std::uint16_t, 256> table{};
  for (int code = 32; code < 256; ++code) {
    // In MacExpertEncoding these codes hold Asmall to Zsmall, in the order of ASCII "a" to "z", so
    // the code is itself the value: 0x61 (Asmall) gives U+0061. This test has to precede the name
    // lookup, which would otherwise decide the value.
    if (small_capitals && code >= 0x61 && code <= 0x7A) {
      table[code] = static_cast<std::uint16_t>(code);
    } else if (names[code]) {
      table[code] = GlyphNameToUnicode(names[code], false).value_or(0);
    }
  }
  return table;
}

}  // namespace

const EncodingNames& StandardEncoding() {
  static const EncodingNames names = [] {
    EncodingNames table{};
    for (int code = 0; code < 256; ++code) {
      // SID 0 is .notdef in CFF, so such codes stay null, like the unassigned codes of the other
      // tables.
      if (const std::uint16_t sid = fonts::parsers::StandardEncodingSid(static_cast<std::uint8_t>(code)))
        table[code] = fonts::parsers::StandardString(sid);
    }
    return table;
  }();
  return names;
}

const EncodingNames& MacRomanEncoding() {
  static const EncodingNames names = BuildEncoding(kMacRomanRuns);
  return names;
}

const EncodingNames& WinAnsiEncoding() {
  static const EncodingNames names = BuildEncoding(kWinAnsiRuns);
  return names;
}

const EncodingNames& MacExpertEncoding() {
  static const EncodingNames names = BuildEncoding(kMacExpertRuns);
  return names;
}

// The comparison is exact and case-sensitive. Repeated calls with one name return the same
// pointer.
const EncodingNames* GetPredefinedEncoding(std::string_view name) {
  if (name == "StandardEncoding") return &StandardEncoding();
  if (name == "MacRomanEncoding") return &MacRomanEncoding();
  if (name == "MacExpertEncoding") return &MacExpertEncoding();
  if (name == "WinAnsiEncoding" || name == "PDFDocEncoding") return &WinAnsiEncoding();
  return nullptr;
}

// Accepts fewer names than GetPredefinedEncoding: StandardEncoding and PDFDocEncoding give null
// here, so a name table does not imply a Unicode table.
const std::uint16_t* GetEncodingUnicodeTable(std::string_view name) {
  if (name == "MacRomanEncoding") {
    static const auto table = BuildUnicodeTable(MacRomanEncoding(), false);
    return table.data();
  }
  if (name == "WinAnsiEncoding") {
    static const auto table = BuildUnicodeTable(WinAnsiEncoding(), false);
    return table.data();
  }
  if (name == "MacExpertEncoding") {
    static const auto table = BuildUnicodeTable(MacExpertEncoding(), true);
    return table.data();
  }
  return nullptr;
}

}  // namespace morvane::pdf::text
