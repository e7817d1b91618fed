#include "platform/font_index.h"

#include "platform/fontconfig_library.h"
#include "platform/private_folders.h"

#include <dlfcn.h>
#include <endian.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <type_traits>

namespace platform {

// ---- Inputs

FileStamp FileStamp::Of(std::string path) {
  FileStamp stamp;
  stamp.path = std::move(path);
  struct stat status {};
  if (::stat(stamp.path.c_str(), &status) != 0) return stamp;
  stamp.exists = true;
  stamp.device = status.st_dev;
  stamp.inode = status.st_ino;
  stamp.size = static_cast<std::uint64_t>(status.st_size);
  stamp.mtime_ns = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 +
                   status.st_mtim.tv_nsec;
  return stamp;
}

namespace {

// fontconfig's own variables, the user folders its configuration names,
// the locale FcDefaultSubstitute reads, and what chooses the library file
// the loader opens.
constexpr const char* kFontconfigVariables[] = {
    "FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT", "HOME",     "XDG_CONFIG_HOME",
    "XDG_DATA_HOME",   "XDG_CACHE_HOME",  "LC_ALL",             "LC_CTYPE", "LANG",
    "LANGUAGE",        "FC_LANG",         "LD_LIBRARY_PATH",    "LD_PRELOAD"};

std::optional<std::string> Variable(const FontconfigEnvironment& environment,
                                    std::string_view name) {
  for (const auto& [key, value] : environment)
    if (key == name) return value;
  return std::nullopt;
}

// An absolute folder named by a variable, as the XDG rules read them.
std::optional<std::string> AbsoluteFolder(const FontconfigEnvironment& environment,
                                          std::string_view name) {
  std::optional<std::string> value = Variable(environment, name);
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return value;
}

std::vector<std::string> Strings(FcStrList* list) {
  std::vector<std::string> strings;
  if (!list) return strings;
  while (const FcChar8* value = Fontconfig().FcStrListNext(list))
    strings.emplace_back(reinterpret_cast<const char*>(value));
  Fontconfig().FcStrListDone(list);
  return strings;
}

}  // namespace

FontconfigEnvironment CurrentFontconfigEnvironment() {
  FontconfigEnvironment environment;
  for (const char* name : kFontconfigVariables) {
    const char* value = std::getenv(name);
    environment.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
  }
  // A configuration may match on the program's name, the base name of its
  // file.
  char target[4096];
  const ssize_t length = ::readlink("/proc/self/exe", target, sizeof target - 1);
  std::optional<std::string> program;
  if (length > 0) program = std::filesystem::path(std::string(target, length)).filename().string();
  environment.emplace_back("program", std::move(program));
  return environment;
}

FontconfigInputs InputsOf(FcConfig* config, FontconfigEnvironment environment) {
  std::vector<std::string> paths;
  // The library's file: fontconfig's version, as the loader finds it.
  Dl_info library{};
  if (::dladdr(reinterpret_cast<void*>(Fontconfig().FcInitLoadConfigAndFonts), &library) &&
      library.dli_fname)
    paths.emplace_back(library.dli_fname);
  paths.emplace_back("/etc/ld.so.cache");
  for (std::string& file : Strings(Fontconfig().FcConfigGetConfigFiles(config))) {
    // A file added to a folder of configuration files changes the folder.
    paths.push_back(std::filesystem::path(file).parent_path().string());
    paths.push_back(std::move(file));
  }
  // The user's own configuration, read when it exists (the configuration
  // names it as optional): its appearance changes the answers.
  const std::optional<std::string> home = AbsoluteFolder(environment, "HOME");
  std::optional<std::string> config_home = AbsoluteFolder(environment, "XDG_CONFIG_HOME");
  if (!config_home && home) config_home = *home + "/.config";
  if (config_home) {
    for (const char* name : {"/fontconfig", "/fontconfig/fonts.conf", "/fontconfig/conf.d"})
      paths.push_back(*config_home + name);
  }
  if (home) {
    paths.push_back(*home + "/.fonts.conf");
    paths.push_back(*home + "/.fonts.conf.d");
  }
  // fontconfig rescans a font folder whose time changed, and reads the
  // scans kept in its cache folders.
  for (std::string& folder : Strings(Fontconfig().FcConfigGetFontDirs(config)))
    paths.push_back(std::move(folder));
  for (std::string& folder : Strings(Fontconfig().FcConfigGetCacheDirs(config)))
    paths.push_back(std::move(folder));

  FontconfigInputs inputs;
  inputs.environment = std::move(environment);
  std::set<std::string> seen;
  for (std::string& path : paths) {
    if (path.empty() || !seen.insert(path).second) continue;
    inputs.files.push_back(FileStamp::Of(std::move(path)));
  }
  return inputs;
}

bool FontconfigInputs::Unchanged() const {
  return std::all_of(files.begin(), files.end(),
                     [](const FileStamp& stamp) { return FileStamp::Of(stamp.path) == stamp; });
}

std::int64_t FileSystemTimeNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool SettledBefore(const FontconfigInputs& inputs, std::int64_t loading_started_ns) {
  // Files are stamped with a coarse clock that may lag the one read
  // here; a margin covers it and file systems of coarse times.
  constexpr std::int64_t kMargin = 2'000'000'000;
  return std::none_of(inputs.files.begin(), inputs.files.end(), [&](const FileStamp& stamp) {
    return stamp.exists && stamp.mtime_ns >= loading_started_ns - kMargin;
  });
}

LoadedFontconfig LoadFontconfig() {
  LoadedFontconfig loaded;
  const std::int64_t started = FileSystemTimeNow();
  FontconfigEnvironment environment = CurrentFontconfigEnvironment();
  loaded.config = Fontconfig().FcInitLoadConfigAndFonts();
  if (!loaded.config) return loaded;
  loaded.inputs = InputsOf(loaded.config, std::move(environment));
  loaded.settled = SettledBefore(loaded.inputs, started);
  return loaded;
}

// ---- Answers

std::vector<FontIndex::Range> RangesOf(const FcCharSet* charset) {
  std::vector<FontIndex::Range> ranges;
  FcChar32 map[FC_CHARSET_MAP_SIZE];
  FcChar32 next = 0;
  for (FcChar32 base = Fontconfig().FcCharSetFirstPage(charset, map, &next);
       base != FC_CHARSET_DONE; base = Fontconfig().FcCharSetNextPage(charset, map, &next)) {
    for (int word = 0; word < FC_CHARSET_MAP_SIZE; ++word) {
      // Run by run: a page of a large script is mostly whole words.
      std::uint64_t bits = map[word];
      while (bits) {
        const int start = __builtin_ctzll(bits);
        const int length = __builtin_ctzll(~(bits >> start));
        const std::uint32_t first = base + 32 * word + start;
        const std::uint32_t last = first + length - 1;
        if (!ranges.empty() && ranges.back().last + 1ull == first)
          ranges.back().last = last;
        else
          ranges.push_back({first, last});
        bits &= ~(((std::uint64_t{1} << length) - 1) << start);
      }
    }
  }
  return ranges;
}

namespace {

// Every face fontconfig lists, with the values of objects.
template <class Visit>
void ListEveryFace(FcConfig* config, FcObjectSet* objects, Visit visit) {
  FcPattern* pattern = Fontconfig().FcPatternCreate();
  FcFontSet* fonts = Fontconfig().FcFontList(config, pattern, objects);
  for (int i = 0; fonts && i < fonts->nfont; ++i) visit(fonts->fonts[i]);
  if (fonts) Fontconfig().FcFontSetDestroy(fonts);
  Fontconfig().FcObjectSetDestroy(objects);
  Fontconfig().FcPatternDestroy(pattern);
}

// A name no listed face has exactly has no answer, nor has a pair no face
// has exactly (the queries compare exactly what fontconfig matches
// loosely): only the names and pairs of listed faces are asked.
void AnswerByQueries(FcConfig* config, FontIndex& index) {
  index.faces.clear();
  index.opentype_files.clear();
  index.family_faces.clear();
  for (const std::string& name : index.postscript_names)
    if (std::optional<FontFace> face = QueryFontFace(config, name)) index.faces.emplace(name, *face);

  std::set<std::string> opentype_names;
  ListEveryFace(config, OpenTypeQueryObjects(), [&](FcPattern* pattern) {
    if (IsOpenTypeFile(PatternString(pattern, FC_FILE)))
      opentype_names.insert(PatternString(pattern, FC_POSTSCRIPT_NAME));
  });
  for (const std::string& name : opentype_names)
    if (std::optional<std::string> file = QueryOpenTypeFontFile(config, name))
      index.opentype_files.emplace(name, *file);

  std::set<std::pair<std::string, std::string>> pairs;
  ListEveryFace(config, FaceQueryObjects(), [&](FcPattern* pattern) {
    if (!SfntFaceOf(pattern)) return;
    const std::string style = PatternString(pattern, FC_STYLE);
    for (std::string& family : FamiliesOf(pattern)) pairs.emplace(std::move(family), style);
  });
  for (const auto& pair : pairs)
    if (std::optional<FontFace> face = QueryFamilyFace(config, pair.first, pair.second))
      index.family_faces.emplace(pair, *face);
}

// The keys more than one listed face answers: there the order decides.
struct TiedKeys {
  std::vector<std::string> names, opentype_names;
  std::vector<std::pair<std::string, std::string>> pairs;
};

// Each answer as the first face, in the order fontconfig lists every face
// with the query's objects, that the query accepts. fontconfig lists the
// faces a narrower pattern matches in that same relative order (the order
// of their listed values' hash, not the font set's), and a face a query
// accepts always matches its pattern: so the answers are the queries',
// at the cost of two listings instead of one listing per name.
TiedKeys AnswerFromListings(FcConfig* config, FontIndex& index) {
  TiedKeys tied;
  ListEveryFace(config, FaceQueryObjects(), [&](FcPattern* pattern) {
    const std::optional<FontFace> face = SfntFaceOf(pattern);
    if (!face) return;
    const std::string& name = face->postscript_name;
    if (!name.empty() && !index.faces.emplace(name, *face).second) tied.names.push_back(name);
    const std::string style = PatternString(pattern, FC_STYLE);
    for (std::string& family : FamiliesOf(pattern)) {
      std::pair<std::string, std::string> key(std::move(family), style);
      const auto [at, added] = index.family_faces.emplace(key, *face);
      if (!added && at->second != *face) tied.pairs.push_back(std::move(key));
    }
  });
  ListEveryFace(config, OpenTypeQueryObjects(), [&](FcPattern* pattern) {
    FcChar8* file = nullptr;
    FcChar8* name = nullptr;
    if (Fontconfig().FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch ||
        Fontconfig().FcPatternGetString(pattern, FC_POSTSCRIPT_NAME, 0, &name) != FcResultMatch)
      return;
    const std::string path(reinterpret_cast<const char*>(file));
    if (!IsOpenTypeFile(path)) return;
    const auto [at, added] = index.opentype_files.emplace(reinterpret_cast<const char*>(name), path);
    if (!added && at->second != path) tied.opentype_names.push_back(at->first);
  });
  return tied;
}

// At most limit of the keys, spread over them.
template <class Key>
std::vector<Key> Spread(std::vector<Key> keys, std::size_t limit) {
  if (keys.size() <= limit) return keys;
  std::vector<Key> some;
  for (std::size_t i = 0; i < limit; ++i) some.push_back(keys[i * keys.size() / limit]);
  return some;
}

template <class Map>
std::vector<typename Map::key_type> KeysOf(const Map& map) {
  std::vector<typename Map::key_type> keys;
  for (const auto& entry : map) keys.push_back(entry.first);
  return keys;
}

// The listings' answers asked again of the queries themselves where the
// order decides, and a few others: any difference means the listings do
// not give what the queries give on this fontconfig.
bool QueriesAgree(FcConfig* config, const FontIndex& index, TiedKeys tied) {
  constexpr std::size_t kTied = 12, kOthers = 4;
  for (const std::string& name : Spread(KeysOf(index.faces), kOthers)) tied.names.push_back(name);
  for (const std::string& name : Spread(KeysOf(index.opentype_files), kOthers))
    tied.opentype_names.push_back(name);
  for (auto& pair : Spread(KeysOf(index.family_faces), kOthers)) tied.pairs.push_back(pair);
  for (const std::string& name : Spread(tied.names, kTied + kOthers))
    if (QueryFontFace(config, name) != index.FindFontFace(name)) return false;
  for (const std::string& name : Spread(tied.opentype_names, kTied + kOthers))
    if (QueryOpenTypeFontFile(config, name) != index.FindOpenTypeFontFile(name)) return false;
  for (const auto& [family, style] : Spread(tied.pairs, kTied + kOthers))
    if (QueryFamilyFace(config, family, style) != index.FindFamilyFace(family, style)) return false;
  return true;
}

FontIndex BuildFontIndexBy(FcConfig* config, FontconfigInputs inputs, bool from_listings) {
  FontIndex index;
  index.inputs = std::move(inputs);
  index.postscript_names = QueryPostScriptNames(config);
  if (!from_listings || !QueriesAgree(config, index, AnswerFromListings(config, index)))
    AnswerByQueries(config, index);

  // Each face keeps only the code points no face before it has: one sorted
  // list then says which face is the first to have a code point.
  const SansSerifFaces sorted(config);
  FcCharSet* covered = Fontconfig().FcCharSetCreate();
  for (const auto& [charset, face] : sorted.faces()) {
    if (!face || !charset || Fontconfig().FcCharSetIsSubset(charset, covered)) continue;
    FcCharSet* fresh = Fontconfig().FcCharSetSubtract(charset, covered);
    const auto id = static_cast<std::uint32_t>(index.fallback_faces.size());
    for (const auto& [first, last] : fresh ? RangesOf(fresh) : std::vector<FontIndex::Range>())
      index.fallback_ranges.push_back({first, last, id});
    if (fresh) Fontconfig().FcCharSetDestroy(fresh);
    Fontconfig().FcCharSetMerge(covered, charset, nullptr);
    index.fallback_faces.push_back(*face);
  }
  Fontconfig().FcCharSetDestroy(covered);
  std::sort(index.fallback_ranges.begin(), index.fallback_ranges.end(),
            [](const FontIndex::FallbackRange& a, const FontIndex::FallbackRange& b) {
              return a.first < b.first;
            });
  return index;
}

}  // namespace

FontIndex BuildFontIndex(FcConfig* config, FontconfigInputs inputs) {
  return BuildFontIndexBy(config, std::move(inputs), true);
}

FontIndex BuildFontIndexByQueries(FcConfig* config, FontconfigInputs inputs) {
  return BuildFontIndexBy(config, std::move(inputs), false);
}

std::optional<FontFace> FontIndex::FindFontFace(std::string_view postscript_name) const {
  const auto it = faces.find(postscript_name);
  return it != faces.end() ? std::optional<FontFace>(it->second) : std::nullopt;
}

std::optional<FontFace> FontIndex::FindFamilyFace(std::string_view family,
                                                  std::string_view style) const {
  const auto it = family_faces.find(std::pair<std::string, std::string>(family, style));
  return it != family_faces.end() ? std::optional<FontFace>(it->second) : std::nullopt;
}

std::optional<std::string> FontIndex::FindOpenTypeFontFile(std::string_view postscript_name) const {
  const auto it = opentype_files.find(postscript_name);
  return it != opentype_files.end() ? std::optional<std::string>(it->second) : std::nullopt;
}

std::optional<FontFace> FontIndex::FindFallbackFace(std::uint32_t code_point) const {
  // The last range starting at or before the code point.
  const auto after = std::upper_bound(
      fallback_ranges.begin(), fallback_ranges.end(), code_point,
      [](std::uint32_t point, const FallbackRange& range) { return point < range.first; });
  if (after == fallback_ranges.begin() || code_point > std::prev(after)->last) return std::nullopt;
  return fallback_faces[std::prev(after)->face];
}

// ---- The file

namespace {

constexpr std::string_view kIndexVersionLine = "folivo font index 1\n";
// Far above any machine's fonts: a larger file is not an index.
constexpr std::size_t kMaxIndexBytes = 256u << 20;

// Catches a damaged or truncated file; not a defence against a forger
// (the file is the user's own).
std::uint64_t IndexChecksum(std::string_view bytes) {
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  std::uint64_t hash = bytes.size() * kMultiplier;
  std::size_t at = 0;
  const auto mix = [&](std::uint64_t word) {
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 31;
  };
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    mix(word);
  }
  std::uint64_t tail = 0;
  if (at < bytes.size()) std::memcpy(&tail, bytes.data() + at, bytes.size() - at);
  mix(tail);
  mix(hash >> 17);
  return hash;
}

std::string ChecksumLine(std::uint64_t checksum, std::size_t size) {
  char line[64];
  std::snprintf(line, sizeof line, "%016llx %zu\n", static_cast<unsigned long long>(checksum),
                size);
  return line;
}

class IndexWriter {
 public:
  void Word(std::uint32_t value) {
    value = htole32(value);
    out_.append(reinterpret_cast<const char*>(&value), 4);
  }
  void Long(std::uint64_t value) {
    Word(static_cast<std::uint32_t>(value));
    Word(static_cast<std::uint32_t>(value >> 32));
  }
  void Text(std::string_view text) {
    Word(static_cast<std::uint32_t>(text.size()));
    out_.append(text);
  }
  void Face(const FontFace& face) {
    Text(face.file);
    Word(static_cast<std::uint32_t>(face.index));
    Text(face.postscript_name);
  }
  std::string& bytes() { return out_; }

