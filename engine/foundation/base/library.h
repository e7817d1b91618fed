// Engine lifetime. A host acquires the engine library before it uses the
// engine and releases it after: the first acquire creates every engine
// singleton (memory pool first), the last release destroys them again in
// reverse order of creation.
#pragma once

namespace mvk {

void library_acquire();
void library_release();
void library_initialise();

// Acquires the library for the lifetime of a scope.
class library_scope {
 public:
  library_scope() { library_acquire(); }
  ~library_scope() { library_release(); }
  library_scope(const library_scope&) = delete;
  library_scope& operator=(const library_scope&) = delete;
};

}  // namespace mvk
