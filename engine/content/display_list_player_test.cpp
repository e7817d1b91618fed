// The player against the writer: content recorded by the writer and played
// into a recording consumer gives the calls the content asks for, one case
// per opcode and per nesting shape (text objects bracketed by where the
// consumer's DoTextBegin starts and ends), replays of recorded entries, and
// paths read again from the content without a second parse.
#include <gtest/gtest.h>

#include <string>

#include "engine/content/content_dl.h"
#include "engine/content/content_nesting.h"
#include "engine/content/testing/form_chains.h"
#include "engine/content/testing/recording_consumer.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/testing/pdf_syntax.h"

namespace morvane::pdf::content {
namespace {

using testing::MakeList;
using testing::RecordingConsumer;

// Shows where each text object's nested play begins and ends.
class TextBracketConsumer : public RecordingConsumer {
 public:
  void DoTextBegin(NestingRecord& record, PlaybackCursor& cursor, bool transparent) override {
    Add(transparent ? "BT+{" : "BT{");
    DisplayList::PlayNestedEntries(record, *this, cursor);
    Add("}");
  }
};

std::string Played(ContentDL& list) {
  TextBracketConsumer consumer;
  std::string outcome;
  try {
    list.Play(consumer);
  } catch (const std::exception&) {
    outcome = "throws";
  }
  return consumer.Text() + outcome;
}

struct PlayCase {
  const char* content;
  const char* calls;
};

void ExpectPlays(const PlayCase* begin, const PlayCase* end,
                 std::optional<store::Dictionary> resources = {}) {
  for (const PlayCase* c = begin; c != end; ++c) {
    auto list = MakeList(c->content, resources);
    EXPECT_EQ(Played(*list), c->calls) << c->content;
    // A second play of the parsed list reads what the first wrote.
    EXPECT_EQ(Played(*list), c->calls) << c->content << " (second play)";
  }
}

TEST(DisplayListPlayer, EveryOpcodePlaysItsCall) {
  store::testing::SyntaxStore store({
      {1, "<< /XObject << /Fm 2 0 R /Im 3 0 R >> >>"},
      {2, "<< /Subtype /Form /BBox [1 2 30 40] /Matrix [2 0 0 2 5 6] >>"},
      {3, "<< /Subtype /Image /Width 1 /Height 1 >>"},
  });
  const PlayCase cases[] = {
      {"q Q", "q; Q; "},
      {"/Span BMC EMC", "BMC /Span; EMC; "},
      {"1 2 3 4 5 6 cm", "cm 1 2 3 4 5 6; "},
      {"0.5 w 2 J 1 j 4 M [1 2] 3 d 50 i", "w 0.5; J 2; j 1; M 4; d [ 1 2 ] 3; i 50; "},
      {"0 0 m 1 1 l S", "path m 0 0 l 1 1 stroke 1 fill 2 clip 2 box 0 0 1 1; "},
      {"0 0 5 5 re W* n", "path m 0 0 l 5 0 l 5 5 l 0 5 h stroke 0 fill 2 clip 1 box 0 0 5 5; "},
      {"0 0 5 5 re B*", "path m 0 0 l 5 0 l 5 5 l 0 5 h stroke 1 fill 1 clip 2 box 0 0 5 5; "},
      {"/Fm Do", "form /Fm 2 0 0 2 5 6 box 1 2 29 38; "},
      {"/Im Do", "Do /Im; "},
      {"/Sh sh", "sh /Sh; "},
      {"/Saturation ri", "ri 2; "},
      {"/P CS /P cs", "CS 3 /P; cs 3 /P; "},
      {"0.5 G 1 0 0 RG 0 0 0 1 K", "CS 0; SC 0.5; CS 1; SC 1 0 0; CS 2; SC 0 0 0 1; "},
      {"0.25 0.5 sc 1 /Pat scn", "sc 0.25 0.5; sc 1 /Pat; "},
      {"BT 1 Tc 2 Tw 50 Tz 3 TL /F 9 Tf 2 Tr 4 Ts ET",
       "BT{; Tc 1; Tw 2; Tz 0.5; TL 3; Tf /F 9; Tr 2; Ts 4; ET; }; "},
      {"BT 1 2 Td 3 4 TD 1 0 0 1 7 8 Tm T* ET",
       "BT{; Td 1 2; TD 3 4; Tm 1 0 0 1 7 8; T*; ET; }; "},
      {"BT (a) Tj [(b) 5 (c)] TJ (d) ' 1 2 (e) \" ET",
       "BT{; Tj (a); TJ [ (b) 5 (c) ]; T*; Tj (d); Tw 1; Tc 2; T*; Tj (e); ET; }; "},
      {"BX /unknown_op EX", "BX; EX; "},
      {"BI /W 1 /H 1 /BPC 8 /CS /G ID x EI", "BI 1x1 1 samples 1 bytes; "},
  };
  ExpectPlays(std::begin(cases), std::end(cases), store.Dict(1));
}

TEST(DisplayListPlayer, ReplayedMatricesTakeANewTranslation) {
  const PlayCase cases[] = {
      {"1 2 3 4 5 6 cm 1 2 3 4 7 8 cm 1 2 3 4 7 8 cm",
       "cm 1 2 3 4 5 6; cm 1 2 3 4 7 8; cm 1 2 3 4 7 8; "},
      {"BT 2 0 0 2 1 1 Tm 2 0 0 2 9 9 Tm ET", "BT{; Tm 2 0 0 2 1 1; Tm 2 0 0 2 9 9; ET; }; "},
      // A replay between two operands that read live numbers keeps both in
      // step.
      {"2 w 1 0 0 1 5 5 cm 2 w 1 0 0 1 6 6 cm 3 w",
       "w 2; cm 1 0 0 1 5 5; w 2; cm 1 0 0 1 6 6; w 3; "},
  };
  ExpectPlays(std::begin(cases), std::end(cases));
}

TEST(DisplayListPlayer, NestingLevels) {
  const PlayCase cases[] = {
      // An unbalanced q: the level ends with the content.
      {"q 1 w q 2 w", "q; w 1; q; w 2; "},
      // A Q with no open q, an ET with no open text object: passed over,
      // the play goes on.
      {"Q 1 w ET 2 w Q Q 3 w", "w 1; w 2; w 3; "},
      {"q Q Q 1 w", "q; Q; w 1; "},
      // BT without ET or Q: an empty text object, the rest plays around it.
      {"BT /F 9 Tf (a) Tj", "BT{; }; Tf /F 9; Tj (a); "},
      // q ... Q inside a text object is part of it.
      {"BT q 1 0 0 rg Q (x) Tj ET 1 w",
       "BT{; q; cs 1; sc 1 0 0; Q; Tj (x); ET; }; w 1; "},
      // ... also when only that pair would end it.
      {"BT q Q (x) Tj", "BT{; }; q; Q; Tj (x); "},
      // A Q inside a text object closes it and the save level around it.
      {"q BT (a) Tj Q (b) Tj", "q; BT{; Tj (a); Q; }; Tj (b); "},
      // ET closes the innermost text object only ...
      {"BT BT (a) Tj ET (b) Tj ET 1 w", "BT{; BT{; Tj (a); ET; }; Tj (b); ET; }; w 1; "},
      // ... and never a save level opened inside it: such an ET is passed
      // over, and the text object, left without its end, is empty.
      {"BT q ET Q 1 w", "BT{; }; q; Q; w 1; "},
      // A Q that cannot close anything does not end a text object.
      {"BT Q (a) Tj ET 1 w", "BT{; Tj (a); ET; }; w 1; "},
  };
  ExpectPlays(std::begin(cases), std::end(cases));
}

TEST(DisplayListPlayer, APageDoesNotLoseItsOpeningLevelToAStrayQ) {
  // The page's list opens with a q of its own; a stray Q of the content
  // leaves it open, so the state set before the Q holds after it.
  auto list = MakeList("1 w Q 2 w Q Q 3 w");
  list->RecordOpeningGSave();
  EXPECT_EQ(Played(*list), "q; w 1; w 2; w 3; ");
  // A balanced Q still closes its own q.
  auto balanced = MakeList("q 1 w Q 2 w");
  balanced->RecordOpeningGSave();
  EXPECT_EQ(Played(*balanced), "q; q; w 1; Q; w 2; ");
}

TEST(DisplayListPlayer, APathLeftInTheContentIsNotReadTwiceAtOneOffset) {
  auto list = MakeList("0 0 m 4 0 l 4 4 l f");
  list->set_path_point_budget(0);
  auto* record = static_cast<const testing::MemoryContentRecord*>(&list->content_record());
  mvk::transient_heap sink_heap(4096, 1024);
  RecordingConsumer consumer;
  consumer.sink.emplace(sink_heap);
  const std::string path = "path m 0 0 l 4 0 l 4 4 stroke 0 fill 0 clip 2 box 0 0 4 4; ";
  list->Play(consumer);
  EXPECT_EQ(consumer.Text(), path);
  const int opened = record->opened;
  // The sink still holds the path of that offset: played again, the points
  // come from it without opening the content again.
  consumer.lines.clear();
  list->Play(consumer);
  EXPECT_EQ(consumer.Text(), path);
  EXPECT_EQ(record->opened, opened);
}

TEST(DisplayListPlayer, ATextObjectOfNoEntriesPlaysAndChargesNothing) {
  auto list = MakeList("BT ET");
  TextBracketConsumer consumer;
  list->Play(consumer);
  EXPECT_EQ(consumer.Text(), "BT{; ET; }; ");
  // The BT and the ET, nothing between.
  EXPECT_EQ(consumer.GetEntryIndex(), 2u);
}

// On each clip path, takes the clip-only paths that follow it as a clip
// does, writing each taken path as "take".
class ClipTakingConsumer : public RecordingConsumer {
 public:
  void DoPath(PlaybackCursor& cursor, bool wanted, PathIterator begin, PathIterator end,
              bool stroke, int fill_rule, int clip_rule) override {
    RecordingConsumer::DoPath(cursor, wanted, begin, end, stroke, fill_rule, clip_rule);
    if (clip_rule == dl::kNoRule) return;
    DisplayList::TakeFollowingClipPaths(*this, cursor, [&](PathIterator b, PathIterator e, int rule) {
      std::string line = "take";
      for (PathIterator p = b; !(p == e); ++p) line += " " + testing::Num(p->x);
      Add(line + " rule " + std::to_string(rule));
    });
  }
};

TEST(DisplayListPlayer, ClipPathsThatFollowAClipAreTakenWithIt) {
  const PlayCase cases[] = {
      {"0 0 m 4 0 l 0 4 l W n 1 0 m 2 0 l 0 2 l W* n 5 w",
       "path m 0 0 l 4 0 l 0 4 stroke 0 fill 2 clip 0 box 0 0 4 4; take 1 2 0 rule 1; w 5; "},
      // Marked content between them plays as it comes; the run goes on.
      {"0 0 m 4 0 l 0 4 l W n /A BMC 1 0 m 2 0 l 0 2 l W n EMC 3 0 m W n 1 w",
       "path m 0 0 l 4 0 l 0 4 stroke 0 fill 2 clip 0 box 0 0 4 4; BMC /A; take 1 2 0 rule 0; "
       "EMC; take 3 rule 0; w 1; "},
      // A clip path that also paints ends the run and plays as usual.
      {"0 0 m 4 0 l W n 1 0 m 2 0 l W f",
       "path m 0 0 l 4 0 stroke 0 fill 2 clip 0 box 0 0 4 0; "
       "path m 1 0 l 2 0 stroke 0 fill 0 clip 0 box 1 0 1 0; "},
      // So does anything else: an inline image, text, a plain path.
      {"0 0 m W n BI /W 1 /H 1 /BPC 8 /CS /G ID x EI 1 0 m W n",
       "path m 0 0 stroke 0 fill 2 clip 0 box 0 0 0 0; BI 1x1 1 samples 1 bytes; "
       "path m 1 0 stroke 0 fill 2 clip 0 box 1 0 2.22045e-16 0; "},
      {"0 0 m W n BT (a) Tj ET", "path m 0 0 stroke 0 fill 2 clip 0 box 0 0 0 0; BT; Tj (a); ET; "},
      {"0 0 m W n 1 0 m S", "path m 0 0 stroke 0 fill 2 clip 0 box 0 0 0 0; "
                            "path m 1 0 stroke 1 fill 2 clip 2 box 1 0 2.22045e-16 0; "},
  };
  for (const PlayCase& c : cases) {
    auto list = MakeList(c.content);
    ClipTakingConsumer consumer;
    list->Play(consumer);
    EXPECT_EQ(consumer.Text(), c.calls) << c.content;
  }
  // Every entry taken counts as an entry played.
  auto list = MakeList("0 0 m W n /A BMC 1 0 m W n EMC 2 w");
  ClipTakingConsumer consumer;
  list->Play(consumer);
  EXPECT_EQ(consumer.GetEntryIndex(), 5u);
}

// One count for a play and the plays inside it, started afresh by the next
// outermost play; every entry past the budget fails, so that each open play
// ends at its next entry.
TEST(ContentWork, OneBudgetForAPlayAndThePlaysInside) {
  const testing::OperatorBudget budget(10);
  {
    const ContentWorkScope page;
    ContentWorkScope::Charge(4);
    {
      const ContentWorkScope form;
      ContentWorkScope::Charge(6);
      EXPECT_FALSE(ContentWorkScope::spent());
      EXPECT_THROW(ContentWorkScope::CountEntry(), mvk::content_too_complex);
    }
    EXPECT_TRUE(ContentWorkScope::spent());
    EXPECT_THROW(ContentWorkScope::CountEntry(), mvk::content_too_complex);
  }
  const ContentWorkScope next_page;
  EXPECT_FALSE(ContentWorkScope::spent());
  EXPECT_NO_THROW(ContentWorkScope::Charge(10));
}

// A list's entries count: five play in a budget of five, not in four.
TEST(ContentWork, AListPlaysWithinTheBudget) {
  for (const std::int64_t operators : {5, 4}) {
    const testing::OperatorBudget budget(operators);
    auto list = MakeList("1 w 2 w 3 w 4 w 5 w");
    ClipTakingConsumer consumer;
    if (operators == 5)
      EXPECT_NO_THROW(list->Play(consumer));
    else
      EXPECT_THROW(list->Play(consumer), mvk::content_too_complex);
  }
}

TEST(ContentNesting, PastTheCapEndsInCorruptDataNestedTooDeeply) {
  std::vector<std::unique_ptr<ContentNestingScope>> open;
  for (int i = 0; i < kMaxContentNesting; ++i) open.push_back(std::make_unique<ContentNestingScope>());
  EXPECT_EQ(ContentNestingScope::depth(), kMaxContentNesting);
  EXPECT_THROW(ContentNestingScope(), mvk::content_nested_too_deeply);
  try {
    ContentNestingScope past;
  } catch (const mvk::corrupt_data&) {
  }
  open.clear();
  EXPECT_EQ(ContentNestingScope::depth(), 0);
}

}  // namespace
}  // namespace morvane::pdf::content
