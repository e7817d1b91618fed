/*
 * Answers look-ups for installed fonts by PostScript name, family and style, language or code
 * point, calling fontconfig through a table of functions bound at run time. Four of the look-ups
 * and the plain name listing ask a font index first, made once per process, and its answer is
 * final, a miss included. Without an index they take the fontconfig mutex and query one live
 * session, which the family and language listings always do. The query functions that receive a
 * configuration lock nothing themselves, so their caller must hold that mutex. Without the library
 * or a configuration, results are empty.
 */
#include "platform/font_locator.h"

#include "platform/font_index.h"
#include "platform/fontconfig_library.h"

#include <algorithm>
#include <cctype>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace platform {

namespace {

// fontconfig's default configuration, loaded once and released (with the
// library's own state) at exit; its look-ups are not meant to run
// concurrently on one configuration.
std::mutex& FontconfigMutex() {
  // Not recursive, and MakeProcessFontIndex locks it too. A look-up must therefore call
  // IndexAnswers before taking this mutex; the other way round, the first look-up would deadlock
  // with itself.
  static std::mutex mutex;
  return mutex;
}

std::atomic<bool>& KeepAtExit() {
  static std::atomic<bool> keep{false};
  return keep;
}

// Lives as a static inside Session, so its destructor runs at process exit, after main has
// returned.
class FontconfigSession {
 public:
  // What the configuration was made of is recorded as soon as it is loaded,
  // for the index built from its answers.
  FontconfigSession() : loaded_(LoadFontconfig()) {}
  ~FontconfigSession() {
    if (KeepAtExit()) return;
    // The configuration goes before FcFini, which tears down the library state it rests on. A
    // session whose load gave no configuration still reaches FcFini.
    if (loaded_.config) Fontconfig().FcConfigDestroy(loaded_.config);
    Fontconfig().FcFini();
  }
  FcConfig* config() const { return loaded_.config; }
  const LoadedFontconfig& loaded() const { return loaded_; }

 private:
  LoadedFontconfig loaded_;
};

// Null without the library (nothing is found then); the session is made
// once the library is loaded.
const FontconfigSession* Session() {
  // Tested on each call and ahead of the static: without the library no session is constructed, so
  // no destructor is registered that would call through a null table at exit.
  if (!FontconfigLibraryTable().get()) return nullptr;
  static FontconfigSession session;
  return &session;
}

// Null means either no library or a session without a configuration; callers treat both as nothing
// found.
FcConfig* SessionConfig() {
  const FontconfigSession* session = Session();
  return session ? session->config() : nullptr;
}

}  // namespace

// Takes effect only if called before the session's destructor runs, since the flag is read there
// and nowhere else.
void KeepFontconfigAtExit() { KeepAtExit() = true; }

#ifdef FOLIVO_LINKED_AT_START
// Makes the library needed at start (see folivo_runtime_library).
extern const void* const kFontconfigLinkedAtStart;
// Taking the address creates the reference to the library, and the attribute keeps the constant
// although no code reads it.
[[gnu::used]] const void* const kFontconfigLinkedAtStart = reinterpret_cast<const void*>(&::FcPatternCreate);
#endif

bool BindFontconfigLibrary(const SharedLibrary& library, FontconfigLibrary& table,
                           std::string& error) {
  bool complete = true;
// The bind call stands left of the && so that it runs even after an earlier failure. If the second
// of three names fails, the third is still bound and the result stays false; with the operands
// swapped, binding would stop at the first failure.
#define FOLIVO_FONTCONFIG_BIND(name) complete = library.bind(table.name, #name, error) && complete;
  FOLIVO_FONTCONFIG_FUNCTIONS(FOLIVO_FONTCONFIG_BIND)
#undef FOLIVO_FONTCONFIG_BIND
  return complete;
}

LibraryTable<FontconfigLibrary>& FontconfigLibraryTable() {
  // For the process: the session ends in an exit handler.
  static auto* table =
      new LibraryTable<FontconfigLibrary>(kFontconfigSoname, &BindFontconfigLibrary);
  return *table;
}

// Dereferences the table unchecked, so call it only once the library is known to be loaded. Here a
// non-null session, or a configuration or pattern in hand, vouches for that.
const FontconfigLibrary& Fontconfig() { return *FontconfigLibraryTable().get(); }

// ---- fontconfig's own answers

std::string PatternString(FcPattern* pattern, const char* object) {
  // Reads only the first value of the property. The characters belong to the pattern, so they are
  // copied into the returned string, which outlives it. A missing property and an empty one both
  // come back as an empty string.
  FcChar8* value = nullptr;
  if (Fontconfig().FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value)
    return {};
  return reinterpret_cast<const char*>(value);
}

