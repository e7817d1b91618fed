/*
 * Reads a Compact Font Format program, bare or wrapped in an sfnt file, and answers the Font
 * interface from it. Parse runs in a fixed order (header, INDEXes, Top DICT, font and Private
 * DICTs, CharStrings, charset, FDSelect, font box), since later steps use offsets and counts that
 * earlier ones leave in members. An INDEX is kept as positions only; strings, charstrings and
 * subroutines are read from the data again when asked for. Temporary bytes, and the names and
 * encodings handed out, come from the current thread's transient heap, so a caller's scope on that
 * heap bounds their life. Structural damage throws corrupt_data, while a bad DICT entry, INDEX
 * entry or Private DICT costs only itself.
 */
#include "engine/fonts/cff.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "engine/fonts/bitmap_cache.h"
#include "engine/fonts/cff_standard_data.h"
#include "engine/fonts/font_heap.h"
#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/foundation/base/geometry.h"
#include "engine/foundation/base/record_sort.h"

namespace morvane::fonts::parsers {

// ---- Reader and INDEX

CffReader::CffReader(mvk::transient_heap& heap, std::shared_ptr<mvk::data_store> data)
    : heap_(heap), length_(data->length()) {
  // The length was taken in the initializer list because data is moved from here and can no longer
  // be asked afterwards.
  stream_ = data_io::MakeBufferedDataStoreInHeap(heap, std::move(data));
}

// A position equal to the length is allowed: ReadCffIndex ends by seeking to the end of its INDEX,
// which may also be the end of the data.
void CffReader::Seek(std::uint64_t position) {
  if (position > length_) throw mvk::corrupt_data();
  stream_->Seek(position);
}

std::uint8_t CffReader::ReadU8() {
  std::uint8_t b;
  stream_->Read(&b, 1);
  return b;
}

std::uint16_t CffReader::ReadU16() {
  std::uint8_t b[2];
  stream_->Read(b, 2);
  return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
}

std::uint32_t CffReader::ReadU32() { return ReadOffset(4); }

// Big-endian, most significant byte first: the bytes 01 2C with size 2 give 300. The buffer holds
// four bytes, so size must be 1 to 4; ReadCffIndex checks the size it takes from the font before
// using it here.
std::uint32_t CffReader::ReadOffset(int size) {
  std::uint8_t b[4];
  stream_->Read(b, static_cast<std::size_t>(size));
  std::uint32_t value = 0;
  for (int i = 0; i < size; ++i) value = value << 8 | b[i];
  return value;
}

// Copies the bytes into the reader's heap, so the span lasts until that heap is rolled back. The
// check subtracts instead of adding because position + length could wrap round and pass.
std::span<const std::uint8_t> CffReader::ReadBytes(std::uint64_t position, std::uint64_t length) {
  if (position > length_ || length > length_ - position) throw mvk::corrupt_data();
  if (length == 0) return {};
  auto* bytes = static_cast<std::uint8_t*>(heap_.allocate_bytes(length));
  Seek(position);
  stream_->Read(bytes, static_cast<std::size_t>(length));
  return {bytes, static_cast<std::size_t>(length)};
}

// Records where an INDEX lies without reading its entries, and leaves the reader just past it, so
// adjacent INDEXes can be read by calling this repeatedly. With count 2, offset size 1 and offsets
// 1, 4, 6, the data begins 6 bytes after start and is 5 bytes long.
CffIndex ReadCffIndex(CffReader& reader) {
  CffIndex index;
  const std::uint64_t start = reader.Position();
  index.count = reader.ReadU16();
  // An empty INDEX is its two count bytes alone, with no offset size after them; reading on would
  // consume the start of the next structure.
  if (index.count == 0) {
    index.offsets_position = index.data_base = index.end = start + 2;
    return index;
  }
  index.offset_size = reader.ReadU8();
  if (index.offset_size < 1 || index.offset_size > 4) throw mvk::corrupt_data();
  index.offsets_position = start + 3;
  // There is one more offset than there are entries, the extra one marking the end of the last
  // entry.
  const std::uint64_t offsets_bytes =
      mvk::checked_array_size(std::uint64_t{index.count} + 1, index.offset_size);
  if (offsets_bytes > reader.length() - index.offsets_position) throw mvk::corrupt_data();
  index.data_base = index.offsets_position + offsets_bytes;
  // The last offset bounds the INDEX and must end inside the data. The
  // offsets between are checked when their entry is read: one out of order
  // loses only its own entries (a damaged charstring, not the font).
  reader.Seek(index.offsets_position + std::uint64_t{index.count} * index.offset_size);
  const std::uint32_t last = reader.ReadOffset(static_cast<int>(index.offset_size));
  // Offsets count from 1, with 1 meaning the first data byte, so 0 is invalid and last - 1 is the
  // size of the data.
  if (last < 1 || last - 1 > reader.length() - index.data_base) throw mvk::corrupt_data();
  index.end = index.data_base + last - 1;
  reader.Seek(index.end);
  return index;
}

// Finds entry i from its offset and the one after it; i below count guarantees that both exist.
// With offsets 1, 4, 6, entry 1 starts 3 bytes into the data and has length 2. The reader is left
// inside the offset array, so callers must seek before reading anything else.
CharStringEntry CffIndexEntry(CffReader& reader, const CffIndex& index, std::uint32_t i) {
  if (i >= index.count) throw mvk::corrupt_data();
  reader.Seek(index.offsets_position + std::uint64_t{i} * index.offset_size);
  const int size = static_cast<int>(index.offset_size);
  const std::uint32_t first = reader.ReadOffset(size);
  const std::uint32_t next = reader.ReadOffset(size);
  // An entry whose offsets run backwards or past the INDEX is empty.
  const std::uint64_t limit = index.end - index.data_base + 1;
  // limit equals the INDEX's last offset, the highest an entry may end at. The empty entry
  // returned still has a valid position, so ReadBytes accepts it and gives an empty span.
  if (first < 1 || next < first || next > limit) return {index.data_base, 0};
  return {index.data_base + first - 1, std::uint64_t{next} - first};
}

// ---- Font file sniffer

namespace {

// The parameter type accepts only a four-character literal with its terminator. The bytes are
// packed as ReadU32 packs them, so the result compares directly with a tag from the file, and the
// cast to unsigned keeps a negative char from spilling into higher bits.
constexpr std::uint32_t Tag(const char (&t)[5]) {
  return std::uint32_t(std::uint8_t(t[0])) << 24 | std::uint32_t(std::uint8_t(t[1])) << 16 |
         std::uint32_t(std::uint8_t(t[2])) << 8 | std::uint8_t(t[3]);
}

bool IsSfntVersion(std::uint32_t t) {
  return t == Tag("true") || t == 0x00010000u || t == Tag("OTTO") || t == Tag("typ1");
}

// The offset of the `CFF ` table of an sfnt directory whose version the
// reader has just read, or -1.
std::int64_t FindCffTable(CffReader& reader) {
  const std::uint16_t tables = reader.ReadU16();
  for (std::uint32_t i = 0; i < tables; ++i) {
    // Table records start at byte 12 and take 16 bytes each, so record 2 is at 44. Seeking for
    // each record also skips the length field, which is not read.
    reader.Seek(12 + std::uint64_t{i} * 16);
    const std::uint32_t tag = reader.ReadU32();
    reader.ReadU32();  // checksum
    const std::uint32_t offset = reader.ReadU32();
    // The offset is widened to 64 bits, so a large unsigned one cannot be mistaken for the -1 that
    // means no table.
    if (tag == Tag("CFF ")) return offset;
  }
  return -1;
}

}  // namespace

// Judges the format from the first 14 bytes, looking further only for an sfnt version that may
// wrap CFF. Unrecognized or empty data gives kUnknown, but a table directory running past the data
// still throws, from Seek. The mark returns what was allocated here to the thread's heap.
FontFileKind DetectFontFileKind(const std::shared_ptr<mvk::data_store>& data) {
  mvk::transient_heap& heap = CurrentThreadHeap();
  mvk::transient_heap::mark mark(heap);
  CffReader reader(heap, data);
  if (reader.length() == 0) return FontFileKind::kUnknown;
  // Fourteen is the length of "%!PS-AdobeFont", the longest signature tested below.
  const std::uint64_t head_length = std::min<std::uint64_t>(reader.length(), 14);
  const auto head = reader.ReadBytes(0, head_length);
  if (head.size() >= 4) {
    const std::uint32_t t = std::uint32_t(head[0]) << 24 | std::uint32_t(head[1]) << 16 |
                            std::uint32_t(head[2]) << 8 | head[3];
    // This version is reported as TrueType without searching for a CFF table; the other three
    // versions are decided by that search.
    if (t == Tag("true")) return FontFileKind::kTrueType;
    if (t == 0x00010000u || t == Tag("OTTO") || t == Tag("typ1")) {
      reader.Seek(4);
      return FindCffTable(reader) >= 0 ? FontFileKind::kCff : FontFileKind::kTrueType;
    }
  }
  // Empty data has already returned, so head[0] exists. A bare CFF program opens with its major
  // version, and Parse accepts only 1.
  if (head[0] == 1) return FontFileKind::kCff;
  if (head.size() >= 14) {
    const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
    if (text.starts_with("%!PS-AdobeFont") || text.starts_with("%!FontType1") ||
        text.starts_with("%!FontType 1"))
      return FontFileKind::kType1;
  }
  // The two-byte header that opens the first text segment of a binary (PFB) Type 1 file.
  if (head.size() >= 2 && head[0] == 0x80 && head[1] == 0x01) return FontFileKind::kType1;
  return FontFileKind::kUnknown;
}

// ---- DICT

namespace {

constexpr std::size_t kMaxCffOperands = 48;

// An entry whose operands cannot be used (a real whose nibbles are
// malformed, a fraction where an integer is wanted): the entry alone is
// lost and its default stands, as the peers keep such a program.
struct MalformedEntry {};

// A number kept both as a double and as an integer. The malformed mark is not acted on until the
// operand is used, so a bad real in front of an operator that ignores its operands does no harm.
struct DictOperand {
  double value;
  std::int32_t integer;
  bool is_real;
  bool malformed;
};

// The operand stack of one DICT entry. Too many or too few operands throw corrupt_data, which ends
// the whole DICT, while an operand with an unusable value throws MalformedEntry, which ParseDict
// catches for that entry alone.
class DictOperands {
 public:
  void Push(double value, std::int32_t integer, bool is_real, bool malformed = false) {
    if (count_ == kMaxCffOperands) throw mvk::corrupt_data();
    operands_[count_++] = {value, integer, is_real, malformed};
  }
  std::size_t size() const { return count_; }
  void Clear() { count_ = 0; }
  // Operand i from the bottom.
  double ValueAt(std::size_t i) const { return Usable(operands_[i]).value; }

