// The display list: back-references on the writer's and the reader's side,
// lazy parsing (a consumer that stops early leaves the rest unparsed),
// failures (every valid entry plays, then the first failure is thrown),
// nested plays, paths left in the content stream, interruption, and two
// threads playing one list while it parses.
#include "engine/content/content_dl.h"

#include <gtest/gtest.h>

#include <boost/thread/exceptions.hpp>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/testing/recording_consumer.h"
#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/testing/pdf_syntax.h"
#include "tests/support/guarded_thread.h"

namespace morvane::pdf::content {
namespace {

using testing::MakeList;
using testing::PlayText;
using testing::RecordingConsumer;

// The opcode bytes the writer left, as numbers.
std::vector<int> Opcodes(ContentDL& list) {
  std::vector<int> opcodes;
  for (auto at = list.start(); !(at == list.published_top());)
    opcodes.push_back(dl::OpcodeStream::Read(at));
  return opcodes;
}

void ParseAll(ContentDL& list) {
  while (list.parsing()) list.ParseMore(nullptr);
}

TEST(ContentDL, RepeatedMatrixIsOneByteAndItsTranslation) {
  auto list = MakeList("1 0 0 1 10 20 cm 1 0 0 1 10 20 cm 1 0 0 1 30 40 cm 2 0 0 2 0 0 cm");
  ParseAll(*list);
  EXPECT_EQ(Opcodes(*list), (std::vector<int>{4, 39, 39, 4}));
  // The first entry's six numbers, then e and f twice, then six again.
  EXPECT_EQ(list->numbers().size(), 6u + 2 + 2 + 6);
  EXPECT_EQ(PlayText(*list),
            "cm 1 0 0 1 10 20; cm 1 0 0 1 10 20; cm 1 0 0 1 30 40; cm 2 0 0 2 0 0; ");
}

TEST(ContentDL, RecentEntryTableKeepsTheMostRecent217) {
  std::string content;
  std::string played;
  auto w = [&](int v) {
    content += std::to_string(v) + " w ";
    played += "w " + std::to_string(v) + "; ";
  };
  for (int v = 0; v < 217; ++v) w(v);  // slots 0 to 216
  w(0);    // a back-reference: slot 0 becomes the most recent
  w(217);  // evicts the least recent, slot 1 (value 1)
  w(0);    // still there
  w(1);    // evicted: written in full, into slot 2 (value 2, least recent)
  w(217);  // slot 1
  w(2);    // evicted: in full
  auto list = MakeList(content);
  ParseAll(*list);
  const std::vector<int> opcodes = Opcodes(*list);
  ASSERT_EQ(opcodes.size(), 223u);
  EXPECT_EQ(std::vector<int>(opcodes.end() - 6, opcodes.end()),
            (std::vector<int>{39, 5, 39, 5, 40, 5}));
  // The reader's table numbers its slots as the writer's did.
  EXPECT_EQ(PlayText(*list), played);

  // 218 distinct values and the first again: written in full.
  content.clear();
  played.clear();
  for (int v = 0; v < 218; ++v) w(v);
  w(0);
  auto full = MakeList(content);
  ParseAll(*full);
  EXPECT_EQ(Opcodes(*full).back(), 5);
  EXPECT_EQ(PlayText(*full), played);
}

TEST(ContentDL, EntriesOfEveryRegisteredKindRepeatAsOneByte) {
  auto list = MakeList(
      "1 w 1 w 1 J 1 J 1 j 1 j 2 M 2 M [1] 0 d [1] 0 d 0 i 0 i /Perceptual ri /Perceptual ri "
      "/C cs /C cs 0.5 g 0.5 g 1 0 0 rg 1 0 0 rg 0 0 0 1 k 0 0 0 1 k 1 2 sc 1 2 sc "
      "BT 1 Tc 1 Tc 1 Tw 1 Tw 50 Tz 50 Tz 2 TL 2 TL /F 9 Tf /F 9 Tf 1 Tr 1 Tr 3 Ts 3 Ts "
      "1 1 Td 1 1 Td 1 1 TD 1 1 TD 1 0 0 1 5 5 Tm 1 0 0 1 6 6 Tm ET 1 w 1 J");
  ParseAll(*list);
  const std::vector<int> opcodes = Opcodes(*list);
  int back_references = 0;
  for (int opcode : opcodes) back_references += opcode >= 39;
  EXPECT_EQ(back_references, 24);
  EXPECT_EQ(PlayText(*list),
            "w 1; w 1; J 1; J 1; j 1; j 1; M 2; M 2; d [ 1 ] 0; d [ 1 ] 0; i 0; i 0; ri 0; ri 0; "
            "cs 3 /C; cs 3 /C; cs 0; sc 0.5; cs 0; sc 0.5; cs 1; sc 1 0 0; cs 1; sc 1 0 0; cs 2; "
            "sc 0 0 0 1; cs 2; sc 0 0 0 1; sc 1 2; sc 1 2; BT; Tc 1; Tc 1; Tw 1; Tw 1; Tz 0.5; "
            "Tz 0.5; TL 2; TL 2; Tf /F 9; Tf /F 9; Tr 1; Tr 1; Ts 3; Ts 3; Td 1 1; Td 1 1; "
            "TD 1 1; TD 1 1; Tm 1 0 0 1 5 5; Tm 1 0 0 1 6 6; ET; w 1; J 1; ");
}

// Stops the play at its n-th entry.
class StoppingConsumer : public RecordingConsumer {
 public:
  explicit StoppingConsumer(int stop_at) : stop_at_(stop_at) {}
  void BeginEntry() override {
    if (++seen_ == stop_at_) throw Stop();
    RecordingConsumer::BeginEntry();
  }
  struct Stop {};

