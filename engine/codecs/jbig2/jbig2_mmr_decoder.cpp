#include "engine/codecs/jbig2/jbig2_mmr_decoder.h"

#include <array>
#include <new>
#include <span>

#include "engine/codecs/jbig2/jbig2_status.h"
#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/exceptions.h"

namespace jbig2 {

namespace {

struct Code {
  const char* bits;  // most significant first
  std::int16_t value;
};

// Mode codes (value: MMRMode). EOFB is two end-of-line codes.
constexpr Code kModeCodes[] = {
    {"0001", kPass},   {"001", kHorizontal},
    {"0000010", kVL3}, {"000010", kVL2},
    {"010", kVL1},     {"1", kV0},
    {"011", kVR1},     {"000011", kVR2},
    {"0000011", kVR3}, {"000000000001000000000001", kEOFB},
};

// White run lengths: terminating codes 0 to 63, then make-up codes.
constexpr Code kWhiteCodes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},
    {"1011", 4},         {"1100", 5},         {"1110", 6},         {"1111", 7},
    {"10011", 8},        {"10100", 9},        {"00111", 10},       {"01000", 11},
    {"001000", 12},      {"000011", 13},      {"110100", 14},      {"110101", 15},
    {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},
    {"0101000", 24},     {"0101011", 25},     {"0010011", 26},     {"0100100", 27},
    {"0011000", 28},     {"00000010", 29},    {"00000011", 30},    {"00011010", 31},
    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},    {"00010100", 35},
    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},
    {"00101101", 44},    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},
    {"00001011", 48},    {"01010010", 49},    {"01010011", 50},    {"01010100", 51},
    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},    {"01011000", 55},
    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},
    {"11011", 64},       {"10010", 128},      {"010111", 192},     {"0110111", 256},
    {"00110110", 320},   {"00110111", 384},   {"01100100", 448},   {"01100101", 512},
    {"01101000", 576},   {"01100111", 640},   {"011001100", 704},  {"011001101", 768},
    {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664},    {"010011011", 1728},
};

// Black run lengths: terminating codes 0 to 63, then make-up codes.
constexpr Code kBlackCodes[] = {
    {"0000110111", 0},
    {"010", 1},
    {"11", 2},
    {"10", 3},
    {"011", 4},
    {"0011", 5},
    {"0010", 6},
    {"00011", 7},
    {"000101", 8},
    {"000100", 9},
    {"0000100", 10},
    {"0000101", 11},
    {"0000111", 12},
    {"00000100", 13},
    {"00000111", 14},
    {"000011000", 15},
    {"0000010111", 16},
    {"0000011000", 17},
    {"0000001000", 18},
    {"00001100111", 19},
    {"00001101000", 20},
    {"00001101100", 21},
    {"00000110111", 22},
    {"00000101000", 23},
    {"00000010111", 24},
    {"00000011000", 25},
    {"000011001010", 26},
    {"000011001011", 27},
    {"000011001100", 28},
    {"000011001101", 29},
    {"000001101000", 30},
    {"000001101001", 31},
    {"000001101010", 32},
    {"000001101011", 33},
    {"000011010010", 34},
    {"000011010011", 35},
    {"000011010100", 36},
    {"000011010101", 37},
    {"000011010110", 38},
    {"000011010111", 39},
    {"000001101100", 40},
    {"000001101101", 41},
    {"000011011010", 42},
    {"000011011011", 43},
    {"000001010100", 44},
    {"000001010101", 45},
    {"000001010110", 46},
    {"000001010111", 47},
    {"000001100100", 48},
    {"000001100101", 49},
    {"000001010010", 50},
    {"000001010011", 51},
    {"000000100100", 52},
    {"000000110111", 53},
    {"000000111000", 54},
    {"000000100111", 55},
    {"000000101000", 56},
    {"000001011000", 57},
    {"000001011001", 58},
    {"000000101011", 59},
    {"000000101100", 60},
    {"000001011010", 61},
    {"000001100110", 62},
    {"000001100111", 63},
    {"0000001111", 64},
    {"000011001000", 128},
    {"000011001001", 192},
    {"000001011011", 256},
    {"000000110011", 320},
    {"000000110100", 384},
    {"000000110101", 448},
    {"0000001101100", 512},
    {"0000001101101", 576},
    {"0000001001010", 640},
    {"0000001001011", 704},
    {"0000001001100", 768},
    {"0000001001101", 832},
    {"0000001110010", 896},
    {"0000001110011", 960},
    {"0000001110100", 1024},
    {"0000001110101", 1088},
    {"0000001110110", 1152},
    {"0000001110111", 1216},
    {"0000001010010", 1280},
    {"0000001010011", 1344},
    {"0000001010100", 1408},
    {"0000001010101", 1472},
    {"0000001011010", 1536},
    {"0000001011011", 1600},
    {"0000001100100", 1664},
    {"0000001100101", 1728},
};

// Extended make-up codes, the same for both colours.
constexpr Code kExtendedCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// A binary code tree: node 0 is the root; value -1 marks an inner node.
class CodeTree {
 public:
  CodeTree(std::span<const Code> codes, std::span<const Code> more = {}) {
    nodes_[0] = Node{};
    for (const Code& c : codes) Insert(c);
    for (const Code& c : more) Insert(c);
  }

