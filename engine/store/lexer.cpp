/*
 * Recognises PDF tokens by walking tables built at compile time, and hands each token to a Parser.
 * Tokenize repeats Step; Step looks up the byte at the cursor and either runs a routine that reads
 * the whole token or follows keyword nodes until the keyword ends. The bool answered by the
 * routine or action travels back through Step and decides whether Tokenize goes on. The skipping
 * helpers at the end work on the stream alone, without a Parser or the trie.
 */
#include "engine/store/lexer.h"

#include <array>
#include <cstring>

#include "engine/foundation/base/context_lock.h"
#include "engine/foundation/base/exceptions.h"
#include "engine/store/char_classes.h"

namespace morvane::pdf::store {

namespace {

// Each tokenizer step costs 10,000 work units of the cooperative schedule,
// so that a long parse hands the engine to the other engine threads.
constexpr std::int32_t kTokenizerStepCharge = 10000;

// Takes one byte per step, so a run of four spaces costs four steps of the schedule.
bool SkipOneByte(Parser& parser) {
  parser.stream().AdvanceOne();
  return true;
}

bool SkipCommentToken(Parser& parser) {
  SkipComment(parser.stream());
  return true;
}

// "<<" starts a dictionary; "<" followed by a hexadecimal digit, white
// space or ">" a hexadecimal string.
bool LessThan(Parser& parser) {
  // ParseDictionary is called with the cursor past "<<" and ParseHexString with it past "<",
  // unlike the routines that are entered on the token's first byte. The explicit test for '>' lets
  // the empty string "<>" through whatever class that byte has.
  data_io::BufferedStream& stream = parser.stream();
  stream.AdvanceOne();
  stream.EnsureAvailable(true);
  const std::uint8_t c = CursorByte(stream);
  if (c == '<') {
    stream.AdvanceOne();
    parser.ParseDictionary(false);
  } else if (!HasClass(c, kEndsHexRun) || c == '>') {
    parser.ParseHexString();
  } else {
    throw mvk::corrupt_data();
  }
  // Neither parse call gives a result here, so the parser's flag tells Tokenize whether to
  // continue.
  return parser.continue_flag();
}

// The order must match ObjectTokenRoutine, since Step indexes by entry - kFirstRoutine:
// kLessThanRoutine is 256 + 6 and must find LessThan at index 6.
constexpr TokenRoutine kObjectTokenRoutines[] = {
    SkipOneByte,
    SkipCommentToken,
    [](Parser& p) { return p.ParseLiteralString(); },
    [](Parser& p) { return p.OnUnbalancedDelimiter(); },
    [](Parser& p) { return p.ParseNumber(); },
    [](Parser& p) { return p.ParseName(); },
    LessThan,
    [](Parser& p) { return p.OnGreaterThan(); },
    [](Parser& p) { return p.ParseArray(); },
    [](Parser& p) { return p.OnRightBracket(); },
};

// Children of the root, counted from it.
enum : std::uint16_t { kI = 1, kR, kE, kF, kN, kO, kT };

// Bytes not set here stay 0, which means that no object token starts with them.
constexpr std::array<std::uint16_t, 256> MakeObjectTokenStarts() {
  std::array<std::uint16_t, 256> e{};
  for (int c : {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20}) e[c] = kSkipWhiteSpaceRoutine;
  e['%'] = kSkipCommentRoutine;
  e['('] = kLiteralStringRoutine;
  for (char c : {')', '{', '}'}) e[static_cast<std::uint8_t>(c)] = kUnbalancedRoutine;
  for (char c : std::string_view("+-.0123456789")) e[static_cast<std::uint8_t>(c)] = kNumberRoutine;
  e['/'] = kNameRoutine;
  e['<'] = kLessThanRoutine;
  e['>'] = kGreaterThanRoutine;
  e['['] = kArrayStartRoutine;
  e[']'] = kArrayEndRoutine;
  return e;
}

constexpr std::array<std::uint16_t, 256> kObjectTokenStarts = MakeObjectTokenStarts();

// '}' (0x7D) is the highest byte that starts a token, so the table stops there and Lookup answers
// 0 for anything above. The letters set below are 0 in the object table, so no routine entry is
// lost.
constexpr std::array<std::uint16_t, 0x7E> MakeRootEntries() {
  std::array<std::uint16_t, 0x7E> e{};
  for (int c = 0; c < 0x7E; ++c) e[c] = kObjectTokenStarts[c];
  e['I'] = kI;  // ID
  e['R'] = kR;
  e['e'] = kE;  // endobj
  e['f'] = kF;  // false
  e['n'] = kN;  // null
  e['o'] = kO;  // obj
  e['t'] = kT;  // trailer, true
  return e;
}

constexpr std::array<std::uint16_t, 0x7E> kRootEntries = MakeRootEntries();
// After "tr": "a" leads to "trailer", "u" to "true" (counted from that node).
constexpr std::array<std::uint16_t, 'u' - 'a' + 1> kTrEntries = [] {
  std::array<std::uint16_t, 'u' - 'a' + 1> e{};
  e[0] = 1;
  e['u' - 'a'] = 2;
  return e;
}();
// The bounds must agree with the array lengths, as Lookup checks a byte against nothing else
// before indexing.
constexpr TrieRange kRootRange{0x00, 0x7D, kRootEntries.data()};
constexpr TrieRange kTrRange{'a', 'u', kTrEntries.data()};

// Positions matter, because Step adds an entry to the current node's address. For "true", 't'
// leads from the root to node 7, whose suffix takes "r"; 'u' then adds 2 and reaches node 9, whose
// suffix takes the final "e". A node inserted or moved needs the k constants and kTrEntries
// adjusted.
constexpr TrieNode kStoreNodes[] = {
    {&kRootRange, nullptr, ""},
    {nullptr, [](Parser& p) { return p.OnInlineImageData(); }, "D"},
    {nullptr, [](Parser& p) { return p.OnReference(); }, ""},
    {nullptr, [](Parser&) { return true; }, "ndobj"},
    {nullptr, [](Parser& p) { return p.OnFalse(); }, "alse"},
    {nullptr, [](Parser& p) { return p.OnNull(); }, "ull"},
    {nullptr, [](Parser& p) { return p.OnObj(); }, "bj"},
    {&kTrRange, nullptr, "r"},
    // "trailer" is skipped together with the byte that ends it.
    {nullptr,
     [](Parser& p) {
       if (p.stream().EnsureAvailable(false)) p.stream().AdvanceOne();
       return true;
     },
     "iler"},
    {nullptr, [](Parser& p) { return p.OnTrue(); }, "e"},
};

constexpr TokenTrie kStoreTrie{kStoreNodes, kObjectTokenRoutines};

std::uint16_t Lookup(const TrieNode& node, std::uint8_t c) {
  if (!node.range || c < node.range->low || c > node.range->high) return 0;
  return node.range->entries[c - node.range->low];
}

// Handles one token or one skipped stretch; false ends the run.
bool Step(data_io::BufferedStream& stream, const TokenTrie& trie,
          const data_io::CharClassTable& classes, int terminator_mask, Parser& parser,
          bool end_is_error) {
  if (!stream.EnsureAvailable(false)) {
    if (end_is_error) parser.OnInvalidToken(true);
    return false;
  }
  const TrieNode* node = &trie.nodes[0];
  std::uint8_t c = CursorByte(stream);
  for (;;) {
    const std::uint16_t entry = Lookup(*node, c);
    // Bytes matched so far are not put back: at the root the cursor is still on the unknown byte,
    // deeper in the trie it is past the keyword's matched part.
    if (entry == 0) return parser.OnInvalidToken(false);
    // The cursor has not moved, so the routine sees the token's first byte.
    if (entry >= kFirstRoutine) return trie.routines[entry - kFirstRoutine](parser);
    stream.AdvanceOne();
    node += entry;
    for (const char* s = node->suffix; *s; ++s) {
      // Data that ends inside a suffix is corrupt whatever end_is_error says; that flag only
      // covers an end between tokens.
      if (!stream.EnsureAvailable(false)) throw mvk::corrupt_data();
      if (CursorByte(stream) != static_cast<std::uint8_t>(*s)) return parser.OnInvalidToken(false);
      stream.AdvanceOne();
    }
    // Also loads c for the next round. After "tr", 'u' is no terminator, so the loop looks it up
    // in the same node; in "nullx" the 'x' finds a node without a range and becomes an invalid
    // token.
    if (!stream.EnsureAvailable(false) || (classes[c = CursorByte(stream)] & terminator_mask)) {
      if (!node->action) return parser.OnInvalidToken(false);
      return node->action(parser);
    }
  }
}

}  // namespace

const TokenRoutine* ObjectTokenRoutines() { return kObjectTokenRoutines; }

std::uint16_t ObjectTokenStart(std::uint8_t c) { return kObjectTokenStarts[c]; }

const TokenTrie& StoreTokenTrie() { return kStoreTrie; }

bool Tokenize(data_io::BufferedStream& stream, const TokenTrie& trie,
              const data_io::CharClassTable& classes, int terminator_mask, Parser& parser,
              bool end_is_error) {
  // Free on a thread outside the schedule (no context lock).
  TimeSliceBudget* budget = GetTimeSliceBudget();
  for (;;) {
    ConsumeTimeSlice(budget, kTokenizerStepCharge);
    if (!Step(stream, trie, classes, terminator_mask, parser, end_is_error)) return false;
  }
}

void SkipComment(data_io::BufferedStream& stream) {
  stream.SkipUntilClass(kCharClasses, kEndOfLine);
  if (!stream.EnsureAvailable(false)) return;
  // Remembered before the advance, because only a CR may take a following LF with it: "\r\n" is
  // consumed whole, "\n\r" only up to the CR.
  const bool carriage_return = CursorByte(stream) == '\r';
  stream.AdvanceOne();
  if (carriage_return && stream.EnsureAvailable(false) && CursorByte(stream) == '\n')
    stream.AdvanceOne();
}

// Loops because white space and further comments may follow a comment: "  %a\n %b\n12" takes two
// full rounds, and the third stops on '1'.
void SkipWhiteSpaceAndComments(data_io::BufferedStream& stream) {
  for (;;) {
    stream.SkipWhileClass(kCharClasses, kWhiteSpace);
    if (!stream.EnsureAvailable(false) || CursorByte(stream) != '%') return;
    SkipComment(stream);
  }
}

std::uint64_t CheckStreamKeyword(data_io::BufferedStream& stream) {
  stream.SkipWhileClass(kCharClasses, kWhiteSpace);
  const std::uint8_t* p;
  // Peek leaves the cursor in place, so when another token such as "endobj" follows, only the
  // white space is gone and the caller can read on.
  if (stream.Peek(p, 6) < 6 || std::memcmp(p, "stream", 6) != 0) return 0;
  stream.Advance(6);
  while (stream.EnsureAvailable(false) && (CursorByte(stream) == ' ' || CursorByte(stream) == '\t'))
    stream.AdvanceOne();
  if (!stream.EnsureAvailable(false)) throw mvk::corrupt_data();
  if (CursorByte(stream) == '\r') {
    stream.AdvanceOne();
    if (stream.EnsureAvailable(false) && CursorByte(stream) == '\n') stream.AdvanceOne();
  } else if (CursorByte(stream) == '\n') {
    stream.AdvanceOne();
  } else {
    throw mvk::corrupt_data();
  }
  // Cannot be mistaken for the 0 that means no stream: the keyword and its end of line put the
  // data at position 7 or later.
  return stream.Position();
}

// On a mismatch the bytes already matched stay consumed.
void ExpectKeyword(data_io::BufferedStream& stream, std::string_view literal) {
  for (char c : literal) {
    stream.EnsureAvailable(true);
    if (CursorByte(stream) != static_cast<std::uint8_t>(c)) throw mvk::corrupt_data();
    stream.AdvanceOne();
  }
}

}  // namespace morvane::pdf::store
