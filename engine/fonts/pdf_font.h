// morvane::pdf::text::PDFFont: what a PDF font resource becomes. It knows how
// character codes map to glyphs and widths (its glyph info), the font's
// vertical metrics and box, its ToUnicode map and the font program
// (morvane::fonts::Font) that draws the glyphs. The content-stream
// interpreter, text extraction, hit testing, the renderer and the form and
// text-editing layers see fonts only through this interface.
//
// The tree: PDFFont (abstract) <- PDFFontWithDictionary (adds the font
// dictionary) <- NormalPDFFont (adds the program). The simple-font class,
// Type 0 and Type 3 fonts and the default Helvetica font derive from these
// in their own issues. A built PDFFont is immutable and may be shared
// between threads.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/fonts/font.h"
#include "engine/foundation/base/cache_entry_base.h"
#include "engine/foundation/base/geometry.h"
#include "engine/store/container_impl.h"
#include "engine/store/dictionary.h"

namespace morvane::pdf::text {

class CharCodeMap;        // a ToUnicode map (the CMap issue)
class ToUnicodeMapCache;  // the document's ToUnicode-map cache (the CMap issue)
class PDFFontCache;       // the document's font cache (font creation)
class GlyphProcedureConsumer;  // what Type 3 glyph procedures are played into

// Where a PDF font's glyphs come from, as `folivo fonts` and font checks
// report it.
enum class ProgramSource : std::uint8_t {
  kNone = 0,         // no glyph source: the font is not usable
  kEmbedded,         // the font's own FontFile, FontFile2 or FontFile3
  kBuiltIn,          // a built-in standard font
  kComposite,        // a built-in standard font with platform glyphs for the rest
  kSystem,           // a platform font found by the BaseFont name
  kSubstitute,       // a substitute fitted to the FontDescriptor
  kCjk,              // a platform font of the CJK character collection
  kType3,            // Type 3 glyphs rendered once into bitmaps
  kType3Played,      // Type 3 glyph procedures played every time
};

// The word `folivo fonts` prints for a source.
const char* ProgramSourceName(ProgramSource source);

// Code-to-glyph mapping, widths and writing mode of one PDF font.
class GlyphInfo {
 public:
  struct Glyph {
    std::uint64_t glyph = 0;  // as the font program addresses its glyphs
    double width = 0;         // text-space units (em fraction)
    bool is_space = false;    // the code is the single-byte 32 (word spacing)
    // Vertical writing (Type 0 fonts): the vertical advance and the
    // position vector from the horizontal origin to the vertical one.
    double w1y = 0;
    double vx = 0;
    double vy = 0;
  };

  virtual ~GlyphInfo();
  // Decodes the code at the cursor (which must be before end), advancing
  // the cursor past it.
  virtual Glyph NextGlyph(const std::uint8_t*& cursor, const std::uint8_t* end) const = 0;
  // 0 horizontal writing, 1 vertical.
  virtual std::int32_t GetWritingMode() const = 0;
  // The bytes reported to the font cache.
  virtual std::uint64_t GetMemoryCost() const = 0;
  // The advance of a code.
  virtual double GetWidth(std::uint32_t code) const = 0;
};

class PDFFont {
 public:
  PDFFont(const PDFFont&) = delete;
  PDFFont& operator=(const PDFFont&) = delete;
  virtual ~PDFFont();

  virtual bool IsType3() const = 0;
  virtual bool AlwaysPlaysGlyphProcedures() const = 0;
  // Plays the glyph procedure of a code (Type 3 fonts); others do nothing.
  virtual void PlayGlyphProcedure(std::uint32_t code, GlyphProcedureConsumer& consumer) const = 0;

