// libFuzzer harness of the buffered stream: the input is both the bytes read
// (cut into blocks of a size it chooses) and a list of operations; every
// answer is checked against the same operations on a plain string.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/buffered_data_block_stream.h"
#include "engine/foundation/data_io/buffered_data_store.h"
#include "tests/support/chunked_data.h"

namespace {

using morvane::data_io::CharClassTable;

// A byte divisible by 7 is in class 1, one divisible by 11 but not by 7 in class 2: 0 and 77 fall
// in class 1, 22 in class 2, 5 in neither. Mask 3 ends a run at either class.
constexpr CharClassTable MakeTable() {
  CharClassTable t{};
  for (int c = 0; c < 256; ++c)
    t[c] = static_cast<std::int8_t>(c % 7 == 0 ? 1 : c % 11 == 0 ? 2 : 0);
  return t;
}
constexpr CharClassTable kTable = MakeTable();

void Check(bool ok) {
  // A trap ends the process, so libFuzzer records the input as a crash; unlike assert, it still
  // works when NDEBUG is defined.
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morvane::data_io;
  if (size < 4) return 0;
  // split lies between 2 and size - 1, so the text has at least one byte while there may be no
  // operations. With size 10 and data[1] 13 it is 2 + 13 % 8 = 7: five operation bytes and three
  // of text. The loop takes operation bytes in pairs and ignores an odd last one.
  const std::size_t split = 2 + data[1] % (size - 2);
  const std::string text(reinterpret_cast<const char*>(data + split), size - split);
  const std::uint8_t* ops = data + 2;
  const std::size_t op_count = split - 2;
  const std::size_t piece = 1 + data[0] % 9;
  const bool use_store = data[0] & 0x80;
  auto store =
      std::make_shared<folivo::testing::ChunkedStore>(text, std::vector<std::size_t>{piece});
  BufferedDataStore on_store(store, 0);
  BufferedDataBlockStream on_stream(
      folivo::testing::MakeChunkStream(folivo::testing::SplitInto(text, {piece})));
  BufferedStream& stream = use_store ? static_cast<BufferedStream&>(on_store) : on_stream;
  std::uint64_t pos = 0;
  for (std::size_t k = 0; k + 1 < op_count; k += 2) {
    const std::uint8_t op = ops[k], arg = ops[k + 1];
    // The cases below keep pos within the text, so this subtraction cannot wrap.
    const std::size_t rest = text.size() - pos;
    const std::uint8_t* p = nullptr;
    switch (op % 6) {
      case 0: {
        const std::size_t got = stream.Peek(p, arg % 32);
        Check(got <= rest && (got >= arg % 32 || got == rest));
        Check(got == 0 || std::memcmp(p, text.data() + pos, got) == 0);
        break;
      }
      case 1: {
        const int mask = 1 + arg % 3;
        // An arg of 200 gives from 3 and mask 3, the largest value of both.
        const std::size_t from = arg / 64;
        const std::size_t got = stream.PeekUntilClass(p, from, kTable, mask);
        std::size_t expected = std::min(from, rest);
        while (expected < rest && !(kTable[static_cast<std::uint8_t>(text[pos + expected])] & mask))
          ++expected;
        Check(got == expected);
        Check(got == 0 || std::memcmp(p, text.data() + pos, got) == 0);
        break;
      }
      case 2: {
        const std::size_t n = std::min<std::size_t>(arg % 16, rest);
        stream.Advance(n);
        pos += n;
        break;
      }
      case 3: {
        // Nothing here catches mvk::corrupt_data, so the count is held to what remains and Read
        // has to succeed.
        const std::size_t n = std::min<std::size_t>(arg % 40, rest);
        std::string out(n, '\0');
        stream.Read(out.data(), n);
        Check(out == text.substr(pos, n));
        pos += n;
        break;
      }
      case 4:
        if (use_store) {
          pos = arg % (text.size() + 1);
          on_store.Seek(pos);
        }
        break;
      case 5: {
        const std::string literal =
            text.substr(std::min<std::size_t>(arg % 8, text.size()), 1 + arg / 128);
        // The limit is too large to matter, so a failed search runs to the end of the data: with
        // 10 bytes, a 2-byte literal and pos 3 it tries starts 3 to 8 and stops at 9.
        const bool found = FindStringForward(literal, stream, ~0ull);
        const auto at = text.find(literal, pos);
        Check(found == (at != std::string::npos));
        // A failed search stops where fewer than the literal's bytes remain.
        const std::size_t stop =
            text.size() + 1 >= pos + literal.size() ? text.size() + 1 - literal.size() : pos;
        pos = found ? at + literal.size() : std::max<std::size_t>(pos, stop);
        break;
      }
    }
    // Peeks leave pos alone, so this also catches one that moves the cursor.
    Check(stream.Position() == pos);
  }
  return 0;
}