  // The top operand as a number, or as an integer (a real only when it is
  // whole).
  double Number() const { return Usable(Top()).value; }
  std::int32_t Integer() const { return IntegerOf(Top()); }
  // The last n operands, bottom first.
  void Last(std::size_t n, double* out) const {
    // Surplus operands lie at the bottom and are ignored: with 7 on the stack, Last(6) starts from
    // the second.
    if (count_ < n) throw mvk::corrupt_data();
    for (std::size_t i = 0; i < n; ++i) out[i] = ValueAt(count_ - n + i);
  }
  // Counts down from the top, so 0 is the operand written last.
  std::int32_t IntegerAt(std::size_t from_top) const {
    if (count_ <= from_top) throw mvk::corrupt_data();
    return IntegerOf(operands_[count_ - 1 - from_top]);
  }

 private:
  const DictOperand& Top() const {
    if (count_ == 0) throw mvk::corrupt_data();
    return operands_[count_ - 1];
  }
  static const DictOperand& Usable(const DictOperand& operand) {
    if (operand.malformed) throw MalformedEntry();
    return operand;
  }
  static std::int32_t IntegerOf(const DictOperand& operand) {
    Usable(operand);
    // 12.0 passes and 12.5 does not. A real beyond 32 bits, such as 3e9, fails as well, because
    // its integer was clamped to 2147483647 and no longer equals the value.
    if (operand.is_real && operand.value != operand.integer) throw MalformedEntry();
    return operand.integer;
  }

