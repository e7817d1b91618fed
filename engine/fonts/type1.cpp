/*
 * Reads a Type 1 font in one forward pass and answers the CFF base class's questions about glyphs
 * and subroutines from the result. Bytes pass from RawByte, which strips PFB headers, through
 * GetChar, which removes the eexec encryption, to NextToken, whose single token buffer Key and its
 * helpers interpret. BinaryString removes the second, per-string encryption and puts the bytes on
 * the font's own heap. Because strings are decrypted as they are met, lenIV has to come before the
 * Subrs and CharStrings that depend on it. The parser lives only during the constructor;
 * afterwards the glyph and subroutine tables serve lookups by index.
 */
#include "engine/fonts/type1.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "engine/fonts/encoding_tables.h"
#include "engine/fonts/font_heap.h"
#include "engine/foundation/base/checked_arithmetic.h"
#include "engine/foundation/base/exceptions.h"

namespace morvane::fonts::parsers {

// The kinds of token of the PostScript text (a field type of the parser,
// so outside the anonymous namespace).
enum class Type1TokenKind {
  kEnd,
  kLiteralName,
  kExecutableName,
  kInteger,
  kReal,
  kString,
  kHexString,
  kAscii85String,
  kDictionary,
  kArray,
  kProcedure,
};

namespace {

// Starting register values of the two ciphers: the first runs on through the whole eexec part, the
// second starts afresh for every charstring and subroutine.
constexpr std::uint16_t kType1EexecKey = 55665;
constexpr std::uint16_t kType1CharStringKey = 4330;

bool Type1IsWhitespace(int c) { return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool Type1IsDelimiter(int c) {
  return c == '%' || c == '/' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '(' || c == ')';
}
bool Type1IsHexDigit(int c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// Valid for hex digits only. Setting bit 0x20 folds upper case to lower: 'B' becomes 'b', and 'b'
// - 'a' + 10 is 11.
int Type1HexValue(int c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }


// An integer from a token's text: leading characters up to a sign or digit
// skipped, one optional sign, then decimal digits.
std::int64_t Type1ReadInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] != '+' && text[i] != '-' && !(text[i] >= '0' && text[i] <= '9')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  // The value is held at 2^40 on each step, so value * 10 + 9 can't overflow 64 bits however many
  // digits follow. The cap lies far above the ranges the callers test, so a huge number still
  // counts as too large.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), std::int64_t{1} << 40);
  return negative ? -value : value;
}

// A real from text at position i (advanced past it): as an integer, with
// an optional fraction (nine digits count) and an exponent.
double Type1ReadReal(std::string_view text, std::size_t& i) {
  // Anything that can't begin a number is passed over, including brackets and spaces, which lets
  // the array readers call this repeatedly on one text. At the end of the text the result is 0.
  while (i < text.size() && text[i] != '+' && text[i] != '-' && text[i] != '.' &&
         !(text[i] >= '0' && text[i] <= '9'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  double value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  if (i < text.size() && text[i] == '.') {
    ++i;
    double scale = 0.1;
    for (int digits = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
      if (digits < 9) value += (text[i] - '0') * scale;
      scale /= 10;
    }
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative_exponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative_exponent = text[i++] == '-';
    int exponent = 0;
    // Held at 400 to keep the int from overflowing; 10^400 is already beyond a double's range.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) exponent = std::min(exponent * 10 + (text[i] - '0'), 400);
    // For -.25e2 the fraction gives 0.25, the exponent makes it 25, and the sign is applied last:
    // -25.
    value *= std::pow(10.0, negative_exponent ? -exponent : exponent);
  }
  return negative ? -value : value;
}

// Up to count numbers of an array or procedure token; the count read.
int Type1ReadArrayNumbers(std::string_view text, double* out, int count) {
  if (text.empty() || (text[0] != '[' && text[0] != '{')) throw mvk::corrupt_data();
  std::size_t i = 1;
  int n = 0;
  while (n < count) {
    while (i < text.size() && Type1IsWhitespace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size() || text[i] == ']' || text[i] == '}') break;
    const std::size_t before = i;
    out[n++] = Type1ReadReal(text, i);
    if (i == before) ++i;
  }
  return n;
}

// Reals read one after another from any token's text.
void Type1ReadReals(std::string_view text, double* out, int count) {
  std::size_t i = 0;
  for (int n = 0; n < count; ++n) out[n] = Type1ReadReal(text, i);
}

// Searched by binary search in Key, so the entries must stay in byte order: '-' first, capitals
// next, lower case last.
constexpr const char* kType1Keys[] = {"-|",         "BlueFuzz",     "BlueScale",        "BlueShift",
                                 "BlueValues", "Chameleon",    "CharStrings",      "Encoding",
                                 "FamilyBlues", "FamilyOtherBlues", "FontBBox",   "FontMatrix",
                                 "FontType",   "Subrs",        "WeightVector",     "lenIV"};

}  // namespace

// ---- The parser

class Type1::Parser {
 public:
  Parser(Type1& font, const std::uint8_t* data, std::size_t size) : font_(font), data_(data), size_(size) {
    token_capacity_ = 20;
    token_ = static_cast<char*>(CurrentThreadHeap().allocate_bytes(token_capacity_));
    if (size >= 6 && data[0] == 0x80 && data[1] == 0x01) {
      pfb_ = true;
      segment_left_ = 0;  // the header is read as a segment start
    }
  }

  void Run() {
    while (!done_) {
      const Type1TokenKind kind = NextToken();
      if (kind == Type1TokenKind::kEnd) break;
      if (kind == Type1TokenKind::kLiteralName)
        Key();
      else if (kind == Type1TokenKind::kExecutableName)
        ExecutableName();
    }
  }

 private:
  // ---- Characters

  // The next byte of the file, PFB segment headers stripped wherever a
  // segment starts; -1 at the end.
  int RawByte() {
    if (pfb_) {
      // A loop, not a test, because a segment may be empty and the next header follows at once.
      while (segment_left_ == 0) {
        if (position_ + 2 > size_ || data_[position_] != 0x80) {
          if (position_ >= size_) return -1;
          throw mvk::corrupt_data();
        }
        const std::uint8_t type = data_[position_ + 1];
        // The end marker isn't consumed, so later calls return -1 again.
        if (type == 3) return -1;
        if ((type != 1 && type != 2) || position_ + 6 > size_) throw mvk::corrupt_data();
        segment_type_ = type;
        // The length is little-endian: 10 02 00 00 stands for 0x210, 528 bytes.
        segment_left_ = std::uint32_t{data_[position_ + 2]} | std::uint32_t{data_[position_ + 3]} << 8 |
                        std::uint32_t{data_[position_ + 4]} << 16 | std::uint32_t{data_[position_ + 5]} << 24;
        position_ += 6;
      }
      if (position_ >= size_) return -1;
      --segment_left_;
    }
    return position_ < size_ ? data_[position_++] : -1;
  }

  int Decrypt(int cipher) {
    // The register moves on by the cipher byte, not the plain one, so each byte has to pass
    // through exactly once and in order. With the eexec key 55665 (0xD971) the first byte is XORed
    // with 0xD9.
    const int plain = cipher ^ (register_ >> 8);
    register_ = static_cast<std::uint16_t>((static_cast<std::uint32_t>(cipher) + register_) * 52845u + 22719u);
    return plain;
  }

  // The next character of the clear text (decrypted while eexec is on).
  int GetChar() {
    // Pushed characters are already decrypted and come back last in, first out; they must not
    // reach Decrypt again.
    if (pushed_count_ > 0) return pushed_[--pushed_count_];
    if (!eexec_) return RawByte();
    if (binary_) {
      const int c = RawByte();
      return c < 0 ? -1 : Decrypt(c);
    }
    // Hexadecimal form: two digits make one cipher byte, with line breaks and other characters
    // between them skipped. A single digit left at the end counts as end of input.
    int digits[2];
    for (int& d : digits) {
      int c;
      do {
        c = RawByte();
        if (c < 0) return -1;
      } while (!Type1IsHexDigit(c));
      d = Type1HexValue(c);
    }
    return Decrypt(digits[0] << 4 | digits[1]);
  }

  void PushBack(int c) {
    if (c < 0) return;
    if (pushed_count_ == sizeof(pushed_) / sizeof(pushed_[0])) throw mvk::corrupt_data();
    pushed_[pushed_count_++] = c;
  }

  // ---- Tokens

  void Append(int c) {
    // One place stays reserved for the terminating NUL. The capacity doubles from 20 to 40, 80 and
    // so on.
    if (token_length_ + 1 >= token_capacity_) {
      const std::uint64_t capacity = mvk::checked_size_multiply(token_capacity_, 2);
      auto* grown = static_cast<char*>(CurrentThreadHeap().allocate_bytes(capacity));
      std::memcpy(grown, token_, token_length_);
      token_ = grown;
      token_capacity_ = capacity;
    }
    token_[token_length_++] = static_cast<char>(c);
    token_[token_length_] = '\0';
  }

  // Characters up to a matching close, nesting counted (open is in the
  // token already).
  void ReadBracketed(int open, int close, bool escapes) {
    int depth = 1;
    for (;;) {
      const int c = GetChar();
      if (c < 0) throw mvk::corrupt_data();
      Append(c);
      // The character after a backslash is stored without being counted, so the string (a\)b) ends
      // at the last bracket.
      if (escapes && c == '\\') {
        const int next = GetChar();
        if (next < 0) throw mvk::corrupt_data();
        Append(next);
        continue;
      }
      if (c == open) ++depth;
      // The token started with the first open bracket, hence depth 1. In << /A 1 >> the second <
      // raises it to 2 and the two > bring it to 0.
      if (c == close && --depth == 0) return;
    }
  }

  // The character that ends a name goes back, because it may begin the next token, as in /A/B, or
  // be the one separator before binary data, which BinaryString and StartEexec take themselves.
  void ReadName() {
    for (;;) {
      const int c = GetChar();
      if (c < 0) return;
      if (Type1IsWhitespace(c) || Type1IsDelimiter(c)) {
        PushBack(c);
        return;
      }
      Append(c);
    }
  }

  Type1TokenKind NextToken() {
    token_length_ = 0;
    token_[0] = '\0';
    int c;
    for (;;) {
      do c = GetChar();
      while (c >= 0 && Type1IsWhitespace(c));
      if (c < 0) return kind_ = Type1TokenKind::kEnd;
      if (c != '%') break;
      do c = GetChar();
      while (c >= 0 && c != '\n' && c != '\r');
    }
    if (c == '/') {
      ReadName();
      return kind_ = Type1TokenKind::kLiteralName;
    }
    if (c == '(') {
      Append(c);
      ReadBracketed('(', ')', true);
      return kind_ = Type1TokenKind::kString;
    }
    if (c == '<') {
      Append(c);
      ReadBracketed('<', '>', false);
      if (token_length_ > 1 && token_[1] == '~') return kind_ = Type1TokenKind::kAscii85String;
      if (token_length_ > 1 && token_[1] == '<') return kind_ = Type1TokenKind::kDictionary;
      return kind_ = Type1TokenKind::kHexString;
    }
    if (c == '[' || c == '{') {
      Append(c);
      ReadBracketed(c, c == '[' ? ']' : '}', false);
      return kind_ = c == '[' ? Type1TokenKind::kArray : Type1TokenKind::kProcedure;
    }
    const bool digit = c >= '0' && c <= '9';
    if (digit || c == '+' || c == '-' || c == '.') {
      // A sign or point begins a number only when a digit follows. In -| the bar goes back, and
      // the code below reads an executable name instead.
      const int next = digit ? '0' : GetChar();
      if (!digit) PushBack(next);
      if (digit || (next >= '0' && next <= '9')) {
        Append(c);
        bool real = c == '.';
        for (;;) {
          const int d = GetChar();
          if (!((d >= '0' && d <= '9') || d == '+' || d == '-' || d == '.')) {
            PushBack(d);
            break;
          }
          real = real || d == '.';
          Append(d);
        }
        return kind_ = real ? Type1TokenKind::kReal : Type1TokenKind::kInteger;
      }
    }
    Append(c);
    if (!Type1IsDelimiter(c)) ReadName();
    if (Type1IsDelimiter(c)) {
      // A stray closing bracket: no name at all.
      throw mvk::corrupt_data();
    }
    return kind_ = Type1TokenKind::kExecutableName;
  }

  std::string_view Text() const { return {token_, token_length_}; }
  bool IsExecutable(std::string_view name) const {
    return kind_ == Type1TokenKind::kExecutableName && Text() == name;
  }

  double NextNumber() {
    const Type1TokenKind kind = NextToken();
    if (kind != Type1TokenKind::kInteger && kind != Type1TokenKind::kReal) throw mvk::corrupt_data();
    std::size_t i = 0;
    return Type1ReadReal(Text(), i);
  }

  std::int64_t NextInteger() {
    if (NextToken() != Type1TokenKind::kInteger) throw mvk::corrupt_data();
    return Type1ReadInteger(Text());
  }

  // ---- Keys

  void Key() {
    const std::string_view key = Text();
    const auto* found = std::lower_bound(std::begin(kType1Keys), std::end(kType1Keys), key,
                                         [](const char* a, std::string_view b) { return a < b; });
    if (found == std::end(kType1Keys) || key != *found) return;
    // Points into the table, not the token buffer: the branches read further tokens, which
    // overwrite the buffer, and the blue arrays compare k after that.
    const std::string_view k = *found;
    CffFontDict& dict = font_.font_dicts_[0];
    if (k == "-|") {
      NextToken();
    } else if (k == "BlueFuzz") {
      dict.blue_fuzz = NextNumber();
    } else if (k == "BlueScale") {
      dict.blue_scale = NextNumber();
    } else if (k == "BlueShift") {
      dict.blue_shift = NextNumber();
    } else if (k == "BlueValues" || k == "FamilyBlues" || k == "FamilyOtherBlues") {
      if (NextToken() != Type1TokenKind::kArray) throw mvk::corrupt_data();
      if (k == "BlueValues") {
        dict.blue_value_count = Type1ReadArrayNumbers(Text(), dict.blue_values.data(), 14);
        dict.flags |= 1;
      } else if (k == "FamilyBlues") {
        dict.family_blue_count = Type1ReadArrayNumbers(Text(), dict.family_blues.data(), 14);
      } else {
        dict.family_other_blue_count = Type1ReadArrayNumbers(Text(), dict.family_other_blues.data(), 10);
      }
    } else if (k == "Chameleon") {
      // The parse goes on; usable_ is only ever cleared, so no later key can make the font usable
      // again.
      font_.usable_ = false;
    } else if (k == "CharStrings") {
      CharStrings();
    } else if (k == "Encoding") {
      Encoding();
    } else if (k == "FontBBox") {
      NextToken();
      Type1ReadReals(Text(), font_.top_.font_bbox.data(), 4);
    } else if (k == "FontMatrix") {
      NextToken();
      double m[6];
      Type1ReadReals(Text(), m, 6);
      dict.font_matrix = {m[0], m[1], m[2], m[3], m[4], m[5]};
    } else if (k == "FontType") {
      if (NextInteger() != 1) font_.usable_ = false;
    } else if (k == "Subrs") {
      Subrs();
    } else if (k == "WeightVector") {
      NextToken();
      // Room for a fifth number, so that a vector of more than four is told from one of exactly
      // four; [0.5 0.25 0.25] gives 3 and is corrupt too.
      double weights[5];
      if (Text().empty() || (Text()[0] != '[' && Text()[0] != '{') ||
          Type1ReadArrayNumbers(Text(), weights, 5) != 4)
        throw mvk::corrupt_data();
      std::copy(weights, weights + 4, font_.weight_vector_);
      font_.default_design_weights_ = font_.weight_vector_;
    } else if (k == "lenIV") {
      const std::int64_t value = NextInteger();
      // -1 means unencrypted charstrings, while 0 means encrypted ones with no lead bytes to
      // discard. Large values are held at 65535, the longest string BinaryString accepts.
      if (value < -1) throw mvk::corrupt_data();
      font_.len_iv_ = static_cast<std::int32_t>(std::min<std::int64_t>(value, 65535));
    }
  }

  void ExecutableName() {
    if (Text() != "currentfile") return;
    if (NextToken() != Type1TokenKind::kExecutableName) return;
    if (Text() == "eexec")
      StartEexec();
    else if (Text() == "closefile")
      eexec_ = false;
  }

  void StartEexec() {
    // ReadName pushed this character back. Taking it out leaves the push-back buffer empty, so the
    // RawByte calls below continue right behind it.
    GetChar();  // the separator after "eexec"
    if (pfb_) {
      // The ASCII segment's last line breaks are no ciphertext; the binary
      // segment must follow.
      while (segment_left_ > 0 && position_ < size_ && Type1IsWhitespace(data_[position_])) {
        ++position_;
        --segment_left_;
      }
      if (segment_left_ > 0 || position_ + 2 > size_ || data_[position_] != 0x80 || data_[position_ + 1] != 0x02)
        throw mvk::corrupt_data();
    }
    // Four bytes decide the form: one that is neither a hex digit nor white space means binary.
    // They are read raw, as no form is known yet.
    int first[4];
    for (int& c : first) {
      c = RawByte();
      if (c < 0) throw mvk::corrupt_data();
    }
    register_ = kType1EexecKey;
    const bool binary =
        std::any_of(std::begin(first), std::end(first), [](int c) { return !Type1IsHexDigit(c) && !Type1IsWhitespace(c); });
    if (binary) {
      // The first four plain bytes carry no text. They are decrypted only to bring the register to
      // the right state.
      for (int c : first) Decrypt(c);
      binary_ = true;
    } else {
      int digits[8];
      int have = 0;
      for (int c : first) digits[have++] = c;
      // White space before the first digit is shifted out and replaced from the input, so a line
      // break followed by D9A becomes D9A and one more character.
      while (digits[0] == '\t' || digits[0] == '\n' || digits[0] == '\r' || digits[0] == ' ') {
        std::copy(digits + 1, digits + 4, digits);
        digits[3] = RawByte();
        if (digits[3] < 0) throw mvk::corrupt_data();
      }
      for (int i = 4; i < 8; ++i) {
        digits[i] = RawByte();
        if (digits[i] < 0) throw mvk::corrupt_data();
      }
      for (int i = 0; i < 8; i += 2) {
        if (!Type1IsHexDigit(digits[i]) || !Type1IsHexDigit(digits[i + 1])) throw mvk::corrupt_data();
        Decrypt(Type1HexValue(digits[i]) << 4 | Type1HexValue(digits[i + 1]));
      }
      binary_ = false;
    }
    eexec_ = true;
  }

  // A length token, the RD procedure's name, one separator, then the
  // bytes, decrypted with the charstring key unless lenIV is -1.
  std::span<const std::uint8_t> BinaryString() {
    const Type1TokenKind kind = NextToken();
    if (kind != Type1TokenKind::kInteger && kind != Type1TokenKind::kHexString && kind != Type1TokenKind::kAscii85String)
      throw mvk::corrupt_data();
    const std::int64_t length = Type1ReadInteger(Text());
    // A negative length is reported as an overflow; 0 or more than 65535 as corrupt data. The
    // limit also bounds the allocation below.
    if (length < 0) mvk::throw_overflow_error();
    if (length < 1 || length > 65535) throw mvk::corrupt_data();
    // Any executable name will do, RD and -| alike. Exactly one character after it is dropped,
    // since the next may be any byte, a space included.
    if (NextToken() != Type1TokenKind::kExecutableName) throw mvk::corrupt_data();
    GetChar();
    const std::int32_t skip = font_.len_iv_ < 0 ? 0 : font_.len_iv_;
    if (length < skip) throw mvk::corrupt_data();
    // With lenIV 4, an 18-byte charstring is written as 22 bytes: 22 - 4 = 18 are kept.
    const auto stored = static_cast<std::size_t>(length - skip);
    auto* bytes = static_cast<std::uint8_t*>(font_.heap_.allocate_bytes(std::max<std::size_t>(stored, 1)));
    std::uint16_t r = kType1CharStringKey;
    // GetChar has already removed the eexec layer. The lead bytes aren't stored but still pass
    // through the cipher, because the register depends on them.
    for (std::int64_t i = 0; i < length; ++i) {
      const int c = GetChar();
      if (c < 0) throw mvk::corrupt_data();
      int plain = c;
      if (font_.len_iv_ >= 0) {
        plain = c ^ (r >> 8);
        r = static_cast<std::uint16_t>((static_cast<std::uint32_t>(c) + r) * 52845u + 22719u);
      }
      if (i >= skip) bytes[i - skip] = static_cast<std::uint8_t>(plain);
    }
    return {bytes, stored};
  }

  // Fonts made for printers at several resolutions define Subrs more than
  // once, the choice left to a PostScript test of the device's resolution
  // ("hires"); below some 635 dpi, as on every screen, the first array
  // stands. A later one is read and dropped.
  void Subrs() {
    const std::int64_t count = Type1ReadInteger(NextToken() == Type1TokenKind::kEnd ? "" : Text());
    if (kind_ != Type1TokenKind::kInteger || count < 0 || count > 65535) throw mvk::corrupt_data();
    // A later array is parsed in full even though it is dropped: its binary strings could
    // otherwise be mistaken for tokens. The flag is set by the first array even if that one is
    // empty.
    decltype(font_.subrs_) later(font_.subrs_.get_allocator());
    auto& subrs = subrs_read_ ? later : font_.subrs_;
    subrs_read_ = true;
    subrs.assign(static_cast<std::size_t>(count), {});
    do {
      if (NextToken() == Type1TokenKind::kEnd) throw mvk::corrupt_data();
    } while (!IsExecutable("array"));
    for (;;) {
      const Type1TokenKind kind = NextToken();
      if (kind == Type1TokenKind::kEnd) throw mvk::corrupt_data();
      if (!IsExecutable("dup")) {
        // The step ends; a key that ended it is still read.
        if (kind == Type1TokenKind::kLiteralName) Key();
        return;
      }
      const std::int64_t index = NextInteger();
      if (index < 0 || index >= count) throw mvk::corrupt_data();
      subrs[static_cast<std::size_t>(index)] = BinaryString();
      if (NextToken() != Type1TokenKind::kExecutableName) throw mvk::corrupt_data();
      if (Text() == "noaccess" && (NextToken() != Type1TokenKind::kExecutableName || Text() != "put"))
        throw mvk::corrupt_data();
    }
  }

  void CharStrings() {
    do {
      if (NextToken() == Type1TokenKind::kEnd) throw mvk::corrupt_data();
    } while (!IsExecutable("begin"));
    for (;;) {
      const Type1TokenKind kind = NextToken();
      if (kind == Type1TokenKind::kExecutableName) {
        if (Text() == "end") {
          // Ends the whole parse through Run, so the zeros and cleartomark behind the encrypted
          // part are never tokenised.
          done_ = true;
          return;
        }
        // What stores the charstring (ND, |-, noaccess def); some
        // converters write none before the next glyph's name.
        continue;
      }
      if (kind != Type1TokenKind::kLiteralName) throw mvk::corrupt_data();
      // Copied before BinaryString reads its tokens into the same buffer. The extra byte is the
      // NUL that Append and NextToken keep behind the text.
      auto* name = static_cast<char*>(font_.heap_.allocate_bytes(token_length_ + 1));
      std::memcpy(name, token_, token_length_ + 1);
      const std::span<const std::uint8_t> bytes = BinaryString();
      font_.glyphs_.push_back({name, bytes});
      // A charstring must end in endchar or return (or seac); a font
      // whose charstrings run off their end is declined.
      const std::size_t n = bytes.size();
      // at counts from the end and gives -1, which matches no opcode, when the string is too
      // short, so an empty one is declined. 14 is endchar, 10 callsubr and 12 6 seac; the tests
      // one place further back allow a trailing byte. 8b 8b 01 matches none of them.
      auto at = [&](std::size_t back) { return n >= back ? bytes[n - back] : -1; };
      const bool ends = at(1) == 14 || at(1) == 10 || at(2) == 14 || at(2) == 10 ||
                        (at(2) == 12 && at(1) == 6) || (at(3) == 12 && at(2) == 6);
      if (!ends) font_.usable_ = false;
    }
  }

  void Encoding() {
    if (NextToken() == Type1TokenKind::kExecutableName && Text() == "StandardEncoding") {
      font_.standard_encoding_ = true;
      return;
    }
    for (bool first = true;; first = false) {
      const Type1TokenKind kind = first ? kind_ : NextToken();
      if (kind == Type1TokenKind::kEnd || IsExecutable("def") || IsExecutable("readonly")) return;
      // The usual loop that fills the array with .notdef is skipped, its body being a single
      // procedure token; the constructor has already filled encoding_. dup 66 /A put then sets
      // entry 66 to A.
      if (!IsExecutable("dup")) continue;
      const std::int64_t code = NextInteger();
      if (code < 0 || code > 255) throw mvk::corrupt_data();
      if (NextToken() != Type1TokenKind::kLiteralName) throw mvk::corrupt_data();
      auto* name = static_cast<char*>(font_.heap_.allocate_bytes(token_length_ + 1));
      std::memcpy(name, token_, token_length_ + 1);
      font_.encoding_[code] = name;
      NextToken();  // put
    }
  }

  Type1& font_;
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
  bool pfb_ = false;
  std::uint32_t segment_left_ = 0;
  std::uint8_t segment_type_ = 0;
  bool eexec_ = false;
  bool binary_ = false;
  std::uint16_t register_ = 0;
  int pushed_[8];
  int pushed_count_ = 0;
  char* token_;
  std::uint64_t token_capacity_;
  std::size_t token_length_ = 0;
  Type1TokenKind kind_ = Type1TokenKind::kEnd;
  bool done_ = false;
  bool subrs_read_ = false;
};

// ---- The program

Type1::Type1(MorvaneContext& context, std::shared_ptr<mvk::data_store> data) : CFF(context, std::move(data)) {
  charstring_type_ = 1;
  std::fill(std::begin(encoding_), std::end(encoding_), ".notdef");
  CffFontDict dict;
  // Values that hold when the font doesn't give its own. The dictionary must be in place before
  // the parse, since Key writes to font_dicts_[0].
  dict.font_matrix = {0.001, 0, 0, 0.001, 0, 0};
  dict.blue_scale = 0.039625;
  dict.blue_shift = 7;
  dict.blue_fuzz = 1;
  dict.expansion_factor = 0.06;
  font_dicts_.push_back(dict);
  mvk::transient_heap& scratch = CurrentThreadHeap();
  // The file's bytes and the token buffer are scratch; names and decrypted strings are on heap_,
  // so nothing kept points into them.
  mvk::transient_heap::mark mark(scratch);
  CffReader reader(scratch, this->data());
  const auto bytes = reader.ReadBytes(0, reader.length());
  Parser parser(*this, bytes.data(), bytes.size());
  parser.Run();
  // The box comes last, when glyphs, subroutines and matrix are all in place. Virtual calls from
  // here already reach this class's overrides, which they would not from the CFF constructor.
  char_strings_.count = static_cast<std::uint32_t>(glyphs_.size());
  ComputeFontBox();
}

Type1::~Type1() = default;

std::uint64_t Type1::GetGlyphCount() const { return glyphs_.size(); }

const char* const* Type1::GetGlyphNames() const {
  if (glyphs_.empty()) return nullptr;
  auto** names = CurrentThreadHeap().allocate_array<const char*>(glyphs_.size());
  for (std::size_t g = 0; g < glyphs_.size(); ++g) names[g] = glyphs_[g].name;
  return names;
}

const char* const* Type1::GetBuiltInEncoding() const {
  auto** encoding = CurrentThreadHeap().allocate_array<const char*>(256);
  if (standard_encoding_) {
    const auto& standard = pdf::text::StandardEncoding();
    for (int c = 0; c < 256; ++c) encoding[c] = standard[c] ? standard[c] : ".notdef";
  } else {
    std::copy(std::begin(encoding_), std::end(encoding_), encoding);
  }
  return encoding;
}

bool Type1::IsUsable() const { return usable_; }

std::uint64_t Type1::GetMemorySize() const {
  return sizeof(Type1) + (data() ? sizeof(mvk::data_store) : 0) + heap_.bytes_held() +
         subrs_.capacity() * sizeof(subrs_[0]) + glyphs_.capacity() * sizeof(Glyph);
}

std::span<const std::uint8_t> Type1::ReadCharString(CffReader&, const CharStringEntry& entry) const {
  // offset here holds a glyph index, as set by GetCharStringEntry, and no position in the data;
  // the reader isn't needed because the bytes are already decrypted.
  if (entry.offset >= glyphs_.size()) throw mvk::corrupt_data();
  return glyphs_[entry.offset].bytes;
}

std::span<const std::uint8_t> Type1::ReadGlobalSubroutine(CffReader&, const CharStringEntry&) const {
  // Type 1 fonts have no global subroutines; the entry given for one is empty, and reading it is
  // an error.
  throw mvk::corrupt_data();
}

std::span<const std::uint8_t> Type1::ReadLocalSubroutine(CffReader&, const CharStringEntry& entry) const {
  if (entry.offset >= subrs_.size()) throw mvk::corrupt_data();
  return subrs_[entry.offset];
}

CharStringEntry Type1::GetCharStringEntry(CffReader&, std::uint32_t glyph) const {
  if (glyph >= glyphs_.size()) throw mvk::corrupt_data();
  return {glyph, glyphs_[glyph].bytes.size()};
}

CharStringEntry Type1::GetGlobalSubroutineEntry(CffReader&, std::uint32_t) const { return {0, 0}; }

CharStringEntry Type1::GetLocalSubroutineEntry(CffReader&, const CffIndex&, std::uint32_t index) const {
  if (index >= subrs_.size()) throw mvk::corrupt_data();
  return {index, subrs_[index].size()};
}

std::uint32_t Type1::GetStandardEncodingGlyph(std::uint8_t code) const {
  const char* name = pdf::text::StandardEncoding()[code];
  if (!name) name = ".notdef";
  // Linear search in which the first of several equal names wins. A missing name gives 0, which is
  // the first glyph of the font, whatever its name.
  for (std::size_t g = 0; g < glyphs_.size(); ++g)
    if (std::strcmp(glyphs_[g].name, name) == 0) return static_cast<std::uint32_t>(g);
  return 0;
}

}  // namespace morvane::fonts::parsers
