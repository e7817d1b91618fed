#include "engine/foundation/base/transaction_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace morvane::pdf::transactions {
namespace {

// What the manager did to its store.
struct FakeStore : VersionedStore {
  void SetCurrentVersion(std::uint64_t v) override { version = v; }
  void DiscardVersionsFrom(std::uint64_t v) override { discarded.push_back(v); }
  void SetAsideVersionsFrom(std::uint64_t v) override { aside.push_back("aside " + std::to_string(v)); }
  void RestoreVersionsSetAside() override { aside.push_back("restore"); }
  void DiscardVersionsSetAside() override { aside.push_back("drop"); }
  void SetModified(bool m) override { modified = m; }
  std::uint64_t WriteCount() const override { return writes; }

  std::uint64_t version = 99;
  std::vector<std::uint64_t> discarded;
  // What it was asked to set aside, restore and drop, in order.
  std::vector<std::string> aside;
  std::optional<bool> modified;
  std::uint64_t writes = 0;
};

struct State {
  std::uint64_t index;
  std::uint64_t redo_count;
  std::optional<std::string> undo_label;
  std::optional<std::string> redo_label;
  bool operator==(const State&) const = default;
};

struct FakeClient : TransactionManagerClient {
  void StateChanged(std::uint64_t index, std::uint64_t redo_count,
                    const std::optional<std::string>& undo_label,
                    const std::optional<std::string>& redo_label) override {
    states.push_back({index, redo_count, undo_label, redo_label});
  }
  void OverflowOccurred() override { ++overflows; }

  std::vector<State> states;
  int overflows = 0;
};

// Every call of a record's functions: {label of the record, phase, dirty}.
struct Call {
  std::string who;
  std::int32_t phase;
  bool dirty;
  bool operator==(const Call&) const = default;
};

class TransactionManagerTest : public ::testing::Test {
 protected:
  TransactionManagerTest() : manager(store) { manager.SetClient(&client); }

  TransactionFunction Logger(const std::string& who) {
    return [this, who](const TransactionInfo& info) {
      calls.push_back({who, info.phase, info.dirty});
    };
  }
  std::uint64_t RecordWith(std::vector<TransactionFunction> functions) {
    TransactionLock lock(manager, TransactionLock::kRecord);
    return manager.Record(lock, std::move(functions), {"", ""});
  }
  std::uint64_t Record(const std::string& name) {
    TransactionLock lock(manager, TransactionLock::kRecord);
    return manager.Record(lock, Logger(name), Logger(name), {"Undo " + name, "Redo " + name});
  }
  std::uint64_t RecordPending(const std::string& name) {
    TransactionLock lock(manager, TransactionLock::kRecord);
    return manager.RecordPending(lock, {Logger(name), Logger(name)}, {"Undo " + name, "Redo " + name});
  }

