/*
 * Checks the change count and the store swap on the shared pasteboard, with a store that counts
 * its writes.
 */
#include "platform/ui/pasteboard.h"

#include <gtest/gtest.h>

#include <memory>

namespace platform::ui {
namespace {

class CountingStore final : public Pasteboard::Store {
 public:
  explicit CountingStore(int* sets) : sets_(sets) {}
  void SetText(const std::string& text) override {
    ++*sets_;
    text_ = text;
  }
  std::optional<std::string> Text() const override { return text_; }

 private:
  int* sets_;
  std::optional<std::string> text_;
};

TEST(PasteboardTest, EveryChangeIsCountedAndTheStoreHoldsTheText) {
  Pasteboard& board = Pasteboard::General();
  // The board outlives each test, so this clears earlier text, and counts are compared with a
  // start taken after the swap.
  board.SetStore(nullptr);
  const std::int64_t start = board.ChangeCount();
  EXPECT_FALSE(board.String());
  board.SetString("alpha");
  board.SetString("alpha");  // the same text again is still a change
  EXPECT_EQ(board.ChangeCount(), start + 2);
  EXPECT_EQ(board.String(), "alpha");

  int sets = 0;
  board.SetStore(std::make_unique<CountingStore>(&sets));
  EXPECT_FALSE(board.String());  // a new store starts empty
  board.SetString("beta");
  EXPECT_EQ(sets, 1);
  EXPECT_EQ(board.String(), "beta");
  board.ChangedElsewhere();
  // Two writes of "alpha", the swap, "beta" and the outside report make five.
  EXPECT_EQ(board.ChangeCount(), start + 5);
  // CountingStore points at the local sets, so it must go before this scope ends.
  board.SetStore(nullptr);
}

}  // namespace
}  // namespace platform::ui