namespace {

// The faces fontconfig lists for a pattern with the given string values.
template <class Accept>
std::optional<FontFace> ListFirstFace(FcConfig* config,
                                      std::initializer_list<std::pair<const char*, std::string>> values,
                                      Accept accept) {
  // Works in two stages: the pattern narrows the list inside fontconfig, whose string comparison
  // can be looser than byte equality (it ignores case), then accept decides on each listed face.
  // The first accepted face in list order wins.
  FcPattern* pattern = Fontconfig().FcPatternCreate();
  for (const auto& [object, value] : values)
    Fontconfig().FcPatternAddString(pattern, object,
                                    reinterpret_cast<const FcChar8*>(value.c_str()));
  FcObjectSet* objects = FaceQueryObjects();
  FcFontSet* fonts = Fontconfig().FcFontList(config, pattern, objects);
  std::optional<FontFace> found;
  for (int i = 0; fonts && i < fonts->nfont && !found; ++i) {
    std::optional<FontFace> face = SfntFaceOf(fonts->fonts[i]);
    if (face && accept(fonts->fonts[i], *face)) found = std::move(face);
  }
  // Destroying the set frees its patterns too, so accept must not keep the pattern it was given.
  // The face found holds its own strings.
  if (fonts) Fontconfig().FcFontSetDestroy(fonts);
  Fontconfig().FcObjectSetDestroy(objects);
  Fontconfig().FcPatternDestroy(pattern);
  return found;
}

}  // namespace

std::optional<FontFace> SfntFaceOf(FcPattern* pattern) {
  const std::string format = PatternString(pattern, FC_FONTFORMAT);
  // Other formats, and patterns without the format property, are turned down here. An object set
  // whose results pass through this function must therefore include FC_FONTFORMAT.
  if (format != "TrueType" && format != "CFF") return std::nullopt;
  FontFace face;
  face.file = PatternString(pattern, FC_FILE);
  face.postscript_name = PatternString(pattern, FC_POSTSCRIPT_NAME);
  int index = 0;
  if (Fontconfig().FcPatternGetInteger(pattern, FC_INDEX, 0, &index) == FcResultMatch)
    face.index = index;
  // The low 16 bits of the index pick the face within the file, and higher bits a named instance
  // of a variable font. Index 2, the third face of a collection, passes; 0x10000, the first
  // instance of face 0, is refused.
  if (face.file.empty() || face.index < 0 || face.index > 0xFFFF) return std::nullopt;
  return face;
}

// Listed patterns carry only the properties named here. Dropping one makes it read as missing in
// SfntFaceOf or in the family and style checks. The closing nullptr ends the variable argument
// list; the caller destroys the set.
FcObjectSet* FaceQueryObjects() {
  return Fontconfig().FcObjectSetBuild(FC_FILE, FC_INDEX, FC_POSTSCRIPT_NAME, FC_FONTFORMAT,
                                       FC_FAMILY, FC_STYLE, nullptr);
}

// Has no format property, so its results are not fit for SfntFaceOf; QueryOpenTypeFontFile judges
// by the file's suffix instead.
FcObjectSet* OpenTypeQueryObjects() {
  return Fontconfig().FcObjectSetBuild(FC_FILE, FC_POSTSCRIPT_NAME, nullptr);
}

// Case matters and something must precede the suffix: "a.otf" passes, while ".otf" and "a.OTF" do
// not.
bool IsOpenTypeFile(std::string_view path) { return path.size() > 4 && path.ends_with(".otf"); }

std::vector<std::string> FamiliesOf(FcPattern* pattern) {
  std::vector<std::string> families;
  FcChar8* value = nullptr;
  // A pattern may hold several family values; asking past the last one gives a result other than a
  // match, which ends the loop.
  for (int i = 0; Fontconfig().FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch;
       ++i)
    families.emplace_back(reinterpret_cast<const char*>(value));
  return families;
}

std::optional<FontFace> QueryFontFace(FcConfig* config, std::string_view postscript_name) {
  const std::string name(postscript_name);
  if (name.empty()) return std::nullopt;
  return ListFirstFace(config, {{FC_POSTSCRIPT_NAME, name}},
                       [&](FcPattern*, const FontFace& face) { return face.postscript_name == name; });
}