  std::array<DictOperand, kMaxCffOperands> operands_;
  std::size_t count_ = 0;
};

// A delta array into at most N absolute values; operands beyond N dropped.
template <std::size_t N>
void StoreDeltaArray(const DictOperands& operands, std::int32_t& count, std::array<double, N>& out) {
  // Each operand is the difference from the value before it: -15 15 640 12 becomes -15, 0, 640,
  // 652.
  const std::size_t n = std::min(operands.size(), N);
  // The sums go into a local array first, since ValueAt may throw on a malformed operand; out and
  // count then keep what they had instead of a half-written list.
  std::array<double, N> values;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sum += operands.ValueAt(i);
    values[i] = sum;
  }
  std::copy_n(values.begin(), n, out.begin());
  count = static_cast<std::int32_t>(n);
}

// A real number's nibbles from p (after the 30 byte); advances p past its
// end nibble. Each part is kept in 32 bits, nine fraction digits at most
// (the first dropped digit rounding), the exponent applied one power of
// ten at a time until the value stops changing. Nibbles out of order (a
// second point or exponent, a minus not first, the reserved d) make a
// malformed operand; a real that runs past the DICT's end is corrupt.
void ReadDictReal(const std::uint8_t*& p, const std::uint8_t* end, DictOperands& operands) {
  // A tenth of the largest 32-bit integer, compared before each multiplication by ten. The parts
  // are 64 bits wide, so the one step still made after a failed comparison cannot overflow.
  constexpr std::int64_t kPartLimit = 214748364;
  std::int64_t integer = 0, fraction = 0, exponent = 0;
  int fraction_digits = 0;
  bool negative = false, exponent_negative = false, in_fraction = false, in_exponent = false;
  bool dropped = false, first = true, malformed = false;
  for (;;) {
    if (p == end) throw mvk::corrupt_data();
    const std::uint8_t byte = *p++;
    // The high nibble comes first. When it is the end nibble, the function returns and the low one
    // is ignored.
    for (const int nibble : {byte >> 4, byte & 15}) {
      if (nibble == 0xf) {
        // The bad operand is pushed only once the end nibble is found. Stopping earlier would
        // leave p inside the number, and its remaining bytes would be read as operators.
        if (malformed) {
          operands.Push(0, 0, true, true);
          return;
        }
        // Without a point or an exponent the number is whole, so it is pushed as a plain integer.
        if (!in_fraction && !in_exponent) {
          const auto value = static_cast<std::int32_t>(negative ? -integer : integer);
          operands.Push(value, value, false);
          return;
        }
        // The nibbles e 2 a 2 5 f give integer 2, fraction 25 and two fraction digits: 2 + 25/100
        // = 2.25, then negated to -2.25.
        double value = static_cast<double>(integer) +
                       static_cast<double>(fraction) / std::pow(10.0, fraction_digits);
        // The exponent comes from the font and can be in the billions. The loop ends as soon as
        // the value reaches zero or infinity, so 1 with a huge positive exponent stops after 309
        // multiplications.
        for (std::int64_t e = 0; e < exponent && value != 0 && std::isfinite(value); ++e)
          value = exponent_negative ? value / 10 : value * 10;
        if (negative) value = -value;
        // Converting a double outside the 32-bit range to an integer is undefined in C++, so the
        // value is clamped first; the double itself is pushed unclamped.
        operands.Push(value, static_cast<std::int32_t>(std::clamp(value, -2147483648.0, 2147483647.0)),
                      true);
        return;
      }
      if (malformed) continue;
      if (nibble <= 9) {
        if (in_exponent) {
          if (exponent > kPartLimit) malformed = true;
          exponent = exponent * 10 + nibble;
        } else if (in_fraction) {
          // For .1234567895 the nine digits 123456789 are kept and the tenth, a 5, rounds them up
          // to 123456790. Later digits change nothing because dropped is already set.
          if (fraction_digits < 9) {
            fraction = fraction * 10 + nibble;
            ++fraction_digits;
          } else if (!dropped) {
            dropped = true;
            if (nibble >= 5) ++fraction;
          }
        } else {
          if (integer > kPartLimit) malformed = true;
          integer = integer * 10 + nibble;
        }
      } else if (nibble == 0xa) {
        if (in_fraction || in_exponent) malformed = true;
        in_fraction = true;
      } else if (nibble == 0xb || nibble == 0xc) {
        if (in_exponent) malformed = true;
        in_exponent = true;
        exponent_negative = nibble == 0xc;
      } else if (nibble == 0xe) {
        if (!first) malformed = true;
        negative = true;
      } else {  // 0xd
        malformed = true;
      }
      first = false;
    }
  }
}

// The operators of a Private DICT: the hints, the local Subrs and the
// default widths, with 12 15 and 12 16, left from Type 1.
bool IsPrivateDictOperator(int op) {
  return (op >= 6 && op <= 11) || (op >= 19 && op <= 21) || (op >= 1209 && op <= 1219);
}

}  // namespace

