/*
 * Builds a store with three fonts that differ in base font or subtype, installs the font cache,
 * and asks for each one through the content layer's interface to see which yield a usable font and
 * which yield null.
 */
#include "engine/render/document_fonts_installer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/content/document_fonts.h"
#include "engine/document/document_caches.h"
#include "engine/fonts/pdf_font.h"
#include "engine/store/testing/pdf_syntax.h"

namespace morvane::pdf::render {
namespace {

TEST(DocumentFontsInstaller, TheContentLayerGetsTheDocumentsFontCache) {
  if (!std::filesystem::exists("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf"))
    GTEST_SKIP() << "fonts-urw-base35 missing";
  auto store = store::testing::OpenStore(
      {{1, "<< /Type /Catalog >>"},
       {2, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"},
       {3, "<< /Type /Font /Subtype /Type1 /BaseFont /NoSuchFont /FontDescriptor << >> >>"},
       {4, "<< /Type /Font /Subtype /OpenType /BaseFont /Courier >>"}});
  document::DocumentCaches caches(*store);
  InstallDocumentFonts();
  content::DocumentFonts& fonts = content::GetDocumentFonts(&caches);
  // Both calls give one address because the adapter is an appendage of the caches, made on the
  // first request and found again on the second.
  EXPECT_EQ(&fonts, &content::GetDocumentFonts(&caches));
  const store::Dictionary dictionary = store->GetObject({2, 0}).AsDictionary();
  const auto font = fonts.GetFont(dictionary);
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->usable());
  EXPECT_EQ(font, fonts.GetFont(dictionary));
  ASSERT_TRUE(fonts.GetDefaultFont());
  EXPECT_TRUE(fonts.GetDefaultFont()->usable());
  // A font that cannot be built is no font: its text is lost, not the page.
  EXPECT_FALSE(fonts.GetFont(store->GetObject({3, 0}).AsDictionary()));
  // Object 4 differs from object 2, which does build, only in its /Subtype, so the subtype alone
  // makes this lookup come back null.
  EXPECT_FALSE(fonts.GetFont(store->GetObject({4, 0}).AsDictionary()));
  // A consumer without a document still gets the stand-in.
  EXPECT_FALSE(content::GetDocumentFonts(nullptr).GetDefaultFont());
}

}  // namespace
}  // namespace morvane::pdf::render