std::optional<FontFace> QueryFamilyFace(FcConfig* config, std::string_view family,
                                        std::string_view style) {
  const std::string family_name(family), style_name(style);
  return ListFirstFace(config, {{FC_FAMILY, family_name}, {FC_STYLE, style_name}},
                       [&](FcPattern* pattern, const FontFace&) {
                         // Any of the face's family values (its own name
                         // or a translation), with its own style.
                         const std::vector<std::string> families = FamiliesOf(pattern);
                         // The family may equal any of the face's values, but the style is
                         // compared with the first one only. A face with styles "Bold" and "Gras"
                         // is found by "Bold", not by "Gras".
                         return std::find(families.begin(), families.end(), family_name) !=
                                    families.end() &&
                                PatternString(pattern, FC_STYLE) == style_name;
                       });
}

namespace {

// The sorted, distinct PostScript names of the faces fontconfig lists for
// the pattern; takes the pattern and the object set.
std::vector<std::string> ListedPostScriptNames(FcConfig* config, FcPattern* pattern,
                                               FcObjectSet* objects) {
  std::vector<std::string> names;
  FcFontSet* fonts = Fontconfig().FcFontList(config, pattern, objects);
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    std::optional<FontFace> face = SfntFaceOf(fonts->fonts[i]);
    if (face && !face->postscript_name.empty()) names.push_back(std::move(face->postscript_name));
  }
  if (fonts) Fontconfig().FcFontSetDestroy(fonts);
  Fontconfig().FcObjectSetDestroy(objects);
  Fontconfig().FcPatternDestroy(pattern);
  // unique removes only neighbouring duplicates, so the sort must come first: B, A, B becomes A,
  // B, B and then A, B.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

}  // namespace

std::vector<std::string> QueryPostScriptNames(FcConfig* config) {
  // A pattern without properties matches every font of the configuration, so this lists them all.
  FcPattern* pattern = Fontconfig().FcPatternCreate();
  FcObjectSet* objects =
      Fontconfig().FcObjectSetBuild(FC_FILE, FC_INDEX, FC_POSTSCRIPT_NAME, FC_FONTFORMAT, nullptr);
  return ListedPostScriptNames(config, pattern, objects);
}

std::optional<std::string> QueryOpenTypeFontFile(FcConfig* config,
                                                 std::string_view postscript_name) {
  const std::string name(postscript_name);
  FcPattern* pattern = Fontconfig().FcPatternCreate();
  Fontconfig().FcPatternAddString(pattern, FC_POSTSCRIPT_NAME,
                                  reinterpret_cast<const FcChar8*>(name.c_str()));
  FcObjectSet* objects = OpenTypeQueryObjects();
  FcFontSet* fonts = Fontconfig().FcFontList(config, pattern, objects);
  std::optional<std::string> found;
  for (int i = 0; fonts && i < fonts->nfont && !found; ++i) {
    FcChar8* file = nullptr;
    FcChar8* ps = nullptr;
    // Both values must be present, because the string construction and the comparison below would
    // otherwise read a null pointer.
    if (Fontconfig().FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
        Fontconfig().FcPatternGetString(fonts->fonts[i], FC_POSTSCRIPT_NAME, 0, &ps) !=
            FcResultMatch)
      continue;
    const std::string path(reinterpret_cast<const char*>(file));
    if (name == reinterpret_cast<const char*>(ps) && IsOpenTypeFile(path)) found = path;
  }
  if (fonts) Fontconfig().FcFontSetDestroy(fonts);
  Fontconfig().FcObjectSetDestroy(objects);
  Fontconfig().FcPatternDestroy(pattern);
  return found;
}

SansSerifFaces::SansSerifFaces(FcConfig* config) {
  FcPattern* pattern = Fontconfig().FcPatternCreate();
  Fontconfig().FcPatternAddString(pattern, FC_FAMILY,
                                  reinterpret_cast<const FcChar8*>("sans-serif"));
  // Both substitutions must precede FcFontSort: they turn the generic family into the configured
  // ones and fill in the defaults the sort compares.
  Fontconfig().FcConfigSubstitute(config, pattern, FcMatchPattern);
  Fontconfig().FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // FcFalse turns trimming off, so fonts adding no new characters stay in the list. That matters
  // because SfntFaceOf may reject an earlier font, and a later one must then supply its
  // characters.
  fonts_ = Fontconfig().FcFontSort(config, pattern, FcFalse, nullptr, &result);
  for (int i = 0; fonts_ && i < fonts_->nfont; ++i) {
    FcCharSet* charset = nullptr;
    Fontconfig().FcPatternGetCharSet(fonts_->fonts[i], FC_CHARSET, 0, &charset);
    // The charset pointer belongs to the pattern in fonts_, so that set must live as long as
    // faces_. An unusable font is stored with an empty face, which Find skips.
    faces_.emplace_back(charset, SfntFaceOf(fonts_->fonts[i]));
  }
  Fontconfig().FcPatternDestroy(pattern);
}

