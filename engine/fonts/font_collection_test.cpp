/*
 * Builds collections in memory and checks that a face taken from one reads like the same font on
 * its own. The first test uses two installed DejaVu fonts and covers counting, opening, naming and
 * choosing faces. The second uses a hand-made collection with a bad directory offset to show which
 * calls throw and which recover.
 */
#include "engine/fonts/font_collection.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/fonts/testing/cff_builder.h"
#include "engine/fonts/testing/pdf_font_files.h"
#include "engine/fonts/testing/sfnt_builder.h"
#include "engine/fonts/truetype.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/transient_heap_scope.h"
#include "tests/support/testing.h"

namespace morvane::fonts::parsers {
namespace {

constexpr const char* kSerifFace = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

using testing::StoreOf;

TEST(FontCollection, FacesAreReadAsFilesOfTheirOwn) {
  if (!pdf::text::testing::HaveFace(pdf::text::testing::kDejaVuSansFace) ||
      !pdf::text::testing::HaveFace(kSerifFace))
    GTEST_SKIP() << "fonts-dejavu-core missing";
  const std::string sans = folivo::testing::ReadFile(pdf::text::testing::kDejaVuSansFace);
  const std::string serif = folivo::testing::ReadFile(kSerifFace);
  const auto collection = StoreOf(testing::Collection({sans, serif}));
  // Has to be open before the first parser call, since CurrentThreadHeap throws std::logic_error
  // without a scope.
  mvk::transient_heap_scope scope;
  EXPECT_EQ(CollectionFaceCount(collection), 2u);
  EXPECT_EQ(CollectionFaceCount(StoreOf(sans)), 0u);
  EXPECT_EQ(FacePostScriptName(StoreOf(serif)), "DejaVuSerif");
  // Index 2 is one past the last face, which gives null rather than an exception.
  EXPECT_EQ(OpenCollectionFace(collection, 2), nullptr);

  // The same font is loaded alone and as face 1; equal results show that table offsets still
  // resolve inside the collection.
  const TrueType alone(GetMorvaneContext(), StoreOf(serif));
  const TrueType second(GetMorvaneContext(), OpenCollectionFace(collection, 1));
  EXPECT_EQ(second.GetGlyphCount(), alone.GetGlyphCount());
  EXPECT_EQ(second.GetGlyphAdvance(36), alone.GetGlyphAdvance(36));
  EXPECT_EQ(FacePostScriptName(OpenCollectionFace(collection, 0)), "DejaVuSans");

  // The face a font names, with or without a subset tag; else the first.
  const struct {
    const char* name;
    const char* face;
  } cases[] = {{"DejaVuSerif", "DejaVuSerif"},
               {"ABCDEF+DejaVuSerif", "DejaVuSerif"},
               {"abcdef+DejaVuSerif", "DejaVuSans"},
               {"CambriaMath", "DejaVuSans"},
               {"", "DejaVuSans"}};
  // The lower-case prefix is not taken for a subset tag, so that name matches no face and gets the
  // first one, as the unknown and empty names do.
  for (const auto& c : cases)
    EXPECT_EQ(FacePostScriptName(ChooseCollectionFace(collection, c.name)), c.face) << c.name;
  EXPECT_EQ(ChooseCollectionFace(StoreOf(sans), "DejaVuSans"), nullptr);
}

TEST(FontCollection, DamagedCollectionsThrowOrFallToTheFirstFace) {
  mvk::transient_heap_scope scope;
  testing::Bytes header;
  // Two faces, the second's directory past the end of the data.
  header.raw("ttcf").u32(0x00010000).u32(2).u32(20).u32(0x7FFFFFF0);
  // The smallest possible face: a 12-byte directory with no tables. The header above is five
  // 32-bit fields, 20 bytes, so the face lands at the offset 20 it declares.
  testing::Bytes face;
  face.u32(0x00010000).u16(0).u16(0).u16(0).u16(0);
  const auto collection = StoreOf(header.data + face.data);
  // Counting reads just the header, so the bad offset goes unnoticed until face 1 is opened.
  EXPECT_EQ(CollectionFaceCount(collection), 2u);
  EXPECT_THROW(OpenCollectionFace(collection, 1), mvk::corrupt_data);
  // The first face has no `name` table; the second cannot be read.
  EXPECT_EQ(FacePostScriptName(OpenCollectionFace(collection, 0)), "");
  // Face 0 has no name to match and face 1 throws inside the search, which swallows it; the
  // fallback then opens face 0.
  EXPECT_NE(ChooseCollectionFace(collection, "Named"), nullptr);
  // A header cut short is no collection.
  EXPECT_EQ(CollectionFaceCount(StoreOf(std::string("ttcf\0\0", 6))), 0u);
}

}  // namespace
}  // namespace morvane::fonts::parsers
