// fontconfig, loaded at the first font looked up through it (see
// shared_library.h): most pages need none (the built-in faces are found by
// their files), and a run that looks up no font does not map it. Without
// the library no installed font is found.
#pragma once

#include <fontconfig/fontconfig.h>

#include <string>

#include "platform/shared_library.h"

namespace platform {

// Every function of the table, by its name in the library.
// clang-format off
#define FOLIVO_FONTCONFIG_FUNCTIONS(F)                                                             \
  F(FcCharSetCount) F(FcCharSetCreate) F(FcCharSetDestroy) F(FcCharSetFirstPage)                   \
  F(FcCharSetHasChar) F(FcCharSetIsSubset) F(FcCharSetMerge) F(FcCharSetNextPage)                  \
  F(FcCharSetSubtract) F(FcConfigDestroy) F(FcConfigGetCacheDirs) F(FcConfigGetConfigFiles)        \
  F(FcConfigGetFontDirs) F(FcConfigSubstitute) F(FcDefaultSubstitute) F(FcFini) F(FcFontList)      \
  F(FcFontSetDestroy) F(FcFontSort) F(FcInitLoadConfigAndFonts) F(FcLangSetAdd)                    \
  F(FcLangSetCreate) F(FcLangSetDestroy) F(FcLangSetHasLang) F(FcObjectSetBuild)                   \
  F(FcObjectSetDestroy) F(FcPatternAddLangSet) F(FcPatternAddString) F(FcPatternCreate)            \
  F(FcPatternDestroy) F(FcPatternGetCharSet) F(FcPatternGetInteger) F(FcPatternGetLangSet)         \
  F(FcPatternGetString) F(FcStrListDone) F(FcStrListNext)
// clang-format on

struct FontconfigLibrary {
#define FOLIVO_FONTCONFIG_MEMBER(name) decltype(&::name) name = nullptr;
  FOLIVO_FONTCONFIG_FUNCTIONS(FOLIVO_FONTCONFIG_MEMBER)
#undef FOLIVO_FONTCONFIG_MEMBER
};

inline constexpr const char* kFontconfigSoname = "libfontconfig.so.1";

bool BindFontconfigLibrary(const SharedLibrary& library, FontconfigLibrary& table,
                           std::string& error);

// The process's table, loaded at the first call: null when the library or
// one of its functions is missing (error() says which). Fontconfig() is
// the table where fontconfig's objects exist (so it was loaded).
LibraryTable<FontconfigLibrary>& FontconfigLibraryTable();
const FontconfigLibrary& Fontconfig();

}  // namespace platform
