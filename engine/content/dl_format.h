// The wire format of display lists: the one definition that the writer (the
// populator) and the player both include. An entry is one opcode byte in
// the opcode stream plus its operands, in a fixed order, in the byte, number
// and entry-object streams; a path's points go to the path-point stack. A
// player reading entry k reads each stream where entry k-1 ended.
//
// Operand types: a byte; a number (a double in one word of the number
// stream); an int32 word (one word whose low four bytes hold an int32, the
// high four 0); a name (a length byte n, then n bytes, in the byte stream:
// a longer name keeps its first 255 bytes); an entry object (one pointer of
// the entry stream).
//
// Later layers add only operations that play these entries (rendering);
// the format itself changes here or nowhere.
#pragma once

#include <bit>
#include <cstdint>

#include "engine/content/dl_stream.h"
#include "engine/raster/path_point.h"

namespace morvane::pdf::content {

class DLEntry;

namespace dl {

// Opcodes, with their operands in order.
enum Opcode : std::uint8_t {
  kEntryObject = 0,        // BI Tj ' " TJ BMC BDC MP DP: entry object
  kGSave = 1,              // q
  kGRestore = 2,           // Q
  kEndMarkedContent = 3,   // EMC (also after the entry of MP and DP)
  kConcatMatrix = 4,       // cm: numbers a b c d e f
  kLineWidth = 5,          // w: number
  kLineCap = 6,            // J: byte
  kLineJoin = 7,           // j: byte
  kMiterLimit = 8,         // M: number
  kDash = 9,               // d: number phase; count as two int32 words (high, low); count numbers
  kFlatness = 10,          // i: number
  kExtGState = 11,         // gs: entry object (one per ExtGState name of the list)
  kPath = 12,              // painting: int32 word flags; box; wide offset (see below)
  kNothing = 13,           // never written; plays as nothing
  kForm = 14,              // Do of a form: name; numbers of Matrix (6); numbers of BBox (4)
  kImage = 15,             // Do of an image: name
  kShading = 16,           // sh: name
  kRenderingIntent = 17,   // ri: byte (RenderingIntent below)
  kColorSpace = 18,        // CS cs: byte stroking; name
  kGray = 19,              // G g: byte stroking; number
  kRGB = 20,               // RG rg: byte stroking; numbers r g b
  kCMYK = 21,              // K k: byte stroking; numbers c m y k
  kColor = 22,             // SC SCN sc scn: byte flags (ColorFlags); name if flagged; byte n; n numbers
  kBeginText = 23,         // BT
  kBeginTextTransparent = 24,  // BT of a text object that sets a transparent ExtGState
  kEndText = 25,           // ET
  kCharSpacing = 26,       // Tc: number
  kWordSpacing = 27,       // Tw: number
  kHorizontalScaling = 28,  // Tz: number, already divided by 100
  kLeading = 29,           // TL: number
  kFont = 30,              // Tf: name; number size
  kTextRenderMode = 31,    // Tr: byte 0 to 7
  kTextRise = 32,          // Ts: number
  kMoveText = 33,          // Td: numbers tx ty
  kMoveTextSetLeading = 34,  // TD: numbers tx ty
  kTextMatrix = 35,        // Tm: numbers a b c d e f
  kNextLine = 36,          // T*
  kBeginCompatibility = 37,  // BX
  kEndCompatibility = 38,    // EX
  // 39 + i replays the entry held in slot i of the recent-entry table.
  kFirstRecentEntry = 39,
};

// The recent-entry table's size: one opcode byte for each of 39 to 255.
inline constexpr int kRecentEntrySlots = 256 - kFirstRecentEntry;

// Entries of these opcodes are offered to the recent-entry table (writer)
// and recorded in it (player); no other entry ever is.
constexpr bool IsRegistered(int opcode) {
  return (opcode >= kConcatMatrix && opcode <= kExtGState) ||
         (opcode >= kImage && opcode <= kColor) || (opcode >= kCharSpacing && opcode <= kTextMatrix);
}

// The flag word of a path entry.
inline constexpr std::uint32_t kPathHasBox = 1u << 31;     // four numbers x0 y0 x1 y1 follow
inline constexpr std::uint32_t kPathWideOffset = 1u << 30;  // offset in two int32 words after the box
inline constexpr std::uint32_t kPathInContent = 1u << 29;   // points left in the content stream
inline constexpr std::uint32_t kPathStroke = 1u << 28;
inline constexpr int kPathFillRuleShift = 26;  // 0 nonzero, 1 even-odd, 2 none
inline constexpr int kPathClipRuleShift = 24;  // 0 nonzero, 1 even-odd, 2 none
inline constexpr std::uint32_t kPathLowMask = 0xFFFFFF;  // point count, or offset
// A path of more points is not recorded in the first form.
inline constexpr std::uint32_t kMaxPathPoints = kPathLowMask;
// Paths left in the content stream share one box per this many path entries.
inline constexpr std::uint64_t kPathGroupSize = 10;

// Fill and clipping rules.
inline constexpr int kNonzeroWinding = 0;
inline constexpr int kEvenOdd = 1;
inline constexpr int kNoRule = 2;

// The flags byte of kColor.
inline constexpr std::uint8_t kColorStroking = 1;
inline constexpr std::uint8_t kColorHasPattern = 2;

// Colour-space families of SetColorSpace.
inline constexpr int kDeviceGray = 0;
inline constexpr int kDeviceRGB = 1;
inline constexpr int kDeviceCMYK = 2;
inline constexpr int kNamedColorSpace = 3;

// Rendering intents; any name not listed is RelativeColorimetric.
inline constexpr int kPerceptual = 0;
inline constexpr int kRelativeColorimetric = 1;
inline constexpr int kSaturation = 2;
inline constexpr int kAbsoluteColorimetric = 3;

// Names keep at most this many bytes.
inline constexpr std::size_t kMaxNameLength = 255;

// The streams of a display list.
using OpcodeStream = DLStream<std::uint8_t, 400>;
using ByteStream = DLStream<std::uint8_t, 400>;
using NumberStream = DLStream<std::uint64_t, 100>;
using EntryStream = DLStream<DLEntry*, 100>;
// The path-point stack: chunks of 100 points.
inline constexpr std::size_t kPathChunk = 100;

inline std::uint64_t NumberWord(double value) { return std::bit_cast<std::uint64_t>(value); }
inline double WordNumber(std::uint64_t word) { return std::bit_cast<double>(word); }
inline std::uint64_t Int32Word(std::uint32_t value) { return value; }

// Where an entry's operands begin in the three operand streams.
struct OperandPositions {
  ByteStream::Position bytes;
  NumberStream::Position numbers;
  EntryStream::Position entries;
};

// The table of the 217 most recently used registered entries that both the
// writer and every player keep, in step: both insert exactly the same
// entries in the same order, so slot numbers agree. Slots are numbered 0 to
// 216 and linked from the least to the most recently used.
class RecentEntryTable {
 public:
  RecentEntryTable();

  // Inserts an entry: the lowest unused slot while fewer than 217 are used,
  // else the least recently used one; it becomes the most recently used.
  // Answers the slot.
  int Insert(std::uint8_t opcode, const OperandPositions& at);
  // Makes the slot the most recently used.
  void Touch(int slot);

  int count() const { return count_; }
  std::uint8_t opcode(int slot) const { return opcodes_[slot]; }
  const OperandPositions& positions(int slot) const { return at_[slot]; }
  // The slots from the least to the most recently used.
  int least_recent() const { return head_ == kNone ? -1 : head_; }
  int more_recent(int slot) const { return next_[slot] == kNone ? -1 : next_[slot]; }

 private:
  static constexpr std::uint8_t kNone = 255;
  void Unlink(int slot);
  void Append(int slot);

  int count_ = 0;
  std::uint8_t head_ = kNone;
  std::uint8_t tail_ = kNone;
  std::uint8_t opcodes_[kRecentEntrySlots];
  std::uint8_t previous_[kRecentEntrySlots];
  std::uint8_t next_[kRecentEntrySlots];
  OperandPositions at_[kRecentEntrySlots];
};

}  // namespace dl
}  // namespace morvane::pdf::content
