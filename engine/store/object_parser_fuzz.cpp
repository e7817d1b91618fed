// libFuzzer harness of the object parsers: parses the input as an indirect
// object (its header, then one value) and reads back everything in it
// through the typed accessors, references resolved against the same input.
// The first byte chooses how the input is cut into blocks, so that tokens
// cross block borders everywhere. Malformed input must end in the engine's
// exceptions, never in a crash, a hang or unbounded memory.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/buffered_data_store.h"
#include "engine/store/array.h"
#include "engine/store/dictionary.h"
#include "engine/store/indirect_object.h"
#include "engine/store/store.h"
#include "tests/support/chunked_data.h"

namespace {

using namespace morvane::pdf::store;

void Walk(const Object& object, int depth, int& budget) {
  if (depth > 32 || --budget < 0) return;
  const ObjectValue& value = object.GetValue();
  switch (value.kind) {
    case ObjectKind::kArray: {
      Array array = object.AsArray();
      for (std::size_t i = 0; i < array.size() && budget > 0; ++i)
        Walk(array.Get(i), depth + 1, budget);
      for (Object element : array) (void)element.GetKind();
      break;
    }
    case ObjectKind::kDictionary: {
      Dictionary dictionary = object.AsDictionary();
      for (auto [key, entry] : dictionary) {
        Walk(dictionary.Get(key), depth + 1, budget);
        (void)entry.GetKind();
        if (budget <= 0) break;
      }
      (void)dictionary.GetImageEntry(ImageEntry::kFilter, true);
      (void)dictionary.GetOptionalReference("Length");
      break;
    }
    case ObjectKind::kName:
    case ObjectKind::kString:
      (void)object.GetBytes();
      break;
    case ObjectKind::kInteger:
    case ObjectKind::kReal:
      (void)object.GetNumber();
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t block = data[0] < 128 ? 1 + data[0] % 16 : size;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto source =
      std::make_shared<folivo::testing::ChunkedStore>(text, std::vector<std::size_t>{block});
  Store store;
  // Every reference loads the input's object again, parsed at its start.
  store.SetObjectLoader([source](Store& s, ObjectReference reference) {
    morvane::data_io::BufferedDataStore stream(source, 0);
    ObjectParseOptions options;
    options.expected = reference;
    options.accept_any_number = true;
    return MakeSharedIndirectObject(morvane::GetMorvaneContext(), stream, &s, options);
  });
  try {
    Object value = store.GetObject({1, 0});
    int budget = 10000;
    Walk(value, 0, budget);
  } catch (const mvk::corrupt_data&) {
  } catch (const mvk::stack_too_deep_exception&) {
  } catch (const std::overflow_error&) {
  }
  return 0;
}
