#include "engine/store/page_tree_kid_scan.h"

#include <array>
#include <cstring>
#include <string_view>

#include "engine/store/char_classes.h"

namespace morvane::pdf::store {
namespace {

// What the scan keeps of each top-level element of the dictionary: the
// kind, and a name's bytes. An integer is one the parser reads as a 32-bit
// integer, so that "n g R" pops two of them.
enum class KidElementKind : std::uint8_t { kName, kInteger, kNull, kReference, kOther };

struct KidElement {
  KidElementKind kind;
  std::uint32_t start;
  std::uint32_t length;
};

// Entries of the top-level dictionary and containers nested in it beyond
// which the scan leaves the object to the parser.
constexpr std::size_t kMaxKidElements = 256;
constexpr std::size_t kMaxKidNesting = 32;

class KidScanner {
 public:
  KidScanner(std::span<const std::uint8_t> bytes, bool data_ends)
      : begin_(bytes.data()),
        end_(bytes.data() + bytes.size()),
        at_(begin_),
        data_ends_(data_ends) {}

  PageTreeKidScan Run(std::optional<ObjectReference> header) {
    PageTreeKidScan scan;
    // Offsets are kept in 32 bits.
    if (end_ - begin_ > static_cast<std::ptrdiff_t>(UINT32_MAX)) return scan;
    if ((!header || ReadHeader(*header)) && ReadDictionary()) {
      scan.kind = Classify();
    } else {
      scan.wants_more = wants_more_;
    }
    return scan;
  }

 private:
  std::size_t Left() const { return static_cast<std::size_t>(end_ - at_); }

  // The scan stops unsure; where the bytes ran out before the data did,
  // more bytes may answer.
  bool OutOfBytes() {
    wants_more_ = !data_ends_;
    return false;
  }

  // Skips white space and comments as the tokenizer does; false when the
  // bytes end first.
  bool SkipWhiteSpaceAndComments() {
    const std::uint8_t* q = at_;
    for (;;) {
      while (q != end_ && HasClass(*q, kWhiteSpace)) ++q;
      at_ = q;
      if (q == end_) return OutOfBytes();
      if (*q != '%') return true;
      while (q != end_ && !HasClass(*q, kEndOfLine)) ++q;
    }
  }

  // Whether the digits [start, end) are a 32-bit integer as the parser
  // reads them, and its value.
  static bool ReadInteger(const std::uint8_t* start, const std::uint8_t* end, std::int32_t& value) {
    while (end - start > 1 && *start == '0') ++start;
    const std::string_view digits(reinterpret_cast<const char*>(start),
                                  static_cast<std::size_t>(end - start));
    if (digits.size() > 10 || (digits.size() == 10 && digits > "2147483647")) return false;
    std::int64_t v = 0;
    for (char c : digits) v = v * 10 + (c - '0');
    value = static_cast<std::int32_t>(v);
    return true;
  }

  // "n g obj" naming the object, as the loader reads it.
  bool ReadHeader(ObjectReference expected) {
    for (const std::int32_t part : {expected.number, expected.generation}) {
      if (!SkipWhiteSpaceAndComments()) return false;
      const std::uint8_t* end = at_;
      while (end != end_ && IsDecimalDigit(*end)) ++end;
      if (end == end_) return OutOfBytes();
      std::int32_t value;
      if (end == at_ || !(HasClass(*end, kWhiteSpace) || *end == '%') ||
          !ReadInteger(at_, end, value) || value != part)
        return false;
      at_ = end;
    }
    if (!SkipWhiteSpaceAndComments()) return false;
    if (Left() < 3) return OutOfBytes();
    if (std::memcmp(at_, "obj", 3) != 0) return false;
    at_ += 3;
    return true;
  }

  // One top-level element of the dictionary.
  bool Add(KidElementKind kind, const std::uint8_t* start = nullptr, std::size_t length = 0) {
    if (count_ == kMaxKidElements) return false;
    elements_[count_++] = {kind, static_cast<std::uint32_t>(start ? start - begin_ : 0),
                           static_cast<std::uint32_t>(length)};
    return true;
  }

  // The rest of a number from q: it runs to the next white space or
  // delimiter. Null when the bytes end first.
  const std::uint8_t* NumberEnd(const std::uint8_t* q) const {
    while (q != end_ && !HasClass(*q, kTokenEnd)) ++q;
    return q == end_ ? nullptr : q;
  }

