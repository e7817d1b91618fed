// The display-list writer as a player sees it: what each operator records
// in each parse state, path points and boxes, entries resolved from the
// resources, and the operators that are refused (dropped, with the first
// failure thrown after the play). Cases are (content, what a play of the
// list delivers).
#include "engine/content/dl_populator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/testing/recording_consumer.h"
#include "engine/store/testing/pdf_syntax.h"

namespace morvane::pdf::content {
namespace {

using testing::PlayText;

struct PopulateCase {
  std::string content;
  std::string played;
};

void RunPlayCases(const std::vector<PopulateCase>& cases,
                  const std::optional<store::Dictionary>& resources = std::nullopt) {
  for (const PopulateCase& c : cases)
    EXPECT_EQ(PlayText(c.content, resources), c.played) << c.content;
}

TEST(DLPopulator, PathsAndTheirBoxes) {
  RunPlayCases({
      {"0 0 m 10 0 l 10 10 l h S",
       "path m 0 0 l 10 0 l 10 10 h stroke 1 fill 2 clip 2 box 0 0 10 10; "},
      // A painting operator without a path paints nothing, with an empty box.
      {"10 10 l S", "path stroke 1 fill 2 clip 2 box 0 0 0 0; "},
      {"0 0 m 10 10 l W 5 5 m 6 6 l n",
       "path m 5 5 l 6 6 stroke 0 fill 2 clip 0 box 5 5 1 1; "},
      {"0 0 m W 10 10 l", "throws"},
      {"0 0 m W* 1 1 2 2 3 3 c n",
       "path m 0 0 c 1 1 c 2 2 c 3 3 stroke 0 fill 2 clip 1 box 0 0 3 3; "},
      {"0 0 m 10 0 l h 20 20 30 30 v f",
       "path m 0 0 l 10 0 h c 0 0 c 20 20 c 30 30 stroke 0 fill 0 clip 2 box 0 0 30 30; "},
      {"5 5 m 10 0 l h 20 20 30 30 v f",
       "path m 5 5 l 10 0 h c 5 5 c 20 20 c 30 30 stroke 0 fill 0 clip 2 box 5 0 25 30; "},
      {"0 0 m 1 2 3 4 y B*",
       "path m 0 0 c 1 2 c 3 4 c 3 4 stroke 1 fill 1 clip 2 box 0 0 3 4; "},
      {"1 2 3 4 re b", "path m 1 2 l 4 2 l 4 6 l 1 6 h h stroke 1 fill 0 clip 2 box 1 2 3 4; "},
      {"-1 -2 3 -4 re f*", "path m -1 -2 l 2 -2 l 2 -6 l -1 -6 h stroke 0 fill 1 clip 2 box -1 -6 3 4; "},
      // Points outside any path are dropped when a path begins; a clip
      // followed by painting paints them.
      {"7 7 l 1 1 m 2 2 l S", "path m 1 1 l 2 2 stroke 1 fill 2 clip 2 box 1 1 1 1; "},
      {"7 7 l W n", "path l 7 7 stroke 0 fill 2 clip 0 box 7 7 1.77636e-15 1.77636e-15; "},
      // One point: its box has the width of one step above it.
      {"4294967296 0 m S",
       "path m 4.29497e+09 0 stroke 1 fill 2 clip 2 box 4.29497e+09 0 9.53674e-07 0; "},
      {"1 1 2 2 3 3 c S", "path stroke 1 fill 2 clip 2 box 0 0 0 0; throws"},
      {"W 1 1 2 2 v n", "path stroke 0 fill 2 clip 0 box 0 0 0 0; throws"},
      {"BT 0 0 m 1 1 l S ET", "BT; path m 0 0 l 1 1 stroke 1 fill 2 clip 2 box 0 0 1 1; ET; "},
      // Text after a path inside a text object stays in it.
      {"BT (a) Tj 0 0 m 1 1 l S (b) Tj ET",
       "BT; Tj (a); path m 0 0 l 1 1 stroke 1 fill 2 clip 2 box 0 0 1 1; Tj (b); ET; "},
  });
}

TEST(DLPopulator, StateMachine) {
  RunPlayCases({
      // Refused operators leave nothing and the rest plays.
      // q and Q are taken in a text object, and a BT nests in one.
      {"BT q 2 w Q ET 1 w", "BT; q; w 2; Q; ET; w 1; "},
      {"BT BT ET (a) Tj ET 0 0 m S", "BT; BT; ET; Tj (a); ET; path m 0 0 stroke 1 fill 2 clip 2 box 0 0 0 0; "},
      {"BT 0 0 m W ET", "BT; throws"},
      {"0 0 m W BT ET n", "path m 0 0 stroke 0 fill 2 clip 0 box 0 0 0 0; throws"},
      {"BT S ET", "BT; ET; throws"},
      // Text operators outside BT ... ET play in a text object of their
      // own, which ends before the next operator a text object refuses,
      // before q, Q, BT and m, at an ET and at the end of the content.
      {"1 2 Td BT 3 4 Td T* ET", "BT; Td 1 2; ET; BT; Td 3 4; T*; ET; "},
      {"(a) Tj", "BT; Tj (a); ET; "},
      {"1 0 0 1 5 6 Tm (a) Tj q 0 0 m S Q (b) Tj ET 1 w",
       "BT; Tm 1 0 0 1 5 6; Tj (a); ET; q; path m 0 0 stroke 1 fill 2 clip 2 box 0 0 0 0; Q; "
       "BT; Tj (b); ET; w 1; "},
      {"(a) Tj 2 w 0 0 1 1 re f", "BT; Tj (a); w 2; ET; path m 0 0 l 1 0 l 1 1 l 0 1 h stroke 0 fill 0 clip 2 box 0 0 1 1; "},
      {"0 0 m (a) Tj", "throws"},
      {"BT 1 0 0 1 5 6 Tm (a) Tj [(b) -5 (c)] TJ (d) ' 1 2 (e) \" ET",
       "BT; Tm 1 0 0 1 5 6; Tj (a); TJ [ (b) -5 (c) ]; T*; Tj (d); Tw 1; Tc 2; T*; Tj (e); ET; "},
      {"BT [(a) /b] TJ ET", "BT; ET; throws"},
      {"BT 8 Tr 7 Tr ET", "BT; Tr 7; ET; throws"},
      {"ET 1 w", "w 1; "},
      {"Q 1 w", "w 1; "},
      {"q 1 w Q Q 2 w", "q; w 1; Q; w 2; "},
  });
}

TEST(DLPopulator, StateOperators) {
  RunPlayCases({
      {"2 w 1 J 2 j 3 M [1 2] 0.5 d [] 0 d /Foo ri /Perceptual ri /Saturation ri "
       "/AbsoluteColorimetric ri 0.5 i",
       "w 2; J 1; j 2; M 3; d [ 1 2 ] 0.5; d [ ] 0; ri 1; ri 0; ri 2; ri 3; i 0.5; "},
      {"[0 0] 0 d [-1] 0 d [/a] 0 d 1 w", "w 1; throws"},
      {".5 G 1 0 0 rg 0 0 0 1 K /CS0 cs 0.1 0.2 sc /P0 scn 1 /P1 SCN /P2 sc",
       "CS 0; SC 0.5; cs 1; sc 1 0 0; CS 2; SC 0 0 0 1; cs 3 /CS0; sc 0.1 0.2; sc /P0; "
       "SC 1 /P1; sc; "},
      {"BT 1 Tc 2 Tw 50 Tz 3 TL /F1 12 Tf 2 Ts 1 2 TD ET",
       "BT; Tc 1; Tw 2; Tz 0.5; TL 3; Tf /F1 12; Ts 2; TD 1 2; ET; "},
      {"/Sh0 sh BX EX /Tag BMC EMC /Tag << /A 1 >> BDC EMC /M MP /D /P DP",
       "sh /Sh0; BX; EX; BMC /Tag; EMC; BMC /Tag << /A 1 >>; EMC; MP /M; EMC; MP /D /P; EMC; "},
      {"1 BDC", "throws"},
  });
  // 256 components or more.
  std::string many;
  for (int i = 0; i < 300; ++i) many += "1 ";
  EXPECT_EQ(PlayText(many + "sc 2 w"), "w 2; throws");
  std::string most, expected = "sc";
  for (int i = 0; i < 255; ++i) {
    most += "0 ";
    expected += " 0";
  }
  EXPECT_EQ(PlayText(most + "sc"), expected + "; ");
  // A name keeps its first 255 bytes.
  EXPECT_EQ(PlayText("/" + std::string(300, 'x') + " 12 Tf"),
            "Tf /" + std::string(255, 'x') + " 12; ");
}

TEST(DLPopulator, ResourcesLookedUpWhileWriting) {
  store::testing::SyntaxStore store({
      {1, "<< /XObject << /Im1 2 0 R /Fm1 3 0 R /Fm2 4 0 R /Fm3 5 0 R /PS 6 0 R /Bad 7 0 R >> "
          "/ExtGState << /G0 << /LW 2 >> /G1 << /ca 0.5 >> /G2 << /SMask /None >> "
          "/G3 << /BM [/Foo /Multiply] >> >> "
          "/Properties << /OC1 << /Type /OCG >> /P1 << /MCID 4 >> >> >>"},
      {2, "<< /Subtype /Image >>"},
      {3, "<< /Subtype /Form /BBox [0 0 10 20] >>"},
      {4, "<< /Subtype /Form /BBox [5 5 1 1] /Matrix [2 0 0 2 1 1] >>"},
      {5, "<< /Subtype /Form >>"},
      {6, "<< /Subtype /PS >>"},
      {7, "<< /Subtype 5 >>"},
  });
  const store::Dictionary resources = store.Dict(1);
  RunPlayCases(
      {
          {"/Im1 Do /Fm1 Do /Fm2 Do", "Do /Im1; form /Fm1 1 0 0 1 0 0 box 0 0 10 20; "
                                      "form /Fm2 2 0 0 2 1 1 box 5 5 -4 -4; "},
          {"/Fm3 Do 1 w", "w 1; throws"},
          {"/PS Do 1 w", "w 1; "},
          {"/Bad Do /Missing Do 1 w", "w 1; throws"},
          // Inside a text object too, as other readers draw it.
          {"BT /Im1 Do ET", "BT; Do /Im1; ET; "},
          // A missing ExtGState records nothing and is no failure.
          {"/G0 gs /Missing gs /G0 gs", "gs /G0; gs /G0; "},
          // A text object that sets a transparent state says so.
          {"BT /G1 gs ET BT /G2 gs ET BT /G3 gs ET",
           "BT+; gs /G1; ET; BT; gs /G2; ET; BT+; gs /G3; ET; "},
          {"/OC /OC1 BDC EMC /OC /Nothing BDC EMC /P /P1 BDC EMC",
           "BMC /OC /OC1 oc OC1; EMC; BMC /OC /Nothing; EMC; BMC /P /P1; EMC; "},
      },
      resources);
}

TEST(DLPopulator, MarkedContentIdentifiers) {
  store::testing::SyntaxStore store({
      {1, "<< /Properties << /P1 << /MCID 4 >> >> >>"},
      {2, "<< /StructParents 7 >>"},
      {3, "<< >>"},
  });
  auto play = [&](const std::string& content, int page) {
    return testing::PlayText(*testing::MakeList(content, store.Dict(1), store.Get(page)));
  };
  EXPECT_EQ(play("/P << /MCID 3 >> BDC EMC", 2), "BMC /P << /MCID 3 >> mcid 3 parents 7; EMC; ");
  EXPECT_EQ(play("/P << /MCID 3 >> BDC EMC", 3), "BMC /P << /MCID 3 >>; EMC; ");
  EXPECT_EQ(play("/P /P1 BDC EMC", 2), "BMC /P /P1 mcid 4 parents 7; EMC; ");
  // Without StructParents a named property list gives no MCID either.
  EXPECT_EQ(play("/P /P1 BDC EMC", 3), "BMC /P /P1; EMC; ");
  EXPECT_EQ(play("/Figure BMC EMC", 3), "BMC /Figure; EMC; ");
}

TEST(DLPopulator, InlineImages) {
  RunPlayCases({
      {"BI /W 8 /H 8 /BPC 8 /CS /G ID " + std::string(64, 'E') + " \n EI 1 w",
       "BI 8x8 64 samples 64 bytes; w 1; "},
      // The length comes from the rows: data holding "EI" is data.
      {"BI /W 4 /H 1 /BPC 8 /CS /G ID EI E EI", "BI 4x1 4 samples 4 bytes; "},
      {"BI /W 2 /H 1 /BPC 8 /CS /G ID ab\x01 EI", "BI 2x1 2 samples 3 bytes; "},
      // What lies between the data and EI is passed over.
      {"BI /W 2 /H 1 /BPC 8 /CS /G ID ab\x01\x02 EI 1 w", "BI 2x1 2 samples 4 bytes; w 1; "},
      {"BI /W 1 /H 1 /BPC 8 /CS /RGB /F /AHx ID 414243> EI", "BI 1x1 3 samples 7 bytes; "},
      {"BI /W 2 /H 2 /BPC 1 /IM true ID \x80\x40 EI", "BI 2x2 2 samples 2 bytes; "},
      {"BI /W 2 /H 1 /BPC 3 /CS /G ID ab EI 1 w", "w 1; throws"},
      {"BI /W 2 /H 1 /BPC 8 /CS /Pattern ID ab EI", "throws"},
      {"BI /W 2 /BPC 8 /CS /G ID ab EI", "throws"},
      {"BI /W 1 /H 1 /BPC 8 /CS /G /F /JBIG2Decode ID a EI", "throws"},
      {"BI /W 1 /H 1 /BPC 8 /CS /G /F [/AHx /Fl] /DP [null] ID 41> EI", "throws"},
      // A filter folivo lacks leaves the image unsupported (it plays as
      // nothing); the first EI that stands as a keyword ends its data.
      {"BI /W 1 /H 1 /BPC 8 /CS /G /F /Foo ID a EI", ""},
      {"BI /W 1 /H 1 /BPC 8 /CS /G /F /Foo ID aEIb EI 1 w", "w 1; "},
      {"BI /W 2 /H 1 /BPC 8 /CS /G ID abEIc", "BI 2x1 2 samples 2 bytes; throws"},
      // A short image keeps the rows it has.
      {"BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID 4142> EI", "BI 2x2 2 samples 5 bytes; "},
  });
}

}  // namespace
}  // namespace morvane::pdf::content