// Operands are stacked until an operator arrives, takes what it needs and clears the stack. Values
// that belong to one DICT go into record, while names, CID data and table offsets go into members
// of the font. kind matters twice: it restricts a Private DICT to its own operators, and it
// decides where a FontMatrix is stored.
void CFF::ParseDict(CffReader& reader, std::uint64_t start, std::uint64_t end, CffFontDict& record,
                    DictKind kind) {
  if (end < start) throw mvk::corrupt_data();
  // An empty DICT is accepted and sets the same flag as operator 6 does.
  if (end == start) {
    record.flags |= 1;
    return;
  }
  const auto bytes = reader.ReadBytes(start, end - start);
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const stop = p + bytes.size();
  DictOperands operands;
  // Operand bytes are read through a raw pointer, so each multi-byte form must first confirm that
  // its bytes lie inside the DICT.
  auto need = [&](std::size_t n) {
    if (stop - p < static_cast<std::ptrdiff_t>(n)) throw mvk::corrupt_data();
  };
  auto integer_operand = [&](std::int32_t value) { operands.Push(value, value, false); };
  while (p < stop) {
    const std::uint8_t b0 = *p++;
    // One byte covers -107 to 107, with 139 standing for 0.
    if (b0 >= 32 && b0 <= 246) {
      integer_operand(b0 - 139);
      continue;
    }
    // Two bytes continue upward from there: 247 0 is 108 and 250 255 is 3 * 256 + 255 + 108 =
    // 1131.
    if (b0 >= 247 && b0 <= 250) {
      need(1);
      integer_operand((b0 - 247) * 256 + *p++ + 108);
      continue;
    }
    // The negative mirror of the form above: 251 0 is -108 and 254 255 is -1131.
    if (b0 >= 251 && b0 <= 254) {
      need(1);
      integer_operand(-(b0 - 251) * 256 - *p++ - 108);
      continue;
    }
    if (b0 == 28) {
      need(2);
      // The cast to 16 bits restores the sign, so FF FE is -2 and not 65534.
      integer_operand(static_cast<std::int16_t>(p[0] << 8 | p[1]));
      p += 2;
      continue;
    }
    if (b0 == 29) {
      need(4);
      integer_operand(static_cast<std::int32_t>(std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                                                std::uint32_t(p[2]) << 8 | p[3]));
      p += 4;
      continue;
    }
    if (b0 == 30) {
      ReadDictReal(p, stop, operands);
      continue;
    }
    // A reserved operator (22-27, 31, 255) means nothing: its entry is
    // passed over with its operands, as other readers pass it.
    if (b0 > 21 && b0 != 12) {
      operands.Clear();
      continue;
    }
    // Two-byte operators become 1200 plus their second byte, so 12 7 is case 1207 and cannot
    // collide with a one-byte operator, the highest of which is 21.
    int op = b0;
    if (b0 == 12) {
      need(1);
      op = 1200 + *p++;
    }
    // In a Private DICT only its own entries count: another DICT's there
    // cannot move the CharStrings, the charset or the font's kind.
    if (kind == DictKind::kPrivate && !IsPrivateDictOperator(op)) {
      operands.Clear();
      continue;
    }
    // An entry that cannot use its operands is passed over.
    try {
      switch (op) {
        case 0: top_.version = operands.Integer(); break;
        case 1: top_.notice = operands.Integer(); break;
        case 2: top_.full_name = operands.Integer(); break;
        case 3: top_.family_name = operands.Integer(); break;
        case 4: top_.weight = operands.Integer(); break;
        case 5: operands.Last(4, top_.font_bbox.data()); break;
        case 6:
          StoreDeltaArray(operands, record.blue_value_count, record.blue_values);
          record.flags |= 1;
          break;
        case 7: StoreDeltaArray(operands, record.other_blue_count, record.other_blues); break;
        case 8: StoreDeltaArray(operands, record.family_blue_count, record.family_blues); break;
        case 9:
          StoreDeltaArray(operands, record.family_other_blue_count, record.family_other_blues);
          break;
        case 10: record.std_hw = operands.Number(); break;
        case 11: record.std_vw = operands.Number(); break;
        case 13: top_.unique_id = operands.Integer(); break;
        case 14: break;  // XUID
        case 15: {
          const std::int32_t value = operands.Integer();
          // Values 0 to 2 name predefined charsets and are kept as they are; larger ones are
          // offsets from the start of the CFF data and become positions in the file. A negative
          // value also stays unchanged, and ParseCharset turns it into a huge position that Seek
          // rejects.
          charset_offset_ = value > 2 ? static_cast<std::int64_t>(cff_position_) + value : value;
          break;
        }
        case 16: {
          const std::int32_t value = operands.Integer();
          // The same scheme with two predefined encodings, 0 and 1.
          encoding_offset_ = value > 1 ? static_cast<std::int64_t>(cff_position_) + value : value;
          break;
        }
        case 17:
          char_strings_offset_ = static_cast<std::int64_t>(cff_position_) + operands.Integer();
          break;
        case 18: {
          // The operands are written size first and offset second, so the offset is on top. Both
          // are signed and unchecked here; ParsePrivateDict rejects a range that is negative or
          // runs backwards.
          const std::int32_t offset = operands.IntegerAt(0);
          const std::int32_t size = operands.IntegerAt(1);
          record.private_start = static_cast<std::int64_t>(cff_position_) + offset;
          record.private_end = record.private_start + size;
          break;
        }
        // Kept relative, since it counts from the start of the Private DICT and not from the start
        // of the CFF data; ParsePrivateDict adds the two.
        case 19: record.subrs_offset = operands.Integer(); break;
        case 20: record.default_width_x = operands.Number(); break;
        case 21: record.nominal_width_x = operands.Number(); break;
        case 1200: top_.copyright = operands.Integer(); break;
        case 1201: top_.is_fixed_pitch = operands.Integer(); break;
        case 1202: top_.italic_angle = operands.Number(); break;
        case 1203: top_.underline_position = operands.Number(); break;
        case 1204: top_.underline_thickness = operands.Number(); break;
        case 1205: record.paint_type = operands.Integer(); break;
        case 1206:
          // CharStrings of a type other than 2 are refused with the whole font.
          if (operands.Integer() != 2) throw mvk::corrupt_data();
          break;
        case 1207: {
          double m[6];
          operands.Last(6, m);
          const Matrix matrix{m[0], m[1], m[2], m[3], m[4], m[5]};
          // In a CID font the Top DICT's matrix is set aside and combined with the matrix of each
          // font DICT parsed later. This depends on operator 12 30 having come earlier in the same
          // DICT, because that operator sets the CID flag.
          if (kind == DictKind::kTop && is_cid())
            top_.cid_top_matrix = matrix;
          else
            record.font_matrix = ConcatMatrices(top_.cid_top_matrix, matrix);
          break;
        }
        case 1208: top_.stroke_width = operands.Number(); break;
        case 1209: record.blue_scale = operands.Number(); break;
        case 1210: record.blue_shift = operands.Number(); break;
        case 1211: record.blue_fuzz = operands.Number(); break;
        case 1212: StoreDeltaArray(operands, record.stem_snap_h_count, record.stem_snap_h); break;
        case 1213: StoreDeltaArray(operands, record.stem_snap_v_count, record.stem_snap_v); break;
        case 1214: record.force_bold = operands.Integer(); break;
        case 1215: operands.Number(); break;  // obsolete
        case 1216:
          if (operands.Integer() != -1) throw mvk::corrupt_data();
          break;
        case 1217: record.language_group = operands.Integer(); break;
        case 1218: record.expansion_factor = operands.Number(); break;
        case 1219: record.initial_random_seed = operands.Number(); break;
        case 1221: top_.postscript = operands.Integer(); break;
        case 1222: top_.base_font_name = operands.Integer(); break;
        case 1223: break;  // BaseFontBlend
        case 1230:
          top_.registry = operands.IntegerAt(2);
          top_.ordering = operands.IntegerAt(1);
          top_.supplement = operands.IntegerAt(0);
          flags_ |= kCidFlag;
          break;
        case 1231: top_.cid_font_version = operands.Number(); break;
        case 1232: top_.cid_font_revision = operands.Integer(); break;
        case 1233:
          if (operands.Integer() != 0) throw mvk::corrupt_data();
          break;
        case 1234: top_.cid_count = operands.Integer(); break;
        case 1235: top_.uid_base = operands.Integer(); break;
        case 1236:
          fd_array_offset_ = static_cast<std::int64_t>(cff_position_) + operands.Integer();
          break;
        case 1237:
          fd_select_offset_ = static_cast<std::int64_t>(cff_position_) + operands.Integer();
          break;
        case 1238: record.font_name = operands.Integer(); break;
        // A font made from another (SyntheticBase), a multiple master or a
        // chameleon font is drawn from what this reader does not have.
        case 1220:
        case 1224:
        case 1225:
        case 1226:
        case 1227:
        case 1228:
        case 1229:
        case 1239: throw mvk::corrupt_data();
        default: break;  // reserved, or of no use here
      }
    } catch (const MalformedEntry&) {
    }
    // Runs after a lost entry too, so its operands cannot be taken by the next operator.
    operands.Clear();
  }
}

