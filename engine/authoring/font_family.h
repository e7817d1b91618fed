// The font family the paragraph editor's HTML names for a font of the
// page: the font's own name when it is installed, else its alias when that
// is, else the installed system font that best fits the font's style and,
// where the font has them, its glyph widths.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::pdf::authoring {

// Installed font names -> family index: only membership is read.
using PlatformFontTable = std::map<std::string, std::int32_t, std::less<>>;

// Symbolic traits of a system font.
inline constexpr std::uint32_t kTraitItalic = 1;
inline constexpr std::uint32_t kTraitBold = 2;
inline constexpr std::uint32_t kTraitCondensed = 64;
inline constexpr std::uint32_t kTraitMonospaced = 1024;
// The font class, in the top four bits.
inline constexpr std::uint32_t kClassShift = 28;
inline constexpr std::uint32_t kClassSansSerif = 8;
inline constexpr std::uint32_t kClassScripts = 10;

struct SystemFontRecord {
  // Advances in thousandths of an em of a-z, A-Z, 0-9.
  std::array<std::uint32_t, 62> widths{};
  std::uint32_t traits = 0;
  std::uint32_t excluded = 0;
};

using SystemFontTable = std::map<std::string, SystemFontRecord>;
// Script name -> system font names, in the order that decides fallback
// and ties.
using ScriptFontLists = std::map<std::string, std::vector<std::string>>;

enum FontFamilyClass : std::int32_t {
  kFamilySerif = 0,
  kFamilySansSerif = 1,
  kFamilyMonospaced = 2,
  kFamilySymbol = 3,
};

struct KnownPdfFont {
  const char* family;
  const char* postscriptName;
  bool bold;
  bool italic;
  FontFamilyClass familyClass;
  // Index into ScriptName; 15 none.
  std::int32_t script;
};

// The known PDF fonts, searched in order.
const std::vector<KnownPdfFont>& KnownPdfFontTable();
// "Arabic", "English", ... for the ids of KnownPdfFont::script.
std::string_view ScriptName(std::int32_t id);

// What a choice reads of the platform: its installed fonts, the system
// font table and the script lists. The process-wide one is the platform's
// (PlatformFontServices); tests give their own.
struct FontFamilyServices {
  const SystemFontTable* systemFonts = nullptr;
  const ScriptFontLists* scriptLists = nullptr;
  // The engine's alias of a PDF font name, or empty.
  std::function<std::string(std::string_view)> alias;
};

// The platform's: the installed faces' table (built once, on first use,
// from the font locator's faces: widths from our font programs, traits
// from their metrics and names) and script lists (the installed faces
// whose fontconfig language coverage has the script's language).
const FontFamilyServices& PlatformFontServices();
// The font locator's installed names.
PlatformFontTable InstalledPlatformFonts();

struct FontScore {
  bool matches = false;
  std::int32_t count = 0;
  std::int32_t sum = 0;
};

struct WantedStyle {
  bool monospaced = false, italic = false, bold = false, serif = false, script = false,
       condensed = false, light = false;
};

FontScore ScoreSystemFont(const SystemFontRecord& record, std::string_view systemName,
                          const double* widths, const WantedStyle& wanted);

bool IsInstalledFont(const PlatformFontTable& fonts, std::string_view name);

std::string GuessSystemFont(std::string_view name, const double* widths, std::int32_t flags,
                            const PlatformFontTable& fonts, std::int32_t weight,
                            std::int32_t italicAngle, const FontFamilyServices& services);

// widths: 128 text-space widths of codes 0 to 127.
std::string ChooseHtmlFontFamily(std::string_view name, const PlatformFontTable& fonts,
                                 const double* widths, std::int32_t flags, std::int32_t weight,
                                 std::int32_t italicAngle,
                                 const FontFamilyServices& services = PlatformFontServices());

}  // namespace morvane::pdf::authoring
