/*
 * Tests how the Pango function table loads, how its users behave while it is empty, and whether
 * the program's own UTF-8 mending agrees with GLib's. The first test loads into a local table, but
 * the second swaps the table of the whole process and has to put the real library back before it
 * ends. The last test needs that real library as its reference.
 */
#include "platform/text/pango_library.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/text/kn_bitmap_appearance_generator.h"
#include "platform/text/kn_line_splitter.h"
#include "platform/text/pango_text.h"
#include "platform/text/plain_text_pdf.h"
#include "platform/text/text_metrics.h"
#include "platform/utf8.h"

namespace platform::text {
namespace {

TEST(PangoLibrary, AMissingLibraryOrFunctionIsAnErrorAndAnEmptyTable) {
  PangoLibrary table;
  std::string error;
  ASSERT_TRUE(LibraryTable<PangoLibrary>::load(kPangoSoname, &BindPangoLibrary, table, error))
      << error;
  // cairo's and GLib's functions come from Pango's own dependencies.
  EXPECT_NE(table.cairo_pdf_surface_create_for_stream, nullptr);
  // GLib's function is looked up through the same library handle as cairo's and Pango's.
  EXPECT_NE(table.g_utf8_make_valid, nullptr);
  EXPECT_NE(table.pango_fc_font_description_from_pattern, nullptr);

  // The first library does not exist; the second loads but has none of the functions, so the error
  // names cairo_clip, the first entry of the function list.
  struct Case {
    const char* soname;
    const char* error;
  };
  for (const Case& c : {Case{"libfolivo-no-such-pango.so.0", "libfolivo-no-such-pango.so.0"},
                        Case{"libanl.so.1", "libanl.so.1: no symbol cairo_clip"}}) {
    // The table still holds the pointers of the successful load above, so the null checks that
    // follow show that a failed load clears it.
    EXPECT_FALSE(LibraryTable<PangoLibrary>::load(c.soname, &BindPangoLibrary, table, error))
        << c.soname;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(table.cairo_clip, nullptr);
    EXPECT_EQ(table.pango_layout_new, nullptr);
  }
}

// Every entry of the text system answers "not available" without the
// library, and works again once it is found.
TEST(PangoLibrary, WithoutTheLibraryShapedTextIsNotAvailable) {
  // From here until the reload below, everything in this process that asks for the table gets
  // null.
  PangoLibraryTable().reloadForTesting("libfolivo-no-such-pango.so.0");
  EXPECT_EQ(LoadPangoLibrary(), nullptr);
  EXPECT_NE(PangoLibraryTable().error().find("libfolivo-no-such-pango.so.0"), std::string::npos);

  const TextExtent extent = measureText("NimbusSans-Regular", 12, "Hello");
  EXPECT_EQ(extent.width, 0);
  EXPECT_EQ(extent.height, 0);
  {
    folivo::KNBitmapAppearanceGenerator generator;
    generator.setText("Hello");
    EXPECT_FALSE(generator.generateBitmap(40, 20, 72, false, true));
    EXPECT_EQ(generator.getImageData(), nullptr);
  }
  {
    // The splitter is created while the table is empty, so its layout is null and stays null for
    // its lifetime; the block ends that lifetime before the library returns.
    const auto splitter = folivo::KNLineSplitter::create();
    splitter->setText("two words\nand a line");
    std::vector<std::string> lines;
    splitter->splitTextIntoLines(10, true, lines);
    // Neither the width of 10 nor the line end splits the text, as both breaks are left to Pango.
    EXPECT_EQ(lines, std::vector<std::string>{"two words\nand a line"});
    EXPECT_EQ(splitter->lineWidth("two words"), 0);
  }
  try {
    // The box lies within the page and the style is the default, so the argument checks pass and
    // the missing library is what throws. A refused argument would be an invalid_argument, which
    // the handler does not catch.
    PrintPlainTextPdf("Hello", PlainTextStyle{}, 10, 10, 100, 20, 200, 200);
    ADD_FAILURE() << "printed without the library";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("shaped text not available: "), std::string::npos)
        << e.what();
  }
  // Text is still made safe without it.
  EXPECT_EQ(pangoSafeText(std::string("a\0\xC3", 3)), "a\xEF\xBF\xBD\xEF\xBF\xBD");

  // Restores the process's table, without which later tests in the same run would find no Pango.
  PangoLibraryTable().reloadForTesting(kPangoSoname);
  ASSERT_NE(LoadPangoLibrary(), nullptr) << PangoLibraryTable().error();
  EXPECT_GT(measureText("NimbusSans-Regular", 12, "Hello").width, 20);
  folivo::KNBitmapAppearanceGenerator generator;
  generator.setText("Hello");
  EXPECT_TRUE(generator.generateBitmap(40, 20, 72, false, true));
  EXPECT_NE(generator.getImageData(), nullptr);
}

// Text is mended as GLib mends it, byte for byte: every string of up to two
// bytes, every lead byte of a longer character with every second byte, and
// random strings of likely bytes.
TEST(PangoLibrary, TextIsMendedAsGLibMendsIt) {
  const PangoLibrary* pango = LoadPangoLibrary();
  ASSERT_NE(pango, nullptr) << PangoLibraryTable().error();
  // The result is a new NUL-terminated string that the caller must release with g_free, here after
  // copying it.
  const auto glib = [&](const std::string& text) {
    char* valid = pango->g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string out(valid);
    pango->g_free(valid);
    return out;
  };
  std::vector<std::string> texts;
  // Starts at 1 because NUL is not part of this comparison; pangoSafeText replaces it in a step of
  // its own. With the random strings below there are 255 + 65,025 + 8,160 + 20,000 = 93,440 texts.
  for (int a = 1; a < 256; ++a) {
    texts.push_back(std::string(1, static_cast<char>(a)));
    for (int b = 1; b < 256; ++b) {
      texts.push_back({static_cast<char>(a), static_cast<char>(b)});
      // Adds two continuation bytes and a plain letter, so that three- and four-byte characters
      // can complete and the letter shows where reading resumes after a bad one.
      if (a >= 0xE0)
        texts.push_back({static_cast<char>(a), static_cast<char>(b), '\x80', '\xBF', 'z'});
    }
  }
  // A fixed seed and a plain remainder give the same strings on every run, so a failure can be
  // repeated.
  std::mt19937 random(53);
  // These bytes sit at the edges of UTF-8's ranges: for instance, \x9F and \xA0 are the two sides
  // of the second-byte limit after \xE0 and \xED.
  const char likely[] = {'a',    '\x7F', '\x80', '\x9F', '\xA0', '\xBF', '\xC0', '\xC2',
                         '\xDF', '\xE0', '\xED', '\xEF', '\xF0', '\xF4', '\xF5', '\xFF'};
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (unsigned n = random() % 9; n > 0; --n) text += likely[random() % sizeof likely];
    texts.push_back(text);
  }
  int differing = 0;
  for (const std::string& text : texts) {
    // The counter rises only on a mismatch, because && stops before it otherwise. The first five
    // are printed and the rest only counted.
    if (MendedUtf8(text) != glib(text) && ++differing <= 5)
      ADD_FAILURE() << testing::PrintToString(text) << " mended as "
                    << testing::PrintToString(MendedUtf8(text));
    // GLib leaves a text unchanged exactly when it is well formed, which gives the expected answer
    // for the checker too.
    if (IsWellFormedUtf8(text) != (glib(text) == text) && ++differing <= 5)
      ADD_FAILURE() << testing::PrintToString(text) << " checked otherwise";
  }
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace platform::text