  FakeStore store;
  FakeClient client;
  TransactionManager manager;
  std::vector<Call> calls;
};

TEST_F(TransactionManagerTest, StartsAtTheBaseRecordAndVersionZero) {
  EXPECT_EQ(store.version, 0u);
  EXPECT_EQ(manager.GetCurrentIndex(), 0u);
  EXPECT_EQ(manager.GetLabels(), TransactionLabels("", ""));
  manager.Undo(3);  // nothing to undo
  manager.Redo(3);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(store.version, 0u);
}

TEST_F(TransactionManagerTest, RecordingMovesTheStoreAndTellsTheClient) {
  EXPECT_EQ(Record("A"), 1u);
  EXPECT_EQ(store.version, 1u);
  EXPECT_EQ(Record("B"), 2u);
  EXPECT_EQ(store.version, 2u);
  ASSERT_EQ(client.states.size(), 2u);
  EXPECT_EQ(client.states.back(), (State{2, 0, "Undo B", std::nullopt}));
  EXPECT_EQ(manager.GetLabels(), TransactionLabels("Undo B", ""));
  EXPECT_TRUE(calls.empty());  // recording calls no function
}

TEST_F(TransactionManagerTest, UndoAndRedoMoveTheStoreStepByStep) {
  Record("A");
  Record("B");
  manager.Undo(1);
  EXPECT_EQ(store.version, 1u);
  EXPECT_EQ(manager.GetLabels(), TransactionLabels("Undo A", "Redo B"));
  EXPECT_EQ(client.states.back(), (State{1, 1, "Undo A", "Redo B"}));
  manager.Undo(5);  // more than there is: stops at the base record
  EXPECT_EQ(store.version, 0u);
  EXPECT_EQ(manager.GetCurrentIndex(), 0u);
  EXPECT_EQ(client.states.back(), (State{0, 2, std::nullopt, "Redo A"}));
  manager.Redo(1);
  EXPECT_EQ(store.version, 1u);
  manager.Redo(9);
  EXPECT_EQ(store.version, 2u);
  EXPECT_EQ(client.states.back(), (State{2, 0, "Undo B", std::nullopt}));
  EXPECT_TRUE(store.discarded.empty());
}

TEST_F(TransactionManagerTest, FunctionsSeeTheVersionOfTheirPhase) {
  std::vector<std::pair<std::int32_t, std::uint64_t>> seen;
  auto look = [&](const TransactionInfo& info) { seen.push_back({info.phase, store.version}); };
  RecordWith({look, look});
  manager.Undo(1);
  manager.Redo(1);
  const std::vector<std::pair<std::int32_t, std::uint64_t>> expected = {
      {TransactionInfo::kBeforeUndo, 1},
      {TransactionInfo::kAfterUndo, 0},
      {TransactionInfo::kBeforeRedo, 0},
      {TransactionInfo::kAfterRedo, 1}};
  EXPECT_EQ(seen, expected);
}

TEST_F(TransactionManagerTest, RecordingAfterUndoDiscardsTheRedoTail) {
  Record("A");
  Record("B");
  Record("C");
  manager.Undo(2);
  EXPECT_EQ(Record("D"), 2u);
  EXPECT_EQ(store.discarded, std::vector<std::uint64_t>{2});  // versions 2 and 3 go
  EXPECT_EQ(manager.GetRedoCount(), 0u);
  EXPECT_EQ(manager.GetLabels(), TransactionLabels("Undo D", ""));
  manager.Undo(1);
  EXPECT_EQ(manager.GetLabels(), TransactionLabels("Undo A", "Redo D"));
}

// An edit that may be refused: its redo tail waits aside, and comes back
// whole when the edit is given up, without any of the edit's functions
// being called.
TEST_F(TransactionManagerTest, APendingEditKeepsTheRedoTailUntilItStands) {
  Record("A");
  Record("B");
  Record("C");
  manager.Undo(2);
  calls.clear();
  EXPECT_EQ(RecordPending("D"), 2u);
  EXPECT_EQ(store.version, 2u);
  EXPECT_EQ(store.aside, std::vector<std::string>{"aside 2"});
  EXPECT_TRUE(store.discarded.empty());
  EXPECT_EQ(manager.GetRedoCount(), 0u);
  EXPECT_EQ(client.states.back(), (State{2, 0, "Undo D", std::nullopt}));

  manager.AbandonPending();
  EXPECT_EQ(store.aside, (std::vector<std::string>{"aside 2", "restore"}));
  EXPECT_EQ(store.version, 1u);
  EXPECT_EQ(store.modified, true);
  EXPECT_EQ(manager.GetRedoCount(), 2u);
  EXPECT_EQ(client.states.back(), (State{1, 2, "Undo A", "Redo B"}));
  EXPECT_TRUE(calls.empty());
  manager.Redo(2);
  EXPECT_EQ(store.version, 3u);
  EXPECT_EQ(manager.GetLabels(), TransactionLabels("Undo C", ""));

  // Kept, the edit replaces the tail as a recorded one would.
  manager.Undo(2);
  store.aside.clear();
  EXPECT_EQ(RecordPending("E"), 2u);
  manager.CommitPending();
  EXPECT_EQ(store.aside, (std::vector<std::string>{"aside 2", "drop"}));
  EXPECT_EQ(manager.GetRedoCount(), 0u);
  manager.AbandonPending();  // nothing pending any more
  manager.CommitPending();
  EXPECT_EQ(store.aside.size(), 2u);
  EXPECT_EQ(manager.GetCurrentIndex(), 2u);

  // Whatever else changes the list first keeps the pending edit.
  store.aside.clear();
  calls.clear();
  EXPECT_EQ(RecordPending("F"), 3u);
  manager.Undo(1);
  EXPECT_EQ(store.aside, (std::vector<std::string>{"aside 3", "drop"}));
  EXPECT_EQ(manager.GetLabels(), TransactionLabels("Undo E", "Redo F"));
  manager.AbandonPending();
  EXPECT_EQ(manager.GetRedoCount(), 1u);
  EXPECT_EQ(calls, (std::vector<Call>{{"F", TransactionInfo::kBeforeUndo, false},
                                      {"F", TransactionInfo::kAfterUndo, true}}));
}

TEST_F(TransactionManagerTest, DiscardingNeverTakesTheCurrentRecord) {
  Record("A");
  Record("B");
  Record("C");
  manager.Undo(2);
  client.states.clear();
  manager.DiscardAfter(0);  // below the current index: only the redo tail goes
  EXPECT_EQ(store.discarded, std::vector<std::uint64_t>{2});
  EXPECT_EQ(manager.GetCurrentIndex(), 1u);
  EXPECT_EQ(store.version, 1u);
  ASSERT_EQ(client.states.size(), 1u);
  EXPECT_EQ(client.states.back(), (State{1, 0, "Undo A", std::nullopt}));
  manager.DiscardAfter(1);  // nothing left after it
  EXPECT_EQ(store.discarded.size(), 1u);
}

TEST_F(TransactionManagerTest, OneTwoAndFourFunctionsServeThePhases) {
  RecordWith({Logger("one")});
  RecordWith({Logger("two-before"), Logger("two-after")});
  RecordWith({Logger("u0"), Logger("u1"), Logger("r2"), Logger("r3")});
  manager.Undo(3);
  manager.Redo(3);
  const std::vector<Call> expected = {
      {"u0", 0, false},       {"u1", 1, true},   {"two-before", 0, false},
      {"two-after", 1, true}, {"one", 0, false}, {"one", 1, false},
      {"one", 2, false},      {"one", 3, true},  {"two-before", 2, false},
      {"two-after", 3, true}, {"r2", 2, false},  {"r3", 3, true}};
  EXPECT_EQ(calls, expected);
}

TEST_F(TransactionManagerTest, AnotherFunctionCountIsRefusedBeforeAnythingChanges) {
  Record("A");
  manager.Undo(1);
  TransactionLock lock(manager, TransactionLock::kRecord);
  EXPECT_THROW(manager.Record(lock, {Logger("x"), Logger("y"), Logger("z")}, {"", ""}),
               std::invalid_argument);
  EXPECT_THROW(manager.Record(lock, std::vector<TransactionFunction>{}, {"", ""}),
               std::invalid_argument);
  EXPECT_TRUE(store.discarded.empty());  // the redo tail is still there
}

TEST_F(TransactionManagerTest, SavedStateDecidesDirtyAndTheModifiedFlag) {
  Record("A");
  manager.MarkSaved();
  Record("B");
  manager.Undo(1);  // back at the saved record
  EXPECT_EQ(calls.back(), (Call{"B", TransactionInfo::kAfterUndo, false}));
  EXPECT_EQ(store.modified, false);
  manager.Undo(1);
  EXPECT_EQ(calls.back(), (Call{"A", TransactionInfo::kAfterUndo, true}));
  EXPECT_EQ(store.modified, true);
  manager.Redo(1);
  EXPECT_EQ(calls.back(), (Call{"A", TransactionInfo::kAfterRedo, false}));
  EXPECT_EQ(store.modified, false);
  manager.Redo(1);
  EXPECT_EQ(calls.back(), (Call{"B", TransactionInfo::kAfterRedo, true}));
  EXPECT_EQ(store.modified, true);
}

// Saving before two undos and recording afterwards: the new record has a
// state number of its own, so the document differs from what was saved.
TEST_F(TransactionManagerTest, RecordingAfterUndoingTheSavedStateStaysDirty) {
  Record("A");
  Record("B");
  Record("C");
  manager.MarkSaved();
  manager.Undo(2);
  Record("D");
  manager.Undo(1);
  EXPECT_EQ(store.modified, true);  // record 1 is A, not the saved C
  manager.Redo(1);
  EXPECT_EQ(store.modified, true);
  EXPECT_EQ(calls.back(), (Call{"D", TransactionInfo::kAfterRedo, true}));
}

// A write no record stands for (a comment) changes every version from the
// one it was made under: undoing or redoing another edit never brings the
// document back to the saved file, while a version before the write still
// is that file. Steps: e edit, w write outside the records, s save, u undo,
// r redo.
TEST(TransactionManager, AWriteOutsideTheRecordsKeepsTheDocumentModified) {
  const std::pair<std::string, bool> cases[] = {
      {"weu", true}, {"ewu", false}, {"euwr", true}, {"esuwr", true},
      {"ewsur", false}, {"eswe uur", true}, {"ewsu", true},
      {"wsee uu", false},
  };
  for (const auto& [steps, modified] : cases) {
    SCOPED_TRACE(steps);
    FakeStore store;
    TransactionManager manager(store);
    for (const char step : steps) {
      switch (step) {
        case 'e': {
          TransactionLock lock(manager, TransactionLock::kRecord);
          manager.Record(lock, NullFunctor(), NullFunctor(), {"Undo", "Redo"});
          break;
        }
        case 'w':
          ++store.writes;
          store.modified = true;
          break;
        case 's':
          manager.MarkSaved();
          store.modified = false;
          break;
        case 'u':
          manager.Undo(1);
          break;
        case 'r':
          manager.Redo(1);
          break;
        default:
          break;
      }
    }
    EXPECT_EQ(store.modified, modified);
  }
}

// A function that fails ends the walk where it stands; the manager is
// still consistent, the store's flag and the client say so, and the
// exception reaches the caller.
TEST_F(TransactionManagerTest, FailingUndoLeavesAConsistentManager) {
  Record("A");
  manager.MarkSaved();
  {
    TransactionLock lock(manager, TransactionLock::kRecord);
    // An empty after-function: the step moves, then fails.
    manager.Record(lock, Logger("B"), TransactionFunction(), {"Undo B", "Redo B"});
  }
  Record("C");
  client.states.clear();
  EXPECT_THROW(manager.Undo(3), std::bad_function_call);
  EXPECT_EQ(manager.GetCurrentIndex(), 1u);  // C undone, B moved and failed after
  EXPECT_EQ(store.version, 1u);
  EXPECT_EQ(store.modified, false);  // record 1 is the saved state
  ASSERT_EQ(client.states.size(), 1u);
  EXPECT_EQ(client.states.back(), (State{1, 2, "Undo A", "Redo B"}));
  // The mutex was released: the manager goes on working.
  EXPECT_THROW(manager.Redo(1), std::bad_function_call);
  EXPECT_EQ(manager.GetCurrentIndex(), 2u);
  EXPECT_EQ(store.modified, true);
  EXPECT_EQ(client.states.back(), (State{2, 1, "Undo B", "Redo C"}));
  manager.Redo(1);
  EXPECT_EQ(manager.GetCurrentIndex(), 3u);
}

TEST_F(TransactionManagerTest, FailingBeforeFunctionLeavesItsStepUndone) {
  Record("A");
  {
    TransactionLock lock(manager, TransactionLock::kRecord);
    manager.Record(lock, [](const TransactionInfo&) { throw std::runtime_error("no"); },
                   Logger("B"), {"Undo B", "Redo B"});
  }
  client.states.clear();
  EXPECT_THROW(manager.Undo(2), std::runtime_error);
  EXPECT_EQ(manager.GetCurrentIndex(), 2u);
  EXPECT_EQ(store.version, 2u);
  EXPECT_EQ(store.modified, true);
  ASSERT_EQ(client.states.size(), 1u);
  EXPECT_EQ(client.states.back(), (State{2, 0, "Undo B", std::nullopt}));
}

class ExhaustibleManager : public TransactionManager {
 public:
  using TransactionManager::set_state_counter;
  using TransactionManager::TransactionManager;
};

TEST(TransactionManager, ExhaustedStateNumbersAreReportedAndNothingIsRecorded) {
  FakeStore store;
  FakeClient client;
  ExhaustibleManager manager(store);
  manager.SetClient(&client);
  manager.set_state_counter(std::numeric_limits<std::uint64_t>::max() - 1);
  {
    TransactionLock lock(manager, TransactionLock::kRecord);
    EXPECT_EQ(manager.Record(lock, NullFunctor(), NullFunctor(), {"a", "a"}), 1u);
  }
  {
    TransactionLock lock(manager, TransactionLock::kRecord);
    EXPECT_EQ(manager.Record(lock, NullFunctor(), NullFunctor(), {"b", "b"}), 1u);
  }
  EXPECT_EQ(client.overflows, 1);
  EXPECT_EQ(manager.GetCurrentIndex(), 1u);
  EXPECT_EQ(store.version, 1u);
  EXPECT_EQ(manager.GetLabels(), TransactionLabels("a", ""));
  // A pending edit is not recorded either, and its redo tail stays.
  manager.Undo(1);
  {
    TransactionLock lock(manager, TransactionLock::kRecord);
    EXPECT_EQ(manager.RecordPending(lock, {NullFunctor(), NullFunctor()}, {"c", "c"}), 0u);
  }
  manager.AbandonPending();
  EXPECT_EQ(client.overflows, 2);
  EXPECT_TRUE(store.aside.empty());
  EXPECT_EQ(manager.GetLabels(), TransactionLabels("", "a"));
}

TEST(TransactionManager, OnlyARecordingLockRecords) {
  FakeStore store;
  TransactionManager manager(store);
  TransactionManager other(store);
  store.version = 7;
  {
    TransactionLock lock(manager, 0);  // republishes
    EXPECT_EQ(store.version, 0u);
    EXPECT_EQ(manager.Record(lock, NullFunctor(), NullFunctor(), {"", ""}), 0u);
  }
  EXPECT_EQ(manager.GetRedoCount(), 0u);
  EXPECT_EQ(manager.GetCurrentIndex(), 0u);
  TransactionLock foreign(other, TransactionLock::kRecord);
  EXPECT_THROW(manager.Record(foreign, NullFunctor(), NullFunctor(), {"", ""}), std::logic_error);
}

TEST(TransactionManager, AManagerMadeBeforeItsStoreBindsItLater) {
  // The viewer makes the manager before the document's file is open.
  TransactionManager manager;
  FakeClient client;
  manager.SetClient(&client);
  manager.Undo(1);
  manager.PublishCurrentVersion();
  FakeStore store;
  manager.BindStore(store);
  EXPECT_EQ(store.version, 0u);
  {
    TransactionLock lock(manager, TransactionLock::kRecord);
    EXPECT_EQ(manager.Record(lock, NullFunctor(), NullFunctor(), {"Undo", "Redo"}), 1u);
  }
  EXPECT_EQ(store.version, 1u);
  manager.Undo(1);
  EXPECT_EQ(store.version, 0u);
  EXPECT_EQ(store.modified, false);
}

TEST(TransactionManager, ALockHoldsOffUndoOnAnotherThread) {
  FakeStore store;
  TransactionManager manager(store);
  std::atomic<bool> undone{false};
  std::thread other;
  {
    TransactionLock lock(manager, TransactionLock::kRecord);
    manager.Record(lock, NullFunctor(), NullFunctor(), {"", ""});
    other = std::thread([&] {
      manager.Undo(1);
      undone = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(undone);
    EXPECT_EQ(store.version, 1u);
  }
  other.join();
  EXPECT_TRUE(undone);
  EXPECT_EQ(store.version, 0u);
}

}  // namespace
}  // namespace morvane::pdf::transactions
