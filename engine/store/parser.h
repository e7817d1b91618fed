// Parser: the client of the token recogniser (Tokenize). The recogniser
// classifies each token by its first bytes and calls one operation here;
// every operation returns whether the recogniser goes on (true) or ends the
// run (false). The store's object parsers implement it; so do the
// content-stream and calculator-function parsers, each with a token trie of
// its own.
#pragma once

#include "engine/foundation/data_io/buffered_stream.h"

namespace morvane::pdf::security {
class StringDecrypter;
}

namespace morvane::pdf::store {

class IndirectObject;

class Parser {
 public:
  explicit Parser(data_io::BufferedStream* stream, bool continue_flag)
      : stream_(stream), continue_(continue_flag) {}
  virtual ~Parser() = default;
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // For the string readers: the decrypter of this object's strings, or null.
  virtual security::StringDecrypter* GetStringDecrypter() { return nullptr; }
  // For nested parsers: the object that owns the values.
  virtual IndirectObject* GetIndirectObject() { return nullptr; }

  // A byte that starts no token, or a keyword that does not complete
  // (at_end false); the data ending where the parse needs more (at_end
  // true). Always throws.
  virtual bool OnInvalidToken(bool at_end) = 0;
  virtual bool ParseNumber() = 0;                       // "+" "-" "." digits
  virtual bool ParseLiteralString() = 0;                // "("
  virtual bool OnUnbalancedDelimiter() = 0;             // ")" "{" "}"
  virtual bool ParseName() = 0;                         // "/"
  virtual bool ParseDictionary(bool inline_image) = 0;  // "<<", cursor after it
  virtual bool ParseHexString() = 0;                    // "<" and a digit, white space or ">"
  virtual bool OnGreaterThan() = 0;                     // ">"
  virtual bool OnInlineImageData() = 0;                 // "ID"
  virtual bool ParseArray() = 0;                        // "["
  virtual bool OnRightBracket() = 0;                    // "]"
  virtual bool OnTrue() = 0;
  virtual bool OnFalse() = 0;
  virtual bool OnNull() = 0;
  virtual bool OnReference() = 0;  // "R"
  virtual bool OnObj() = 0;        // "obj"

  data_io::BufferedStream& stream() const { return *stream_; }
  // What value operations answer: false for a top-level parse, which stops
  // after one value; true inside a container.
  bool continue_flag() const { return continue_; }

 protected:
  data_io::BufferedStream* stream_;
  bool continue_;
};

}  // namespace morvane::pdf::store