 private:
  std::string out_;
};

// Reads what IndexWriter wrote; past the end or on a bad value it fails
// for good and gives zeros.
class IndexReader {
 public:
  explicit IndexReader(std::string_view bytes) : in_(bytes) {}
  bool ok() const { return ok_; }
  bool AtEnd() const { return in_.empty(); }
  void Fail() { ok_ = false; }

  std::uint32_t Word() {
    if (!ok_ || in_.size() < 4) return Fail(), 0;
    std::uint32_t value;
    std::memcpy(&value, in_.data(), 4);
    in_.remove_prefix(4);
    return le32toh(value);
  }
  std::uint64_t Long() {
    const std::uint64_t low = Word();
    return low | static_cast<std::uint64_t>(Word()) << 32;
  }
  std::string Text() {
    const std::uint32_t size = Word();
    if (!ok_ || in_.size() < size) return Fail(), std::string();
    std::string text(in_.substr(0, size));
    in_.remove_prefix(size);
    return text;
  }
  // A count of entries of at least smallest bytes each: never more than
  // the bytes left can hold.
  std::uint32_t Count(std::size_t smallest) {
    const std::uint32_t count = Word();
    if (!ok_ || count > in_.size() / smallest) return Fail(), 0;
    return count;
  }
  // Read at once: a large script's faces give thousands of ranges.
  void Ranges(std::vector<FontIndex::FallbackRange>& ranges) {
    using Range = FontIndex::FallbackRange;
    const std::uint32_t count = Count(sizeof(Range));
    if (count == 0) return;
    ranges.resize(count);
    static_assert(sizeof(Range) == 12 && std::is_trivially_copyable_v<Range>);
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(ranges.data(), in_.data(), count * sizeof(Range));
      in_.remove_prefix(count * sizeof(Range));
    } else {
      for (Range& range : ranges) range = {Word(), Word(), Word()};
    }
  }
  FontFace Face() {
    FontFace face;
    face.file = Text();
    const std::uint32_t index = Word();
    if (index > 0xFFFF) Fail();
    face.index = static_cast<int>(index);
    face.postscript_name = Text();
    return face;
  }

