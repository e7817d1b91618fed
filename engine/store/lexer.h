// The lexer: a table-driven token recogniser (Tokenize) that walks a trie
// of token starts and keywords and calls one operation of a Parser per
// token, the store's trie, and the small skipping helpers every reader of
// PDF syntax uses. The token readers themselves are in token_readers.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/foundation/data_io/buffered_stream.h"
#include "engine/store/parser.h"

namespace morvane::pdf::store {

// Reads a whole token itself (the cursor is on its first byte) and answers
// whether the recogniser goes on.
using TokenRoutine = bool (*)(Parser& parser);

// Entries from this value up name a routine: routines[entry - kFirstRoutine].
// Entries from 1 to 255 lead to the child node current + entry; 0 means no
// token continues with that byte.
inline constexpr std::uint16_t kFirstRoutine = 256;

struct TrieRange {
  std::uint8_t low;
  std::uint8_t high;
  const std::uint16_t* entries;  // one per byte from low to high
};

struct TrieNode {
  const TrieRange* range;  // null: no byte continues here
  TokenRoutine action;     // called when the keyword ends; null: it cannot end here
  const char* suffix;      // bytes that must follow before the token is complete
};

struct TokenTrie {
  const TrieNode* nodes;  // nodes[0] is the root
  const TokenRoutine* routines;
};

// The routines that read object tokens and skip what lies between tokens,
// shared by every trie (the store's, the content stream's): a trie names
// them by entries from kFirstRoutine on, in this order.
enum ObjectTokenRoutine : std::uint16_t {
  kSkipWhiteSpaceRoutine = kFirstRoutine,
  kSkipCommentRoutine,
  kLiteralStringRoutine,  // "("
  kUnbalancedRoutine,     // ")" "{" "}"
  kNumberRoutine,         // "+" "-" "." digits
  kNameRoutine,           // "/"
  kLessThanRoutine,       // "<<" or a hexadecimal string
  kGreaterThanRoutine,    // ">"
  kArrayStartRoutine,     // "["
  kArrayEndRoutine,       // "]"
};
// The routines, indexed by entry - kFirstRoutine.
const TokenRoutine* ObjectTokenRoutines();
// The routine entry of each byte that starts an object token or is skipped
// between tokens; 0 for the others (the bytes of keywords).
std::uint16_t ObjectTokenStart(std::uint8_t c);

// The trie of every store parser (the first byte decides): white space and
// comments are skipped, "stream" is not a token.
const TokenTrie& StoreTokenTrie();

// Runs token steps until one answers false. A token is complete when the
// data ends or the byte after it has a class of terminator_mask. With
// end_is_error the end of the data is the parser's OnInvalidToken(true)
// (which throws); otherwise it ends the run.
bool Tokenize(data_io::BufferedStream& stream, const TokenTrie& trie,
              const data_io::CharClassTable& classes, int terminator_mask, Parser& parser,
              bool end_is_error);

// Skips white space and comments from the cursor; stops at the first other
// byte or at the end of the data.
void SkipWhiteSpaceAndComments(data_io::BufferedStream& stream);
// Skips to the next end-of-line byte and consumes one end of line (CR LF
// counts as one).
void SkipComment(data_io::BufferedStream& stream);
// Advances past the next end of line (CR, LF or CR LF): the rest of a line
// that is ignored.
inline void SkipToNextLine(data_io::BufferedStream& stream) { SkipComment(stream); }
// After a dictionary: skips white space; when "stream" follows, consumes it,
// the spaces and tabs after it and one end of line (LF, CR or CR LF; any
// other byte is mvk::corrupt_data) and answers the position after them, the
// start of the stream's data; answers 0 when "stream" does not follow.
std::uint64_t CheckStreamKeyword(data_io::BufferedStream& stream);
// Consumes the literal byte by byte; the end of the data or another byte is
// mvk::corrupt_data. The byte after the literal is not looked at.
void ExpectKeyword(data_io::BufferedStream& stream, std::string_view literal);

}  // namespace morvane::pdf::store
