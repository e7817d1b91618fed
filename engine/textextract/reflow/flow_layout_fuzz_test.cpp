// The flow-layout fuzz harness run on hostile items: NaN, infinite and
// huge widths, every flag, code points beyond Unicode; it must come back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#define FOLIVO_FLOW_LAYOUT_FUZZ_SEEDS
#include "engine/textextract/reflow/flow_layout_fuzz.cpp"  // NOLINT(bugprone-suspicious-include)

namespace flow_layout_fuzz {
namespace {

// Copies the raw bytes in host order, as ReadDouble does, so NaN and infinities arrive unchanged.
void PutDouble(std::string& out, double v) {
  char bytes[8];
  std::memcpy(bytes, &v, 8);
  out.append(bytes, 8);
}

std::string Input(double width, double pageHeight, const std::string& records) {
  std::string out;
  PutDouble(out, width);
  PutDouble(out, pageHeight);
  return out + records;
}

// Packs 1 + 1 + 4 + 8 = 14 bytes, which must stay equal to kRecord and in the order LayOut reads
// them.
std::string Record(std::uint8_t kind, std::uint8_t flags, std::uint32_t code, double value) {
  std::string out{static_cast<char>(kind), static_cast<char>(flags)};
  char c[4];
  std::memcpy(c, &code, 4);
  out.append(c, 4);
  PutDouble(out, value);
  return out;
}

double Depth(const std::string& input) {
  return LayOut(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

TEST(FlowLayoutFuzz, HostileItemsComeBack) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  std::string words;
  for (int i = 0; i < 500; ++i) words += Record(0, 0, i % 5 ? 'a' : ' ', 6);
  // Visible text moves the cursor down from 0, so the depth is negative.
  EXPECT_LT(Depth(Input(110, 0, words)), 0);
  for (const double width : {nan, inf, -inf, 1e308, -5.0, 0.0}) {
    // Ten flag values for each of four kinds make 40 records, with each of the six flag bits both
    // set and clear.
    std::string items;
    for (std::uint8_t kind = 0; kind < 4; ++kind)
      for (int flags = 0; flags < 64; flags += 7)
        items += Record(kind, static_cast<std::uint8_t>(flags), 0x110000u + flags, width);
    // The depth may be NaN here, so it is not compared; returning at all is the check.
    Depth(Input(width, width, items));
    Depth(Input(110, 300, items));
  }
  // Kind 0xFF % 4 is 3, a block figure, with a NaN width; the count equals kMaxItems.
  Depth(Input(nan, -inf, std::string(20000 * kRecord, '\xFF')));
  EXPECT_EQ(Depth("short"), 0);
}

}  // namespace
}  // namespace flow_layout_fuzz