  // A literal string from q: its end is the parenthesis that balances the
  // first, a backslash hiding the byte after it. Null when the bytes end
  // first.
  const std::uint8_t* LiteralStringEnd(const std::uint8_t* q) const {
    int nesting = 1;
    for (++q; q < end_; ++q) {
      const std::uint8_t c = *q;
      if (!HasClass(c, kLiteralStringSpecial)) continue;
      if (c == '\\') {
        if (end_ - q < 2) return nullptr;
        ++q;
      } else if (c == '(') {
        ++nesting;
      } else if (--nesting == 0) {
        return q + 1;
      }
    }
    return nullptr;
  }

  // A keyword at q and the byte after it, which must end it: the end of
  // the keyword, or null (OutOfBytes noted when the bytes end first).
  template <std::size_t N>
  const std::uint8_t* KeywordEnd(const std::uint8_t* q, const char (&word)[N]) {
    constexpr std::size_t length = N - 1;
    if (static_cast<std::size_t>(end_ - q) <= length) {
      OutOfBytes();
      return nullptr;
    }
    if (std::memcmp(q, word, length) != 0 || !HasClass(q[length], kTokenEnd)) return nullptr;
    return q + length;
  }

  // The value up to its closing ">>", token by token as the parser reads
  // it: the kinds of the top-level elements are kept; of the containers
  // nested in it, only what could make the parser fail: how each ends, and
  // that "R" follows two integers.
  bool ReadDictionary() {
    if (!SkipWhiteSpaceAndComments()) return false;
    if (Left() < 2) return OutOfBytes();
    if (at_[0] != '<' || at_[1] != '<') return false;
    const std::uint8_t* q = at_ + 2;
    const std::uint8_t* const end = end_;
    // The open containers below the kid's dictionary, a bit per level (set
    // for a dictionary), and the integers that end the innermost one (0, 1
    // or 2 and more).
    std::size_t depth = 0;
    std::uint32_t dictionaries = 0;
    int trailing_integers = 0;
    // An element of the innermost open container.
    const auto element = [&](KidElementKind kind, const std::uint8_t* start = nullptr,
                             std::size_t length = 0) {
      if (depth == 0) return Add(kind, start, length);
      trailing_integers = kind != KidElementKind::kInteger ? 0
                          : trailing_integers < 2          ? trailing_integers + 1
                                                           : 2;
      return true;
    };
    const auto open = [&](bool dictionary) {
      if (depth + 1 == kMaxKidNesting) return false;
      ++depth;
      dictionaries = (dictionaries << 1) | (dictionary ? 1u : 0u);
      trailing_integers = 0;
      return true;
    };
    // The parent of a container that ends holds one more element, which
    // is no integer.
    const auto close = [&] {
      --depth;
      dictionaries >>= 1;
      return element(KidElementKind::kOther);
    };
    const auto in_dictionary = [&] { return depth == 0 || (dictionaries & 1u); };
    for (;;) {
      if (q == end) return OutOfBytes();
      // Most tokens follow one space.
      if (*q == ' ' && ++q == end) return OutOfBytes();
      switch (*q) {
        case 0x00:
        case 0x09:
        case 0x0A:
        case 0x0C:
        case 0x0D:
        case 0x20:
          ++q;
          break;
        case '%':
          while (q != end && !HasClass(*q, kEndOfLine)) ++q;
          break;
        case '/': {
          const std::uint8_t* name = ++q;
          while (q != end && !HasClass(*q, kTokenEnd)) ++q;
          if (q == end) return OutOfBytes();
          if (!element(KidElementKind::kName, name, static_cast<std::size_t>(q - name)))
            return false;
          break;
        }
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': {
          // An integer when all of it is digits that fit in 32 bits.
          const std::uint8_t* start = q;
          while (++q != end && IsDecimalDigit(*q)) {
          }
          if (q == end) return OutOfBytes();
          std::int32_t value;
          if (HasClass(*q, kTokenEnd) && (q - start < 10 || ReadInteger(start, q, value))) {
            if (!element(KidElementKind::kInteger)) return false;
            break;
          }
          q = NumberEnd(q);
          if (!q) return OutOfBytes();
          if (!element(KidElementKind::kOther)) return false;
          break;
        }
        case '+':
        case '-':
        case '.':
          q = NumberEnd(q);
          if (!q) return OutOfBytes();
          if (!element(KidElementKind::kOther)) return false;
          break;
        case '(':
          q = LiteralStringEnd(q);
          if (!q) return OutOfBytes();
          if (!element(KidElementKind::kOther)) return false;
          break;
        case '<': {
          // A dictionary, or a hexadecimal string closed by ">".
          if (end - q < 2) return OutOfBytes();
          if (q[1] == '<') {
            q += 2;
            if (!open(true)) return false;
            break;
          }
          if (HasClass(q[1], kEndsHexRun) && q[1] != '>') return false;
          for (++q; q != end && !HasClass(*q, kEndsHexRun);) ++q;
          if (q == end) return OutOfBytes();
          // The parser takes any byte for the end of the run; only ">" is
          // sure.
          if (*q != '>') return false;
          ++q;
          if (!element(KidElementKind::kOther)) return false;
          break;
        }
        case '>': {
          // ">>" ends a dictionary, when no stream follows it.
          if (!in_dictionary()) return false;
          if (end - q < 2) return OutOfBytes();
          if (q[1] != '>') return false;
          q += 2;
          const std::uint8_t* next = q;
          while (next != end && HasClass(*next, kWhiteSpace)) ++next;
          if (next == end) {
            if (!data_ends_) return OutOfBytes();
          } else if (*next == 's') {
            return false;
          }
          if (depth == 0) return true;
          if (!close()) return false;
          break;
        }
        case '[':
          ++q;
          if (!open(false)) return false;
          break;
        case ']':
          if (in_dictionary()) return false;
          ++q;
          if (!close()) return false;
          break;
        case 't':
          q = KeywordEnd(q, "true");
          if (!q || !element(KidElementKind::kOther)) return false;
          break;
        case 'f':
          q = KeywordEnd(q, "false");
          if (!q || !element(KidElementKind::kOther)) return false;
          break;
        case 'n':
          q = KeywordEnd(q, "null");
          if (!q || !element(KidElementKind::kNull)) return false;
          break;
        case 'R':
          // "R" takes the two integers before it, as the parser pops them.
          q = KeywordEnd(q, "R");
          if (!q) return false;
          if (depth > 0) {
            if (trailing_integers < 2) return false;
            trailing_integers = 0;
            break;
          }
          if (count_ < 2 || elements_[count_ - 1].kind != KidElementKind::kInteger ||
              elements_[count_ - 2].kind != KidElementKind::kInteger)
            return false;
          count_ -= 2;
          if (!Add(KidElementKind::kReference)) return false;
          break;
        default:
          // Other keywords ("endobj", "obj", "ID"), stray delimiters, bytes
          // that start no token.
          return false;
      }
    }
  }

