// Test support only (for the *_test.cpp files of the font-table readers):
// font tables as a font engine reads them from a file Debian ships, and a
// writer of big-endian table bytes for hand-made tables.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mvk::sfnt::testing {

// The fonts of fonts-dejavu-core (installed by scripts/install-deps.sh).
inline const char* const kDejaVuFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
};

// A face opened by FreeType, closed with its library.
class freetype_face {
 public:
  explicit freetype_face(const std::string& path) {
    if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    if (library_ && FT_New_Face(library_, path.c_str(), 0, &face_) != 0) face_ = nullptr;
  }
  ~freetype_face() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  freetype_face(const freetype_face&) = delete;
  freetype_face& operator=(const freetype_face&) = delete;

  FT_Face get() const { return face_; }

  // A table's bytes, exactly as long as the table (so that the sanitizer
  // catches any read past it); empty when the font has none.
  std::vector<std::uint8_t> table(const char (&tag)[5]) const {
    const FT_ULong t = FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]);
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face_, t, 0, nullptr, &length) != 0) return {};
    std::vector<std::uint8_t> bytes(length);
    if (FT_Load_Sfnt_Table(face_, t, 0, bytes.data(), &length) != 0) return {};
    return bytes;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// Big-endian table bytes, written field by field.
struct table_writer {
  std::vector<std::uint8_t> bytes;

  table_writer& u16(std::uint32_t v) {
    bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    bytes.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  table_writer& u32(std::uint32_t v) {
    u16(v >> 16);
    return u16(v & 0xFFFF);
  }
  void put_u16(std::size_t at, std::uint32_t v) {
    bytes[at] = static_cast<std::uint8_t>(v >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(v);
  }
  void put_u32(std::size_t at, std::uint32_t v) {
    put_u16(at, v >> 16);
    put_u16(at + 2, v & 0xFFFF);
  }
};

}  // namespace mvk::sfnt::testing
