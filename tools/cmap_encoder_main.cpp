// cmap_encoder: writes the predefined CMaps of the four standard CJK
// collections in the engine's compact form (engine/fonts/predefined_cmaps.h)
// as a C++ source fragment the font library compiles in. The build runs it
// over Debian's poppler-data; nothing of that package is read at run time.
//
//   cmap_encoder <cMap folder> <output .inc>
//
// Comments are dropped. Mapping blocks become delta-coded mapping lines;
// keywords of the format's table become keyword units; every other token
// (and any entry a mapping line cannot carry, such as an array destination)
// is kept as literal text, so the expanded text parses to the same map.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/fonts/predefined_cmaps.h"

namespace {

using morvane::pdf::cmap::kCMapKeywords;

// One collection: its subfolder below the command line's folder, its number as written into the
// generated table, and its CMap names. A name is both the file to read and the key in the table,
// so it must match the file exactly.
struct CollectionNames {
  const char* folder;
  int collection;
  std::vector<std::string_view> names;
};

// The predefined CMaps: each collection's names and its CID-to-UCS-2 CMap.
const std::vector<CollectionNames>& Collections() {
  // Built on the first call and kept for the whole run, so the reference stays valid. The order
  // here is the order of the generated arrays and table rows.
  static const std::vector<CollectionNames> collections = {
      {"Adobe-Japan1", 1,
       {"83pv-RKSJ-H", "90ms-RKSJ-H", "90ms-RKSJ-V", "90msp-RKSJ-H", "90msp-RKSJ-V",
        "90pv-RKSJ-H", "Add-RKSJ-H", "Add-RKSJ-V", "EUC-H", "EUC-V", "Ext-RKSJ-H", "Ext-RKSJ-V",
        "H", "V", "UniJIS-UCS2-H", "UniJIS-UCS2-HW-H", "UniJIS-UCS2-HW-V", "UniJIS-UCS2-V",
        "UniJIS-UTF16-H", "UniJIS-UTF16-V", "Adobe-Japan1-UCS2"}},
      {"Adobe-GB1", 2,
       {"GB-EUC-H", "GB-EUC-V", "GBK-EUC-H", "GBK-EUC-V", "GBK2K-H", "GBK2K-V", "GBKp-EUC-H",
        "GBKp-EUC-V", "GBT-EUC-H", "GBT-EUC-V", "GBpc-EUC-H", "GBpc-EUC-V", "UniGB-UCS2-H",
        "UniGB-UCS2-V", "UniGB-UTF16-H", "UniGB-UTF16-V", "Adobe-GB1-UCS2"}},
      {"Adobe-CNS1", 3,
       {"B5pc-H", "B5pc-V", "CNS-EUC-H", "CNS-EUC-V", "ETHK-B5-H", "ETHK-B5-V", "ETen-B5-H",
        "ETen-B5-V", "ETenms-B5-H", "ETenms-B5-V", "HKdla-B5-H", "HKdla-B5-V", "HKdlb-B5-H",
        "HKdlb-B5-V", "HKgccs-B5-H", "HKgccs-B5-V", "HKm314-B5-H", "HKm314-B5-V", "HKm471-B5-H",
        "HKm471-B5-V", "HKscs-B5-H", "HKscs-B5-V", "UniCNS-UCS2-H", "UniCNS-UCS2-V",
        "UniCNS-UTF16-H", "UniCNS-UTF16-V", "Adobe-CNS1-UCS2"}},
      {"Adobe-Korea1", 4,
       {"KSC-EUC-H", "KSC-EUC-V", "KSCms-UHC-H", "KSCms-UHC-V", "KSCms-UHC-HW-H",
        "KSCms-UHC-HW-V", "KSCpc-EUC-H", "UniKS-UCS2-H", "UniKS-UCS2-V", "UniKS-UTF16-H",
        "UniKS-UTF16-V", "Adobe-Korea1-UCS2"}},
  };
  return collections;
}

// Only the first two kinds can be part of a mapping line. kOther takes the rest: names, operators,
// brackets, strings in parentheses and numbers that are not whole.
enum class TokenKind { kHex, kNumber, kOther };

// The text is kept for each kind because an entry that no mapping line can carry is written back
// from it. Go by the kind before using the other fields: for "1.5" the number is set to 1 although
// the token is kOther.
struct Token {
  TokenKind kind;
  std::string text = {};   // as written
  std::string bytes = {};  // a hexadecimal string's bytes
  std::int64_t number = 0;  // a whole number's value
};

// NUL counts as white space in PostScript syntax, beside the usual blanks and line ends.
bool IsCMapWhite(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}
// These end a word without white space before them, so a name directly followed by a hexadecimal
// string gives two tokens.
bool IsCMapDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}
// Returns -1 for anything but a digit; Tokenize uses that to skip white space inside a hexadecimal
// string.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits CMap source into tokens and drops comments and white space. The doubled angle brackets
// are tested before the single one, or a dictionary's opening would be read as the start of a
// hexadecimal string. An unclosed hexadecimal string throws, which main reports with the file's
// path.
std::vector<Token> Tokenize(const std::string& text) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (IsCMapWhite(c)) {
      ++i;
    } else if (c == '%') {
      while (i < n && text[i] != '\n' && text[i] != '\r') ++i;
    } else if (c == '<' && i + 1 < n && text[i + 1] == '<') {
      tokens.push_back({TokenKind::kOther, "<<"});
      i += 2;
    } else if (c == '>' && i + 1 < n && text[i + 1] == '>') {
      tokens.push_back({TokenKind::kOther, ">>"});
      i += 2;
    } else if (c == '<') {
      const std::size_t close = text.find('>', i);
      if (close == std::string::npos) throw std::runtime_error("unterminated hexadecimal string");
      Token token{TokenKind::kHex, text.substr(i, close + 1 - i)};
      std::string digits;
      for (std::size_t k = i + 1; k < close; ++k)
        if (HexValue(text[k]) >= 0) digits += text[k];
      // An odd last digit is taken as followed by 0, as PDF and PostScript have it: the digits ABC
      // give the bytes AB C0.
      if (digits.size() % 2) digits += '0';
      for (std::size_t k = 0; k < digits.size(); k += 2)
        token.bytes += static_cast<char>(HexValue(digits[k]) * 16 + HexValue(digits[k + 1]));
      tokens.push_back(token);
      i = close + 1;
    } else if (c == '(') {
      std::size_t k = i + 1;
      int depth = 1;
      while (k < n && depth > 0) {
        // Steps over the escaped character, so an escaped parenthesis does not change the depth.
        // Balanced inner parentheses belong to the string.
        if (text[k] == '\\') ++k;
        else if (text[k] == '(') ++depth;
        else if (text[k] == ')') --depth;
        ++k;
      }
      tokens.push_back({TokenKind::kOther, text.substr(i, k - i)});
      i = k;
    } else if (c == '[' || c == ']' || c == '{' || c == '}' || c == ')' || c == '>') {
      tokens.push_back({TokenKind::kOther, std::string(1, c)});
      ++i;
    } else {
      std::size_t k = i + 1;
      while (k < n && !IsCMapWhite(text[k]) && !IsCMapDelimiter(text[k])) ++k;
      Token token{TokenKind::kOther, text.substr(i, k - i)};
      // A name is never a number, even one made of digits after the slash.
      if (c != '/') {
        std::size_t used = 0;
        try {
          // stoll stops at the first character it cannot use, so `used` tells whether the whole
          // word was a number: "12" uses 2 of 2, "1.5" only 1 of 3. It throws on plain words and
          // on values too large; those stay kOther.
          token.number = std::stoll(token.text, &used);
          if (used == token.text.size() && token.text.find_first_of(".eE") == std::string::npos)
            token.kind = TokenKind::kNumber;
        } catch (const std::exception&) {
        }
      }
      tokens.push_back(token);
      i = k;
    }
  }
  return tokens;
}

