/*
 * Fills the 256-entry glyph, Unicode and width tables of a single-byte font from its dictionary,
 * and reads them back one code at a time. A glyph table comes either from matching encoding names
 * against a program's glyph names, or from converting the encoding to Unicode values. In both, a
 * base table is laid down first and Differences then replace single codes, so that order must
 * hold. Temporary names and maps live in the current thread's heap.
 */
#include "engine/fonts/simple_glyph_info.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string_view>

#include "engine/fonts/encoding_tables.h"
#include "engine/fonts/font_heap.h"
#include "engine/fonts/glyph_names.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/array.h"

namespace morvane::pdf::text {

// Consumes one byte and ignores the end pointer, so the caller must make sure that a byte is left.
// The last member depends on the code being 32, not on the glyph it maps to.
SimpleGlyphInfo::Glyph SimpleGlyphInfo::NextGlyph(const std::uint8_t*& cursor,
                                                  const std::uint8_t*) const {
  const std::uint8_t code = *cursor++;
  return {glyphs[code], widths[code], code == 32};
}

std::int32_t SimpleGlyphInfo::GetWritingMode() const { return 0; }

// Both tables are std::array members stored inside the object, so sizeof covers them.
std::uint64_t SimpleGlyphInfo::GetMemoryCost() const { return sizeof(SimpleGlyphInfo); }

double SimpleGlyphInfo::GetWidth(std::uint32_t code) const { return code < 256 ? widths[code] : 0; }

namespace {

// A name's bytes as a NUL-terminated string in the thread's heap.
const char* HeapCString(std::string_view text) {
  auto* copy = static_cast<char*>(fonts::CurrentThreadHeap().allocate_bytes(text.size() + 1));
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!text.empty()) std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

// Glyph names compare as C strings, a null name before every other.
struct GlyphNameLess {
  bool operator()(const char* a, const char* b) const {
    // strcmp must not see a null pointer. Two nulls compare as equal, which keeps this a valid
    // ordering for std::map.
    if (!a || !b) return !a && b;
    return std::strcmp(a, b) < 0;
  }
};

// The 256 names of an encoding, in the thread's heap.
const char** NewNameTable() {
  auto** table = fonts::CurrentThreadHeap().allocate_array<const char*>(256);
  // Codes that no base table or difference names stay null and later take the fallback glyph.
  std::fill(table, table + 256, nullptr);
  return table;
}

void CopyEncoding(const char** table, const EncodingNames& names) {
  std::copy(names.begin(), names.end(), table);
}

// The predefined table of an Encoding or BaseEncoding name that simple
// fonts accept by name.
const EncodingNames* NamedSimpleEncoding(std::string_view name) {
  // StandardEncoding given by name yields null, so the caller uses the program's built-in encoding
  // where there is a program. As a BaseEncoding the name does not pass through here.
  return name == "StandardEncoding" ? nullptr : GetPredefinedEncoding(name);
}

}  // namespace

bool BuildGlyphIdsByNames(const store::Dictionary& font, const char* const* glyph_names,
                          std::uint64_t glyph_count, const fonts::Font* program, bool symbolic,
                          CodeGlyphs& glyphs) {
  mvk::transient_heap& heap = fonts::CurrentThreadHeap();
  const store::Object encoding = font.Get("Encoding");
  const char* const* table = nullptr;
  const bool is_dictionary = encoding.GetKind() == store::ObjectKind::kDictionary;
  // The program's own encoding comes first, even for a symbolic font. Without a program, a
  // symbolic font has no encoding to assume and is corrupt, while any other gets StandardEncoding.
  auto built_in_or_default = [&]() -> const char* const* {
    if (program) return program->GetBuiltInEncoding();
    if (symbolic) throw mvk::corrupt_data();
    return StandardEncoding().data();
  };
  switch (encoding.GetKind()) {
    case store::ObjectKind::kNull:
      table = built_in_or_default();
      break;
    case store::ObjectKind::kName: {
      const EncodingNames* named = NamedSimpleEncoding(encoding.GetBytes());
      table = named ? named->data() : built_in_or_default();
      break;
    }
    case store::ObjectKind::kDictionary: {
      const store::Dictionary dictionary = encoding.AsDictionary();
      const char** names = NewNameTable();
      const store::Object base = dictionary.Get("BaseEncoding");
      if (!base.IsNull()) {
        const EncodingNames* predefined =
            base.GetKind() == store::ObjectKind::kName ? GetPredefinedEncoding(base.GetBytes()) : nullptr;
        if (!predefined) throw mvk::corrupt_data();
        CopyEncoding(names, *predefined);
      } else if (const char* const* built_in = program ? program->GetBuiltInEncoding() : nullptr) {
        std::copy(built_in, built_in + 256, names);
      } else if (!symbolic) {
        CopyEncoding(names, StandardEncoding());
      }
      if (const auto differences = dictionary.GetOptionalArray("Differences")) {
        // The names arrive as views without a terminator, while the table holds C strings, hence
        // the copy.
        ForEachDifference(*differences,
                          [&](int code, std::string_view name) { names[code] = HeapCString(name); });
      }
      table = names;
      break;
    }
    default:
      throw mvk::corrupt_data();
  }

  // Name to glyph, later glyphs replacing earlier ones of the same name.
  using NameMap = std::map<const char*, std::uint64_t, GlyphNameLess,
                           mvk::transient_heap_allocator<std::pair<const char* const, std::uint64_t>>>;
  mvk::transient_heap::mark mark(heap);
  // Declared after mark, so the map is destroyed before it.
  NameMap by_name(GlyphNameLess{}, NameMap::allocator_type(&heap));
  for (std::uint64_t glyph = 0; glyph < glyph_count; ++glyph) {
    if (glyph_names[glyph]) by_name[glyph_names[glyph]] = glyph;
  }
  const auto notdef = by_name.find(".notdef");
  const std::uint64_t fallback = notdef != by_name.end() ? notdef->second : 0;
  bool all_found = true;
  for (int code = 0; code < 256; ++code) {
    // table is null when the program reports no built-in encoding; every code then takes the
    // fallback.
    const char* name = table ? table[code] : nullptr;
    // A code without a name is no failure and leaves all_found alone; only a name the font lacks
    // clears it.
    if (!name) {
      glyphs[code] = fallback;
      continue;
    }
    const auto it = by_name.find(name);
    if (it == by_name.end()) {
      glyphs[code] = fallback;
      all_found = false;
    } else {
      glyphs[code] = it->second;
    }
  }
  // With an Encoding name or none at all, missing glyphs still get the fallback but are not
  // reported.
  return is_dictionary ? all_found : true;
}

// Unlike BuildGlyphIdsByNames, the lowest index wins among glyphs sharing a name: if glyphs 3 and
// 7 are both "A", this picks 3 and the other 7. A name that is not found leaves the code's glyph
// as it was.
void ApplyDifferencesByNames(const store::Dictionary& font, std::uint64_t glyph_count,
                             CodeGlyphs& glyphs, const char* const* glyph_names) {
  const store::Object encoding = font.Get("Encoding");
  if (encoding.GetKind() != store::ObjectKind::kDictionary) return;
  const auto differences = encoding.AsDictionary().GetOptionalArray("Differences");
  if (!differences) return;
  ForEachDifference(*differences, [&](int code, std::string_view name) {
    for (std::uint64_t glyph = 0; glyph < glyph_count; ++glyph) {
      if (glyph_names[glyph] && name == glyph_names[glyph]) {
        glyphs[code] = glyph;
        // Leaves only the callback; the walk goes on with the next difference.
        return;
      }
    }
  });
}

void BuildUnicodeFromEncoding(const store::Dictionary& font, CodeGlyphs& unicode) {
  const store::Object encoding = font.Get("Encoding");
  // Replaces all 256 values, so it has to run before Differences are applied.
  auto copy_table = [&](std::string_view name) {
    const std::uint16_t* table = GetEncodingUnicodeTable(name);
    if (!table) throw mvk::corrupt_data();
    std::copy(table, table + 256, unicode.begin());
  };
  if (encoding.GetKind() == store::ObjectKind::kName) {
    copy_table(encoding.GetBytes());
  } else if (encoding.GetKind() == store::ObjectKind::kDictionary) {
    const store::Dictionary dictionary = encoding.AsDictionary();
    const store::Object base = dictionary.Get("BaseEncoding");
    if (!base.IsNull()) {
      if (base.GetKind() != store::ObjectKind::kName) throw mvk::corrupt_data();
      copy_table(base.GetBytes());
    }
    if (const auto differences = dictionary.GetOptionalArray("Differences")) {
      ForEachDifference(*differences, [&](int code, std::string_view name) {
        // A name that does not convert keeps the value from the base table, or the caller's value
        // if there was no BaseEncoding.
        if (const auto value = GlyphNameToUnicode(name, false)) unicode[code] = *value;
      });
    }
  }
}

// Answers false for an unknown encoding name where BuildUnicodeFromEncoding would throw, so it can
// be asked first. A Differences element that is neither integer nor name still throws.
bool IsEncodingExpressibleInUnicode(const store::Dictionary& font) {
  const store::Object encoding = font.Get("Encoding");
  if (encoding.GetKind() == store::ObjectKind::kName)
    return GetEncodingUnicodeTable(encoding.GetBytes()) != nullptr;
  if (encoding.GetKind() != store::ObjectKind::kDictionary) return false;
  const store::Dictionary dictionary = encoding.AsDictionary();
  const store::Object base = dictionary.Get("BaseEncoding");
  if (!base.IsNull() &&
      (base.GetKind() != store::ObjectKind::kName || !GetEncodingUnicodeTable(base.GetBytes())))
    return false;
  bool all = true;
  if (const auto differences = dictionary.GetOptionalArray("Differences")) {
    // The walk cannot be stopped early, so the result is gathered in all. Names that fall past
    // code 255 are not passed on and so do not count.
    ForEachDifference(*differences, [&](int, std::string_view name) {
      if (!GlyphNameToUnicode(name, false)) all = false;
    });
  }
  return all;
}

void ReadWidths(CodeWidths& widths, const store::Dictionary& font, double default_width,
                double scale) {
  const store::Array array = font.GetArray("Widths");
  const std::int64_t first = font.GetRequiredInteger("FirstChar");
  const std::int64_t last_char = font.GetRequiredInteger("LastChar");
  // The shorter of the declared range and the array wins: FirstChar 32, LastChar 255 and 95 widths
  // give last = 126. The size is made signed so that an empty array gives first - 1, which the
  // next check rejects.
  const std::int64_t last =
      std::min<std::int64_t>(last_char, first + static_cast<std::int64_t>(array.size()) - 1);
  if (last < first || first < 0 || first > 255 || last < 0 || last > 255) throw mvk::corrupt_data();
  // Filled only after the range check, so a bad range leaves widths untouched.
  widths.fill(default_width);
  for (std::int64_t code = first; code <= last; ++code) {
    // The array starts at FirstChar, not at code 0: with first 32, code 65 reads element 33.
    const double width = array.GetNumber(static_cast<std::size_t>(code - first));
    // Fractional widths (pdflatex writes 391.7) place glyphs exactly as
    // written: flooring them drifts a line by up to a unit per glyph.
    widths[code] = width * scale;
  }
}

}  // namespace morvane::pdf::text