 private:
  std::string_view in_;
  bool ok_ = true;
};

void WriteEnvironment(IndexWriter& out, const FontconfigEnvironment& environment) {
  out.Word(static_cast<std::uint32_t>(environment.size()));
  for (const auto& [name, value] : environment) {
    out.Text(name);
    out.Word(value ? 1 : 0);
    out.Text(value.value_or(""));
  }
}

}  // namespace

std::string FontIndex::Serialize() const {
  IndexWriter out;
  WriteEnvironment(out, inputs.environment);
  out.Word(static_cast<std::uint32_t>(inputs.files.size()));
  for (const FileStamp& stamp : inputs.files) {
    out.Text(stamp.path);
    out.Word(stamp.exists ? 1 : 0);
    out.Long(stamp.device);
    out.Long(stamp.inode);
    out.Long(stamp.size);
    out.Long(static_cast<std::uint64_t>(stamp.mtime_ns));
  }
  out.Word(static_cast<std::uint32_t>(postscript_names.size()));
  for (const std::string& name : postscript_names) out.Text(name);
  out.Word(static_cast<std::uint32_t>(faces.size()));
  for (const auto& [name, face] : faces) {
    out.Text(name);
    out.Face(face);
  }
  out.Word(static_cast<std::uint32_t>(opentype_files.size()));
  for (const auto& [name, file] : opentype_files) {
    out.Text(name);
    out.Text(file);
  }
  out.Word(static_cast<std::uint32_t>(family_faces.size()));
  for (const auto& [pair, face] : family_faces) {
    out.Text(pair.first);
    out.Text(pair.second);
    out.Face(face);
  }
  out.Word(static_cast<std::uint32_t>(fallback_faces.size()));
  for (const FontFace& face : fallback_faces) out.Face(face);
  out.Word(static_cast<std::uint32_t>(fallback_ranges.size()));
  for (const FallbackRange& range : fallback_ranges) {
    out.Word(range.first);
    out.Word(range.last);
    out.Word(range.face);
  }
  const std::string& body = out.bytes();
  return std::string(kIndexVersionLine) + ChecksumLine(IndexChecksum(body), body.size()) + body;
}