void CFF::ParsePrivateDict(CffReader& reader, CffFontDict& record) {
  // A Private DICT holds hints, default widths and the local Subrs: one
  // that is missing or cannot be read is lost with all of them, never the
  // font, whose glyphs the Top DICT's CharStrings and charset still give
  // (unhinted; one that calls a local Subr fails alone), as other readers
  // draw such programs.
  CffFontDict read = record;
  // The work is done on a copy, and record is assigned only at the end. A failure halfway, such as
  // an unreadable Subrs INDEX after good hints, therefore leaves record as it was on entry.
  // Exceptions other than corrupt_data pass through.
  try {
    if (read.private_start < 0 || read.private_end < read.private_start) throw mvk::corrupt_data();
    const auto start = static_cast<std::uint64_t>(read.private_start);
    ParseDict(reader, start, static_cast<std::uint64_t>(read.private_end), read,
              DictKind::kPrivate);
    // An offset of -1 skips the local Subrs. Any other is added to the DICT's start, so 40 in a
    // DICT at 1000 means position 1040; a sum below zero is refused before the cast could turn it
    // into a huge unsigned number.
    if (read.subrs_offset >= 0 || read.subrs_offset < -1) {
      const std::int64_t position = read.private_start + read.subrs_offset;
      if (position < 0) throw mvk::corrupt_data();
      reader.Seek(static_cast<std::uint64_t>(position));
      read.local_subrs = ReadCffIndex(reader);
    }
  } catch (const mvk::corrupt_data&) {
    return;
  }
  record = read;
}

// ---- Construction

CFF::CFF(MorvaneContext& context, std::shared_ptr<mvk::data_store> data)
    : Font(context, std::move(data)) {}

// Parses at once, so corrupt data throws out of the constructor. The two-argument constructor only
// passes the data on, and the tables stay empty until Parse runs.
CFF::CFF(MorvaneContext& context, std::shared_ptr<mvk::data_store> data, bool glyph_index_is_cid)
    : Font(context, std::move(data)) {
  glyph_index_is_cid_ = glyph_index_is_cid;
  Parse();
}

CFF::~CFF() = default;

void CFF::Parse() {
  mvk::transient_heap& heap = CurrentThreadHeap();
  mvk::transient_heap::mark mark(heap);
  CffReader reader(heap, data());

  // The first four bytes tell a wrapped program from a bare one. A bare program starts with major
  // version 1, which matches none of the sfnt versions, so the position of the CFF data is changed
  // only for a wrapper.
  const std::uint32_t wrapper = reader.ReadU32();
  if (IsSfntVersion(wrapper)) {
    const std::int64_t table = FindCffTable(reader);
    if (table < 0) throw mvk::corrupt_data();
    cff_position_ = static_cast<std::uint64_t>(table);
  }
  reader.Seek(cff_position_);
  major_ = reader.ReadU8();
  minor_ = reader.ReadU8();
  header_size_ = reader.ReadU8();
  offset_size_ = reader.ReadU8();
  if (major_ != 1) throw mvk::corrupt_data();

  // The header states its own size, and using it steps over any bytes beyond the four read above.
  reader.Seek(cff_position_ + header_size_);
  names_ = ReadCffIndex(reader);
  // Exactly one font per program is supported, which is why entry 0 of the Top DICT INDEX is the
  // one read below.
  if (names_.count != 1) throw mvk::corrupt_data();
  top_dicts_ = ReadCffIndex(reader);
  strings_ = ReadCffIndex(reader);
  global_subrs_ = ReadCffIndex(reader);

  // The first record receives the Top DICT's own values. In a font without CIDs it stays the only
  // one, and its Private DICT is read into it as well.
  font_dicts_.emplace_back();
  const CharStringEntry top = CffIndexEntry(reader, top_dicts_, 0);
  ParseDict(reader, top.offset, top.offset + top.length, font_dicts_[0], DictKind::kTop);

  if (is_cid()) {
    if (fd_array_offset_ < 0) throw mvk::corrupt_data();
    reader.Seek(static_cast<std::uint64_t>(fd_array_offset_));
    fd_array_ = ReadCffIndex(reader);
    // FDSelect stores the dictionary index in one byte, so more than 256 dictionaries could not be
    // addressed.
    if (fd_array_.count == 0 || fd_array_.count > 256) throw mvk::corrupt_data();
    // Replaces the Top DICT's record with one fresh record for each font DICT.
    font_dicts_.assign(fd_array_.count, CffFontDict{});
    for (std::uint32_t i = 0; i < fd_array_.count; ++i) {
      const CharStringEntry entry = CffIndexEntry(reader, fd_array_, i);
      // The font DICT must come first: it supplies the private_start and private_end that
      // ParsePrivateDict reads.
      ParseDict(reader, entry.offset, entry.offset + entry.length, font_dicts_[i], DictKind::kFont);
      ParsePrivateDict(reader, font_dicts_[i]);
    }
  } else {
    ParsePrivateDict(reader, font_dicts_[0]);
  }

  if (char_strings_offset_ < 0) throw mvk::corrupt_data();
  reader.Seek(static_cast<std::uint64_t>(char_strings_offset_));
  char_strings_ = ReadCffIndex(reader);
  // The font needs at least one glyph; GetGlyphNames relies on this when it writes entry 0
  // unconditionally.
  if (char_strings_.count == 0) throw mvk::corrupt_data();
  // A starting value only: ParseCharset replaces it when the charset gives its own highest CID.
  cid_count_ = char_strings_.count;

  ParseCharset(reader);
  // Comes after the font DICTs because each index is checked against their number, and after the
  // CharStrings because format 0 has one byte per glyph.
  if (is_cid()) ParseFdSelect(reader);
  ComputeFontBox();
}

// ---- Charset

