// Values are shared and released on any thread: counts are atomic and the
// atom table is used under its mutex. Eight threads intern, copy and
// release strings, dictionaries and vectors at once; the sanitizer build
// reports any race on the counts or the table as a failure.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "docapi/uft/atoms.h"
#include "docapi/uft/dict.h"
#include "docapi/uft/runtime_impl.h"
#include "docapi/uft/string.h"
#include "docapi/uft/string_buffer.h"
#include "docapi/uft/vector.h"
#include "tests/support/guarded_thread.h"

namespace uft {
namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 3000;
constexpr int kNames = 61;

std::string nameOf(int i) { return "concurrent-name-" + std::to_string(i); }

TEST(Concurrency, EightThreadsInternCopyAndReleaseAtOnce) {
  RuntimeImpl& runtime = RuntimeImpl::current();
  const std::uint32_t liveBefore = runtime.liveAtomCount();

  // Read-only structures every thread shares.
  Dict shared = Dict::create();
  Vector sharedItems = Vector::create();
  for (int i = 0; i < 40; ++i) {
    shared.set(Value::fromInt(i), String(nameOf(i).c_str()));
    sharedItems.append(String(nameOf(i).c_str()).atom());
  }
  const std::string sharedText(shared.toString().view());

  std::atomic<int> failures{0};
  {
    std::vector<std::unique_ptr<folivo::testing::GuardedThread>> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.push_back(std::make_unique<folivo::testing::GuardedThread>([&, t] {
        std::vector<String> kept;
        for (int round = 0; round < kRounds; ++round) {
          const int n = (round * 7 + t * 13) % kNames;
          const std::string name = nameOf(n);
          // Interned and dropped at once: the last holder's free path
          // races with other threads' interns of the same text.
          const String atom = String(name.c_str()).atom();
          if (atom.view() != name || !atom.isAtom()) ++failures;
          if (String::atomForId(atom.atomId()).word() != atom.word()) ++failures;
          if (round % 5 == 0) kept.push_back(atom);
          if (kept.size() > 20) kept.erase(kept.begin());

          // Copies of shared structures, read and then made private.
          Dict dict = shared;
          if (String(dict.get(Value::fromInt(n % 40))).view() != nameOf(n % 40)) ++failures;
          Vector items = sharedItems;
          if (items[n % 40].word() != sharedItems[n % 40].word()) ++failures;
          if (round % 16 == 0) {
            dict.makeUnique();
            dict.set(atom, Value::fromInt(round));
            items.makeUnique();
            items.append(atom);
            StringBuffer text(String("thread "));
            text.append(std::int32_t{t});
            text.append(' ');
            text.append(atom);
            if (text.toString().view() != "thread " + std::to_string(t) + " " + name) ++failures;
          }
        }
      }));
    }
    for (auto& thread : threads) thread->JoinOrAbort();
  }
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(shared.toString().view(), sharedText);
  EXPECT_EQ(shared.block()->count(), 1u);
  EXPECT_EQ(sharedItems.block()->count(), 1u);
  sharedItems.release();
  // Every atom the threads made is gone again.
  EXPECT_EQ(runtime.liveAtomCount(), liveBefore);
  EXPECT_EQ(atom::get(atom::kValue).block()->count(), 1001u);
}

}  // namespace
}  // namespace uft
