/*
 * Turns MMR code words into black runs, row by row from the top. Prefix codes sit in binary trees
 * that are built on first use and then only read. Each mode code tells how the next colour change
 * follows from the row above, and horizontal mode also reads two run lengths. The decoder keeps
 * two lists of change positions, one for the row above and one for the row being built, and swaps
 * them after each row.
 */
#include "engine/codecs/jbig2/jbig2_mmr_decoder.h"

#include <array>
#include <new>
#include <string>

#include "engine/codecs/jbig2/jbig2_status.h"
#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/data_io/ccitt_code_tables.h"

namespace jbig2 {

namespace {

namespace ccitt = morvane::data_io::ccitt;

// A binary code tree: node 0 is the root; value -1 marks an inner node.
class CodeTree {
 public:
  // Follows the '0' and '1' characters of bits from the root and creates the nodes that are
  // missing. The codes in one tree must be prefix-free, because Read stops at the first node that
  // has a value.
  void Insert(const char* bits, std::int16_t value) {
    int node = 0;
    for (const char* p = bits; *p; ++p) {
      const int bit = *p == '1';
      if (nodes_[node].child[bit] == 0) {
        nodes_[count_] = Node{};
        nodes_[node].child[bit] = static_cast<std::int16_t>(count_++);
      }
      node = nodes_[node].child[bit];
    }
    nodes_[node].value = value;
  }
  template <std::size_t N>
  void InsertRuns(const ccitt::RunCode (&codes)[N]) {
    for (const ccitt::RunCode& c : codes) Insert(c.bits, c.run);
  }

  // Walks the tree bit by bit; a bit string that leaves it throws.
  int Read(JBIG2BitReader& reader) const {
    int node = 0;
    for (;;) {
      const int next = nodes_[node].child[reader.readBit()];
      // Index 0 can stand for a missing child because the root is never a child.
      if (next <= 0) mvk::throw_for_status(1);
      // Zero is a real value here (kPass, or a run of length 0), which is why inner nodes are
      // marked with -1.
      if (nodes_[next].value >= 0) return nodes_[next].value;
      node = next;
    }
  }

 private:
  struct Node {
    std::int16_t child[2] = {0, 0};
    std::int16_t value = -1;
  };

  std::array<Node, 1024> nodes_;
  int count_ = 1;
};

// The two-dimensional modes as MMRMode values; the extension code, which
// MMR data never uses, is left out. EOFB is two end-of-line codes.
const CodeTree& ModeTree() {
  static const CodeTree tree = [] {
    CodeTree t;
    for (const ccitt::ModeCode& c : ccitt::kModeCodes) {
      switch (c.mode) {
        case ccitt::Mode::kPass:
          t.Insert(c.bits, kPass);
          break;
        case ccitt::Mode::kHorizontal:
          t.Insert(c.bits, kHorizontal);
          break;
        case ccitt::Mode::kVertical:
          // An offset of -2 is stored as 3, which is kVL2; decode() subtracts kV0 to get the
          // offset back.
          t.Insert(c.bits, static_cast<std::int16_t>(kV0 + c.offset));
          break;
        default:
          break;
      }
    }
    t.Insert((std::string(ccitt::kEndOfLine) + ccitt::kEndOfLine).c_str(), kEOFB);
    return t;
  }();
  return tree;
}
const CodeTree& WhiteTree() {
  static const CodeTree tree = [] {
    CodeTree t;
    t.InsertRuns(ccitt::kWhiteTerminating);
    t.InsertRuns(ccitt::kWhiteMakeUp);
    t.InsertRuns(ccitt::kSharedMakeUp);
    return t;
  }();
  return tree;
}
const CodeTree& BlackTree() {
  static const CodeTree tree = [] {
    CodeTree t;
    t.InsertRuns(ccitt::kBlackTerminating);
    t.InsertRuns(ccitt::kBlackMakeUp);
    t.InsertRuns(ccitt::kSharedMakeUp);
    return t;
  }();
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
    // Values from 64 up are make-up codes and keep the loop going: 128 then 5 gives 133, and a run
    // of exactly 64 needs 64 followed by 0.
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
    // Starting at -1 lets a change at pixel 0 count as lying right of a0; start turns it back into
    // 0 for drawing.
    std::int32_t a0 = -1;
    int color = 0;
    std::size_t count = 0;
    // The search for b1 also steps back, since a left vertical mode can put a0 before changes that
    // were already passed.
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
      // Even entries change to black and odd ones to white, so the index parity must equal the
      // current colour. With changes 3, 7 and a0 = 3 in black, index 1 gives b1 = 7.
      if ((ri & 1) != static_cast<std::size_t>(color)) ++ri;
      const std::int32_t b1 = reference_line[ri];
      const std::int32_t b2 = reference_line[ri + 1];
      const int mode = JBIG2MMRReadMode(reader_);
      const std::int32_t start = a0 < 0 ? 0 : a0;
      if (mode == kPass) {
        if (color) JBIG2BitmapFillRun(bitmap, start, y, b2 - start);
        // The colour goes on past b2, so no change is recorded and color stays as it is.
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
        // Two runs bring the colour back to what it was. From the row start in white, runs 5 and 3
        // record changes 5 and 8 and paint pixels 5 to 7.
        a0 = a2;
      } else if (mode == kEOFB) {
        // An early EOFB ends the bitmap successfully; the rows not reached keep their initial
        // pixels.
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
    // The search for b1 and b2 stops at these entries without a bounds check. They fit even when
    // count equals capacity, because the lists have four entries more than that.
    for (int i = 0; i < 4; ++i) coding_line[count + i] = width;
    std::swap(reference_line, coding_line);
  }
  if (require_eofb) {
    // Data that ends or matches no code here is reported as a status, the same as a wrong mode.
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