SansSerifFaces::~SansSerifFaces() {
  if (fonts_) Fontconfig().FcFontSetDestroy(fonts_);
}

std::optional<FontFace> SansSerifFaces::Find(std::uint32_t code_point) const {
  // Entries are in the sort's order of preference, so the first face covering the character is the
  // best one.
  for (const auto& [charset, face] : faces_) {
    if (face && charset && Fontconfig().FcCharSetHasChar(charset, code_point)) return face;
  }
  return std::nullopt;
}

// ---- The process's index

namespace {

// Read or built at the first look-up it can answer, for the process.
struct ProcessFontIndex {
  std::mutex mutex;
  // True once making the index has been tried, whether or not it succeeded. True with an empty
  // index sends look-ups to the live session without trying again.
  std::atomic<bool> made{false};
  std::optional<FontIndex> index;
};

ProcessFontIndex& TheProcessFontIndex() {
  static auto* index = new ProcessFontIndex;
  return *index;
}

std::optional<FontIndex> MakeProcessFontIndex() {
  const FontconfigEnvironment environment = CurrentFontconfigEnvironment();
  const std::optional<std::filesystem::path> file = FontIndexFile(environment);
  if (!file) return std::nullopt;
  // Held while the index is built from the session's answers.
  std::lock_guard guard(FontconfigMutex());
  // The callback opens the session only when called, and it runs with the fontconfig mutex already
  // held, so it must not lock it again. It hands over the loaded data only if there is a
  // configuration.
  return LoadOrBuildFontIndex(*file, environment, []() -> const LoadedFontconfig* {
    const FontconfigSession* session = Session();
    return session && session->config() ? &session->loaded() : nullptr;
  });
}

// Null when the look-up goes to the live session.
const FontIndex* IndexAnswers() {
  ProcessFontIndex& process = TheProcessFontIndex();
  // Pairs with the release store below: a thread that reads true also sees the finished index and
  // needs no lock.
  if (!process.made.load(std::memory_order_acquire)) {
    std::lock_guard guard(process.mutex);
    // Checked again under the mutex, as another thread may have made the index while this one
    // waited. The mutex already gives the ordering, so a relaxed load is enough.
    if (!process.made.load(std::memory_order_relaxed)) {
      process.index = MakeProcessFontIndex();
      process.made.store(true, std::memory_order_release);
    }
  }
  return process.index ? &*process.index : nullptr;
}

}  // namespace

// The mutex does not cover a look-up already using the pointer from IndexAnswers, so call this
// only while none is running. The next indexed look-up makes the index afresh; the live session
// stays as it is.
void ForgetFontIndexForTesting() {
  ProcessFontIndex& process = TheProcessFontIndex();
  std::lock_guard guard(process.mutex);
  process.index.reset();
  process.made.store(false, std::memory_order_release);
}

// ---- The locator

std::optional<FontFace> FindFontFace(std::string_view postscript_name) {
  if (postscript_name.empty()) return std::nullopt;
  if (const FontIndex* index = IndexAnswers()) return index->FindFontFace(postscript_name);
  std::lock_guard guard(FontconfigMutex());
  FcConfig* const config = SessionConfig();
  return config ? QueryFontFace(config, postscript_name) : std::nullopt;
}

std::optional<FontFace> FindFamilyFace(std::string_view family, std::string_view style) {
  if (const FontIndex* index = IndexAnswers()) return index->FindFamilyFace(family, style);
  std::lock_guard guard(FontconfigMutex());
  FcConfig* const config = SessionConfig();
  return config ? QueryFamilyFace(config, family, style) : std::nullopt;
}

std::vector<std::string> ListPostScriptNames() {
  if (const FontIndex* index = IndexAnswers()) return index->postscript_names;
  std::lock_guard guard(FontconfigMutex());
  FcConfig* const config = SessionConfig();
  return config ? QueryPostScriptNames(config) : std::vector<std::string>();
}

std::vector<std::string> ListFamilyPostScriptNames(std::string_view family) {
  std::vector<std::string> names;
  if (family.empty()) return names;
  const std::string wanted(family);
  std::lock_guard guard(FontconfigMutex());
  FcConfig* const config = SessionConfig();
  if (!config) return names;
  FcPattern* pattern = Fontconfig().FcPatternCreate();
  Fontconfig().FcPatternAddString(pattern, FC_FAMILY,
                                  reinterpret_cast<const FcChar8*>(wanted.c_str()));
  // Unlike QueryFamilyFace, this adds no exact comparison: fontconfig's own matching decides which
  // faces belong to the family. The callee destroys the pattern and the object set.
  return ListedPostScriptNames(config, pattern, FaceQueryObjects());
}

