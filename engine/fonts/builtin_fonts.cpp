/*
 * Loads the built-in faces through the platform's font locator and presents them as Font objects,
 * either as standard fonts drawn unchanged or as substitutes fitted to a PDF's descriptor and
 * widths. CreateBuiltInFont and CreateFauxFont both get their face file from FaceData, whose
 * results are kept in the SysFontCacheContext and guarded by its builtin_mutex. A FauxFont maps
 * Latin glyph indices to face glyphs once, in its constructor, and works out its scales, slant and
 * box there. Later outline requests go through Place, which turns those values into a transform
 * and a shift for the CFF base class.
 */
#include "engine/fonts/builtin_fonts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/fonts/cff_standard_data.h"
#include "engine/fonts/encoding_tables.h"
#include "engine/fonts/font_heap.h"
#include "engine/fonts/sys_font_cache_context.h"
#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/standard_font_widths.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "engine/foundation/data_io/file_data_store.h"
#include "platform/font_locator.h"

namespace morvane::fonts::substitution {

namespace {

// The faces: cap height and x-height from their published metrics, stems
// from the standard-font records of the designs they match, widths from
// the standard-width table of the matching standard font.
constexpr FaceMetrics kMonoRegular{"NimbusMonoPS-Regular", 563, 417, 55, 0};
// The last number of each record is its standard font index. It must equal the record's place in
// kStandardFaces, because Place uses it to look up the face's natural widths.
constexpr FaceMetrics kMonoBold{"NimbusMonoPS-Bold", 583, 437, 93, 1};
constexpr FaceMetrics kMonoItalic{"NimbusMonoPS-Italic", 563, 417, 55, 2};
constexpr FaceMetrics kMonoBoldItalic{"NimbusMonoPS-BoldItalic", 583, 437, 93, 3};
constexpr FaceMetrics kSansRegular{"NimbusSans-Regular", 729, 524, 88, 4};
constexpr FaceMetrics kSansBold{"NimbusSans-Bold", 729, 540, 140, 5};
constexpr FaceMetrics kSansItalic{"NimbusSans-Italic", 729, 524, 88, 6};
constexpr FaceMetrics kSansBoldItalic{"NimbusSans-BoldItalic", 729, 540, 140, 7};
constexpr FaceMetrics kRomanRegular{"NimbusRoman-Regular", 662, 450, 84, 8};
constexpr FaceMetrics kRomanBold{"NimbusRoman-Bold", 676, 461, 139, 9};
constexpr FaceMetrics kRomanItalic{"NimbusRoman-Italic", 653, 441, 76, 10};
constexpr FaceMetrics kRomanBoldItalic{"NimbusRoman-BoldItalic", 669, 462, 121, 11};

// Indexed by standard font number: mono, sans, roman, and within each regular, bold, italic, bold
// italic. CreateBuiltInFont uses the same index for kStandardDescriptors and the standard width
// table, so the three orders must stay in step.
constexpr const FaceMetrics* kStandardFaces[12] = {
    &kMonoRegular, &kMonoBold, &kMonoItalic, &kMonoBoldItalic,
    &kSansRegular, &kSansBold, &kSansItalic, &kSansBoldItalic,
    &kRomanRegular, &kRomanBold, &kRomanItalic, &kRomanBoldItalic};

// The two symbolic faces have no FaceMetrics, since they are never wrapped in a FauxFont; their
// own encodings follow below.
constexpr std::string_view kSymbolFace = "StandardSymbolsPS";
constexpr std::string_view kDingbatsFace = "D050000L";

// Bit 19 of the PDF font flags (1 << 18).
constexpr std::uint32_t kForceBold = 262144;
// Each row is flags, StemV, CapHeight, XHeight, ItalicAngle. The flags add up from PDF bits: 35 is
// fixed pitch 1 + serif 2 + nonsymbolic 32, and 99 adds italic 64. A font built with fit false
// only reports these values through descriptor(); they do not affect its drawing.
const FauxFontDescriptor kStandardDescriptors[12] = {
    {35, 55, 572, 434, 0},   {35 + kForceBold, 93, 572, 434, 0},
    {99, 55, 572, 434, -11}, {99 + kForceBold, 93, 572, 434, -11},
    {32, 88, 718, 532, 0},   {32 + kForceBold, 140, 718, 532, 0},
    {96, 88, 718, 532, -12}, {96 + kForceBold, 140, 718, 532, -12},
    {34, 84, 662, 450, 0},   {34 + kForceBold, 139, 676, 461, 0},
    {98, 76, 653, 441, -15}, {98 + kForceBold, 121, 669, 462, -15}};

// tan k for whole degrees k = 0 to 45, rounded to six decimals.
double SlantOfAngle(std::int32_t italic_angle) {
  // Clamping comes before std::abs, so even the smallest int32 has a valid magnitude, and the
  // tangent never exceeds 1.
  const std::int32_t angle = std::clamp(italic_angle, -45, 45);
  const double magnitude =
      std::round(std::tan(std::abs(angle) * 3.14159265358979323846 / 180) * 1e6) / 1e6;
  // A PDF angle is negative for type leaning right, while a positive shear moves the top to the
  // right, hence the change of sign: -12 gives 0.212557. An angle of 0 gives -0.0, which compares
  // equal to 0, so the constructor's test for a slant still skips it.
  return angle < 0 ? magnitude : -magnitude;
}

// The face file of a PostScript name, opened once; null when missing.
std::shared_ptr<mvk::data_store> FaceData(pdf::text::SysFontCacheContext& caches,
                                          std::string_view name) {
  // The caller must hold builtin_mutex, as both callers do; the map is read and changed here
  // without a lock of its own.
  auto it = caches.faces().find(name);
  if (it != caches.faces().end()) return it->second;
  std::shared_ptr<mvk::data_store> data;
  if (const auto path = platform::FindOpenTypeFontFile(name))
    data = mvk::make_shared_file_data_store(path->c_str());
  // A missing face is stored as null too, so the locator is asked once per name. The key is an
  // owned string because the view may not outlive the call.
  caches.faces().emplace(std::string(name), data);
  return data;
}

// The published built-in encodings of Symbol and ZapfDingbats (the faces'
// OpenType data carry none).
constexpr std::pair<int, const char*> kSymbolEncoding[] = {
    {32, "space"}, {33, "exclam"}, {34, "universal"}, {35, "numbersign"}, {36, "existential"}, {37,
    "percent"}, {38, "ampersand"}, {39, "suchthat"}, {40, "parenleft"}, {41, "parenright"}, {42,
    "asteriskmath"}, {43, "plus"}, {44, "comma"}, {45, "minus"}, {46, "period"}, {47, "slash"},
    {48, "zero"}, {49, "one"}, {50, "two"}, {51, "three"}, {52, "four"}, {53, "five"}, {54, "six"},
    {55, "seven"}, {56, "eight"}, {57, "nine"}, {58, "colon"}, {59, "semicolon"}, {60, "less"},
    {61, "equal"}, {62, "greater"}, {63, "question"}, {64, "congruent"}, {65, "Alpha"}, {66,
    "Beta"}, {67, "Chi"}, {68, "Delta"}, {69, "Epsilon"}, {70, "Phi"}, {71, "Gamma"}, {72, "Eta"},
    {73, "Iota"}, {74, "theta1"}, {75, "Kappa"}, {76, "Lambda"}, {77, "Mu"}, {78, "Nu"}, {79,
    "Omicron"}, {80, "Pi"}, {81, "Theta"}, {82, "Rho"}, {83, "Sigma"}, {84, "Tau"}, {85,
    "Upsilon"}, {86, "sigma1"}, {87, "Omega"}, {88, "Xi"}, {89, "Psi"}, {90, "Zeta"}, {91,
    "bracketleft"}, {92, "therefore"}, {93, "bracketright"}, {94, "perpendicular"}, {95,
    "underscore"}, {96, "radicalex"}, {97, "alpha"}, {98, "beta"}, {99, "chi"}, {100, "delta"},
    {101, "epsilon"}, {102, "phi"}, {103, "gamma"}, {104, "eta"}, {105, "iota"}, {106, "phi1"},
    {107, "kappa"}, {108, "lambda"}, {109, "mu"}, {110, "nu"}, {111, "omicron"}, {112, "pi"}, {113,
    "theta"}, {114, "rho"}, {115, "sigma"}, {116, "tau"}, {117, "upsilon"}, {118, "omega1"}, {119,
    "omega"}, {120, "xi"}, {121, "psi"}, {122, "zeta"}, {123, "braceleft"}, {124, "bar"}, {125,
    "braceright"}, {126, "similar"}, {128, "apple"}, {160, "Euro"}, {161, "Upsilon1"}, {162,
    "minute"}, {163, "lessequal"}, {164, "fraction"}, {165, "infinity"}, {166, "florin"}, {167,
    "club"}, {168, "diamond"}, {169, "heart"}, {170, "spade"}, {171, "arrowboth"}, {172,
    "arrowleft"}, {173, "arrowup"}, {174, "arrowright"}, {175, "arrowdown"}, {176, "degree"}, {177,
    "plusminus"}, {178, "second"}, {179, "greaterequal"}, {180, "multiply"}, {181, "proportional"},
    {182, "partialdiff"}, {183, "bullet"}, {184, "divide"}, {185, "notequal"}, {186,
    "equivalence"}, {187, "approxequal"}, {188, "ellipsis"}, {189, "arrowvertex"}, {190,
    "arrowhorizex"}, {191, "carriagereturn"}, {192, "aleph"}, {193, "Ifraktur"}, {194, "Rfraktur"},
    {195, "weierstrass"}, {196, "circlemultiply"}, {197, "circleplus"}, {198, "emptyset"}, {199,
    "intersection"}, {200, "union"}, {201, "propersuperset"}, {202, "reflexsuperset"}, {203,
    "notsubset"}, {204, "propersubset"}, {205, "reflexsubset"}, {206, "element"}, {207,
    "notelement"}, {208, "angle"}, {209, "gradient"}, {210, "registerserif"}, {211,
    "copyrightserif"}, {212, "trademarkserif"}, {213, "product"}, {214, "radical"}, {215,
    "dotmath"}, {216, "logicalnot"}, {217, "logicaland"}, {218, "logicalor"}, {219,
    "arrowdblboth"}, {220, "arrowdblleft"}, {221, "arrowdblup"}, {222, "arrowdblright"}, {223,
    "arrowdbldown"}, {224, "lozenge"}, {225, "angleleft"}, {226, "registersans"}, {227,
    "copyrightsans"}, {228, "trademarksans"}, {229, "summation"}, {230, "parenlefttp"}, {231,
    "parenleftex"}, {232, "parenleftbt"}, {233, "bracketlefttp"}, {234, "bracketleftex"}, {235,
    "bracketleftbt"}, {236, "bracelefttp"}, {237, "braceleftmid"}, {238, "braceleftbt"}, {239,
    "braceex"}, {241, "angleright"}, {242, "integral"}, {243, "integraltp"}, {244, "integralex"},
    {245, "integralbt"}, {246, "parenrighttp"}, {247, "parenrightex"}, {248, "parenrightbt"}, {249,
    "bracketrighttp"}, {250, "bracketrightex"}, {251, "bracketrightbt"}, {252, "bracerighttp"},
    {253, "bracerightmid"}, {254, "bracerightbt"},
};

// Read by QuendalPiAsZapf at the end. Codes with no entry, such as 0 to 31, 127, 142 to 160, 240
// and 255, come out as ".notdef".
constexpr std::pair<int, const char*> kZapfDingbatsEncoding[] = {
    {32, "space"}, {33, "a1"}, {34, "a2"}, {35, "a202"}, {36, "a3"}, {37, "a4"}, {38, "a5"}, {39,
    "a119"}, {40, "a118"}, {41, "a117"}, {42, "a11"}, {43, "a12"}, {44, "a13"}, {45, "a14"}, {46,
    "a15"}, {47, "a16"}, {48, "a105"}, {49, "a17"}, {50, "a18"}, {51, "a19"}, {52, "a20"}, {53,
    "a21"}, {54, "a22"}, {55, "a23"}, {56, "a24"}, {57, "a25"}, {58, "a26"}, {59, "a27"}, {60,
    "a28"}, {61, "a6"}, {62, "a7"}, {63, "a8"}, {64, "a9"}, {65, "a10"}, {66, "a29"}, {67, "a30"},
    {68, "a31"}, {69, "a32"}, {70, "a33"}, {71, "a34"}, {72, "a35"}, {73, "a36"}, {74, "a37"}, {75,
    "a38"}, {76, "a39"}, {77, "a40"}, {78, "a41"}, {79, "a42"}, {80, "a43"}, {81, "a44"}, {82,
    "a45"}, {83, "a46"}, {84, "a47"}, {85, "a48"}, {86, "a49"}, {87, "a50"}, {88, "a51"}, {89,
    "a52"}, {90, "a53"}, {91, "a54"}, {92, "a55"}, {93, "a56"}, {94, "a57"}, {95, "a58"}, {96,
    "a59"}, {97, "a60"}, {98, "a61"}, {99, "a62"}, {100, "a63"}, {101, "a64"}, {102, "a65"}, {103,
    "a66"}, {104, "a67"}, {105, "a68"}, {106, "a69"}, {107, "a70"}, {108, "a71"}, {109, "a72"},
    {110, "a73"}, {111, "a74"}, {112, "a203"}, {113, "a75"}, {114, "a204"}, {115, "a76"}, {116,
    "a77"}, {117, "a78"}, {118, "a79"}, {119, "a81"}, {120, "a82"}, {121, "a83"}, {122, "a84"},
    {123, "a97"}, {124, "a98"}, {125, "a99"}, {126, "a100"}, {128, "a89"}, {129, "a90"}, {130,
    "a93"}, {131, "a94"}, {132, "a91"}, {133, "a92"}, {134, "a205"}, {135, "a85"}, {136, "a206"},
    {137, "a86"}, {138, "a87"}, {139, "a88"}, {140, "a95"}, {141, "a96"}, {161, "a101"}, {162,
    "a102"}, {163, "a103"}, {164, "a104"}, {165, "a106"}, {166, "a107"}, {167, "a108"}, {168,
    "a112"}, {169, "a111"}, {170, "a110"}, {171, "a109"}, {172, "a120"}, {173, "a121"}, {174,
    "a122"}, {175, "a123"}, {176, "a124"}, {177, "a125"}, {178, "a126"}, {179, "a127"}, {180,
    "a128"}, {181, "a129"}, {182, "a130"}, {183, "a131"}, {184, "a132"}, {185, "a133"}, {186,
    "a134"}, {187, "a135"}, {188, "a136"}, {189, "a137"}, {190, "a138"}, {191, "a139"}, {192,
    "a140"}, {193, "a141"}, {194, "a142"}, {195, "a143"}, {196, "a144"}, {197, "a145"}, {198,
    "a146"}, {199, "a147"}, {200, "a148"}, {201, "a149"}, {202, "a150"}, {203, "a151"}, {204,
    "a152"}, {205, "a153"}, {206, "a154"}, {207, "a155"}, {208, "a156"}, {209, "a157"}, {210,
    "a158"}, {211, "a159"}, {212, "a160"}, {213, "a161"}, {214, "a163"}, {215, "a164"}, {216,
    "a196"}, {217, "a165"}, {218, "a192"}, {219, "a166"}, {220, "a167"}, {221, "a168"}, {222,
    "a169"}, {223, "a170"}, {224, "a171"}, {225, "a172"}, {226, "a173"}, {227, "a162"}, {228,
    "a174"}, {229, "a175"}, {230, "a176"}, {231, "a177"}, {232, "a178"}, {233, "a179"}, {234,
    "a193"}, {235, "a180"}, {236, "a199"}, {237, "a181"}, {238, "a200"}, {239, "a182"}, {241,
    "a201"}, {242, "a183"}, {243, "a184"}, {244, "a197"}, {245, "a185"}, {246, "a194"}, {247,
    "a198"}, {248, "a186"}, {249, "a195"}, {250, "a187"}, {251, "a188"}, {252, "a189"}, {253,
    "a190"}, {254, "a191"},};

}  // namespace

const std::array<const char*, kStandardLatinGlyphCount>& StandardLatinGlyphNames() {
  // Built on first use; the language makes this initialisation of a local static run once even
  // when several threads arrive together.
  static const std::array<const char*, kStandardLatinGlyphCount> names = [] {
    std::array<const char*, kStandardLatinGlyphCount> n{};
    for (std::uint32_t sid = 0; sid < parsers::kIsoAdobeCharsetCount; ++sid)
      n[sid] = parsers::StandardString(sid);
    // Slot 229 follows the ISOAdobe names 0 to 228. No slot may stay null, because the tables
    // below build strings and string views from every entry.
    n[229] = "Euro";
    return n;
  }();
  return names;
}

namespace {

// The latin glyph indices of each name (in index order), so that a face's
// names are matched by one look-up rather than against every latin name.
using LatinGlyphIndex = std::unordered_map<std::string_view, std::vector<std::uint8_t>>;
// The keys are views of the name strings, not copies, so those strings must live as long as this
// map. An index fits in a uint8_t because the set has 230 entries.
const LatinGlyphIndex& LatinGlyphsByName() {
  static const LatinGlyphIndex index = [] {
    LatinGlyphIndex map;
    const auto& names = StandardLatinGlyphNames();
    for (int i = 0; i < kStandardLatinGlyphCount; ++i)
      map[names[i]].push_back(static_cast<std::uint8_t>(i));
    return map;
  }();
  return index;
}

}  // namespace

// The table is computed once from the glyph names alone: the first letter is raised and the result
// looked up in the same set. Place relies on it twice, to choose the capital to draw and to tell
// lowercase letters from the rest.
std::uint8_t CaseCounterpart(std::uint32_t glyph) {
  static const std::array<std::uint8_t, kStandardLatinGlyphCount> table = [] {
    const auto& names = StandardLatinGlyphNames();
    auto index_of = [&](const std::string& name) -> int {
      // A linear search is enough, as it runs only while the table is being built.
      for (int i = 0; i < kStandardLatinGlyphCount; ++i)
        if (name == names[i]) return i;
      return -1;
    };
    std::array<std::uint8_t, kStandardLatinGlyphCount> t{};
    for (int i = 0; i < kStandardLatinGlyphCount; ++i) {
      // Each glyph starts as its own counterpart and changes only if an uppercase name is found.
      // "aacute" finds "Aacute", while "comma" also begins with a lowercase letter but finds no
      // "Comma" and stays itself.
      t[i] = static_cast<std::uint8_t>(i);
      std::string name = names[i];
      if (name.empty() || name[0] < 'a' || name[0] > 'z') continue;
      // These have no single uppercase glyph in the set and must stay themselves.
      if (name == "germandbls" || name == "dotlessi" || name == "fi" || name == "fl") continue;
      std::string upper = name;
      upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
      int found = index_of(upper);
      // For the ligatures, raising the first letter gives "Ae", which is no glyph name, so a
      // two-letter name is tried again in full capitals: "AE".
      if (found < 0 && name.size() == 2) {  // ae, oe
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        found = index_of(upper);
      }
      if (found >= 0) t[i] = static_cast<std::uint8_t>(found);
    }
    return t;
  }();
  // An index outside the set gives 0, the ".notdef" glyph, rather than reading past the table.
  return glyph < kStandardLatinGlyphCount ? table[glyph] : 0;
}

const FauxFontDescriptor& StandardFontDescriptor(int index) {
  // An index out of range gets the nearest record instead of failing, unlike CreateBuiltInFont,
  // which returns null.
  return kStandardDescriptors[std::clamp(index, 0, 11)];
}

FauxFont::FauxFont(MorvaneContext& context, std::shared_ptr<mvk::data_store> face,
                   const FaceMetrics& metrics, const FauxFontDescriptor& descriptor,
                   const std::uint16_t* widths, bool fit)
    : CFF(context, std::move(face), false), metrics_(metrics), descriptor_(descriptor), fit_(fit) {
  // The caller must supply at least 230 widths. They are copied, so the array need not outlive the
  // constructor.
  std::copy(widths, widths + kStandardLatinGlyphCount, widths_.begin());
  // -1 marks a Latin glyph the face lacks; Place then draws nothing for it.
  face_glyphs_.fill(-1);
  {
    mvk::transient_heap_scope scope;
    // The explicit CFF:: is needed here and below. A plain call would reach this class's
    // overrides, which report the 230 Latin names and their count instead of what the face
    // contains.
    const char* const* names = CFF::GetGlyphNames();
    const std::uint64_t count = CFF::GetGlyphCount();
    // Each latin glyph takes the face's first glyph of its name.
    const LatinGlyphIndex& byName = LatinGlyphsByName();
    // If the face gives no names at all, the loop never runs and every glyph stays missing.
    for (std::uint64_t g = 0; names && g < count; ++g) {
      if (!names[g]) continue;
      const auto found = byName.find(names[g]);
      if (found == byName.end()) continue;
      // Glyphs are visited in ascending order and only an empty slot is filled, so a later glyph
      // with the same name is ignored.
      for (const std::uint8_t i : found->second)
        if (face_glyphs_[i] < 0) face_glyphs_[i] = static_cast<std::int32_t>(g);
    }
  }
  box_ = CFF::GetFontBBox();
  // A standard font stops here with the face's own box, no slant and scales of 1; the descriptor
  // is kept as given.
  if (!fit_) return;

  // The descriptor's values, clamped and defaulted.
  FauxFontDescriptor& d = descriptor_;
  // Zero means the descriptor gave no stem, so the chosen face's stem stands in.
  d.stem_v = d.stem_v == 0 ? static_cast<std::int32_t>(metrics_.stem_v) : std::clamp(d.stem_v, 20, 300);
  // An x-height under half the cap height belongs to no Latin design: it is
  // a writer's placeholder (office exports put 250 in fonts whose own
  // tables give none, symbol fonts' above all), and taking it would draw
  // lowercase at little more than half size inside full advances.
  const std::int32_t reference_cap =
      d.cap_height > 0 ? d.cap_height : static_cast<std::int32_t>(metrics_.cap_height);
  // With no cap height given and the regular sans face, the reference is 729: an x-height of 250
  // doubles to 500, falls below it and is reset to 0, so the face's 524 is used. Negative values
  // are reset the same way. The 64-bit product keeps the doubling from overflowing.
  if (d.x_height != 0 && 2 * static_cast<std::int64_t>(d.x_height) < reference_cap) d.x_height = 0;
  // Overwritten only after reference_cap has been taken from the descriptor; doing it earlier
  // would make the test above compare against the face instead of the document.
  d.cap_height = static_cast<std::int32_t>(metrics_.cap_height);
  // The upper limit is the face's own x-height, so lowercase is shrunk but never enlarged: 480 on
  // a face of 524 gives a scale of 480 / 524, about 0.916. The lower limit of 300 also keeps the
  // scale above zero, which matters because Place divides by it.
  d.x_height = d.x_height == 0 ? static_cast<std::int32_t>(metrics_.x_height)
                               : std::clamp(d.x_height, 300,
                                            static_cast<std::int32_t>(metrics_.x_height));
  d.italic_angle = std::clamp(d.italic_angle, -45, 45);
  slant_ = SlantOfAngle(d.italic_angle);
  cap_scale_ = 1;  // the face's own cap height is the design's
  // Small caps are tested first and win if both flags are set. Lowercase is then drawn with
  // capitals, so the scale is taken against the cap height: 524 / 729, about 0.72, brings a
  // capital down to x-height. With all caps the capitals keep their full size.
  if (d.flags & kSmallCapFlag)
    x_scale_ = d.x_height / metrics_.cap_height;
  else if (d.flags & kAllCapFlag)
    x_scale_ = cap_scale_;
  else
    x_scale_ = d.x_height / metrics_.x_height;
  x_scale_ = std::min(x_scale_, 1.0);

  // Room for the widest advance, then for the slant.
  const double widest = *std::max_element(widths_.begin(), widths_.end()) / 1000.0;
  const double right = box_.x + box_.width;
  // The right edge moves out to the widest advance and the left edge grows in proportion: a box
  // from -0.2 to 1.0 with a widest advance of 1.5 becomes -0.3 to 1.5, a width of 1.8. The test
  // for a positive right edge also protects the division.
  if (right > 0 && widest > right) {
    const double left = box_.x * (widest / right);
    box_.width = widest - left;
    box_.x = left;
  }
  // Comes after the widening so that the slant is added to the final edges. The shear moves a
  // point by slant * y, so for a positive slant the bottom sets the left edge and the top the
  // right one: with 0.2 and heights -0.25 to 1, the left moves by -0.05 and the right by 0.2. A
  // negative slant swaps the roles.
  if (slant_ != 0) {
    const double top = box_.y + box_.height, bottom = box_.y;
    double left = box_.x, right_edge = box_.x + box_.width;
    if (slant_ > 0) {
      left += slant_ * bottom;
      right_edge += slant_ * top;
    } else {
      left += slant_ * top;
      right_edge += slant_ * bottom;
    }
    box_.x = left;
    box_.width = right_edge - left;
  }
}

// Decides which face glyph stands for a Latin glyph, then fits it to the target width. All returns
// before draw is set mean that nothing is drawn.
FauxGlyph FauxFont::Place(std::uint32_t glyph) const {
  FauxGlyph placed;
  if (glyph >= kStandardLatinGlyphCount || widths_[glyph] == 0) return placed;
  const bool caps = fit_ && (descriptor_.flags & (kAllCapFlag | kSmallCapFlag)) != 0;
  // Only the shape changes to the capital. The target width below is still that of the glyph asked
  // for, since the document's text is laid out with it.
  const std::uint32_t drawn = caps ? CaseCounterpart(glyph) : glyph;
  if (face_glyphs_[drawn] < 0) return placed;
  placed.draw = true;
  placed.face_glyph = static_cast<std::uint32_t>(face_glyphs_[drawn]);
  if (!fit_) return placed;
  // A glyph that is its own counterpart, such as a capital or a digit, takes the cap scale; a
  // lowercase letter takes the x-height scale, even when it is drawn as a capital.
  const double s = CaseCounterpart(glyph) == glyph ? cap_scale_ : x_scale_;
  const double target = widths_[glyph];
  // The width comes from the standard table, in the same 1/1000 em as the target, and is that of
  // the glyph actually drawn. Where it is 0, neither adjustment below applies.
  const double natural = mvk::standard_font_width(metrics_.widths_index, static_cast<int>(drawn));
  double h = s;
  // The half unit of tolerance leaves glyphs alone that differ from the target by no more than
  // rounding.
  if (natural > 0 && s * natural > target + 0.5) {
    // Only the horizontal scale changes: a natural width of 600 in an advance of 480 gives h =
    // 0.8, while the height stays at s.
    h = target / natural;  // squeezed into its advance
  } else if (natural > 0 && s * natural < target - 0.5) {
    // The shift is in face units, before scaling, hence the division by s. With s = 0.5, a natural
    // width of 500 and a target of 350, the drawn width is 250 and the shift 100, which scales to
    // 50 and leaves 50 free on each side.
    placed.shift = (target - s * natural) / (2 * s);  // centred in a wider advance
  }
  // The shear is multiplied by the vertical scale s, not by h, so a squeezed glyph leans at the
  // same angle as its neighbours.
  placed.transform = {h, 0, slant_ * s, s, 0, 0};
  return placed;
}

Matrix FauxFont::GetGlyphOutline(GlyphOutline& points, std::uint64_t glyph, const Matrix& matrix,
                                 const double*, const double*) const {
  // An index beyond 32 bits becomes glyph 0. Cutting it down instead would turn 0x100000005 into
  // glyph 5.
  const FauxGlyph placed = Place(glyph > 0xFFFFFFFFu ? 0 : static_cast<std::uint32_t>(glyph));
  // Leaves points untouched and returns a default matrix.
  if (!placed.draw) return {};
  // The fitting transform works on face coordinates, so it has to come before the caller's matrix.
  const Matrix combined = ConcatMatrices(placed.transform, matrix);
  // The base class is called by name with the face's glyph index. The caller's design weights and
  // horizontal shift are not used; the only shift passed on is the one from Place.
  return CFF::GetGlyphOutline(points, placed.face_glyph, combined, nullptr, &placed.shift);
}

const char* const* FauxFont::GetGlyphNames() const {
  // The array comes from the current thread's heap and lasts no longer than that heap's storage,
  // so callers must not keep the pointer. The names it points to are not copied.
  auto** names = CurrentThreadHeap().allocate_array<const char*>(kStandardLatinGlyphCount);
  std::copy(StandardLatinGlyphNames().begin(), StandardLatinGlyphNames().end(), names);
  return names;
}

const char* const* FauxFont::GetBuiltInEncoding() const {
  auto** names = CurrentThreadHeap().allocate_array<const char*>(256);
  const pdf::text::EncodingNames& standard = pdf::text::StandardEncoding();
  // The standard encoding has null for unassigned codes; they are replaced here, so each of the
  // 256 entries can be read as a string.
  for (int c = 0; c < 256; ++c) names[c] = standard[c] ? standard[c] : ".notdef";
  return names;
}

std::uint64_t FauxFont::GetMemorySize() const {
  // Adds only the bytes this class has beyond its base, because the base's figure already stands
  // for the CFF part.
  return CFF::GetMemorySize() + sizeof(FauxFont) - sizeof(CFF);
}

std::shared_ptr<Font> CreateBuiltInFont(MorvaneContext& context, int index) {
  if (index < 0 || index > 13) return nullptr;
  pdf::text::SysFontCacheContext& caches = pdf::text::GetSysFontCacheContext(context);
  // Held until the font is stored, so two threads asking for one index cannot both build it. It
  // also covers the calls to FaceData.
  std::lock_guard guard(caches.builtin_mutex());
  // The separate flag tells "not tried yet" from "tried, and the face is missing", both of which
  // have a null pointer in the slot.
  if (caches.builtin_tried()[index]) return caches.builtin_fonts()[index];
  mvk::transient_heap_scope scope;
  caches.builtin_tried()[index] = true;
  std::shared_ptr<Font> font;
  // Indices 0 to 11 use the standard widths with fit false, so the glyphs keep the face's own
  // shapes and spacing.
  if (index < 12) {
    const FaceMetrics& metrics = *kStandardFaces[index];
    if (auto data = FaceData(caches, metrics.postscript_name))
      font = mvk::make_engine_shared<FauxFont>(context, data, metrics, kStandardDescriptors[index],
                                               mvk::standard_font_widths(index), false);
  } else if (index == 12) {
    if (auto data = FaceData(caches, kSymbolFace))
      font = mvk::make_engine_shared<parsers::BuiltInEncodedCFF>(context, data, kSymbolEncoding);
  } else if (auto data = FaceData(caches, kDingbatsFace)) {
    font = mvk::make_engine_shared<parsers::QuendalPiAsZapf>(context, data);
  }
  caches.builtin_fonts()[index] = font;
  return font;
}

std::shared_ptr<FauxFont> CreateFauxFont(MorvaneContext& context,
                                         const FauxFontDescriptor& descriptor,
                                         const std::uint16_t* widths) {
  // Fixed pitch takes precedence over serif, as a monospaced font often has both flags set.
  const bool mono = (descriptor.flags & kFixedPitchFlag) != 0;
  const bool serif = !mono && (descriptor.flags & kSerifFlag) != 0;
  const FaceMetrics& regular = mono ? kMonoRegular : serif ? kRomanRegular : kSansRegular;
  const FaceMetrics& bold = mono ? kMonoBold : serif ? kRomanBold : kSansBold;
  // With no stem given, the regular face's own stem is used, so the choice below falls on the
  // regular face.
  const double stem = descriptor.stem_v == 0 ? regular.stem_v
                                             : std::clamp(descriptor.stem_v, 20, 300);
  // The nearer stem wins and a tie goes to regular. For the sans faces, 88 and 140, a stem of 114
  // is 26 from both and stays regular, while 115 becomes bold. An italic face is never picked; the
  // slant comes from the descriptor's angle.
  const FaceMetrics& metrics =
      std::abs(stem - regular.stem_v) <= std::abs(stem - bold.stem_v) ? regular : bold;
  pdf::text::SysFontCacheContext& caches = pdf::text::GetSysFontCacheContext(context);
  std::shared_ptr<mvk::data_store> data;
  {
    // The lock covers just the shared map of faces. Each call builds a new font that is not
    // stored, so the construction below needs no lock.
    std::lock_guard guard(caches.builtin_mutex());
    data = FaceData(caches, metrics.postscript_name);
  }
  if (!data) return nullptr;
  mvk::transient_heap_scope scope;
  return mvk::make_engine_shared<FauxFont>(context, data, metrics, descriptor, widths, true);
}

}  // namespace morvane::fonts::substitution