  std::string_view Bytes(const KidElement& element) const {
    return {reinterpret_cast<const char*>(begin_ + element.start), element.length};
  }

  // As the walk classifies the loaded dictionary: the first Type, else the
  // first Count. A key that is no name, or one whose written form hides
  // its bytes behind "#", leaves it unsure.
  std::optional<PageTreeKid> Classify() const {
    const KidElement null{KidElementKind::kNull, 0, 0};
    const KidElement* type = nullptr;
    const KidElement* count = nullptr;
    for (std::size_t k = 0; k < count_; k += 2) {
      const KidElement& key = elements_[k];
      if (key.kind != KidElementKind::kName) return std::nullopt;
      const std::string_view name = Bytes(key);
      if (name.find('#') != std::string_view::npos) return std::nullopt;
      // A last key without a value has null for value.
      const KidElement* value = k + 1 < count_ ? &elements_[k + 1] : &null;
      if (name == "Type" && !type) type = value;
      if (name == "Count" && !count) count = value;
    }
    if (type && type->kind != KidElementKind::kNull) {
      if (type->kind != KidElementKind::kName) return std::nullopt;
      const std::string_view name = Bytes(*type);
      if (name.find('#') != std::string_view::npos) return std::nullopt;
      if (name == "Pages") return PageTreeKid::kNode;
      if (name == "Page") return PageTreeKid::kLeaf;
      return PageTreeKid::kOther;
    }
    if (!count || count->kind == KidElementKind::kNull) return PageTreeKid::kLeaf;
    if (count->kind == KidElementKind::kReference) return std::nullopt;
    return PageTreeKid::kNode;
  }

  const std::uint8_t* const begin_;
  const std::uint8_t* const end_;
  const std::uint8_t* at_;
  const bool data_ends_;
  bool wants_more_ = false;
  std::array<KidElement, kMaxKidElements> elements_;
  std::size_t count_ = 0;
};

}  // namespace

PageTreeKidScan ScanPageTreeKidBytes(std::span<const std::uint8_t> bytes, bool data_ends,
                                     std::optional<ObjectReference> header) {
  return KidScanner(bytes, data_ends).Run(header);
}

}  // namespace morvane::pdf::store