  // Ascent and descent in 1000-unit glyph space.
  virtual void GetAscentDescent(double& ascent, double& descent) const;
  // Two vectors from the linear part of a glyph matrix: for horizontal
  // writing top = 0.85 and bottom = -0.3 times the image of the y axis; for
  // vertical writing +0.5 and -0.5 times the image of the x axis.
  virtual void GetDefaultExtent(const Matrix& matrix, Point& top, Point& bottom) const;
  // The same from the program's box {x, y, w, h}: top = (y + h), bottom = y
  // times the image of the y axis; vertical writing +0.7 and -0.7 times the
  // image of the x axis.
  virtual void GetGlyphExtent(const Matrix& matrix, Point& top, Point& bottom) const;
  // {x, y, width, height} in 1000-unit glyph space.
  virtual Rectangle GetFontBBox() const = 0;
  // The program's GetFontBBox (em units).
  virtual Rectangle GetProgramBBox() const = 0;
  virtual const std::shared_ptr<fonts::Font>& GetFontProgram() const = 0;
  virtual std::uint64_t GetMemorySize() const;
  // What caches of things built from this font are keyed by.
  virtual store::IdentityRecord GetCacheKey() const = 0;
  virtual std::shared_ptr<const CharCodeMap> GetToUnicodeMap(ToUnicodeMapCache& cache,
                                                             PDFFontCache& fonts) const = 0;
  // widths[u] for the ASCII letters and digits u the font shows, and the
  // descriptor's Flags. Nothing by default.
  virtual void GetAlphanumericWidths(double (&widths)[128], std::int32_t& flags,
                                     const CharCodeMap* to_unicode) const;

  const GlyphInfo* glyph_info() const { return glyph_info_.get(); }
  bool usable() const { return usable_; }
  bool symbolic() const { return symbolic_; }
  bool embedded_program_rejected() const { return program_rejected_; }
  ProgramSource program_source() const { return program_source_; }

  const std::weak_ptr<mvk::cache_detail::cache_entry_base>& cache_entry() const {
    return cache_entry_;
  }
  void set_cache_entry(std::weak_ptr<mvk::cache_detail::cache_entry_base> entry) {
    cache_entry_ = std::move(entry);
  }

 protected:
  PDFFont() = default;

  void set_glyph_info(mvk::engine_unique_ptr<GlyphInfo> info) { glyph_info_ = std::move(info); }
  void set_usable(bool usable) { usable_ = usable; }
  // The descriptor's Flags lack the Nonsymbolic bit (32); false without a
  // descriptor.
  void set_symbolic(bool symbolic) { symbolic_ = symbolic; }
  // An embedded program stream exists but could not be used.
  void mark_program_rejected() { program_rejected_ = true; }
  void set_program_source(ProgramSource source) { program_source_ = source; }
  void set_ascent_descent(double ascent, double descent) {
    ascent_ = ascent;
    descent_ = descent;
  }

 private:
  std::weak_ptr<mvk::cache_detail::cache_entry_base> cache_entry_;
  bool usable_ = true;
  bool program_rejected_ = false;
  bool symbolic_ = false;
  ProgramSource program_source_ = ProgramSource::kNone;
  double ascent_ = 850;
  double descent_ = -300;
  mvk::engine_unique_ptr<GlyphInfo> glyph_info_;
};

class PDFFontWithDictionary : public PDFFont {
 public:
  // The dictionary's slot for the current object version.
  store::IdentityRecord GetCacheKey() const override;
  // The document's map for the dictionary (to_unicode_map.h).
  std::shared_ptr<const CharCodeMap> GetToUnicodeMap(ToUnicodeMapCache& cache,
                                                     PDFFontCache& fonts) const override;
  const store::Dictionary& dictionary() const { return dictionary_; }

 protected:
  explicit PDFFontWithDictionary(store::Dictionary dictionary);

 private:
  store::Dictionary dictionary_;
};

class NormalPDFFont : public PDFFontWithDictionary {
 public:
  bool IsType3() const override;
  bool AlwaysPlaysGlyphProcedures() const override;
  void PlayGlyphProcedure(std::uint32_t code, GlyphProcedureConsumer& consumer) const override;
  // The FontDescriptor's FontBBox; mvk::corrupt_data without a descriptor
  // or with fewer than four numbers.
  Rectangle GetFontBBox() const override;
  Rectangle GetProgramBBox() const override;
  const std::shared_ptr<fonts::Font>& GetFontProgram() const override;
  // The object, the program's size (unless the program is shared) and the
  // glyph info's cost.
  std::uint64_t GetMemorySize() const override;

 protected:
  NormalPDFFont(store::Dictionary dictionary, std::shared_ptr<fonts::Font> program);

  void set_program(std::shared_ptr<fonts::Font> program) { program_ = std::move(program); }
  // When set, the program's size is counted by whoever shares it.
  void set_program_shared(bool shared) { program_shared_ = shared; }

 private:
  std::shared_ptr<fonts::Font> program_;
  bool program_shared_ = false;
};

}  // namespace morvane::pdf::text