namespace {

// Consecutive glyphs with consecutive string ids become one range.
template <class Vector>
void AppendCharsetGlyph(Vector& ranges, std::uint32_t glyph, std::uint32_t sid) {
  // Glyphs 1, 2, 3 with ids 1, 2, 3 extend the range {0, 0, 1} to {0, 0, 4}. A gap in either
  // number starts a new range.
  if (!ranges.empty()) {
    CharsetRange& last = ranges.back();
    if (last.first_glyph + last.count == glyph && last.first_sid + last.count == sid) {
      ++last.count;
      return;
    }
  }
  ranges.push_back({glyph, sid, 1});
}

// Orders by string id, then by glyph. When two ranges start at the same id, the one with the
// higher glyph comes last, and that is the one GlyphOfSid finds.
int CompareCharsetRanges(const void* a, const void* b, void*) {
  const auto* x = static_cast<const CharsetRange*>(a);
  const auto* y = static_cast<const CharsetRange*>(b);
  if (x->first_sid != y->first_sid) return x->first_sid < y->first_sid ? -1 : 1;
  return x->first_glyph < y->first_glyph ? -1 : x->first_glyph > y->first_glyph ? 1 : 0;
}

// Ends the list with the highest possible id and a count of 0, so it matches no id and adds
// nothing when the ranges are walked.
constexpr CharsetRange kCharsetEnd{0, 0xFFFFFFFFu, 0};

// The glyph of a string id (a CID) in ranges sorted by id, or 0.
template <class Vector>
std::uint32_t GlyphOfSid(const Vector& ranges, std::uint32_t sid) {
  // Finds the last range starting at or below sid, then checks that it reaches that far. With {1,
  // 34, 26}, id 36 is 2 past the start and gives glyph 3; id 70 is 36 past it, beyond the count,
  // and gives 0 unless a later range holds it.
  auto it = std::upper_bound(ranges.begin(), ranges.end(), sid,
                             [](std::uint32_t s, const CharsetRange& r) { return s < r.first_sid; });
  if (it == ranges.begin()) return 0;
  --it;
  return sid - it->first_sid < it->count ? it->first_glyph + (sid - it->first_sid) : 0;
}

}  // namespace

void CFF::ParseCharset(CffReader& reader) {
  const std::uint32_t glyphs = char_strings_.count;
  charset_.clear();
  // The predefined charsets are not cut to the number of glyphs in the font, so code that walks
  // the ranges has to check the glyph itself, as GetGlyphNames does.
  if (charset_offset_ == 0) {
    charset_.push_back({0, 0, kIsoAdobeCharsetCount});
  } else if (charset_offset_ == 1 || charset_offset_ == 2) {
    const auto sids = charset_offset_ == 1 ? ExpertCharsetSids() : ExpertSubsetCharsetSids();
    for (std::uint32_t glyph = 0; glyph < sids.size(); ++glyph)
      AppendCharsetGlyph(charset_, glyph, sids[glyph]);
  } else {
    reader.Seek(static_cast<std::uint64_t>(charset_offset_));
    const std::uint8_t format = reader.ReadU8();
    if (format == 0) {
      // Glyph 0 is not stored in the file; it has id 0 by definition, so reading starts from glyph
      // 1.
      charset_.push_back({0, 0, 1});
      std::uint32_t highest = 0;
      for (std::uint32_t glyph = 1; glyph < glyphs; ++glyph) {
        const std::uint16_t sid = reader.ReadU16();
        AppendCharsetGlyph(charset_, glyph, sid);
        highest = std::max<std::uint32_t>(highest, sid);
      }
      cid_count_ = highest + 1;
      cid_identity_ = false;
    } else if (format == 1 || format == 2) {
      const std::uint64_t ranges_start = reader.Position();
      auto read_range = [&](std::uint32_t& first, std::uint32_t& left) {
        // left counts the ids after the first, so a range covers left + 1 glyphs.
        first = reader.ReadU16();
        left = format == 1 ? reader.ReadU8() : reader.ReadU16();
      };
      if (is_cid()) {
        // A first pass: the CID count, and whether every glyph is its CID.
        std::uint32_t end = 0;
        for (std::uint32_t glyph = 1; glyph < glyphs;) {
          std::uint32_t first, left;
          read_range(first, left);
          if (first != glyph) cid_identity_ = false;
          end = first + left;
          glyph += left + 1;
        }
        cid_count_ = end + 1;
        // The first pass consumed the ranges, and the second has to read them again from the same
        // place.
        reader.Seek(ranges_start);
      }
      // When every glyph's number is its CID, no ranges are stored: GlyphOfCid returns the CID
      // directly, and charset_ holds the end entry alone.
      if (!is_cid() || !cid_identity_) {
        charset_.push_back({0, 0, 1});
        for (std::uint32_t glyph = 1; glyph < glyphs;) {
          std::uint32_t first, left;
          read_range(first, left);
          // The last range may claim more glyphs than the font has. With 10 glyphs, a range at
          // glyph 8 with left 5 is cut to 2.
          const std::uint32_t count = std::min(left + 1, glyphs - glyph);
          charset_.push_back({glyph, first, count});
          glyph += count;
        }
      }
    } else {
      throw mvk::corrupt_data();
    }
  }
  SortCharset();
  charset_.push_back(kCharsetEnd);
}

// GlyphOfSid uses a binary search and needs ascending ids, but a font may list its glyphs in any
// order of id. The scan avoids sorting a list that is already in order.
void CFF::SortCharset() {
  bool sorted = true;
  for (std::size_t i = 1; i < charset_.size() && sorted; ++i)
    sorted = charset_[i - 1].first_sid <= charset_[i].first_sid;
  if (!sorted)
    mvk::quick_sort(charset_.data(), charset_.size(), sizeof(CharsetRange), nullptr,
                    CompareCharsetRanges);
}

// ---- FDSelect

