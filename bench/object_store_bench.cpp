// Speed of the object store's hot paths: parsing objects, dictionary
// look-up, the transient heap's mark, allocate, release cycle, and edits
// logged in one version.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/foundation/base/transient_heap.h"
#include "engine/foundation/data_io/buffered_data_store.h"
#include "engine/foundation/data_io/owned_memory_data_store.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/store.h"

namespace {

using namespace morvane::pdf::store;

// Builds small PDF objects as text and times the store's work on them, with no file involved.
// Parsing runs through one shared loop that differs only in the text it is given; look-up parses
// the page object once and then queries it repeatedly. The heap and edit benchmarks use no text:
// each repeats a complete cycle from a clean state, so that iterations do not build on one
// another.
std::string NumberArrayObject(int count) {
  std::string text = "1 0 obj [";
  // Numbers run from 0.0 to 999.9 with varying digits: i = 1 gives "37.1", and i = 28 gives 1036 %
  // 1000 = 36, so "36.8".
  for (int i = 0; i < count; ++i)
    text += std::to_string(i * 37 % 1000) + "." + std::to_string(i % 10) + " ";
  return text + "] endobj";
}

std::string PageObject() {
  return "1 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [0 0 612 792] "
         "/Rotate 0 /Contents [4 0 R 5 0 R] /Resources << /Font << /F1 6 0 R /F2 7 0 R >> "
         "/XObject << /Im1 8 0 R >> /ProcSet [/PDF /Text /ImageC] >> "
         "/Annots [9 0 R 10 0 R] /Title (A page \\(with escapes\\)) /ID <0123456789ABCDEF> >> "
         "endobj";
}

void ParseLoop(benchmark::State& state, const std::string& text) {
  auto data = std::make_shared<mvk::owned_memory_data_store>(text.data(), text.size());
  Store store;
  ObjectParseOptions options;
  // Must agree with the "1 0 obj" that opens both texts; change the two together.
  options.expected = ObjectReference{1, 0};
  for (auto _ : state) {
    // Parsing consumes the stream, so every iteration wraps the shared bytes in a new one that
    // starts at offset 0.
    morvane::data_io::BufferedDataStore stream(data, 0);
    auto object = MakeSharedIndirectObject(morvane::GetMorvaneContext(), stream, &store, options);
    benchmark::DoNotOptimize(object.get());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ParsePageObject(benchmark::State& state) { ParseLoop(state, PageObject()); }
BENCHMARK(BM_ParsePageObject);

void BM_ParseNumberArray(benchmark::State& state) {
  ParseLoop(state, NumberArrayObject(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ParseNumberArray)->Arg(10000);

void BM_DictionaryLookup(benchmark::State& state) {
  const std::string text = PageObject();
  auto data = std::make_shared<mvk::owned_memory_data_store>(text.data(), text.size());
  Store store;
  ObjectParseOptions options;
  options.expected = ObjectReference{1, 0};
  morvane::data_io::BufferedDataStore stream(data, 0);
  Dictionary page =
      Object::FromIndirectObject(
          &store, MakeSharedIndirectObject(morvane::GetMorvaneContext(), stream, &store, options))
          .AsDictionary();
  for (auto _ : state) {
    // Both values are written directly in the page object, not as references, so the look-ups need
    // no other object.
    benchmark::DoNotOptimize(page.GetInteger("Rotate", 0));
    benchmark::DoNotOptimize(page.GetOptionalDictionary("Resources"));
  }
}
BENCHMARK(BM_DictionaryLookup);

void BM_TransientHeapMarkAllocateRelease(benchmark::State& state) {
  mvk::transient_heap heap(16384, 4096);
  for (auto _ : state) {
    // The mark goes out of scope at the end of each iteration and gives back the 100 blocks, 4,800
    // bytes, so the heap does not grow with the iteration count.
    mvk::transient_heap::mark mark(heap);
    for (int i = 0; i < 100; ++i) benchmark::DoNotOptimize(heap.allocate(48, 8));
  }
}
BENCHMARK(BM_TransientHeapMarkAllocateRelease);

// n numbers appended to one array of a new object in one version, as a
// highlight's QuadPoints or an ink path are written: each edit is logged,
// and the log must find an earlier record of the node without scanning.
void BM_AppendNumbersInOneVersion(benchmark::State& state) {
  for (auto _ : state) {
    // A new store for each iteration starts with an empty log; a shared one would carry the
    // records of earlier iterations into later timings.
    Store store;
    store.SetCurrentVersion(1);
    const ObjectReference reference = store.AddNewDictionaryObject();
    Array array = store.GetObject(reference).AsDictionary().GetOrCreateArray("QuadPoints");
    // Index i equals the array's current length, so each call extends the array by one element.
    for (std::int64_t i = 0; i < state.range(0); ++i) array.SetInteger(static_cast<std::size_t>(i), 1, false);
    benchmark::DoNotOptimize(array);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The sizes step by ten so that growth shows: numbers per second should stay roughly level,
// whereas a scan of the log per edit would cost about a hundred times more for ten times the
// numbers.
BENCHMARK(BM_AppendNumbersInOneVersion)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace
