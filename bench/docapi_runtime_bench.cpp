// The value runtime's dictionary look-ups, in both of its modes, and atom
// interning, beside std::unordered_map on the same keys: the dictionary is
// keyed by value words (small integers or atoms), the interning table by
// text.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "docapi/uft/dict.h"
#include "docapi/uft/string.h"

namespace {

// n atoms of distinct texts, kept alive by the vector.
std::vector<uft::String> Atoms(std::int64_t n) {
  std::vector<uft::String> atoms;
  // Multiplying by a constant keeps the texts distinct while their digits vary: Key0, Key7919,
  // Key15838. Callers need n of at least 1, since they index the result and take a remainder by
  // its size.
  for (std::int64_t i = 0; i < n; ++i)
    atoms.push_back(uft::String(("Key" + std::to_string(i * 7919)).c_str()).atom());
  return atoms;
}

void BM_DictLookup(benchmark::State& state) {
  const std::vector<uft::String> keys = Atoms(state.range(0));
  uft::Dict dict = uft::Dict::create();
  for (std::size_t i = 0; i < keys.size(); ++i) dict.set(keys[i], uft::Value::fromInt(static_cast<int>(i)));
  // Read after the filling, so the label names the mode that the timed look-ups run in for this
  // size.
  state.SetLabel(dict.data().isHashed() ? "hash mode" : "array mode");
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dict.get(keys[i]).word());
    // A step of 7 shares no factor with the sizes registered below, so all keys are visited before
    // one repeats: with 4 keys the order is 0, 3, 2, 1, 0. A size divisible by 7 would touch only
    // a seventh of them.
    i = (i + 7) % keys.size();
  }
}
BENCHMARK(BM_DictLookup)->Arg(4)->Arg(16)->Arg(20)->Arg(64)->Arg(1024)->Arg(16384);

void BM_UnorderedMapLookup(benchmark::State& state) {
  const std::vector<uft::String> keys = Atoms(state.range(0));
  std::unordered_map<std::uint64_t, std::uint64_t> map;
  // The map holds bare words and owns nothing; the keys vector keeps the atoms behind them alive.
  for (std::size_t i = 0; i < keys.size(); ++i) map.emplace(keys[i].word(), uft::Value::fromInt(static_cast<int>(i)).word());
  std::size_t i = 0;
  for (auto _ : state) {
    // Each key was inserted above, so find never yields end() here.
    benchmark::DoNotOptimize(map.find(keys[i].word())->second);
    i = (i + 7) % keys.size();
  }
}
BENCHMARK(BM_UnorderedMapLookup)->Arg(4)->Arg(16)->Arg(20)->Arg(64)->Arg(1024)->Arg(16384);

void BM_DictInsert(benchmark::State& state) {
  const std::vector<uft::String> keys = Atoms(state.range(0));
  for (auto _ : state) {
    // Created inside the loop, so growth from empty and destruction are timed along with the
    // inserts.
    uft::Dict dict = uft::Dict::create();
    for (const uft::String& key : keys) dict.set(key, key);
    benchmark::DoNotOptimize(dict.word());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DictInsert)->Arg(16)->Arg(1024);

void BM_UnorderedMapInsert(benchmark::State& state) {
  const std::vector<uft::String> keys = Atoms(state.range(0));
  for (auto _ : state) {
    // The entries hold a uft::Value, not the bare word of the look-up benchmark, so making and
    // destroying values counts here too.
    std::unordered_map<std::uint64_t, uft::Value> map;
    for (const uft::String& key : keys) map.emplace(key.word(), key);
    benchmark::DoNotOptimize(map.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UnorderedMapInsert)->Arg(16)->Arg(1024);

// Interning a string whose atom exists: hash the text, probe, compare.
void BM_AtomInternExisting(benchmark::State& state) {
  const std::vector<uft::String> atoms = Atoms(state.range(0));
  std::vector<uft::String> texts;
  // Built anew from the characters, while the atoms vector stays in scope so that the atom for
  // each text still exists when the loop asks for it.
  for (const uft::String& atom : atoms) texts.push_back(uft::String(atom.view()));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(texts[i].atom().word());
    i = (i + 7) % texts.size();
  }
}
BENCHMARK(BM_AtomInternExisting)->Arg(64)->Arg(16384);

void BM_UnorderedMapFindText(benchmark::State& state) {
  const std::vector<uft::String> atoms = Atoms(state.range(0));
  std::unordered_map<std::string, std::uint64_t> map;
  std::vector<std::string> texts;
  for (const uft::String& atom : atoms) {
    map.emplace(std::string(atom.view()), atom.word());
    // A separate copy of the text, so a look-up hashes and compares characters.
    texts.emplace_back(atom.view());
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(texts[i])->second);
    i = (i + 7) % texts.size();
  }
}
BENCHMARK(BM_UnorderedMapFindText)->Arg(64)->Arg(16384);

// A new atom made and freed: intern, then remove on the last release.
void BM_AtomInternNewAndFree(benchmark::State& state) {
  std::vector<uft::String> texts;
  for (int i = 0; i < 1024; ++i) texts.push_back(uft::String(("Fresh" + std::to_string(i)).c_str()));
  std::size_t i = 0;
  for (auto _ : state) {
    // The copy is local to the iteration, so its release falls inside the timing and the text can
    // be interned afresh when the index wraps after 1024 rounds.
    uft::String copy(texts[i].view());
    benchmark::DoNotOptimize(copy.atom().word());
    i = (i + 1) % texts.size();
  }
}
BENCHMARK(BM_AtomInternNewAndFree);

}  // namespace