std::optional<FontIndex> FontIndex::Parse(std::string_view bytes) {
  if (bytes.substr(0, kIndexVersionLine.size()) != kIndexVersionLine) return std::nullopt;
  bytes.remove_prefix(kIndexVersionLine.size());
  const std::size_t line_end = bytes.find('\n');
  if (line_end == std::string_view::npos || line_end > 40) return std::nullopt;
  unsigned long long checksum = 0;
  std::size_t size = 0;
  const std::string line(bytes.substr(0, line_end + 1));
  // Exactly the line Serialize writes.
  if (std::sscanf(line.c_str(), "%16llx %zu", &checksum, &size) != 2 ||
      line != ChecksumLine(checksum, size))
    return std::nullopt;
  const std::string_view body = bytes.substr(line_end + 1);
  if (body.size() != size || IndexChecksum(body) != checksum) return std::nullopt;

  IndexReader in(body);
  FontIndex index;
  for (std::uint32_t n = in.Count(12); n > 0; --n) {
    std::string name = in.Text();
    const bool present = in.Word() != 0;
    std::string value = in.Text();
    index.inputs.environment.emplace_back(std::move(name),
                                          present ? std::optional(std::move(value)) : std::nullopt);
  }
  for (std::uint32_t n = in.Count(40); n > 0; --n) {
    FileStamp stamp;
    stamp.path = in.Text();
    stamp.exists = in.Word() != 0;
    stamp.device = in.Long();
    stamp.inode = in.Long();
    stamp.size = in.Long();
    stamp.mtime_ns = static_cast<std::int64_t>(in.Long());
    index.inputs.files.push_back(std::move(stamp));
  }
  for (std::uint32_t n = in.Count(4); n > 0; --n) index.postscript_names.push_back(in.Text());
  // The names are listed as ListPostScriptNames gives them: sorted, each
  // once.
  if (std::adjacent_find(index.postscript_names.begin(), index.postscript_names.end(),
                         std::greater_equal<>()) != index.postscript_names.end())
    in.Fail();
  for (std::uint32_t n = in.Count(16); n > 0; --n) {
    std::string name = in.Text();
    index.faces.emplace(std::move(name), in.Face());
  }
  for (std::uint32_t n = in.Count(8); n > 0; --n) {
    std::string name = in.Text();
    index.opentype_files.emplace(std::move(name), in.Text());
  }
  for (std::uint32_t n = in.Count(20); n > 0; --n) {
    std::string family = in.Text();
    std::string style = in.Text();
    index.family_faces.emplace(std::pair(std::move(family), std::move(style)), in.Face());
  }
  for (std::uint32_t n = in.Count(12); n > 0; --n) index.fallback_faces.push_back(in.Face());
  in.Ranges(index.fallback_ranges);
  // Ascending and apart: a binary search relies on it.
  for (std::size_t i = 0; i < index.fallback_ranges.size(); ++i) {
    const FallbackRange& range = index.fallback_ranges[i];
    if (range.first > range.last || range.face >= index.fallback_faces.size() ||
        (i > 0 && range.first <= index.fallback_ranges[i - 1].last))
      in.Fail();
  }
  if (!in.ok() || !in.AtEnd()) return std::nullopt;
  return index;
}

