// ICU's normaliser, opened by the first AES-256 password that needs NFKC
// (see platform/shared_library.h): most runs open no such file, and an
// ASCII password never needs it. Without the library a password is tried
// only as typed.
#pragma once

#include <unicode/unorm2.h>
#include <unicode/uset.h>
#include <unicode/uversion.h>

#include <string>

#include "platform/shared_library.h"

namespace empdf {

// Every function of the table. ICU's header renames each to its versioned
// name in the library (unorm2_normalize_72), which the table binds.
// clang-format off
#define FOLIVO_ICU_FUNCTIONS(F) \
  F(unorm2_getNFKCInstance) F(unorm2_normalize) F(unorm2_openFiltered) F(uset_freeze) \
  F(uset_openPattern)
// clang-format on

struct IcuLibrary {
#define FOLIVO_ICU_MEMBER(name) decltype(&::name) name = nullptr;
  FOLIVO_ICU_FUNCTIONS(FOLIVO_ICU_MEMBER)
#undef FOLIVO_ICU_MEMBER
};

// The library's SONAME, of the ICU the program was built against.
#define FOLIVO_ICU_STRING_OF(x) #x
#define FOLIVO_ICU_STRING(x) FOLIVO_ICU_STRING_OF(x)
inline constexpr const char* kIcuSoname = "libicuuc.so." FOLIVO_ICU_STRING(U_ICU_VERSION_MAJOR_NUM);

// Points every function of the table at the library's.
bool bindIcuLibrary(const platform::SharedLibrary& library, IcuLibrary& table, std::string& error);

// The process's table, loaded at the first call: null when the library or
// one of its functions is missing (error() says which).
platform::LibraryTable<IcuLibrary>& icuLibraryTable();

}  // namespace empdf
