// The font index: fontconfig's own answers to the locator's questions, kept
// in a file of the user's cache so that a run whose questions it answers
// never loads fontconfig's configuration (parsing it costs more than
// drawing a short page). The answers are those the very queries the
// locator makes give on one live configuration, and stand only while what
// fontconfig read is unchanged: its environment, its library's file, and
// the identity of every configuration file, font folder and cache folder
// it used. A run stats those and rebuilds the index when any differs.
//
// fontconfig_queries below are the live look-ups themselves, shared by the
// locator (whatever the index cannot answer) and the index's builder.
#pragma once

#include <fontconfig/fontconfig.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/font_locator.h"

namespace platform {

// ---- fontconfig's own answers on a loaded configuration. Calls on one
// configuration are serialised by the caller.

// The first value of a pattern's string object; empty when it has none.
std::string PatternString(FcPattern* pattern, const char* object);

// A listed face with sfnt outlines our TrueType and CFF programs can read.
std::optional<FontFace> SfntFaceOf(FcPattern* pattern);

// The objects the face queries (by name, by family and style) list, and
// those the OpenType-file query lists; the caller destroys the set. An
// index read from listings of every face lists with these very objects:
// fontconfig's listing order follows the listed values.
FcObjectSet* FaceQueryObjects();
FcObjectSet* OpenTypeQueryObjects();

// Whether the file is an OpenType one, by its name.
bool IsOpenTypeFile(std::string_view path);

// A pattern's family values: the face's own name first, then translations.
std::vector<std::string> FamiliesOf(FcPattern* pattern);

std::vector<std::string> QueryPostScriptNames(FcConfig* config);
std::optional<FontFace> QueryFontFace(FcConfig* config, std::string_view postscript_name);
std::optional<FontFace> QueryFamilyFace(FcConfig* config, std::string_view family,
                                        std::string_view style);
std::optional<std::string> QueryOpenTypeFontFile(FcConfig* config,
                                                 std::string_view postscript_name);

// The sorted list of a plain sans-serif request: the order in which faces
// are asked for a character none of the named faces has. Each entry is a
// face fontconfig sorted, with its character set (either may be missing).
class SansSerifFaces {
 public:
  explicit SansSerifFaces(FcConfig* config);
  ~SansSerifFaces();
  SansSerifFaces(const SansSerifFaces&) = delete;
  SansSerifFaces& operator=(const SansSerifFaces&) = delete;

  const std::vector<std::pair<FcCharSet*, std::optional<FontFace>>>& faces() const {
    return faces_;
  }
  // The first face whose character set has the code point.
  std::optional<FontFace> Find(std::uint32_t code_point) const;

 private:
  FcFontSet* fonts_ = nullptr;
  std::vector<std::pair<FcCharSet*, std::optional<FontFace>>> faces_;
};

// ---- What fontconfig's answers depend on.

// A file or folder as stat finds it, or its absence.
struct FileStamp {
  std::string path;
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;

  static FileStamp Of(std::string path);
  bool operator==(const FileStamp&) const = default;
};

// The environment values fontconfig reads (and those that choose which
// library file the loader opens), each with its value or absent, and the
// program's name (configurations may match on it).
using FontconfigEnvironment = std::vector<std::pair<std::string, std::optional<std::string>>>;
FontconfigEnvironment CurrentFontconfigEnvironment();

struct FontconfigInputs {
  FontconfigEnvironment environment;
  std::vector<FileStamp> files;

  // Every file as it was recorded, stat'ed again now.
  bool Unchanged() const;
  bool operator==(const FontconfigInputs&) const = default;
};

// The inputs of a configuration loaded under environment: its library's
// file, its configuration files and their folders, the user's
// configuration files it would have read had they existed, its font
// folders (subfolders included) and its cache folders.
FontconfigInputs InputsOf(FcConfig* config, FontconfigEnvironment environment);

// True when no input was changed after (or shortly before) loading_started
// (ns since the epoch, the file system's clock): a file changed while
// fontconfig read it may differ from what fontconfig saw, and an index of
// such a load must not be kept.
bool SettledBefore(const FontconfigInputs& inputs, std::int64_t loading_started_ns);

std::int64_t FileSystemTimeNow();

// ---- The index.

struct FontIndex {
  // A code point range, first and last included.
  struct Range {
    std::uint32_t first = 0;
    std::uint32_t last = 0;

