// The table popover: multiple selection toggles one row a tap, reports the
// whole selection and never asks to be dismissed; single selection
// reports exactly one index and then asks; default selections keep
// repeated indices once and ignore those out of range.
#include "viewer/ui/table_popover.h"

#include <gtest/gtest.h>

#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"

namespace folivo {
namespace {

using Indices = std::vector<std::size_t>;

struct PopoverScene {
  platform::ui::testing::ManualMainLoop m;
  platform::ui::RecordingBackEnd screen{{320, 480}};
  std::vector<Indices> results;
  int dismissals = 0;
  std::shared_ptr<TablePopover> make(bool multiple, const Indices& defaults) {
    auto popover = TablePopover::initPopoverWithEntries(
        {"Red", "Green", "Blue", "Black"}, std::nullopt, multiple, defaults,
        [this](const Indices& selected) { results.push_back(selected); }, [this](TablePopover&) { ++dismissals; });
    popover->view()->set_frame({0, 0, 320, 480});
    screen.window()->AddSubview(popover->view()->shared_from_this());
    m.loop.AdvanceBy(0.1);
    return popover;
  }
  void tapRow(int row) {
    screen.Tap({160, row * 44.0 + 22});
    m.loop.AdvanceBy(0.5);
  }
};

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> bytes;
  for (int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
  return bytes;
}

TEST(TablePopover, MultipleSelectionTogglesAndNeverAsksToBeDismissed) {
  PopoverScene s;
  const auto popover = s.make(true, {1});
  s.tapRow(2);
  s.tapRow(1);
  s.tapRow(2);
  s.tapRow(0);
  EXPECT_EQ(s.results, (std::vector<Indices>{{1, 2}, {2}, {}, {0}}));
  EXPECT_EQ(s.dismissals, 0);
  EXPECT_EQ(popover->entrySelected(), Bytes({1, 0, 0, 0}));
  // The row's look follows its byte; no row stays selected as a table row.
  EXPECT_FALSE(popover->tableView().selected_index_path().has_value());
  auto* first = dynamic_cast<platform::ui::TableViewCell*>(popover->tableView().CellForItem({0, 0}));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->accessibility_hint(), "selected");
}

TEST(TablePopover, SingleSelectionReportsOneIndexThenAsksForDismissal) {
  PopoverScene s;
  const auto popover = s.make(false, {0, 3});
  s.tapRow(2);
  EXPECT_EQ(s.results, std::vector<Indices>{{2}});
  EXPECT_EQ(s.dismissals, 1);
  EXPECT_EQ(popover->entrySelected(), Bytes({0, 0, 1, 0}));
}

TEST(TablePopover, DefaultSelectionsKeepRepeatsOnceAndIgnoreIndicesOutOfRange) {
  struct Row {
    Indices defaults;
    std::vector<std::uint8_t> bytes;
  };
  const Row rows[] = {
      {{}, Bytes({0, 0, 0, 0})},
      {{2, 2, 2}, Bytes({0, 0, 1, 0})},
      {{4, 99, 1}, Bytes({0, 1, 0, 0})},
  };
  for (const Row& row : rows) {
    PopoverScene s;
    const auto popover = s.make(true, row.defaults);
    EXPECT_EQ(popover->entrySelected(), row.bytes);
    EXPECT_EQ(popover->tableView().NumberOfItems(0), 4);
    EXPECT_EQ(popover->preferred_content_size().width, TablePopover::kWidth);
  }
}

}  // namespace
}  // namespace folivo