namespace morvane::fonts::parsers {

// The span is kept, not copied, so the table behind it must outlive the font. The two tables used
// in these sources are constants with static lifetime.
BuiltInEncodedCFF::BuiltInEncodedCFF(MorvaneContext& context,
                                     std::shared_ptr<mvk::data_store> face,
                                     std::span<const std::pair<int, const char*>> encoding)
    : CFF(context, std::move(face), false), encoding_(encoding) {}

const char* const* BuiltInEncodedCFF::GetBuiltInEncoding() const {
  auto** names = CurrentThreadHeap().allocate_array<const char*>(256);
  // The array is filled first so that codes the table leaves out still have a name.
  std::fill(names, names + 256, ".notdef");
  // The code is used as an index without a check, so a table may hold only codes from 0 to 255. If
  // a code occurs twice, the later entry wins.
  for (const auto& [code, name] : encoding_) names[code] = name;
  return names;
}

// Defined here because the encoding table is in an unnamed namespace and can be named only within
// this source file.
QuendalPiAsZapf::QuendalPiAsZapf(MorvaneContext& context, std::shared_ptr<mvk::data_store> face)
    : BuiltInEncodedCFF(context, std::move(face), substitution::kZapfDingbatsEncoding) {}

}  // namespace morvane::fonts::parsers