void CFF::ParseFdSelect(CffReader& reader) {
  if (fd_select_offset_ < 0) throw mvk::corrupt_data();
  reader.Seek(static_cast<std::uint64_t>(fd_select_offset_));
  const std::uint8_t format = reader.ReadU8();
  const auto check = [&](std::uint32_t index) {
    // Refusing a bad index here lets later code use the stored ones on font_dicts_ without another
    // check.
    if (index >= font_dicts_.size()) throw mvk::corrupt_data();
    return static_cast<std::int32_t>(index);
  };
  fd_select_.clear();
  if (format == 0) {
    for (std::uint32_t glyph = 0; glyph < char_strings_.count; ++glyph) {
      const std::int32_t index = check(reader.ReadU8());
      // Only changes are stored: the bytes 0 0 1 1 become {0, 0} and {2, 1}, followed by the end
      // entry at glyph 4.
      if (fd_select_.empty() || fd_select_.back().index != index)
        fd_select_.push_back({glyph, index});
    }
    fd_select_.push_back({char_strings_.count, std::numeric_limits<std::int32_t>::max()});
  } else if (format == 3) {
    const std::uint16_t ranges = reader.ReadU16();
    std::uint32_t first = reader.ReadU16();
    for (std::uint32_t i = 0; i < ranges; ++i) {
      const std::int32_t index = check(reader.ReadU8());
      const std::uint32_t next = reader.ReadU16();  // the next range's first, or the sentinel
      // First glyphs must not decrease, because FontDictOfGlyph searches these ranges with a
      // binary search.
      if (next < first) throw mvk::corrupt_data();
      if (next > first) fd_select_.push_back({first, index});  // an empty range gives way
      first = next;
    }
    // After the loop, first holds the sentinel read from the file, and glyphs from there on fall
    // to the end entry.
    fd_select_.push_back({first, std::numeric_limits<std::int32_t>::max()});
    fd_select_.shrink_to_fit();
  } else {
    throw mvk::corrupt_data();
  }
}

std::uint32_t CFF::FontDictOfGlyph(std::uint32_t glyph) const {
  if (!is_cid() || fd_select_.empty()) return 0;
  // The last entry whose first glyph is not above the glyph; the sentinel
  // (index INT_MAX) is never a font dictionary.
  auto it = std::upper_bound(fd_select_.begin(), fd_select_.end(), glyph,
                             [](std::uint32_t g, const FdSelectRange& r) { return g < r.first_glyph; });
  // Format 3 may begin above glyph 0; a glyph before its first range uses dictionary 0.
  if (it == fd_select_.begin()) return 0;
  --it;
  return it->index < static_cast<std::int32_t>(font_dicts_.size()) ? static_cast<std::uint32_t>(it->index)
                                                                    : 0;
}

// Returns the CID itself for an identity charset or when the font was created with
// glyph_index_is_cid; otherwise a CID missing from the charset gives glyph 0.
std::uint32_t CFF::GlyphOfCid(std::uint32_t cid) const {
  if (cid_identity_ || glyph_index_is_cid_) return cid;
  return GlyphOfSid(charset_, cid);
}

// ---- Font box

void CFF::ComputeFontBox() {
  const Matrix m = GetFontMatrix();
  const auto& b = top_.font_bbox;
  Rectangle box;
  if (m == Matrix{0.001, 0, 0, 0.001, 0, 0}) {
    // The DICT gives left, bottom, right, top, while Rectangle holds an origin and a size. The box
    // -166 -225 1000 931 becomes {-0.166, -0.225, 1.166, 1.156}.
    box = {b[0] / 1000, b[1] / 1000, (b[2] - b[0]) / 1000, (b[3] - b[1]) / 1000};
  } else {
    box = TransformRectBounds({b[0], b[1], b[2] - b[0], b[3] - b[1]}, m);
  }
  // Widened to hold [-0.25, 0.75] both ways.
  if (box.x > -0.25) {
    // The width grows by as much as the left edge moves, so the right edge stays put: from x
    // -0.166 and width 1.166 to -0.25 and 1.25. It has to be computed before x is overwritten.
    box.width += box.x + 0.25;
    box.x = -0.25;
  }
  if (box.y > -0.25) {
    box.height += box.y + 0.25;
    box.y = -0.25;
  }
  // Tested after the left edge is final. An all-zero FontBBox ends up as exactly the square from
  // -0.25 to 0.75.
  if (box.x + box.width < 0.75) box.width = 0.75 - box.x;
  if (box.y + box.height < 0.75) box.height = 0.75 - box.y;
  font_box_ = box;
}

// ---- Font interface

bool CFF::HasOutlines() const { return true; }

Matrix CFF::GetGlyphOutline(GlyphOutline& points, std::uint64_t glyph, const Matrix& matrix,
                            const double* design_weights, const double* horizontal_shift) const {
  return BuildGlyphOutline(points, glyph, matrix, design_weights, horizontal_shift);
}

SubpixelPositions CFF::GetSubpixelPositions(const Matrix& matrix) const {
  return OutlineSubpixelPositions(matrix);
}

Rectangle CFF::GetFontBBox() const { return font_box_; }

// For a CID font this is one more than the highest CID taken from the charset, which can be larger
// than the number of charstrings.
std::uint64_t CFF::GetGlyphCount() const { return is_cid() ? cid_count_ : char_strings_.count; }

Matrix CFF::GetFontMatrix() const {
  // Before Parse has run there is no dictionary, and the usual thousandth scale is returned. A CID
  // font answers with the matrix of its first font DICT.
  return font_dicts_.empty() ? Matrix{0.001, 0, 0, 0.001, 0, 0} : font_dicts_[0].font_matrix;
}

GlyphAccess CFF::GetGlyphAccess() const { return is_cid() ? GlyphAccess::kByCid : GlyphAccess::kByName; }

// Standard strings need no reading. Others are copied into the thread's transient heap, so the
// pointer must not be kept beyond the caller's scope.
const char* CFF::GetString(std::uint32_t sid) const {
  if (const char* standard = StandardString(sid)) return standard;
  CffReader reader(CurrentThreadHeap(), data());
  return ReadString(reader, sid);
}

const char* CFF::ReadString(CffReader& reader, std::uint32_t sid) const {
  if (const char* standard = StandardString(sid)) return standard;
  mvk::transient_heap& heap = CurrentThreadHeap();
  // The font's own strings are numbered directly after the standard ones, so the standard count is
  // taken off to get the INDEX position. An id past the INDEX throws in CffIndexEntry.
  const CharStringEntry entry = CffIndexEntry(reader, strings_, sid - kStandardStringCount);
  const auto bytes = reader.ReadBytes(entry.offset, entry.length);
  auto* text = static_cast<char*>(heap.allocate_bytes(mvk::checked_offset_add(entry.length, 1)));
  if (!bytes.empty()) std::memcpy(text, bytes.data(), bytes.size());
  text[bytes.size()] = '\0';
  return text;
}