 private:
  int stop_at_;
  int seen_ = 0;
};

TEST(ContentDL, AConsumerThatStopsEarlyLeavesTheRestUnparsed) {
  std::string content;
  for (int i = 0; i < 50; ++i) content += "q " + std::to_string(i) + " w Q ";
  auto list = MakeList(content);
  StoppingConsumer early(4);
  EXPECT_THROW(list->Play(early), StoppingConsumer::Stop);
  EXPECT_EQ(early.Text(), "q; w 0; Q; ");
  EXPECT_TRUE(list->parsing());
  EXPECT_LT(Opcodes(*list).size(), 10u);
  // A later play parses the rest.
  RecordingConsumer all;
  list->Play(all);
  EXPECT_FALSE(list->parsing());
  EXPECT_EQ(all.lines.size(), 150u);
}

TEST(ContentDL, AFailurePlaysEveryValidEntryThenThrows) {
  // The first failure is the one thrown; bad operators lose only
  // themselves; what cannot be stepped over ends the content.
  auto list = MakeList("1 w 2 w 1.0 J q 3 w Q -1 i 4 w (never closed");
  for (int play = 0; play < 2; ++play) {
    RecordingConsumer consumer;
    EXPECT_THROW(list->Play(consumer), mvk::corrupt_data);
    EXPECT_EQ(consumer.Text(), "w 1; w 2; q; w 3; Q; w 4; ");
  }
  // Tenth operator: the first nine play on every play.
  std::string content;
  for (int i = 1; i < 10; ++i) content += std::to_string(i) + " w ";
  auto tenth = MakeList(content + "5 Tj");
  EXPECT_EQ(PlayText(*tenth), "w 1; w 2; w 3; w 4; w 5; w 6; w 7; w 8; w 9; throws");
  EXPECT_EQ(PlayText(*tenth), "w 1; w 2; w 3; w 4; w 5; w 6; w 7; w 8; w 9; throws");
  // Empty content: the first parse finishes at once.
  auto empty = MakeList("");
  empty->ParseMore(nullptr);
  EXPECT_FALSE(empty->parsing());
  EXPECT_EQ(PlayText(*empty), "");
}

TEST(ContentDL, NestingLevels) {
  EXPECT_EQ(PlayText("q 1 w q 2 w Q 3 w Q 4 w"), "q; w 1; q; w 2; Q; w 3; Q; w 4; ");
  // An open level ends with the content.
  EXPECT_EQ(PlayText("q q 1 w"), "q; q; w 1; ");
  // A text object without ET: empty, what follows plays around it.
  EXPECT_EQ(PlayText("BT /F 9 Tf"), "BT; Tf /F 9; ");
}

// Plays a form's list where the form is drawn.
class FormPlayingConsumer : public RecordingConsumer {
 public:
  explicit FormPlayingConsumer(ContentDL& form) : form_(form) {}
  void DoXObject(std::string_view name, const Matrix& m, const Rectangle& box) override {
    dl::RecentEntryTable* before = recent_entries();
    DoForm(form_);
    table_restored = recent_entries() == before;
  }
  bool table_restored = false;