// Packs values of any width into bytes, highest bit first, with no gaps between them.
class BitWriter {
 public:
  // Writes the low `bits` bits of the value and drops higher ones without notice, so the caller
  // must choose a sufficient width. A width of 0 writes nothing, which EncodeLine relies on for
  // fields that are zero.
  void Write(std::uint64_t value, unsigned bits) {
    for (int b = static_cast<int>(bits) - 1; b >= 0; --b) {
      current_ = static_cast<std::uint8_t>((current_ << 1) | ((value >> b) & 1));
      if (++filled_ == 8) {
        bytes_.push_back(current_);
        current_ = 0;
        filled_ = 0;
      }
    }
  }
  std::vector<std::uint8_t> Finish() {
    // Fills the last byte with zero bits. After the single call Write(5, 3) the byte is 10100000.
    // When the bits already end on a byte boundary nothing is added.
    if (filled_) Write(0, 8 - filled_);
    return bytes_;
  }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint8_t current_ = 0;
  unsigned filled_ = 0;
};

// The bits needed for a value: 0 for 0, 8 for 255, 9 for 256.
unsigned BitLength(std::uint64_t v) {
  unsigned n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

// Reads the bytes as one number, first byte highest: 81 40 gives 0x8140. Only four bytes fit, and
// Carry calls it with no more than that.
std::uint32_t BigEndian(const std::string& bytes) {
  std::uint32_t v = 0;
  for (unsigned char b : bytes) v = (v << 8) | b;
  return v;
}

// One entry of a mapping block a mapping line can carry.
struct MappingLine {
  std::uint32_t code;
  std::uint32_t code_bytes;
  // Stays 0 in a block of single characters, so the same arithmetic serves both kinds of block.
  std::uint32_t range;         // high - low
  bool hex;                    // destination a hexadecimal string
  std::string literal;         // destination bytes when 5 or more
  std::uint32_t destination;   // otherwise its value
  std::uint32_t destination_bytes;
};

// Turns the tokens of one CMap into the compact bit stream. Text that has no shorter form gathers
// in literal_ and must be flushed before another unit is written, or the units would come out of
// order. Call Encode once and then Finish; a further CMap needs a new Encoder.
class Encoder {
 public:
  void Encode(const std::vector<Token>& tokens) {
    for (std::size_t i = 0; i < tokens.size();) {
      const Token& token = tokens[i];
      const bool is_char = token.text == "begincidchar" || token.text == "beginbfchar" ||
                           token.text == "beginnotdefchar";
      const bool is_range = token.text == "begincidrange" || token.text == "beginbfrange" ||
                            token.text == "beginnotdefrange";
      if (is_char || is_range) {
        Emit(token);
        // Cuts off "begin": "begincidrange" gives "endcidrange". If no such token follows, k runs
        // to the end and all remaining tokens are treated as entries of the block.
        const std::string end = "end" + token.text.substr(5);
        std::size_t k = i + 1;
        while (k < tokens.size() && tokens[k].text != end) ++k;
        EncodeBlock(tokens, i + 1, k, is_range);
        // Goes on at the end keyword itself, which the next round writes like any other token.
        i = k;
        continue;
      }
      Emit(token);
      ++i;
    }
    // Text after the last keyword is still waiting in literal_ and has to come before the end
    // mark.
    FlushLiteral();
    bits_.Write(morvane::pdf::cmap::kCMapEndOpcode, 2);
  }

  std::vector<std::uint8_t> Finish() { return bits_.Finish(); }

 private:
  // Writes a token as its index in the keyword table, or adds it to the waiting text with a space
  // in front, so that neighbouring tokens stay apart.
  void Emit(const Token& token) {
    for (std::size_t k = 0; k < kCMapKeywords.size(); ++k) {
      if (kCMapKeywords[k] == token.text) {
        FlushLiteral();
        bits_.Write(morvane::pdf::cmap::kCMapKeywordOpcode, 2);
        // Six bits hold an index up to 63, so the keyword table may have no more than 64 entries.
        bits_.Write(k, 6);
        return;
      }
    }
    literal_ += ' ';
    literal_ += token.text;
  }

  void FlushLiteral() {
    // The length field has 8 bits, so long text is cut: 600 characters become units of 255, 255
    // and 90. A cut may fall inside a token, so no separator may be put between units.
    for (std::size_t at = 0; at < literal_.size(); at += 255) {
      const std::size_t count = std::min<std::size_t>(255, literal_.size() - at);
      bits_.Write(morvane::pdf::cmap::kCMapLiteralOpcode, 2);
      bits_.Write(count, 8);
      for (std::size_t k = 0; k < count; ++k) bits_.Write(static_cast<std::uint8_t>(literal_[at + k]), 8);
    }
    literal_.clear();
  }

  // The entries from tokens[begin] to the end keyword at tokens[end].
  void EncodeBlock(const std::vector<Token>& tokens, std::size_t begin, std::size_t end,
                   bool is_range) {
    // Lines wait here until the block ends, an entry cannot be carried, or the destination kind
    // changes.
    std::vector<MappingLine> pending;
    const std::size_t width = is_range ? 3 : 2;
    std::size_t i = begin;
    while (i < end) {
      MappingLine line{};
      if (i + width <= end && Carry(tokens, i, is_range, line)) {
        // One header bit states for a whole mapping unit whether destinations are hexadecimal
        // strings or numbers, so the two kinds cannot share a unit.
        if (!pending.empty() && pending.back().hex != line.hex) Flush(pending, is_range);
        pending.push_back(line);
        i += width;
        continue;
      }
      // Not a line the format carries (an array destination, say): kept as
      // text, its codes and then its destination, an array whole.
      Flush(pending, is_range);
      // The flush before this keeps the entries in their order. A range to an array of three
      // strings becomes text of seven tokens: the two codes, the brackets and the three strings.
      for (std::size_t k = 1; k < width && i < end; ++k) Emit(tokens[i++]);
      if (i < end && tokens[i].text == "[") {
        while (i < end && tokens[i].text != "]") Emit(tokens[i++]);
      }
      if (i < end) Emit(tokens[i++]);
      literal_ += '\n';
    }
    Flush(pending, is_range);
  }

  // Fills `line` from the entry at tokens[i], or returns false if the format cannot hold it. After
  // false the line may be half filled and must not be used; EncodeBlock starts a new one for each
  // entry. The caller makes sure that the entry's tokens lie inside the block.
  static bool Carry(const std::vector<Token>& tokens, std::size_t i, bool is_range,
                    MappingLine& line) {
    const Token& low = tokens[i];
    if (low.kind != TokenKind::kHex || low.bytes.empty() || low.bytes.size() > 4) return false;
    line.code = BigEndian(low.bytes);
    line.code_bytes = static_cast<std::uint32_t>(low.bytes.size());
    if (is_range) {
      const Token& high = tokens[i + 1];
      // The line stores one byte count for both codes, and the range is an unsigned difference, so
      // both ends need the same length and the high one must not be below the low one.
      if (high.kind != TokenKind::kHex || high.bytes.size() != low.bytes.size()) return false;
      const std::uint32_t high_code = BigEndian(high.bytes);
      if (high_code < line.code) return false;
      line.range = high_code - line.code;
    }
    const Token& destination = tokens[i + (is_range ? 2 : 1)];
    if (destination.kind == TokenKind::kNumber) {
      if (destination.number < 0 || destination.number > 0x7FFFFFFF) return false;
      line.destination = static_cast<std::uint32_t>(destination.number);
      return true;
    }
    // 31 bytes is the most that the 5-bit length field of EncodeLine can state.
    if (destination.kind != TokenKind::kHex || destination.bytes.empty() ||
        destination.bytes.size() > 31)
      return false;
    line.hex = true;
    line.destination_bytes = static_cast<std::uint32_t>(destination.bytes.size());
    // Up to 4 bytes fit a 32-bit value and can be coded as a difference; longer ones are written
    // byte by byte.
    if (line.destination_bytes >= 5)
      line.literal = destination.bytes;
    else
      line.destination = BigEndian(destination.bytes);
    return true;
  }

  // What one line leaves for the next within a mapping unit: the code expected next, the last
  // destination, and the field widths in force. It starts at zero, so a unit's first line states
  // whatever is not zero.
  struct LineState {
    std::uint32_t code = 0, code_bytes = 0, code_width = 0, range_width = 0;
    std::uint32_t destination = 0, destination_bytes = 0, destination_width = 0;
  };

  // The changes that make a width w: reset, then 16s and the bits of the rest.
  static void WidthChanges(std::vector<std::pair<std::uint32_t, std::uint32_t>>& changes,
                           std::uint32_t target, unsigned w) {
    // Op 2 sets the width to 0, op 7 adds 16, and ops 3 to 6 add 1, 2, 4 and 8. Width 21 is thus
    // 2, 7, 3, 5 (16 + 1 + 4), and width 0 is the reset alone.
    changes.push_back({target, 2});
    while (w >= 16) {
      changes.push_back({target, 7});
      w -= 16;
    }
    for (unsigned k = 0; k < 4; ++k)
      if (w & (1u << k)) changes.push_back({target, 3 + k});
  }

  static void FitWidth(std::vector<std::pair<std::uint32_t, std::uint32_t>>& changes,
                       std::uint32_t target, std::uint32_t& width, unsigned needed) {
    // A field that is too narrow must grow at once. One that is too wide shrinks only if that
    // saves more than 4 bits, because each change costs 5 bits itself: at width 16 a value of 12
    // bits changes nothing, one of 11 bits does.
    if (needed > width || needed + 4 < width) {
      WidthChanges(changes, target, needed);
      width = needed;
    }
  }

  // Writes the waiting lines as mapping units and empties the list. With no lines it does nothing,
  // so it can be called freely.
  void Flush(std::vector<MappingLine>& lines, bool is_range) {
    // The count has 8 bits, hence at most 255 lines in a unit. Each unit begins with a fresh
    // LineState, so no difference or width reaches across a cut.
    for (std::size_t at = 0; at < lines.size(); at += 255) {
      const std::size_t count = std::min<std::size_t>(255, lines.size() - at);
      FlushLiteral();
      bits_.Write(morvane::pdf::cmap::kCMapMappingOpcode, 2);
      bits_.Write(lines[at].hex ? 1 : 0, 1);
      bits_.Write(is_range ? 1 : 0, 1);
      bits_.Write(count, 8);
      LineState s;
      for (std::size_t k = at; k < at + count; ++k) EncodeLine(lines[k], is_range, s);
    }
    lines.clear();
  }

  // Writes one line as differences from the state. The range 0x8140 to 0x817E with destination
  // 633, first in its unit, takes 16 bits for the code, 10 for the destination and 6 for the range
  // of 62. Changes of width or length come first, because they rule how the fields after them are
  // read.
  void EncodeLine(const MappingLine& line, bool is_range, LineState& s) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> changes;  // target, op
    if (line.code_bytes != s.code_bytes) {
      changes.push_back({1, 1});
      s.code_bytes = line.code_bytes;
    }
    std::uint32_t code_delta = line.code - s.code;
    // Differences of codes have no sign. A code below the expected one is therefore announced by
    // op 0 and written as its full value, counted from zero.
    if (line.code < s.code) {
      changes.push_back({1, 0});
      code_delta = line.code;
    }
    FitWidth(changes, 1, s.code_width, BitLength(code_delta));
    if (line.hex && line.destination_bytes != s.destination_bytes) {
      changes.push_back({2, 1});
      s.destination_bytes = line.destination_bytes;
    }
    std::uint32_t magnitude = 0;
    bool negative = false;
    // Holds for number destinations too: their unit has no hexadecimal lines, so the byte count
    // stays at its initial 0.
    if (s.destination_bytes < 5) {
      // Taken in 64 bits, since the difference of two 32-bit values may be negative or exceed a
      // signed 32-bit number.
      const std::int64_t diff =
          static_cast<std::int64_t>(line.destination) - static_cast<std::int64_t>(s.destination);
      negative = diff < 0;
      magnitude = static_cast<std::uint32_t>(negative ? -diff : diff);
      FitWidth(changes, 2, s.destination_width, BitLength(magnitude));
    }
    if (is_range) FitWidth(changes, 3, s.range_width, BitLength(line.range));

    // A single 0 bit when nothing changes, which is all that a line like its predecessor spends on
    // this.
    bits_.Write(changes.empty() ? 0 : 1, 1);
    if (!changes.empty()) {
      for (const auto& [target, op] : changes) {
        bits_.Write(target, 2);
        bits_.Write(op, 3);
        // Only op 1, a new byte length, is followed by a value. Code lengths 1 to 4 are written as
        // 0 to 3 in 2 bits.
        if (op != 1) continue;
        if (target == 1) {
          bits_.Write(line.code_bytes - 1, 2);
        } else {
          // Lengths 1, 2 and 4 have a 2-bit form of their own; others write 3 and then the length
          // in 5 bits. A destination of 6 bytes is 3, then 6.
          const std::uint32_t n = line.destination_bytes;
          if (n == 1 || n == 2 || n == 4) {
            bits_.Write(n == 1 ? 0 : n == 2 ? 1 : 2, 2);
          } else {
            bits_.Write(3, 2);
            bits_.Write(n, 5);
          }
        }
      }
      // Target 0 ends the list of changes; the real targets are 1 (code), 2 (destination) and 3
      // (range).
      bits_.Write(0, 2);
    }
    if (line.code < s.code) s.code = 0;
    bits_.Write(code_delta, s.code_width);
    if (s.destination_bytes >= 5) {
      for (unsigned char b : line.literal) bits_.Write(b, 8);
    } else {
      bits_.Write(magnitude, s.destination_width);
      bits_.Write(negative ? 1 : 0, 1);
      s.destination = line.destination;
    }
    if (is_range) bits_.Write(line.range, s.range_width);
    // The next code is expected right after this range, and the destination moves to the range's
    // last one. After 0x8140 to 0x817E with destination 633 the state is 0x817F and 695, so a
    // following range at 0x8180 with destination 696 has differences of 1 and 1.
    s.code = line.code + line.range + 1;
    s.destination += line.range;
  }

  BitWriter bits_;
  std::string literal_;
};