// Builds an array indexed by glyph in the transient heap, or returns null for a CID font, whose
// glyphs have no names. A glyph the charset does not reach keeps a null entry, so callers must
// test each name before using it.
const char* const* CFF::GetGlyphNames() const {
  if (is_cid()) return nullptr;
  mvk::transient_heap& heap = CurrentThreadHeap();
  const std::uint32_t count = char_strings_.count;
  auto** names = heap.allocate_array<const char*>(count);
  std::fill(names, names + count, nullptr);
  names[0] = ".notdef";
  CffReader reader(heap, data());
  for (const CharsetRange& range : charset_) {
    for (std::uint32_t k = 0; k < range.count && range.first_glyph + k < count; ++k)
      names[range.first_glyph + k] = ReadString(reader, range.first_sid + k);
  }
  return names;
}

// Builds a table of 256 names by character code, with ".notdef" in the codes left unset. The
// result is null for a CID font and for a custom encoding that assigns no code, so a caller can
// tell "no encoding" from a sparse one.
const char* const* CFF::GetBuiltInEncoding() const {
  if (is_cid()) return nullptr;
  mvk::transient_heap& heap = CurrentThreadHeap();
  auto** encoding = heap.allocate_array<const char*>(256);
  std::fill(encoding, encoding + 256, ".notdef");
  if (encoding_offset_ == 0 || encoding_offset_ == 1) {
    for (int code = 0; code < 256; ++code) {
      const auto byte = static_cast<std::uint8_t>(code);
      const std::uint16_t sid = encoding_offset_ == 0 ? StandardEncodingSid(byte) : ExpertEncodingSid(byte);
      if (sid != 0) encoding[code] = StandardString(sid);
    }
    return encoding;
  }
  const char* const* names = GetGlyphNames();
  const std::uint32_t glyphs = char_strings_.count;
  CffReader reader(heap, data());
  reader.Seek(static_cast<std::uint64_t>(encoding_offset_));
  const std::uint8_t format = reader.ReadU8();
  bool assigned = false;
  // The low seven bits select the format; the high bit says that supplements follow.
  if ((format & 0x7f) == 0) {
    const std::uint8_t codes = reader.ReadU8();
    for (std::uint32_t glyph = 1; glyph <= codes; ++glyph) {
      // The code is read even when the glyph does not exist, so the reader is in the right place
      // for the supplements.
      const std::uint8_t code = reader.ReadU8();
      if (glyph < glyphs) {
        encoding[code] = names[glyph] ? names[glyph] : ".notdef";
        assigned = true;
      }
    }
  } else if ((format & 0x7f) == 1) {
    const std::uint8_t ranges = reader.ReadU8();
    std::uint32_t glyph = 1;
    for (std::uint32_t r = 0; r < ranges; ++r) {
      const std::uint32_t first = reader.ReadU8();
      const std::uint32_t left = reader.ReadU8();
      // The table has 256 entries, so a range ending above code 255 would write outside it.
      if (first + left > 255) throw mvk::corrupt_data();
      // Glyphs are handed out in order across ranges: first 65 with left 2 gives codes 65 to 67
      // the next three glyphs.
      for (std::uint32_t code = first; code <= first + left; ++code, ++glyph) {
        if (glyph < glyphs) {
          encoding[code] = names[glyph] ? names[glyph] : ".notdef";
          assigned = true;
        }
      }
    }
  }
  if (format & 0x80) {
    const std::uint8_t supplements = reader.ReadU8();
    for (std::uint32_t i = 0; i < supplements; ++i) {
      const std::uint8_t code = reader.ReadU8();
      const std::uint16_t sid = reader.ReadU16();
      // A supplement names its glyph by string id and overwrites whatever the code held, which
      // lets one glyph answer to several codes.
      encoding[code] = GetString(sid);
      assigned = true;
    }
  }
  return assigned ? encoding : nullptr;
}

const std::uint16_t* CFF::GetCodeToGlyphMap(std::int32_t, bool, const char* const**) const {
  return nullptr;
}

// Counts the capacity of the vectors, not their size. For the font data it adds only the size of
// the store object, not the bytes behind it.
std::uint64_t CFF::GetMemorySize() const {
  return sizeof(CFF) + (data() ? sizeof(mvk::data_store) : 0) +
         font_dicts_.capacity() * sizeof(CffFontDict) + fd_select_.capacity() * sizeof(FdSelectRange) +
         charset_.capacity() * sizeof(CharsetRange);
}

bool CFF::AllowsParallelRendering() const { return CanRenderGlyphsInParallel(); }

mvk::engine_unique_ptr<BitmapCache> CFF::CreateBitmapCache(const Matrix& matrix, bool cached) const {
  return mvk::make_engine_unique<CFFBitmapCache>(*this, matrix, cached);
}

// ---- What the interpreter reads

std::span<const std::uint8_t> CFF::ReadCharString(CffReader& reader, const CharStringEntry& entry) const {
  // An entry with damaged offsets arrives here with length 0 and yields an empty span rather than
  // an exception.
  return reader.ReadBytes(entry.offset, entry.length);
}

std::span<const std::uint8_t> CFF::ReadGlobalSubroutine(CffReader& reader,
                                                        const CharStringEntry& entry) const {
  return ReadCharString(reader, entry);
}

std::span<const std::uint8_t> CFF::ReadLocalSubroutine(CffReader& reader,
                                                       const CharStringEntry& entry) const {
  return ReadCharString(reader, entry);
}

CharStringEntry CFF::GetCharStringEntry(CffReader& reader, std::uint32_t glyph) const {
  return CffIndexEntry(reader, char_strings_, glyph);
}

// index is the plain position in the INDEX. The bias that Type 2 charstrings apply to subroutine
// numbers must already have been added by the caller.
CharStringEntry CFF::GetGlobalSubroutineEntry(CffReader& reader, std::uint32_t index) const {
  return CffIndexEntry(reader, global_subrs_, index);
}

// The INDEX is passed in because local subroutines belong to a font dictionary, and in a CID font
// that depends on the glyph being drawn.
CharStringEntry CFF::GetLocalSubroutineEntry(CffReader& reader, const CffIndex& subrs,
                                             std::uint32_t index) const {
  return CffIndexEntry(reader, subrs, index);
}

std::uint32_t CFF::GetStandardEncodingGlyph(std::uint8_t code) const {
  // Codes outside 32 to 251 are given id 0 without a table lookup, and id 0 leads to glyph 0. Code
  // 65 has id 34, "A", which the charset then turns into this font's glyph.
  const std::uint32_t sid = code >= 32 && code <= 251 ? StandardEncodingSid(code) : 0;
  return GlyphOfSid(charset_, sid);
}

}  // namespace morvane::fonts::parsers