 private:
  ContentDL& form_;
};

TEST(ContentDL, NestedPlaysGiveBackTheConsumersTable) {
  store::testing::SyntaxStore store({
      {1, "<< /XObject << /Fm 2 0 R >> >>"},
      {2, "<< /Subtype /Form /BBox [0 0 1 1] >>"},
  });
  auto page = MakeList("1 w 2 J /Fm Do 1 w 2 J 1 w", store.Dict(1));
  auto form = MakeList("5 w 5 w 2 J 5 w");
  FormPlayingConsumer consumer(*form);
  page->Play(consumer);
  EXPECT_TRUE(consumer.table_restored);
  EXPECT_EQ(consumer.Text(), "w 1; J 2; w 5; w 5; J 2; w 5; w 1; J 2; w 1; ");
  EXPECT_EQ(consumer.recent_entries(), nullptr);

  // A consumer that throws leaves its table as it was.
  StoppingConsumer stopping(2);
  dl::RecentEntryTable outer;
  stopping.set_recent_entries(&outer);
  EXPECT_THROW(page->Play(stopping), StoppingConsumer::Stop);
  EXPECT_EQ(stopping.recent_entries(), &outer);
}

TEST(ContentDL, PathsOverTheBudgetAreReadAgainFromTheContent) {
  const std::string content =
      "0 0 m 1 1 l S 2 2 m 3 3 l 4 4 l f q 5 5 6 6 re W n 7 7 m 8 8 l S Q";
  auto list = MakeList(content);
  list->set_path_point_budget(3);
  auto* record = static_cast<const testing::MemoryContentRecord*>(&list->content_record());
  mvk::transient_heap sink_heap(4096, 1024);
  RecordingConsumer with_sink;
  with_sink.sink.emplace(sink_heap);
  list->Play(with_sink);
  // The second path is the first the list cannot hold: it opens a group
  // whose box grows with the paths after it.
  EXPECT_EQ(with_sink.Text(),
            "path m 0 0 l 1 1 stroke 1 fill 2 clip 2 box 0 0 1 1; "
            "path m 2 2 l 3 3 l 4 4 stroke 0 fill 0 clip 2 box 2 2 2 2; q; "
            "path m 5 5 l 11 5 l 11 11 l 5 11 h stroke 0 fill 2 clip 0 box 2 2 9 9; "
            "path m 7 7 l 8 8 stroke 1 fill 2 clip 2 box 2 2 9 9; Q; ");
  const std::string full =
      "path m 0 0 l 1 1 stroke 1 fill 2 clip 2 box 0 0 1 1; "
      "path m 2 2 l 3 3 l 4 4 stroke 0 fill 0 clip 2 box 2 2 9 9; q; "
      "path m 5 5 l 11 5 l 11 11 l 5 11 h stroke 0 fill 2 clip 0 box 2 2 9 9; "
      "path m 7 7 l 8 8 stroke 1 fill 2 clip 2 box 2 2 9 9; Q; ";
  // Without a sink such a path plays without points.
  RecordingConsumer without_sink;
  list->Play(without_sink);
  EXPECT_EQ(without_sink.lines[1], "path stroke 0 fill 0 clip 2 box 2 2 9 9");
  // Played again, the paths are read again from the content.
  const int opened = record->opened;
  RecordingConsumer again;
  again.sink.emplace(sink_heap);
  list->Play(again);
  EXPECT_EQ(again.Text(), full);
  EXPECT_GT(record->opened, opened);
}

TEST(ContentDL, PathsLeftInTheContentShareBoxesTenAtATime) {
  std::string content;
  for (int i = 0; i < 12; ++i)
    content += std::to_string(i) + " 0 m " + std::to_string(i) + " 1 l S ";
  // A path far into the content has its offset in two words.
  content = "%" + std::string(17 << 20, 'x') + "\n" + content;
  auto list = MakeList(content);
  list->set_path_point_budget(0);
  mvk::transient_heap sink_heap(4096, 1024);
  RecordingConsumer consumer;
  consumer.sink.emplace(sink_heap);
  list->Play(consumer);
  ASSERT_EQ(consumer.lines.size(), 12u);
  EXPECT_EQ(consumer.lines[0], "path m 0 0 l 0 1 stroke 1 fill 2 clip 2 box 0 0 0 1");
  // Each entry of a group sees the group's box as it stood when it was
  // played: grown by every path before it.
  EXPECT_EQ(consumer.lines[3], "path m 3 0 l 3 1 stroke 1 fill 2 clip 2 box 0 0 3 1");
  EXPECT_EQ(consumer.lines[10],
            "path m 10 0 l 10 1 stroke 1 fill 2 clip 2 box 10 0 1.77636e-15 1");
  EXPECT_EQ(consumer.lines[11], "path m 11 0 l 11 1 stroke 1 fill 2 clip 2 box 10 0 1 1");
  // Played again, every entry of a group sees the whole group's box.
  RecordingConsumer again;
  again.sink.emplace(sink_heap);
  list->Play(again);
  EXPECT_EQ(again.lines[3], "path m 3 0 l 3 1 stroke 1 fill 2 clip 2 box 0 0 9 1");
}

// Content whose first reading is interrupted after its first block.
class InterruptedRecord : public testing::MemoryContentRecord {
 public:
  using MemoryContentRecord::MemoryContentRecord;

