// The engine's exception family. The engine reports every failure by
// throwing; these types say what kind of failure it was. All carry an empty
// message: callers decide by type, and the command line and document layers
// turn types into words.
#pragma once

#include <stdexcept>

namespace mvk {

// Malformed or inconsistent input data.
class corrupt_data : public std::runtime_error {
 public:
  corrupt_data() : std::runtime_error("") {}
};

// Content whose play would take more work than a page's budget allows:
// a hostile file, as far as any reader can tell, so corrupt data to every
// handler that does not tell it apart.
class content_too_complex : public corrupt_data {};

// Content nested past the plays a thread may have open (forms drawing
// forms drawing forms): the stack guard ends such nesting a little deeper,
// and which of the two comes first depends on the build's frame sizes, so
// both are told as the same failure. Corrupt data to every handler that
// does not tell it apart.
class content_nested_too_deeply : public corrupt_data {};

// A feature the engine does not support.
class unimplemented : public std::runtime_error {
 public:
  unimplemented() : std::runtime_error("") {}
};

// An unexpected failure with no better class.
class unknown : public std::runtime_error {
 public:
  unknown() : std::runtime_error("") {}
};

// A recursive walk has used more stack than allowed.
class stack_too_deep_exception : public std::runtime_error {
 public:
  stack_too_deep_exception() : std::runtime_error("") {}
};

namespace pdf {

// An encrypted document cannot be opened with the password given.
class decryption_failed : public std::runtime_error {
 public:
  decryption_failed() : std::runtime_error("") {}
};

// The document's permissions forbid the requested operation.
class permission_denied : public std::runtime_error {
 public:
  permission_denied() : std::runtime_error("") {}
};

}  // namespace pdf
}  // namespace mvk

namespace morvane::pdf::store {

// A lexer token that cannot start or continue a PDF object.
class invalid_token : public mvk::corrupt_data {};

}  // namespace morvane::pdf::store