std::optional<std::filesystem::path> FontIndexFile(const FontconfigEnvironment& environment) {
  const char* setting = std::getenv("FOLIVO_FONT_INDEX");
  if (setting && std::string_view(setting) == "0") return std::nullopt;
  std::filesystem::path folder;
  if (const char* chosen = std::getenv("FOLIVO_FONT_INDEX_DIR"); chosen && *chosen)
    folder = chosen;
  else if (const std::optional<std::string> cache = AbsoluteFolder(environment, "XDG_CACHE_HOME"))
    folder = std::filesystem::path(*cache) / "folivo";
  else if (const std::optional<std::string> home = AbsoluteFolder(environment, "HOME"))
    folder = std::filesystem::path(*home) / ".cache" / "folivo";
  else
    return std::nullopt;
  IndexWriter named;
  WriteEnvironment(named, environment);
  char name[40];
  std::snprintf(name, sizeof name, "fonts-%016llx.index",
                static_cast<unsigned long long>(IndexChecksum(named.bytes())));
  return folder / name;
}

std::optional<FontIndex> ReadFontIndex(const std::filesystem::path& file,
                                       const FontconfigEnvironment& environment) {
  const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  std::string bytes;
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0 &&
      static_cast<std::uint64_t>(status.st_size) <= kMaxIndexBytes) {
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::read(descriptor, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
  }
  ::close(descriptor);
  std::optional<FontIndex> index = FontIndex::Parse(bytes);
  if (!index || index->inputs.environment != environment) return std::nullopt;
  return index;
}

