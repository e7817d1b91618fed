// The vertical alternates of an OpenType face: the glyphs its `vert`
// feature puts in place of others in vertical writing (the ideographic full
// stop and comma moved to the top right of the em, brackets and the long
// vowel mark turned), read from the face's GSUB table. The feature is the
// one the default language system of the DFLT script (else of the first
// script) names; without one, every `vert` feature. Its lookups apply in
// list order, single substitutions (type 1, inside extensions of type 7
// too); other lookup types are passed over.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace morvane::fonts::parsers {

// {glyph, alternate} pairs sorted by glyph; empty for a table without the
// feature, or one that cannot be read (the face is then drawn without).
std::vector<std::pair<std::uint16_t, std::uint16_t>> ReadVerticalAlternates(
    std::span<const std::uint8_t> gsub);

// The alternate of a glyph in such pairs; 0 when it has none.
std::uint16_t FindVerticalAlternate(
    const std::vector<std::pair<std::uint16_t, std::uint16_t>>& alternates, std::uint16_t glyph);

}  // namespace morvane::fonts::parsers