  // Walks the tree bit by bit; a bit string that leaves it throws.
  int Read(JBIG2BitReader& reader) const {
    int node = 0;
    for (;;) {
      const int next = nodes_[node].child[reader.readBit()];
      if (next <= 0) mvk::throw_for_status(1);
      if (nodes_[next].value >= 0) return nodes_[next].value;
      node = next;
    }
  }

 private:
  struct Node {
    std::int16_t child[2] = {0, 0};
    std::int16_t value = -1;
  };

  void Insert(const Code& code) {
    int node = 0;
    for (const char* p = code.bits; *p; ++p) {
      const int bit = *p == '1';
      if (nodes_[node].child[bit] == 0) {
        nodes_[count_] = Node{};
        nodes_[node].child[bit] = static_cast<std::int16_t>(count_++);
      }
      node = nodes_[node].child[bit];
    }
    nodes_[node].value = code.value;
  }

  std::array<Node, 1024> nodes_;
  int count_ = 1;
};

const CodeTree& ModeTree() {
  static const CodeTree tree(kModeCodes);
  return tree;
}
const CodeTree& WhiteTree() {
  static const CodeTree tree(kWhiteCodes, kExtendedCodes);
  return tree;
}
const CodeTree& BlackTree() {
  static const CodeTree tree(kBlackCodes, kExtendedCodes);
  return tree;
}

}  // namespace

int JBIG2MMRReadMode(JBIG2BitReader& reader) { return ModeTree().Read(reader); }

std::int32_t JBIG2MMRReadRun(JBIG2BitReader& reader, int black) {
  const CodeTree& tree = black ? BlackTree() : WhiteTree();
  std::int32_t run = 0;
  for (;;) {
    const int code = tree.Read(reader);
    run = mvk::checked_add_i32(run, code);
    if (code < 64) return run;
  }
}

int JBIG2MMRDecoder::decode(JBIG2Bitmap& bitmap, bool require_eofb) {
  const std::int32_t width = bitmap.width;
  // Room for every change of a row plus the closing entries.
  const std::size_t capacity = static_cast<std::size_t>(width) + 4;
  Vector<std::int32_t> reference_line, coding_line;
  try {
    reference_line.resize(capacity + 4);
    coding_line.resize(capacity + 4);
  } catch (const std::bad_alloc&) {
    return kNoMemory;
  }
  // The line above row 0 is all white: its only change is the width.
  for (std::size_t i = 0; i < 8; ++i) reference_line[i] = width;

  for (std::int32_t y = 0; y < bitmap.height; ++y) {
    std::int32_t a0 = -1;
    int color = 0;
    std::size_t count = 0;
    std::size_t ri = 0;
    auto append = [&](std::int32_t change) {
      if (count >= capacity) return false;
      coding_line[count++] = change;
      return true;
    };
    while (a0 < width) {
      // b1: the first change right of a0 into the colour opposite to a0's;
      // b2: the change after it.
      while (ri > 0 && reference_line[ri - 1] > a0) --ri;
      while (reference_line[ri] <= a0) ++ri;
      if ((ri & 1) != static_cast<std::size_t>(color)) ++ri;
      const std::int32_t b1 = reference_line[ri];
      const std::int32_t b2 = reference_line[ri + 1];
      const int mode = JBIG2MMRReadMode(reader_);
      const std::int32_t start = a0 < 0 ? 0 : a0;
      if (mode == kPass) {
        if (color) JBIG2BitmapFillRun(bitmap, start, y, b2 - start);
        a0 = b2;
      } else if (mode == kHorizontal) {
        const std::int32_t run1 = JBIG2MMRReadRun(reader_, color);
        const std::int32_t run2 = JBIG2MMRReadRun(reader_, !color);
        const std::int32_t a1 = mvk::checked_add_i32(start, run1);
        const std::int32_t a2 = mvk::checked_add_i32(a1, run2);
        if (color)
          JBIG2BitmapFillRun(bitmap, start, y, run1);
        else
          JBIG2BitmapFillRun(bitmap, a1, y, run2);
        if (!append(a1) || !append(a2)) return kUnsupported;
        a0 = a2;
      } else if (mode == kEOFB) {
        reader_.alignToByte();
        return kOk;
      } else {
        const std::int32_t a1 = b1 + (mode - kV0);
        if (color && a1 > start) JBIG2BitmapFillRun(bitmap, start, y, a1 - start);
        if (!append(a1)) return kUnsupported;
        a0 = a1;
        color = !color;
      }
    }
    for (int i = 0; i < 4; ++i) coding_line[count + i] = width;
    std::swap(reference_line, coding_line);
  }
  if (require_eofb) {
    try {
      if (JBIG2MMRReadMode(reader_) != kEOFB) return kLimit;
    } catch (const mvk::unknown&) {
      return kLimit;
    } catch (const std::invalid_argument&) {
      return kLimit;
    }
  }
  reader_.alignToByte();
  return kOk;
}

}  // namespace jbig2
