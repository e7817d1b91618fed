/*
 * Compares the font index with fontconfig's live queries, and checks when a stored index is
 * reused, rebuilt or refused. OwnConfiguration loads a configuration under the process's
 * environment, and the comparison tests skip when there is none. SmallSetup points FONTCONFIG_FILE
 * at a temporary folder, so it has to be built before the configuration that should see it; its
 * Run counts loads, which is how a test tells an index read from disk from one built anew.
 * SampleIndex supplies invented answers for the look-up, parsing and file tests, which then need
 * no installed fonts.
 */
#include "platform/font_index.h"

#include "platform/fontconfig_library.h"
#include "tests/support/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace platform {
namespace {

// A configuration of its own, loaded under the process's environment.
class OwnConfiguration {
 public:
  // Without the library nothing is loaded and config() stays null, the same state as a failed
  // load; tests check config() for both before any query.
  OwnConfiguration() {
    if (!FontconfigLibraryTable().get()) return;
    loaded_ = LoadFontconfig();
  }
  // LoadFontconfig leaves the configuration to its caller, so it is released here, and pointers
  // from config() or loaded() must not outlive this object.
  ~OwnConfiguration() {
    if (loaded_.config) Fontconfig().FcConfigDestroy(loaded_.config);
  }
  // A copy would hold the same FcConfig pointer and destroy it a second time.
  OwnConfiguration(const OwnConfiguration&) = delete;
  OwnConfiguration& operator=(const OwnConfiguration&) = delete;

  FcConfig* config() const { return loaded_.config; }
  const LoadedFontconfig& loaded() const { return loaded_; }

 private:
  LoadedFontconfig loaded_;
};

// Names a document could ask for that differ from an installed one in case
// or spaces: fontconfig matches them loosely, the locator exactly.
std::vector<std::string> NearNames(const std::string& name) {
  // For "DejaVuSans-Bold" these include "dejavusans-bold", "DejaVuSans Bold", "DejaVuSansBold"
  // and, cut at 15 / 2 = 7, "DejaVuS ans-Bold". The name itself comes first, so the exact match is
  // asked too.
  std::string lower = name, upper = name, spaced = name, unhyphenated;
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 0x7F can become.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  std::replace(spaced.begin(), spaced.end(), '-', ' ');
  for (const char c : name)
    if (c != '-' && c != ' ') unhyphenated += c;
  return {name, lower, upper, spaced, unhyphenated, name + " ", " " + name,
          name.substr(0, name.size() / 2) + " " + name.substr(name.size() / 2)};
}

// Every family and style value of every face fontconfig lists.
std::set<std::pair<std::string, std::string>> FamilyStyleValues(FcConfig* config) {
  // A face with two family and two style values gives four pairs, since any of its families may be
  // asked with any of its styles. The set merges pairs that several faces share.
  std::set<std::pair<std::string, std::string>> pairs;
  // An empty pattern restricts nothing, so the listing covers all fonts of the configuration; the
  // object set limits what each listed pattern carries.
  FcPattern* pattern = Fontconfig().FcPatternCreate();
  FcObjectSet* objects = Fontconfig().FcObjectSetBuild(FC_FAMILY, FC_STYLE, nullptr);
  FcFontSet* fonts = Fontconfig().FcFontList(config, pattern, objects);
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    // The value index rises until fontconfig reports no match, which ends the loop after the last
    // value. The strings belong to the pattern, so emplace copies them before the font set is
    // destroyed.
    for (int f = 0; Fontconfig().FcPatternGetString(fonts->fonts[i], FC_FAMILY, f, &family) ==
                    FcResultMatch;
         ++f) {
      FcChar8* style = nullptr;
      for (int s = 0; Fontconfig().FcPatternGetString(fonts->fonts[i], FC_STYLE, s, &style) ==
                      FcResultMatch;
           ++s)
        pairs.emplace(reinterpret_cast<const char*>(family), reinterpret_cast<const char*>(style));
    }
  }
  if (fonts) Fontconfig().FcFontSetDestroy(fonts);
  Fontconfig().FcObjectSetDestroy(objects);
  Fontconfig().FcPatternDestroy(pattern);
  return pairs;
}