std::vector<std::string> ListPostScriptNamesForLanguage(std::string_view language) {
  std::vector<std::string> names;
  // A tag is letters and hyphens: anything else is no language.
  if (language.empty() || language.size() > 16 ||
      !std::all_of(language.begin(), language.end(),
                   [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '-'; }))
    return names;
  const std::string tag(language);
  std::lock_guard guard(FontconfigMutex());
  FcConfig* const config = SessionConfig();
  if (!config) return names;
  FcPattern* pattern = Fontconfig().FcPatternCreate();
  FcLangSet* wanted = Fontconfig().FcLangSetCreate();
  Fontconfig().FcLangSetAdd(wanted, reinterpret_cast<const FcChar8*>(tag.c_str()));
  Fontconfig().FcPatternAddLangSet(pattern, FC_LANG, wanted);
  Fontconfig().FcConfigSubstitute(config, pattern, FcMatchPattern);
  Fontconfig().FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcFontSet* fonts = Fontconfig().FcFontSort(config, pattern, FcFalse, nullptr, &result);
  std::set<std::string> seen;
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcLangSet* covered = nullptr;
    // The sort ranks fonts by closeness and also returns those without the language, hence this
    // filter. A mere difference of territory is accepted: a font listing only "pt-PT" still counts
    // for "pt-BR".
    if (Fontconfig().FcPatternGetLangSet(fonts->fonts[i], FC_LANG, 0, &covered) != FcResultMatch ||
        Fontconfig().FcLangSetHasLang(covered, reinterpret_cast<const FcChar8*>(tag.c_str())) ==
            FcLangDifferentLang)
      continue;
    std::optional<FontFace> face = SfntFaceOf(fonts->fonts[i]);
    // The set only weeds out repeats, while names keeps the sort's order, best match first: C, A,
    // C gives C, A. The insertion copies the name before the next line moves it away.
    if (face && !face->postscript_name.empty() && seen.insert(face->postscript_name).second)
      names.push_back(std::move(face->postscript_name));
  }
  if (fonts) Fontconfig().FcFontSetDestroy(fonts);
  Fontconfig().FcLangSetDestroy(wanted);
  Fontconfig().FcPatternDestroy(pattern);
  return names;
}

std::optional<FontFace> FindFallbackFace(std::uint32_t code_point) {
  if (const FontIndex* index = IndexAnswers()) return index->FindFallbackFace(code_point);
  std::lock_guard guard(FontconfigMutex());
  FcConfig* const config = SessionConfig();
  // Returning here leaves the static below unmade, so a null configuration, which FcFontSort would
  // take as the current one, is not fixed in it for good.
  if (!config) return std::nullopt;
  // Made once; destroyed before the session, which was made first.
  static const SansSerifFaces sorted(config);
  return sorted.Find(code_point);
}

namespace {

// fonts-urw-base35 names each OpenType file after its face's PostScript
// name, in one folder: the built-in faces are found there without
// fontconfig or its index.
constexpr std::string_view kUrwBase35Folder = "/usr/share/fonts/opentype/urw-base35/";

// A name that can only be a file of that folder: letters, digits and
// hyphens.
bool IsPlainFaceName(std::string_view name) {
  return !name.empty() && name.size() <= 63 &&
         std::all_of(name.begin(), name.end(), [](char c) {
           // Neither a dot nor a slash is allowed, so "../x" is refused and the joined path stays
           // inside the folder. The explicit ranges do not depend on the locale.
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '-';
         });
}

}  // namespace

std::optional<std::string> FindOpenTypeFontFile(std::string_view postscript_name) {
  // The folder is tried before the index and without any lock, so a hit neither builds the index
  // nor loads fontconfig. The name "A-1" is looked for as A-1.otf.
  if (IsPlainFaceName(postscript_name)) {
    std::string path = std::string(kUrwBase35Folder) + std::string(postscript_name) + ".otf";
    // With the error code argument a missing or unreadable path gives false instead of throwing,
    // and the search goes on with the index.
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error)) return path;
  }
  if (const FontIndex* index = IndexAnswers()) return index->FindOpenTypeFontFile(postscript_name);
  std::lock_guard guard(FontconfigMutex());
  FcConfig* const config = SessionConfig();
  return config ? QueryOpenTypeFontFile(config, postscript_name) : std::nullopt;
}

}  // namespace platform