bool WriteFontIndex(const std::filesystem::path& file, const FontIndex& index) {
  if (!MakeFoldersPrivately(file.parent_path().string())) return false;
  // A name of this writer's own: builders running at once each write
  // their file whole, and the last rename wins.
  static std::atomic<unsigned> writes{0};
  const std::string temporary = file.string() + "." + std::to_string(::getpid()) + "-" +
                                std::to_string(writes++) + "-" +
                                std::to_string(FileSystemTimeNow() % 1'000'000'007) + ".tmp";
  const int descriptor =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (descriptor < 0) return false;
  const std::string bytes = index.Serialize();
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    done += static_cast<std::size_t>(wrote);
  }
  const bool written = ::close(descriptor) == 0 && done == bytes.size();
  if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::optional<FontIndex> LoadOrBuildFontIndex(
    const std::filesystem::path& file, const FontconfigEnvironment& environment,
    const std::function<const LoadedFontconfig*()>& load) {
  if (std::optional<FontIndex> read = ReadFontIndex(file, environment);
      read && read->inputs.Unchanged())
    return read;
  // Building costs more than the live look-ups: only for an index that
  // can be kept.
  if (!MakeFoldersPrivately(file.parent_path().string()) || ::access(file.parent_path().c_str(), W_OK | X_OK) != 0)
    return std::nullopt;
  const LoadedFontconfig* loaded = load();
  if (!loaded || !loaded->config) return std::nullopt;
  FontIndex built = BuildFontIndex(loaded->config, loaded->inputs);
  // The session may predate a change of the environment: its answers are
  // still this run's, but not the file's of environment.
  if (loaded->settled && loaded->inputs.environment == environment) WriteFontIndex(file, built);
  return built;
}

}  // namespace platform
