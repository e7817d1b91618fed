// morvane::fonts::parsers::Type1: the font program for embedded Type 1
// fonts (FontFile streams, PFA text or PFB segments). It is not a
// PostScript interpreter: the constructor tokenises the file once, acts on
// a fixed set of dictionary keys, decrypts the eexec part and every
// charstring and subroutine as it reads them, and stops at the end of the
// CharStrings dictionary. It fills the structures of the CFF class it
// derives from, so the charstring interpreter (in its Type 1 mode: hsbw,
// seac, flex and hint replacement through the other subroutines, multiple
// master blends) and the bitmap caches treat both programs alike.
//
// Font files are hostile input: malformed data throws mvk::corrupt_data
// (std::overflow_error for sizes that do not fit); fonts the parser
// declines (FontType other than 1, hybrid and Chameleon fonts, charstrings
// that do not end properly) are created but report themselves unusable.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/fonts/cff.h"
#include "engine/foundation/base/transient_heap.h"

namespace morvane::fonts::parsers {

class Type1 final : public CFF {
 public:
  // Parses the whole program; mvk::corrupt_data or std::overflow_error on
  // malformed data.
  Type1(MorvaneContext& context, std::shared_ptr<mvk::data_store> data);
  ~Type1() override;

  std::uint64_t GetGlyphCount() const override;
  const char* const* GetGlyphNames() const override;
  const char* const* GetBuiltInEncoding() const override;
  bool IsUsable() const override;
  std::uint64_t GetMemorySize() const override;

  std::span<const std::uint8_t> ReadCharString(CffReader& reader,
                                               const CharStringEntry& entry) const override;
  std::span<const std::uint8_t> ReadGlobalSubroutine(CffReader& reader,
                                                     const CharStringEntry& entry) const override;
  std::span<const std::uint8_t> ReadLocalSubroutine(CffReader& reader,
                                                    const CharStringEntry& entry) const override;
  CharStringEntry GetCharStringEntry(CffReader& reader, std::uint32_t glyph) const override;
  CharStringEntry GetGlobalSubroutineEntry(CffReader& reader, std::uint32_t index) const override;
  CharStringEntry GetLocalSubroutineEntry(CffReader& reader, const CffIndex& subrs,
                                          std::uint32_t index) const override;
  std::uint32_t GetStandardEncodingGlyph(std::uint8_t code) const override;

  // The decrypted program, for tests.
  struct Glyph {
    const char* name;
    std::span<const std::uint8_t> bytes;
  };
  std::span<const Glyph> glyphs() const { return glyphs_; }
  std::span<const std::span<const std::uint8_t>> subroutines() const { return subrs_; }
  std::int32_t len_iv() const { return len_iv_; }
  bool standard_encoding() const { return standard_encoding_; }

 private:
  class Parser;

  mvk::transient_heap heap_{2048, 1024};
  std::int32_t len_iv_ = 4;
  std::vector<std::span<const std::uint8_t>, mvk::allocator<std::span<const std::uint8_t>>> subrs_;
  std::vector<Glyph, mvk::allocator<Glyph>> glyphs_;
  const char* encoding_[256];
  bool standard_encoding_ = false;
  bool usable_ = true;
  double weight_vector_[4] = {};
};

}  // namespace morvane::fonts::parsers