    bool operator==(const Range&) const = default;
  };
  // Code points, first and last included, that a face of fallback_faces
  // is the first of the sans-serif list to have.
  struct FallbackRange {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    std::uint32_t face = 0;

    bool operator==(const FallbackRange&) const = default;
  };

  FontconfigInputs inputs;
  std::vector<std::string> postscript_names;
  std::map<std::string, FontFace, std::less<>> faces;
  std::map<std::string, std::string, std::less<>> opentype_files;
  std::map<std::pair<std::string, std::string>, FontFace, std::less<>> family_faces;
  // The sans-serif list's faces that are the first to have some code
  // point, in its order; the ranges, ascending and apart, say which.
  std::vector<FontFace> fallback_faces;
  std::vector<FallbackRange> fallback_ranges;

  std::optional<FontFace> FindFontFace(std::string_view postscript_name) const;
  std::optional<FontFace> FindFamilyFace(std::string_view family, std::string_view style) const;
  std::optional<std::string> FindOpenTypeFontFile(std::string_view postscript_name) const;
  std::optional<FontFace> FindFallbackFace(std::uint32_t code_point) const;

  // The file's bytes: a version line, a checksum line, the answers.
  std::string Serialize() const;
  // None for bytes that are not a whole index of this version.
  static std::optional<FontIndex> Parse(std::string_view bytes);

  bool operator==(const FontIndex&) const = default;
};

// Every answer the live queries give on config. Read from a few listings
// of every face (checked against the queries where faces tie), or, when
// those disagree with the queries, and in BuildFontIndexByQueries, asked
// of the queries name by name (a listing each: slow with many fonts).
FontIndex BuildFontIndex(FcConfig* config, FontconfigInputs inputs);
FontIndex BuildFontIndexByQueries(FcConfig* config, FontconfigInputs inputs);

// A code point set of fontconfig as ranges.
std::vector<FontIndex::Range> RangesOf(const FcCharSet* charset);

// The index file for environment: FOLIVO_FONT_INDEX_DIR, else
// $XDG_CACHE_HOME/folivo, else ~/.cache/folivo, named after the
// environment (runs under different locales keep an index each); none
// without a home, or when FOLIVO_FONT_INDEX is "0" (the locator then asks
// fontconfig itself).
std::optional<std::filesystem::path> FontIndexFile(const FontconfigEnvironment& environment);

// The index in file, when whole, of this version and made under
// environment (not yet checked against the files it names).
std::optional<FontIndex> ReadFontIndex(const std::filesystem::path& file,
                                       const FontconfigEnvironment& environment);
// Written whole beside file and renamed over it (several runs may write
// at once); false when it cannot be.
bool WriteFontIndex(const std::filesystem::path& file, const FontIndex& index);

// A configuration loaded for the index: its inputs were recorded right
// after loading, and settled tells whether they may be kept.
struct LoadedFontconfig {
  FcConfig* config = nullptr;
  FontconfigInputs inputs;
  bool settled = false;
};

// fontconfig's default configuration loaded now, with its inputs (config
// is null when it cannot be loaded). The caller destroys the configuration.
LoadedFontconfig LoadFontconfig();

// The index a run answers from: file's when valid for environment and its
// inputs are unchanged; else built from load()'s configuration (called
// then only; none when it gives none) and written to file when settled.
// None, without a load, when file's folder cannot be written: building
// costs more than the live look-ups, and the run makes them instead. The
// caller serialises calls on load()'s configuration.
std::optional<FontIndex> LoadOrBuildFontIndex(
    const std::filesystem::path& file, const FontconfigEnvironment& environment,
    const std::function<const LoadedFontconfig*()>& load);

// Test hook: the process's next look-up reads or builds its index again
// (only while no other thread looks fonts up).
void ForgetFontIndexForTesting();

}  // namespace platform
