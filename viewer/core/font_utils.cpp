/*
 * Maps a document's font names to platform ones, picks a family's plain face and turns the
 * platform measurer's results into metrics relative to the baseline. Names are looked up in a map
 * built once from the platform's table. The measuring functions take a platform name and share one
 * helper that first resolves it to a face; when it finds none, they return zeros.
 */
#include "viewer/core/font_utils.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <string_view>

#include "platform/font_locator.h"
#include "platform/text/text_metrics.h"

namespace folivo::utils {

namespace {

// The transparent comparator lets a string_view be looked up without building a string. Should the
// table repeat a PDF name, emplace keeps its first entry.
const std::map<std::string, std::string, std::less<>>& platformNames() {
  // Built on first use; the once guard of a function-local static holds
  // when first calls race, and afterwards the map is only read.
  static const std::map<std::string, std::string, std::less<>> names = [] {
    std::map<std::string, std::string, std::less<>> map;
    const FontNameMapEntry* entries = getFontNameMapEntries();
    for (std::size_t i = 0; i < getFontNameMapEntryCount(); ++i)
      map.emplace(entries[i].pdfName, entries[i].platformName);
    return map;
  }();
  return names;
}

std::string lowered(std::string_view name) {
  std::string text(name);
  // The cast matters: tolower is undefined for the negative values a plain char can hold.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The face measured for a name, at a usable size; none when nothing stands
// for the name or the size measures nothing.
std::optional<platform::text::TextExtent> measured(const nq::String& platformFontName, float size,
                                                   const std::string& text) {
  const std::optional<std::string> face =
      platform::text::resolvedFontName(std::string(platformFontName.view()));
  if (!face) return std::nullopt;
  return platform::text::measureText(*face, size, text, std::nullopt, false);
}

}  // namespace

nq::String getPlatformFontName(const nq::String& pdfFontName, bool useDefault) {
  if (!useDefault && !pdfFontName.view().empty()) {
    const auto found = platformNames().find(pdfFontName.view());
    if (found != platformNames().end()) return nq::String(found->second.c_str());
  }
  return nq::String(kDefaultAppearanceFont);
}

// A name ending in "regular" or "book" returns at once; otherwise each face without a style word
// replaces the candidate, so {"FaceA", "FaceB"} gives 1. An empty list also gives 0, so check the
// list before indexing with the result.
long getPrimaryFontIndex(const std::vector<std::string>& faceNames) {
  static constexpr std::array<std::string_view, 7> kStyleWords{
      "bold", "italic", "light", "condensed", "oblique", "medium", "heavy"};
  long candidate = 0;
  for (std::size_t i = 0; i < faceNames.size(); ++i) {
    const std::string name = lowered(faceNames[i]);
    if (name.ends_with("regular") || name.ends_with("book")) return static_cast<long>(i);
    if (std::none_of(kStyleWords.begin(), kStyleWords.end(),
                     [&](std::string_view word) { return name.find(word) != std::string::npos; }))
      candidate = static_cast<long>(i);
  }
  return candidate;
}

std::vector<std::string> getFontNamesForFamily(const std::string& family) {
  return platform::ListFamilyPostScriptNames(family);
}

long getPrimaryFontIndexForFamily(const std::string& family) {
  return getPrimaryFontIndex(getFontNamesForFamily(family));
}

float getFontLineHeight(const nq::String& platformFontName, float size) {
  // Empty text will do, since only the line's height is read.
  const auto extent = measured(platformFontName, size, "");
  return extent ? static_cast<float>(extent->height) : 0.0f;
}

float getFontDescender(const nq::String& platformFontName, float size) {
  const auto extent = measured(platformFontName, size, "");
  // The baseline is measured down from the line's top: with a height of 14 and a baseline at 11,
  // the descender is -3.
  return extent ? static_cast<float>(extent->baseline - extent->height) : 0.0f;
}

TextLineMetrics measureTextLine(const nq::String& text, const nq::String& platformFontName,
                                float size) {
  TextLineMetrics metrics;
  const auto extent = measured(platformFontName, size, std::string(text.view()));
  if (!extent) return metrics;
  // The measurer's boxes run downward from the line's top; these run upward
  // from its baseline.
  metrics.inkX = extent->inkX;
  // The ink's lower edge, turned upward: with a baseline at 11 and ink starting at 3 with height
  // 10, this is 11 - 13 = -2.
  metrics.inkY = extent->baseline - (extent->inkY + extent->inkHeight);
  metrics.inkWidth = extent->inkWidth;
  metrics.inkHeight = extent->inkHeight;
  metrics.width = extent->width;
  metrics.height = extent->height;
  // The same difference getFontDescender returns, so the two agree; x stays 0.
  metrics.y = extent->baseline - extent->height;
  return metrics;
}

double getTextLineWidth(const nq::String& text, const nq::String& platformFontName, float size) {
  return measureTextLine(text, platformFontName, size).width;
}

}  // namespace folivo::utils