  class Source : public mvk::data_block_stream {
   public:
    Source(std::string first, std::string rest, bool interrupt)
        : first_(std::move(first)), rest_(std::move(rest)), interrupt_(interrupt) {}
    mvk::data_block next_block() override {
      const std::string* block = step_ == 0 ? &first_ : step_ == 1 ? &rest_ : nullptr;
      if (step_ == 1 && interrupt_) throw boost::thread_interrupted();
      ++step_;
      if (!block || block->empty()) return {};
      return mvk::make_data_block_copy(block->data(), block->size());
    }
    void rewind() override { step_ = 0; }
    bool at_end() override { return step_ > 1; }

   private:
    std::string first_, rest_;
    bool interrupt_;
    int step_ = 0;
  };

  mvk::owned_data_block_stream OpenContentStream() const override {
    return mvk::make_engine_unique<Source>("1 w q ", "2 w Q 3 w", opened++ == 0);
  }
};

TEST(ContentDL, AnInterruptedParseResumesAndLetsTheNextPlayerIn) {
  ContentDL list(mvk::make_engine_unique<InterruptedRecord>(""));
  RecordingConsumer first;
  EXPECT_THROW(list.Play(first), boost::thread_interrupted);
  EXPECT_EQ(first.Text(), "w 1; q; ");
  EXPECT_EQ(first.recent_entries(), nullptr);
  EXPECT_TRUE(list.parsing());
  // The busy flag is clear: the next play parses on from the last entry.
  EXPECT_EQ(PlayText(list), "w 1; q; w 2; Q; w 3; ");
}

TEST(ContentDL, TwoThreadsPlayOneListWhileItParses) {
  std::string content;
  for (int i = 0; i < 400; ++i)
    content += "q 1 0 0 1 " + std::to_string(i) + " 0 cm 0 0 m 10 10 l S BT /F 12 Tf (" +
               std::to_string(i) + ") Tj ET Q ";
  const std::string expected = PlayText(content);
  auto list = MakeList(content);
  std::string played[2];
  {
    auto play = [&](int k) {
      ContextLock lock;
      RecordingConsumer consumer;
      list->Play(consumer);
      played[k] = consumer.Text();
    };
    folivo::testing::GuardedThread a([&] { play(0); });
    folivo::testing::GuardedThread b([&] { play(1); });
  }
  EXPECT_EQ(played[0], expected);
  EXPECT_EQ(played[1], expected);
  EXPECT_FALSE(list->parsing());
}

}  // namespace
}  // namespace morvane::pdf::content