// The oracle: over the machine's fonts, every answer of the index (read
// back from its bytes) is the live session's.
TEST(FontIndexTest, EveryAnswerIsTheLiveSessions) {
  const OwnConfiguration own;
  if (!own.config()) GTEST_SKIP() << "no fontconfig";
  FcConfig* const config = own.config();
  const FontIndex built = BuildFontIndex(config, own.loaded().inputs);
  // Both builders get the same inputs, so a difference here can only come from the answers.
  EXPECT_TRUE(built == BuildFontIndexByQueries(config, own.loaded().inputs));
  const std::optional<FontIndex> parsed = FontIndex::Parse(built.Serialize());
  ASSERT_TRUE(parsed);
  ASSERT_TRUE(*parsed == built);
  // The comparisons below use the parsed copy, so an answer lost or altered in the file format
  // fails them as well.
  const FontIndex& index = *parsed;

  EXPECT_EQ(index.postscript_names, QueryPostScriptNames(config));
  // With no names the loop below would pass without comparing anything, so an empty list is a
  // failure and not a skip.
  ASSERT_FALSE(index.postscript_names.empty());
  int asked = 0;
  for (const std::string& installed : index.postscript_names) {
    for (const std::string& name : NearNames(installed)) {
      SCOPED_TRACE(name);
      EXPECT_EQ(index.FindFontFace(name), QueryFontFace(config, name));
      EXPECT_EQ(index.FindOpenTypeFontFile(name), QueryOpenTypeFontFile(config, name));
      ++asked;
    }
  }
  // One entry for each listed name and no more: loosely matching spellings must not have become
  // keys of their own.
  EXPECT_EQ(index.faces.size(), index.postscript_names.size());
  // An empty name, an absent one and two that look like fontconfig's pattern syntax. No particular
  // result is expected, only the one the query gives.
  for (const char* name : {"", "NoSuchFont-Regular", "DejaVuSans:weight=200", "*"}) {
    EXPECT_EQ(index.FindFontFace(name), QueryFontFace(config, name)) << name;
    EXPECT_EQ(index.FindOpenTypeFontFile(name), QueryOpenTypeFontFile(config, name)) << name;
  }

  int found_families = 0;
  for (const auto& [family, style] : FamilyStyleValues(config)) {
    std::string lower = family;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // The given pair, then a lower-case family, a style with a trailing space and an empty style,
    // so that loose matching is compared on both halves of the key.
    for (const auto& [f, s] : {std::pair(family, style), std::pair(lower, style),
                                std::pair(family, style + " "), std::pair(family, std::string())}) {
      SCOPED_TRACE(f + " / " + s);
      const std::optional<FontFace> live = QueryFamilyFace(config, f, s);
      EXPECT_EQ(index.FindFamilyFace(f, s), live);
      // Two empty answers compare equal, so hits are counted to show that the comparison was not
      // made of misses alone.
      found_families += live.has_value();
    }
  }
  EXPECT_GT(found_families, 0);

  // The sorted sans-serif list: each face's character set read exactly, and
  // every code point some face has (and each next to one) answered by the
  // face the live list finds first.
  const SansSerifFaces live(config);
  // One flag for each code point from 0 to 0x10FFFF, set when some usable face of the live list
  // has it.
  std::vector<bool> had(0x110000);
  std::uint64_t covered = 0;
  for (const auto& [charset, face] : live.faces()) {
    if (!face || !charset) continue;
    std::uint64_t count = 0;
    bool all_in = true;
    for (const auto& [first, last] : RangesOf(charset)) {
      // The difference fits 32 bits and 1ull widens the sum, so even a range of all 32-bit values
      // would count 2^32 and not wrap to 0. The range 0x20 to 0x7E counts 95.
      count += last - first + 1ull;
      // The counter is 64 bits wide so that the loop also ends when last is 0xFFFFFFFF, which a
      // 32-bit counter could never pass.
      for (std::uint64_t point = first; point <= last; ++point) {
        all_in = all_in && Fontconfig().FcCharSetHasChar(charset, static_cast<FcChar32>(point));
        if (point < had.size()) had[point] = true;
      }
    }
    // The two checks complete each other: this one shows that the ranges add no code point, and
    // the equal count below that none is left out, as long as the ranges do not overlap.
    EXPECT_TRUE(all_in) << face->postscript_name;
    EXPECT_EQ(count, Fontconfig().FcCharSetCount(charset)) << face->postscript_name;
  }
  int differ = 0;
  for (std::uint32_t point = 0; point < had.size(); ++point) {
    // The neighbours catch a range that ends one too early or too late: for 0x20 to 0x7E, 0x1F and
    // 0x7F are asked as well. Points far from any covered one are skipped.
    const bool near = had[point] || (point > 0 && had[point - 1]) ||
                      (point + 1 < had.size() && had[point + 1]);
    if (!near) continue;
    covered += had[point];
    // The increment runs only when the answers differ, so differ counts them all while just the
    // first ten are reported.
    if (index.FindFallbackFace(point) != live.Find(point) && ++differ <= 10)
      ADD_FAILURE() << "fallback of " << point;
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(covered, 0u);
  // The last code point, the first value past it and the largest 32-bit value: the ends of a range
  // search, and the last two lie outside the flags above.
  for (const std::uint32_t point : {0x10FFFFu, 0x110000u, 0xFFFFFFFFu})
    EXPECT_EQ(index.FindFallbackFace(point), live.Find(point)) << point;
  // Only faces that are the first to have some code point are kept.
  EXPECT_LE(index.fallback_faces.size(), live.faces().size());
  EXPECT_GT(asked, 0);
}

// The locator's own answers (from its index in this test process's folder)
// are the live session's too.
TEST(FontIndexTest, TheLocatorAnswersAsTheLiveSession) {
  const OwnConfiguration own;
  if (!own.config()) GTEST_SKIP() << "no fontconfig";
  FcConfig* const config = own.config();
  // Asserted and not merely expected, since the loop below takes its names from the locator's list
  // and would miss whatever that list lacks.
  ASSERT_EQ(ListPostScriptNames(), QueryPostScriptNames(config));
  for (const std::string& name : ListPostScriptNames()) {
    EXPECT_EQ(FindFontFace(name), QueryFontFace(config, name)) << name;
    EXPECT_EQ(FindOpenTypeFontFile(name), QueryOpenTypeFontFile(config, name)) << name;
  }
  // The family need not be installed: both sides are then empty and still have to agree.
  EXPECT_EQ(FindFamilyFace("Noto Sans CJK JP", "Regular"),
            QueryFamilyFace(config, "Noto Sans CJK JP", "Regular"));
  const SansSerifFaces live(config);
  // A Latin, a Hiragana, a Han and an Arabic character, then a private-use one near the end of
  // Unicode; where no face has a character, both sides must answer none.
  for (const std::uint32_t point : {0x41u, 0x3042u, 0x4E00u, 0x0627u, 0x10FFFDu})
    EXPECT_EQ(FindFallbackFace(point), live.Find(point)) << point;
}

// ---- Validity

class ScopedVariable {
 public:
  // The old value is copied into a string before Set runs, because setenv may invalidate the
  // pointer getenv returned. The name is kept as a pointer and must outlive the object; the tests
  // pass literals.
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedVariable() { Set(old_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  // No value removes the variable, which is not the same as setting it to an empty string. The
  // environment belongs to the whole process, so no other thread may be reading it meanwhile.
  void Set(const std::optional<std::string>& value) {
    if (value)
      ::setenv(name_, value->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Sets path, and what is below it, an hour back, as if untouched for long:
// an index is kept only of inputs that settled before fontconfig read them.
void AgeTree(const std::filesystem::path& path) {
  // One moment is taken for the whole tree, so everything in it gets the same time. The path must
  // exist: last_write_time throws otherwise.
  const auto then = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  if (std::filesystem::is_directory(path))
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
      std::filesystem::last_write_time(entry.path(), then);
  std::filesystem::last_write_time(path, then);
}

// A fontconfig setup of its own: a configuration file naming one font
// folder and one cache folder, with DejaVu Sans copied in.
class SmallSetup {
 public:
  // The variable names fonts.conf before it is written; that is enough, as the file is complete
  // when the constructor returns and no configuration is loaded before that. The copy throws when
  // DejaVu Sans is absent, hence the HaveSans check in front of each setup.
  SmallSetup() : variable_("FONTCONFIG_FILE", (folder_.path() / "fonts.conf").string()) {
    const std::filesystem::path root = folder_.path();
    std::filesystem::create_directories(root / "fonts");
    std::filesystem::copy_file(kSans, root / "fonts" / "DejaVuSans.ttf");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement.
    // The conf.d folder does not exist yet; ignore_missing lets the configuration load without it
    // until a test creates it.
    std::ofstream(root / "fonts.conf")
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
        << "<fontconfig>\n  <dir>" << (root / "fonts").string() << "</dir>\n  <cachedir>"
        << (root / "cache").string() << "</cachedir>\n  <include ignore_missing=\"yes\">"
        << (root / "conf.d").string() << "</include>\n</fontconfig>\n";
  }
  static constexpr const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const std::filesystem::path& root() const { return folder_.path(); }
  // Elsewhere: a file written beside the configuration would change its
  // folder.
  std::filesystem::path file() const { return index_folder_.path() / "fonts.index"; }
  // Ages what fontconfig wrote while it loaded (its cache, and so the folder
  // of the configuration file), not the font folder, whose time its cache
  // records.
  void Settle() const {
    // The cache folder must exist by now, so a Run has to come first. For root only its own time
    // is set, which leaves the font folder below it untouched.
    AgeTree(root() / "cache");
    std::filesystem::last_write_time(
        root(), std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  }

  // The index as a run finds or builds it now, counting the
  // configurations it loaded.
  std::optional<FontIndex> Run() {
    // Read afresh on each call, so a variable a test changed between two runs takes effect.
    const FontconfigEnvironment environment = CurrentFontconfigEnvironment();
    return LoadOrBuildFontIndex(file(), environment, [&]() -> const LoadedFontconfig* {
      ++loads;
      // emplace destroys the previous configuration before loading the next. The returned pointer
      // refers to a member and so stays valid after the lambda returns, until the next load.
      own_.emplace();
      return own_->config() ? &own_->loaded() : nullptr;
    });
  }
  int loads = 0;

 private:
  // The order of these members matters: variable_ is initialised from folder_'s path, and on
  // destruction the configuration goes first, then the variable is restored, and the folders are
  // removed last.
  folivo::testing::TemporaryDirectory folder_;
  folivo::testing::TemporaryDirectory index_folder_;
  ScopedVariable variable_;
  std::optional<OwnConfiguration> own_;
};

bool HaveSans() { return std::filesystem::exists(SmallSetup::kSans); }

// The placeholder tells a missing index from one without names, and shows up readably in a failed
// comparison.
std::vector<std::string> NamesOf(const std::optional<FontIndex>& index) {
  return index ? index->postscript_names : std::vector<std::string>{"(none)"};
}

TEST(FontIndexTest, AChangedInputRebuildsTheIndex) {
  if (!HaveSans() || !FontconfigLibraryTable().get()) GTEST_SKIP() << "no DejaVu or fontconfig";
  SmallSetup setup;
  const std::filesystem::path root = setup.root();
  // The files were written a moment ago and would count as changed around the load; an hour back,
  // they are settled.
  AgeTree(root);
  // The first run builds the index but cannot keep it (fontconfig wrote its
  // cache as it loaded); the next keeps it, and the one after reads it and
  // loads no configuration.
  std::optional<FontIndex> index = setup.Run();
  setup.Settle();
  index = setup.Run();
  EXPECT_EQ(setup.loads, 2);
  EXPECT_EQ(NamesOf(index), std::vector<std::string>{"DejaVuSans"});
  ASSERT_TRUE(std::filesystem::exists(setup.file()));
  EXPECT_EQ(NamesOf(setup.Run()), std::vector<std::string>{"DejaVuSans"});
  EXPECT_EQ(setup.loads, 2);
  ASSERT_TRUE(index && index->FindFontFace("DejaVuSans"));
  EXPECT_EQ(index->FindFontFace("DejaVuSans")->file, (root / "fonts" / "DejaVuSans.ttf").string());

  struct Change {
    const char* what;
    std::function<void()> make;
  };
  // Each change gets a time some minutes in the past: different from the recorded one, so it is
  // noticed, yet well before the load, so the new index can be kept. The configuration file goes
  // from 60 minutes back to 30 and then 20.
  const auto back = [](const std::filesystem::path& path, int minutes) {
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(minutes));
  };
  const Change changes[] = {
      {"the configuration file's time", [&] { back(root / "fonts.conf", 30); }},
      {"the configuration file's size",
       [&] {
         // A comment after the root element makes the file nine bytes longer and leaves its
         // meaning alone.
         std::ofstream(root / "fonts.conf", std::ios::app) << "<!-- -->\n";
         back(root / "fonts.conf", 20);
       }},
      {"the configuration file replaced by one of the same time and size",
       [&] {
         const auto time = std::filesystem::last_write_time(root / "fonts.conf");
         const auto folder_time = std::filesystem::last_write_time(root);
         // The copy exists beside the old file until the rename, so the two cannot share an inode,
         // and the inode is what must give the replacement away. Time and size stay equal, and the
         // folder's time, which the copy and rename alter, is put back last; otherwise the folder
         // would trigger the rebuild instead.
         std::filesystem::copy_file(root / "fonts.conf", root / "fonts.conf.new");
         std::filesystem::last_write_time(root / "fonts.conf.new", time);
         std::filesystem::rename(root / "fonts.conf.new", root / "fonts.conf");
         std::filesystem::last_write_time(root, folder_time);
       }},
      {"a folder the configuration includes appears",
       [&] {
         std::filesystem::create_directories(root / "conf.d");
         // Creating conf.d also touches root, so both are moved back, root last.
         back(root / "conf.d", 10);
         back(root, 10);
       }},
      {"a font added to the font folder",
       [&] {
         std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                    root / "fonts" / "DejaVuSans-Bold.ttf");
         back(root / "fonts" / "DejaVuSans-Bold.ttf", 10);
         // Set after the copy, which stamps the folder with the current time.
         back(root / "fonts", 10);
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    // The changes run in order and build on each other, so the count is taken anew for each. From
    // 2 loads, the run after the change makes 3; of the two runs after Settle at most one may
    // load, which gives 4 at the most and shows that the index was kept.
    const int loads = setup.loads;
    change.make();
    setup.Run();
    EXPECT_EQ(setup.loads, loads + 1);
    // Kept at once, or at the next run once fontconfig's new cache settled.
    setup.Settle();
    index = setup.Run();
    EXPECT_EQ(setup.Run(), index);
    EXPECT_LE(setup.loads, loads + 2);
  }
  EXPECT_EQ(NamesOf(index), (std::vector<std::string>{"DejaVuSans", "DejaVuSans-Bold"}));

  // A changed environment value: the file is not this environment's.
  int loads = setup.loads;
  {
    // Run uses one fixed path whatever the environment, so it is the environment recorded inside
    // the file that makes this run refuse it.
    const ScopedVariable language("FC_LANG", "ar");
    setup.Run();
    EXPECT_EQ(setup.loads, loads + 1);
  }
  setup.Run();
  setup.Run();
  // One load under FC_LANG and one after it was restored; the last run reads the file. A total of
  // one would mean that the run under "ar" had not replaced the earlier index.
  EXPECT_EQ(setup.loads, loads + 2);
  // A font folder changed as fontconfig read it: the answers serve the
  // run but are not kept.
  loads = setup.loads;
  // Nothing is aged here on purpose: the removal stamps the font folder with the current time, so
  // both runs below have to load, and both must already give the list without the bold face.
  std::filesystem::remove(root / "fonts" / "DejaVuSans-Bold.ttf");
  EXPECT_EQ(NamesOf(setup.Run()), std::vector<std::string>{"DejaVuSans"});
  EXPECT_EQ(NamesOf(setup.Run()), std::vector<std::string>{"DejaVuSans"});
  EXPECT_EQ(setup.loads, loads + 2);
}

// Where several faces have one name, which one answers is fontconfig's
// listing order: the index's is the queries'.
TEST(FontIndexTest, FacesOfOneNameTieAsTheQueriesBreakTheTie) {
  if (!HaveSans() || !FontconfigLibraryTable().get()) GTEST_SKIP() << "no DejaVu or fontconfig";
  SmallSetup setup;
  // With the copy directly in the fonts folder this makes nine faces with identical names and
  // styles, which differ in their path alone.
  for (const char* folder : {"a", "b", "c", "d", "e", "f", "g", "h"}) {
    std::filesystem::create_directories(setup.root() / "fonts" / folder);
    std::filesystem::copy_file(SmallSetup::kSans, setup.root() / "fonts" / folder / "DejaVuSans.ttf");
  }
  // Loaded after the copies are in place, and destroyed before the setup whose files it was read
  // from.
  const OwnConfiguration own;
  ASSERT_TRUE(own.config());
  const FontIndex index = BuildFontIndex(own.config(), own.loaded().inputs);
  EXPECT_TRUE(index == BuildFontIndexByQueries(own.config(), own.loaded().inputs));
  ASSERT_TRUE(index.FindFontFace("DejaVuSans"));
  EXPECT_EQ(index.FindFontFace("DejaVuSans"), QueryFontFace(own.config(), "DejaVuSans"));
  EXPECT_EQ(index.FindFamilyFace("DejaVu Sans", "Book"),
            QueryFamilyFace(own.config(), "DejaVu Sans", "Book"));
  // The copies have no code point the first lacks.
  EXPECT_EQ(index.fallback_faces.size(), 1u);
}

// A small index of made-up answers.
FontIndex SampleIndex(const std::string& tag) {
  // The tag goes into the environment and one font name, so samples of different tags are unequal
  // and refuse each other's environment. The rest keeps what Parse demands: names sorted ("Alpha-"
  // precedes "Beta" for any tag), ranges ascending and apart, face numbers below two.
  FontIndex index;
  index.inputs.environment = {{"HOME", "/home/" + tag}, {"LANG", std::nullopt}};
  // One path that exists and one that does not, so both kinds of stamp pass through the file
  // format; the absent LANG does the same for environment values.
  index.inputs.files = {FileStamp::Of("/"), FileStamp::Of("/no/such/file")};
  index.postscript_names = {"Alpha-" + tag, "Beta"};
  const FontFace alpha{"/fonts/alpha.ttc", 3, "Alpha-" + tag};
  const FontFace beta{"/fonts/beta.otf", 0, "Beta"};
  index.faces = {{alpha.postscript_name, alpha}, {"Beta", beta}};
  index.opentype_files = {{"Beta", beta.file}};
  index.family_faces = {{{"Alpha", "Regular"}, alpha}};
  // The order differs from that of the names: face 0 in the ranges is Beta and face 1 is Alpha.
  index.fallback_faces = {beta, alpha};
  index.fallback_ranges = {{0x20, 0x7E, 0}, {0xA0, 0x17F, 0}, {0x180, 0x180, 1}, {0x4E00, 0x9FFF, 1}};
  return index;
}

TEST(FontIndexTest, LookUpsOfAMadeUpIndex) {
  const FontIndex index = SampleIndex("x");
  EXPECT_EQ(index.FindFallbackFace('A')->postscript_name, "Beta");
  EXPECT_EQ(index.FindFallbackFace(0x4E00)->postscript_name, "Alpha-x");
  EXPECT_EQ(index.FindFallbackFace(0x9FFF)->postscript_name, "Alpha-x");
  // 0x17F ends Beta's second range and 0x180 is a range of a single point for Alpha, so a search
  // off by one at either end picks the wrong face.
  EXPECT_EQ(index.FindFallbackFace(0x17F)->postscript_name, "Beta");
  EXPECT_EQ(index.FindFallbackFace(0x180)->postscript_name, "Alpha-x");
  // The points just outside the ranges, the gap between 0x7E and 0xA0 included, and both ends of
  // the 32-bit values.
  for (const std::uint32_t point : {0x1Fu, 0x7Fu, 0x9Fu, 0x181u, 0xA000u, 0u, 0xFFFFFFFFu})
    EXPECT_FALSE(index.FindFallbackFace(point)) << point;
  EXPECT_EQ(index.FindFamilyFace("Alpha", "Regular")->index, 3);
  EXPECT_FALSE(index.FindFamilyFace("Alpha", "Bold"));
  EXPECT_EQ(index.FindOpenTypeFontFile("Beta"), "/fonts/beta.otf");
  EXPECT_FALSE(index.FindOpenTypeFontFile("Alpha-x"));
  // Names are matched exactly: "Beta" is in the index, "beta" is not.
  EXPECT_FALSE(index.FindFontFace("beta"));
}

TEST(FontIndexTest, ADamagedOrForeignFileIsIgnored) {
  const std::string bytes = SampleIndex("x").Serialize();
  ASSERT_TRUE(FontIndex::Parse(bytes) == SampleIndex("x"));
  // Each proper prefix is tried, from no bytes to all but the last one.
  for (std::size_t size = 0; size < bytes.size(); ++size)
    EXPECT_FALSE(FontIndex::Parse(bytes.substr(0, size))) << "truncated to " << size;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::string damaged = bytes;
    // One bit is flipped in each byte in turn, the version and checksum lines included. Flipping
    // 0x10 turns the digit '0' (0x30) into a space, so a damaged number does not pass as another
    // spelling of itself.
    damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
    EXPECT_FALSE(FontIndex::Parse(damaged)) << "byte " << at;
  }
  EXPECT_FALSE(FontIndex::Parse(bytes + "x"));
  for (const char* foreign : {"", "%PDF-1.7\n", "folivo font index 2\n", "folivo font index 1\n",
                              "folivo font index 1\n0000000000000000 0\n"})
    EXPECT_FALSE(FontIndex::Parse(foreign)) << foreign;

  // Whole and checked, yet answers a look-up could not trust.
  const std::pair<const char*, std::function<void(FontIndex&)>> inconsistent[] = {
      {"a face past the list", [](FontIndex& index) { index.fallback_ranges[1].face = 2; }},
      {"ranges out of order", [](FontIndex& index) { std::swap(index.fallback_ranges[0], index.fallback_ranges[1]); }},
      {"ranges overlapping", [](FontIndex& index) { index.fallback_ranges[2].first = 0x17F; }},
      {"a range backwards", [](FontIndex& index) { index.fallback_ranges[3] = {0x9FFF, 0x4E00, 1}; }},
      {"names not sorted", [](FontIndex& index) { std::swap(index.postscript_names[0], index.postscript_names[1]); }},
      {"a face index past a collection's", [](FontIndex& index) { index.faces["Beta"].index = 70000; }},
  };
  // The sample is spoiled before Serialize, so the checksum fits and Parse has to refuse the
  // contents themselves. Face 2, for example, lies past the two fallback faces, and a range
  // starting at 0x17F overlaps the one that ends there.
  for (const auto& [what, spoil] : inconsistent) {
    FontIndex index = SampleIndex("x");
    spoil(index);
    EXPECT_FALSE(FontIndex::Parse(index.Serialize())) << what;
  }

  // On disk: a damaged file is not read, and a run builds a good one over
  // it.
  folivo::testing::TemporaryDirectory folder;
  const std::filesystem::path file = folder.path() / "fonts.index";
  const FontIndex good = SampleIndex("x");
  ASSERT_TRUE(WriteFontIndex(file, good));
  EXPECT_TRUE(ReadFontIndex(file, good.inputs.environment) == good);
  EXPECT_FALSE(ReadFontIndex(file, SampleIndex("y").inputs.environment));
  std::filesystem::resize_file(file, bytes.size() / 2);
  EXPECT_FALSE(ReadFontIndex(file, good.inputs.environment));
  int loads = 0;
  // It holds no configuration, so no index can be built and the result is empty either way; the
  // count of loads shows that the damaged file was not answered from.
  LoadedFontconfig none;
  EXPECT_FALSE(LoadOrBuildFontIndex(file, good.inputs.environment, [&] {
    ++loads;
    return &none;
  }));
  EXPECT_EQ(loads, 1);
  // A folder that cannot be written: no index is built, the run asks
  // fontconfig itself.
  EXPECT_FALSE(LoadOrBuildFontIndex(file / "sub" / "fonts.index", good.inputs.environment, [&] {
    ++loads;
    return &none;
  }));
  EXPECT_EQ(loads, 1);
}

TEST(FontIndexTest, ConcurrentBuildersLeaveAValidFile) {
  folivo::testing::TemporaryDirectory folder;
  // The cache folder does not exist yet, so the first writers also compete to create it.
  const std::filesystem::path file = folder.path() / "cache" / "fonts.index";
  std::vector<std::thread> builders;
  std::atomic<int> failed{0};
  for (int t = 0; t < 8; ++t) {
    builders.emplace_back([&, t] {
      // Each thread writes a tag of its own length, so the files differ in size and content and a
      // mixture of two would not parse as either.
      const FontIndex index = SampleIndex(std::string(t + 1, 'x'));
      for (int i = 0; i < 25; ++i) failed += !WriteFontIndex(file, index);
    });
  }
  for (std::thread& builder : builders) builder.join();
  EXPECT_EQ(failed, 0);
  std::optional<FontIndex> read;
  // Which thread renamed last is unknown, so the eight environments are tried until one matches
  // the file.
  for (int t = 0; t < 8 && !read; ++t)
    read = ReadFontIndex(file, SampleIndex(std::string(t + 1, 'x')).inputs.environment);
  ASSERT_TRUE(read);
  // Dropping the six characters of "Alpha-" leaves the writer's tag, from which the whole expected
  // index is made again.
  EXPECT_TRUE(*read == SampleIndex(read->postscript_names[0].substr(6)));
  // Nothing left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(FontIndexTest, TheFileIsTheUsersCacheUnlessChosen) {
  // Both variables are cleared first, since a value set for the test process would override the
  // folders expected below.
  const ScopedVariable chosen("FOLIVO_FONT_INDEX_DIR", std::nullopt);
  const ScopedVariable setting("FOLIVO_FONT_INDEX", std::nullopt);
  FontconfigEnvironment environment = {{"HOME", "/home/u"}, {"XDG_CACHE_HOME", std::nullopt}};
  const std::optional<std::filesystem::path> home = FontIndexFile(environment);
  ASSERT_TRUE(home);
  EXPECT_EQ(home->parent_path(), "/home/u/.cache/folivo");
  EXPECT_EQ(home->filename().string().substr(0, 6), "fonts-");
  environment[1].second = "/var/cache/u";
  ASSERT_TRUE(FontIndexFile(environment));
  EXPECT_EQ(FontIndexFile(environment)->parent_path(), "/var/cache/u/folivo");
  // Runs under another environment keep another file.
  EXPECT_NE(FontIndexFile(environment)->filename(), home->filename());
  // A relative XDG_CACHE_HOME is passed over and the home folder used, as if it were absent.
  environment[1].second = "relative";
  EXPECT_EQ(FontIndexFile(environment)->parent_path(), "/home/u/.cache/folivo");
  EXPECT_FALSE(FontIndexFile({{"HOME", std::nullopt}}));
  {
    // The block ends the setting, so the last check below runs with the index enabled again.
    const ScopedVariable off("FOLIVO_FONT_INDEX", "0");
    EXPECT_FALSE(FontIndexFile(environment));
  }
  // The chosen folder wins over both cache folders and is used as it is, with no folivo folder
  // added.
  const ScopedVariable folder("FOLIVO_FONT_INDEX_DIR", "/tmp/x");
  EXPECT_EQ(FontIndexFile(environment)->parent_path(), "/tmp/x");
}

}  // namespace
}  // namespace platform