// Writes the bytes as adjacent C string literals, which the compiler joins into one array.
void WriteCString(std::ostream& out, const std::vector<std::uint8_t>& bytes) {
  std::size_t column = 0;
  out << "    \"";
  for (std::uint8_t b : bytes) {
    if (column >= 90) {
      out << "\"\n    \"";
      column = 0;
    }
    // The quote and the backslash would end or alter the literal, and a question mark could form a
    // trigraph, so these are escaped too.
    if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\' && b != '?') {
      out << static_cast<char>(b);
      ++column;
    } else {
      char escape[5];
      // Always three octal digits: an octal escape ends after three, so a digit that follows as a
      // plain character is not drawn into it. The buffer holds the backslash, the digits and the
      // terminating zero.
      std::snprintf(escape, sizeof escape, "\\%03o", b);
      out << escape;
      column += 4;
    }
  }
  out << "\"";
}

}  // namespace

// Exits with 2 for wrong arguments and with 1 when a CMap cannot be read or encoded. The output is
// gathered in memory and its file opened only at the end, so a bad input leaves an earlier output
// untouched.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: cmap_encoder <cMap folder> <output .inc>\n";
    return 2;
  }
  const std::string folder = argv[1];
  std::ostringstream out;
  out << "// Generated by tools/cmap_encoder_main.cpp from poppler-data's CMap files; do not\n"
         "// edit. The compact form of each predefined CMap, and the table of names.\n";
  std::vector<std::string> rows;
  std::size_t total = 0;
  // Counts on across the collections, which keeps the names of the generated arrays distinct.
  int index = 0;
  for (const CollectionNames& collection : Collections()) {
    for (std::string_view name : collection.names) {
      const std::string path = folder + "/" + collection.folder + "/" + std::string(name);
      std::ifstream file(path, std::ios::binary);
      if (!file) {
        std::cerr << "cmap_encoder: cannot read " << path << "\n";
        return 1;
      }
      std::stringstream text;
      text << file.rdbuf();
      Encoder encoder;
      try {
        encoder.Encode(Tokenize(text.str()));
      } catch (const std::exception& e) {
        std::cerr << "cmap_encoder: " << path << ": " << e.what() << "\n";
        return 1;
      }
      const std::vector<std::uint8_t> bytes = encoder.Finish();
      total += bytes.size();
      out << "const char kCMapCompact" << index << "[] =\n";
      WriteCString(out, bytes);
      out << ";\n";
      // The generated size is sizeof minus 1, because the literal adds a zero byte that is not
      // part of the data. A string length would not do: the data may contain zero bytes.
      rows.push_back("    {\"" + std::string(name) + "\", " + std::to_string(collection.collection) +
                     ", {reinterpret_cast<const std::uint8_t*>(kCMapCompact" +
                     std::to_string(index) + "), sizeof kCMapCompact" + std::to_string(index) +
                     " - 1}},\n");
      ++index;
    }
  }
  out << "// " << index << " CMaps, " << total << " bytes.\n";
  out << "const PredefinedCMap kPredefinedCMapTable[] = {\n";
  for (const std::string& row : rows) out << row;
  out << "};\n";
  std::ofstream file(argv[2], std::ios::binary);
  file << out.str();
  return file ? 0 : 1;
}
