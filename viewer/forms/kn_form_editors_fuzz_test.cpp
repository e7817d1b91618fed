// The editors' fuzz harness on seeds: every kind of field (single-line,
// multi-line, password, comb, not scrolling, dated) under every script
// (upper-casing, refusing digits, doubling, dropping changes) with and
// without MaxLen, through typing, deleting, pasting over selections,
// input-method compositions, the clipboard's keys, moving and ending; each
// must come back within its limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#define FOLIVO_FORM_EDITORS_FUZZ_SEEDS
#include "viewer/forms/kn_form_editors_fuzz.cpp"  // NOLINT(bugprone-suspicious-include)

namespace {

TEST(FormEditorsFuzz, SeedsComeBackWithinTheirLimits) {
  // Edits after the three choice bytes: typed "ab1Z\xC3\xA9", Backspace,
  // a paste over a range, a selection, typed again, Tab, Shift+Tab, a
  // tap, a composition committed and one dropped, a selection copied,
  // pasted, cut and pasted again, Return, Escape.
  const std::string edits = std::string("\x00\x05" "ab1Z\xC3\xA9", 7) + "\x01\x00" +
                            std::string("\x02\x03xyz\x01\x02", 7) + "\x03\x00\x01\x02" +
                            std::string("\x00\x07" "0123456", 9) + "\x05\x00" + "\x0D\x00" + "\x07\x00" +
                            std::string("\x00\x03" "\xE6\x97\xA5", 5) + std::string("\x80\x02" "k\xC3\xA9\x01", 6) +
                            std::string("\xC0\x01" "qq\x02", 5) + std::string("\x03\x00\x00\x02", 4) +
                            std::string("\x81\x00\x00" "\x81\x00\x02" "\x81\x00\x01" "\x81\x00\x02", 12) +
                            "\x04\x00" + "\x06\x00";
  std::vector<std::string> seeds;
  for (const int kinds : {0, 1, 2, 4, 8, 16, 4 | 2, 4 | 16, 1 | 8})
    for (const int maxLen : {0, 3, 5})
      for (const int mode : {0, 1, 2, 4, 8})
        seeds.push_back(std::string{static_cast<char>(kinds), static_cast<char>(maxLen), static_cast<char>(mode)} +
                        edits);
  for (const std::string& seed : seeds)
    EXPECT_EQ(formEditorsFuzzOneInput(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size()), 0);
  // The editors were there to take the edits (most of each seed's).
  EXPECT_GT(editors_fuzz_edits_in_an_editor, 4 * seeds.size());
}

}  // namespace
