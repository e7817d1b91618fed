// SASLprep of passwords: the examples of RFC 4013 and the cases each step
// of the profile decides.
#include "docapi/empdf/saslprep.h"

#include "docapi/empdf/icu_library.h"
#include "docapi/empdf/password_bytes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace empdf {
namespace {

TEST(Saslprep, EachStepOfTheProfile) {
  struct Case {
    const char* why;
    std::string typed;
    std::optional<std::string> prepared;
  };
  const std::vector<Case> cases = {
      // The RFC's own examples.
      {"soft hyphen mapped to nothing", "I\u00ADX", "IX"},
      {"unchanged", "user", "user"},
      {"case kept", "USER", "USER"},
      {"feminine ordinal indicator to a", "\u00AA", "a"},
      {"roman numeral nine to IX", "\u2168", "IX"},
      {"a bell is prohibited", "\x07", std::nullopt},
      {"right-to-left text must end right-to-left", "\u06271", std::nullopt},
      // Mapping.
      {"no-break space to space", "a\u00A0b", "a b"},
      {"ideographic space to space", "a\u3000b", "a b"},
      {"zero-width joiner and variation selector go", "a\u200D\uFE0Fb", "ab"},
      {"only characters mapped to nothing", "\u00AD\uFEFF", ""},
      // Normalisation.
      {"decomposed e acute composes", "cafe\u0301", "caf\u00E9"},
      {"composed stays", "caf\u00E9", "caf\u00E9"},
      {"fi ligature to fi", "\uFB01", "fi"},
      {"full-width A to A", "\uFF21", "A"},
      {"Hangul jamo compose", "\u1100\u1161", "\uAC00"},
      {"ohm sign to omega", "\u2126", "\u03A9"},
      {"a character after Unicode 3.2 passes unnormalised", "\U0001F600", "\U0001F600"},
      // Prohibited output.
      {"tab", "a\tb", std::nullopt},
      {"delete", "a\x7F", std::nullopt},
      {"C1 control", "a\u0085", std::nullopt},
      {"private use", "a\uE000", std::nullopt},
      {"non-character", "a\uFFFE", std::nullopt},
      {"left-to-right mark", "a\u200E", std::nullopt},
      {"language tag", "a\U000E0001", std::nullopt},
      {"ideographic description character", "\u2FF0", std::nullopt},
      // Bidirectional rule.
      {"right-to-left at both ends", "\u06271\u0628", "\u06271\u0628"},
      {"right-to-left beside left-to-right", "\u0627a\u0628", std::nullopt},
      {"Hebrew alone", "\u05E9\u05DC\u05D5\u05DD", "\u05E9\u05DC\u05D5\u05DD"},
      // Not UTF-8.
      {"stray continuation", "a\x80", std::nullopt},
      {"cut sequence", "a\xC3", std::nullopt},
      {"overlong slash", "\xC0\xAF", std::nullopt},
      {"surrogate", "\xED\xA0\x80", std::nullopt},
      {"past U+10FFFF", "\xF4\x90\x80\x80", std::nullopt},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(saslprep(c.typed), c.prepared) << c.why;
}

TEST(IcuLibrary, TheInstalledLibraryHasEveryFunction) {
  IcuLibrary table;
  std::string error;
  ASSERT_TRUE(platform::LibraryTable<IcuLibrary>::load(kIcuSoname, &bindIcuLibrary, table, error))
      << error;
  EXPECT_TRUE(error.empty());
  EXPECT_NE(table.unorm2_normalize, nullptr);
  EXPECT_NE(table.uset_openPattern, nullptr);
}

TEST(IcuLibrary, AMissingLibraryOrFunctionIsAnErrorAndAnEmptyTable) {
  // A small library of the C library's has none of ICU's functions: the
  // first one missing is named, by its versioned name.
  const std::string versioned = FOLIVO_ICU_STRING(unorm2_getNFKCInstance);
  for (const auto& [soname, why] :
       {std::pair<std::string, std::string>{"libfolivo-no-such-icuuc.so.1",
                                            "libfolivo-no-such-icuuc.so.1"},
        {"libanl.so.1", "libanl.so.1: no symbol " + versioned}}) {
    IcuLibrary table;
    std::string error;
    EXPECT_FALSE(platform::LibraryTable<IcuLibrary>::load(soname, &bindIcuLibrary, table, error))
        << soname;
    EXPECT_NE(error.find(why), std::string::npos) << error;
    EXPECT_EQ(table.unorm2_normalize, nullptr);
  }
}

// Without ICU an ASCII password is prepared all the same (ASCII is its own
// NFKC), and one that needs normalising is tried only as typed; with the
// library again it is normalised.
TEST(IcuLibrary, WithoutTheLibraryOnlyPasswordsNeedingNoNormaliserArePrepared) {
  icuLibraryTable().reloadForTesting("libfolivo-no-such-icuuc.so.1");
  EXPECT_EQ(saslprep("user"), "user");
  EXPECT_EQ(saslprep("I\u00ADX\u00A0Y"), "IX Y");
  EXPECT_EQ(saslprep("a\tb"), std::nullopt);
  EXPECT_EQ(saslprep("cafe\u0301"), std::nullopt);
  EXPECT_EQ(passwordCandidates(5, "cafe\u0301"), std::vector<std::string>{"cafe\u0301"});
  EXPECT_NE(icuLibraryTable().error().find("libfolivo-no-such-icuuc.so.1"), std::string::npos);

  icuLibraryTable().reloadForTesting(kIcuSoname);
  EXPECT_EQ(saslprep("cafe\u0301"), "caf\u00E9");
  // One character to eighteen: past the first guess of the output's size.
  EXPECT_EQ(saslprep("\uFDFA"),
            "\u0635\u0644\u0649 \u0627\u0644\u0644\u0647 \u0639\u0644\u064A\u0647 "
            "\u0648\u0633\u0644\u0645");
  EXPECT_EQ(passwordCandidates(5, "cafe\u0301"),
            (std::vector<std::string>{"caf\u00E9", "cafe\u0301"}));
}

}  // namespace
}  // namespace empdf
