/*
 * Holds the settings a user may set to what the docs and the app expect, in three steps: the table
 * against the markdown files, the parsing of values from text, and the settings command itself.
 * The command is run through RunCli inside the test process, and once as a real child process
 * where the executable's path is built in. The command tests check both sides: exit code and words
 * on one, and on the other what the fixture's store or KNPrefs then reads. The order within a test
 * matters, since each step sees what the earlier ones stored.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/notification_center.h"
#include "platform/net/http_client.h"
#include "platform/net/trusted_authorities.h"
#include "platform/settings/user_defaults.h"
#include "pods/analytics-client/mobile_config.h"
#include "pods/building-blocks/categories.h"
#include "pods/building-blocks/test_folders.h"
#include "tests/support/testing.h"
#include "tools/cli.h"
#include "tools/testing/run_cli.h"
#include "tools/user_settings.h"
#include "viewer/core/kn_prefs.h"

// POSIX leaves it to the program to declare environ; the last test hands it to the child process
// it spawns.
extern char** environ;

namespace folivo::cli {
namespace {

using cli_testing::RunCli;
using platform::settings::Value;

// Every setting the README and docs/ name for users ("the setting
// `name`", "the settings `a` and `b`", or a backticked name the table
// has) is in the table, and every name in the table is in the docs: the
// list is what the docs promise. The one the app keeps for itself (the
// linked Dropbox accounts) is no user's to set.
TEST(UserSettings, TheTableIsEverySettingTheDocsName) {
  const std::set<std::string> kept_by_the_app = {"dropboxLinkedAccounts"};
  // Two nets of different width: in_docs takes each backticked word that looks like a setting,
  // named only those the prose calls a setting. The table is checked against the wide one, the
  // docs against the narrow one, so that other code words in the docs need no entry in the table.
  std::set<std::string> named, in_docs;
  std::vector<std::filesystem::path> files = {testing::SourceDir() / "README.md"};
  for (const auto& entry : std::filesystem::directory_iterator(testing::SourceDir() / "docs"))
    if (entry.path().extension() == ".md") files.push_back(entry.path());
  // A small first letter and at least one capital after it: `freeTextColor` matches, while `get`
  // and `DropboxAppKey` do not.
  const std::regex name("`([a-z][A-Za-z]*[A-Z][A-Za-z]*)`");
  for (const auto& file : files) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // Lines joined: a phrase may break across them.
    std::string all = text.str();
    std::replace(all.begin(), all.end(), '\n', ' ');
    for (std::sregex_iterator n(all.begin(), all.end(), name), end; n != end; ++n)
      in_docs.insert((*n)[1]);
    // "setting `a`", "settings `a` and `b`", "settings `a`, `b` or `c`".
    for (const std::string lead : {"setting `", "settings `"})
      for (std::size_t at = all.find(lead); at != std::string::npos; at = all.find(lead, at + 1)) {
        // The lead ends in the opening backtick, so this is that backtick's index: for "setting
        // `", 9 characters long, it is at + 8.
        std::size_t open = at + lead.size() - 1;
        while (open != std::string::npos && all[open] == '`') {
          const std::size_t close = all.find('`', open + 1);
          // A backtick that is never closed ends the list; nothing is taken from it.
          if (close == std::string::npos) break;
          named.insert(all.substr(open + 1, close - open - 1));
          // The list ends here unless a joint follows the closing backtick. In "settings `a`, `b`
          // or `c`" the joint ", `" leads on to b and " or `" to c; after c none fits and the loop
          // stops.
          open = std::string::npos;
          // Each joint ends in the next opening backtick, which therefore lies at close +
          // joint.size(): for ", `" it is three past the closing one. A list joined in another way
          // is cut off at that point, so a new wording in the docs needs its joint here.
          for (const std::string joint : {", `", " and `", " or `", ", and `", ", or `"})
            if (all.compare(close + 1, joint.size(), joint) == 0) open = close + joint.size();
        }
      }
  }
  // Without this a scan that found nothing would pass, as the loop over named below would have
  // nothing to check.
  ASSERT_GT(named.size(), 10u);
  std::string previous;
  for (const UserSetting& setting : UserSettings()) {
    EXPECT_LT(previous, setting.name) << "sorted by name, each once";
    previous = setting.name;
    EXPECT_TRUE(in_docs.count(setting.name)) << setting.name << " is in no doc";
    // Addresses are compared, so the lookup must return the table's own entry and UserSettings()
    // must give the same storage at every call.
    EXPECT_EQ(FindUserSetting(setting.name), &setting);
  }
  for (const std::string& n : named) {
    if (!kept_by_the_app.count(n)) {
      EXPECT_NE(FindUserSetting(n), nullptr) << "the docs name the setting " << n;
    }
  }
  // The names the readers below the command line define.
  EXPECT_NE(FindUserSetting(platform::net::kCAFileSetting), nullptr);
  EXPECT_NE(FindUserSetting(pods::kAnalyticsConfigPathSetting), nullptr);
  // The lookup minds case: dropboxAppKey is a setting, the same word with a capital D is not.
  EXPECT_EQ(FindUserSetting("DropboxAppKey"), nullptr);
}

// Runs each text through ParseSettingValue and, when it is taken, back through SettingText. A
// refused text has no value and a problem worded to follow the setting's name, as the command
// prints it; a text that is taken leaves the problem empty.
TEST(UserSettings, ValuesAreReadAsTheSettingTakesThem) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<Value> value;
    const char* problem;
  } cases[] = {
      {"dropboxAppKey", "k3y with spaces", Value("k3y with spaces"), ""},
      {"dropboxAppKey", "", Value(""), ""},
      {"formScriptsEnabled", "false", Value(false), ""},
      {"formScriptsEnabled", "no", std::nullopt, "takes true or false, not 'no'"},
      {"attachmentMaxMb", "512", Value(512), ""},
      {"attachmentMaxMb", "0", std::nullopt, "takes a whole number from 1 to 1048576, not '0'"},
      {"attachmentMaxMb", "5.5", std::nullopt, "takes a whole number from 1 to 1048576, not '5.5'"},
      {"attachmentMaxMb", "", std::nullopt, "takes a whole number from 1 to 1048576, not ''"},
      {"cloudDownloadMaxBytes", "99999999999999999999", std::nullopt,
       "takes a whole number from 0 to 9.00719925474099e+15, not '99999999999999999999'"},
      {"freeTextFontSize", "12.5", Value(12.5), ""},
      {"freeTextFontSize", "nan", std::nullopt, "takes a number from 1 to 1000, not 'nan'"},
      {"pdfViewMode", "3", std::nullopt, "takes a whole number from 1 to 2, not '3'"},
      {"freeTextColor", "#ff0000", Value(pods::ColorRecord({1, 0, 0, 1})), ""},
      {"freeTextColor", "red", std::nullopt, "takes a colour as #RRGGBB or #RRGGBBAA, not 'red'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.text);
    const UserSetting* setting = FindUserSetting(c.name);
    ASSERT_NE(setting, nullptr);
    std::string problem;
    const std::optional<Value> value = ParseSettingValue(*setting, c.text, problem);
    EXPECT_EQ(value.has_value(), c.value.has_value());
    if (value && c.value) {
      // The kind is checked besides the value, as the typed readers depend on what kind was
      // stored.
      EXPECT_EQ(value->kind(), c.value->kind());
      EXPECT_TRUE(*value == *c.value);
      // The text must survive the round trip. A colour gains its alpha: "#ff0000" comes back as
      // "#ff0000ff". The rule adds ff to whatever starts with #, so an accepted case with eight
      // digits would need another expectation.
      EXPECT_EQ(SettingText(*setting, *value),
                c.text[0] == '#' ? std::string(c.text) + "ff" : c.text);
    }
    EXPECT_EQ(problem, c.problem);
  }
}

// GoogleTest builds a new fixture object for each test, so each has its own folders_, whose
// defaults() is the store RunCli's commands write to.
class SettingsCommand : public ::testing::Test {
 protected:
  pods::testing::TestFolders folders_;
};

// Goes from an empty store through set, get, the app's readers and the list to unset. The first
// listing has to come before anything is set, since it expects every line to say unset.
TEST_F(SettingsCommand, SetGetAndUnsetAsTheAppReadsThem) {
  const auto fresh = RunCli({"settings"});
  EXPECT_EQ(fresh.code, kExitOk);
  EXPECT_EQ(fresh.err, "");
  std::istringstream lines(fresh.out);
  std::size_t count = 0;
  // The columns are padded to their widest entry, hence the runs of spaces. A secret setting with
  // no value reads unset like the others.
  const std::regex unset_line(
      "[a-zA-Z]+ +(string|integer|number|true/false|colour) +unset +[a-z].+");
  for (std::string line; std::getline(lines, line); ++count)
    EXPECT_TRUE(std::regex_match(line, unset_line)) << line;
  EXPECT_EQ(count, UserSettings().size());

  // The values are written just as get prints them, which is why the colour has all eight digits.
  // get prints the secret in full; only the list hides it.
  for (const std::vector<std::string>& set : {std::vector<std::string>{"dropboxAppKey", "abc123"},
                                              {"esignClientSecret", "s3cret"},
                                              {"formScriptsEnabled", "false"},
                                              {"attachmentMaxMb", "512"},
                                              {"freeTextColor", "#ff000080"},
                                              {"freeTextFontSize", "12.5"}}) {
    const auto r = RunCli({"settings", "set", set[0], set[1]});
    EXPECT_EQ(r.code, kExitOk) << set[0] << ": " << r.err;
    EXPECT_EQ(RunCli({"settings", "get", set[0]}).out, set[1] + "\n");
  }
  // Stored as the readers take them.
  EXPECT_EQ(folders_.defaults().StringForKey("dropboxAppKey"), "abc123");
  EXPECT_FALSE(KNPrefs::shared().get_formScriptsEnabled());
  EXPECT_EQ(KNPrefs::shared().get_attachmentMaxMb(), 512);
  EXPECT_EQ(KNPrefs::shared().get_freeTextFontSize(), 12.5);
  // The last byte is the alpha: 80 in hex is 128, so 128 / 255, about 0.502.
  EXPECT_EQ(KNPrefs::shared().get_freeTextColor(), (pods::Color{1, 0, 0, 128 / 255.0}));

  const std::string list = RunCli({"settings"}).out;
  // The leading newline ties the name to the start of a line. It can match because the table is
  // sorted and attachmentMaxMb comes before every name searched for here.
  EXPECT_TRUE(std::regex_search(list, std::regex("\ndropboxAppKey +string +\"abc123\" +[a-z]")))
      << list;
  EXPECT_TRUE(std::regex_search(list, std::regex("\nesignClientSecret +string +set +[a-z]")))
      << list;
  EXPECT_TRUE(std::regex_search(list, std::regex("\nformScriptsEnabled +true/false +false +[a-z]")))
      << list;
  EXPECT_TRUE(std::regex_search(list, std::regex("\nfreeTextColor +colour +#ff000080 +[a-z]")))
      << list;
  EXPECT_EQ(list.find("s3cret"), std::string::npos) << "a secret's value is never listed";

  EXPECT_EQ(RunCli({"settings", "unset", "dropboxAppKey"}).code, kExitOk);
  EXPECT_FALSE(folders_.defaults().ObjectForKey("dropboxAppKey"));
  const auto unset = RunCli({"settings", "get", "dropboxAppKey"});
  // Reading a setting with no value is no error: exit 0 and no output, not even a newline.
  EXPECT_EQ(unset.code, kExitOk);
  EXPECT_EQ(unset.out, "");
}

// A wrong number of words is a usage error, found before the name is looked up; an unknown name or
// an unfit value is a failure with its own exit code.
TEST_F(SettingsCommand, MisuseEndsWithItsExitCodeAndWords) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {{"settings", "get"},
       kExitUsage,
       "folivo: get needs the setting's NAME (try 'folivo help settings')\n"},
      {{"settings", "set", "dropboxAppKey"},
       kExitUsage,
       "folivo: set needs NAME and VALUE (try 'folivo help settings')\n"},
      {{"settings", "unset", "dropboxAppKey", "x"},
       kExitUsage,
       "folivo: unset takes NAME only, not 'x' (try 'folivo help settings')\n"},
      {{"settings", "list"}, kExitUsage, ""},
      {{"settings", "get", "noSuchSetting"},
       kExitFailure,
       "folivo: settings: there is no setting 'noSuchSetting' ('folivo settings' lists them)\n"},
      {{"settings", "set", "attachmentMaxMb", "lots"},
       kExitFailure,
       "folivo: settings: attachmentMaxMb takes a whole number from 1 to 1048576, not 'lots'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const auto r = RunCli(c.args);
    EXPECT_EQ(r.code, c.code);
    // An empty err means the words are not compared: "list" is turned away by the command-line
    // library's own check on ACTION, before RunSettings runs.
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
  }
  EXPECT_TRUE(folders_.defaults().ApplicationKeys().empty()) << "nothing refused was stored";
}

// A value the app would refuse or pass over is refused as it would refuse
// it, in its words, with exit 2, and nothing is stored: an authority file
// through the requests' own trust check (missing, or a link to a file
// others can write), an address that is not https, a help site with a
// path or of another scheme. What the app takes, and empty, are set.
TEST_F(SettingsCommand, AValueTheAppWouldRefuseIsRefusedInItsWords) {
  const std::filesystem::path safe = testing::OwnerOnlyFolder();
  ASSERT_FALSE(safe.empty());
  const std::filesystem::path good = safe / "authorities.pem", open = safe / "open.pem",
                              link = safe / "open-link.pem";
  std::ofstream(good) << "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
  std::ofstream(open) << "-----BEGIN CERTIFICATE-----\n";
  // The default mode of permissions() replaces the bits outright, so the file is writable by
  // others whatever umask it was created under.
  std::filesystem::permissions(open, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                         std::filesystem::perms::group_write | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_write);
  // The refusal expected for the link names open.pem, so the check has to follow the link to the
  // file behind it.
  std::filesystem::create_symlink(open, link);
  // The good file is asked about first, because a parent folder open to others would get it
  // refused too and the accepted case below could not hold.
  if (!platform::net::WhyAuthorityFileIsRefused(good.string()).empty())
    GTEST_SKIP() << "the build folder lies where others can write";
  struct Case {
    const char* name;
    std::string value;
    std::string err;  // empty: set
  } cases[] = {
      {"networkCAFile", "/nonexistent.pem",
       "folivo: settings: networkCAFile is not set: the authority file /nonexistent.pem is not used: "
       "/nonexistent.pem cannot be read\n"},
      {"networkCAFile", link.string(),
       "folivo: settings: networkCAFile is not set: the authority file " + link.string() +
           " is not used: others can write to " + open.string() + "\n"},
      {"localizedURLsWebHost", "javascript:alert(1)",
       "folivo: settings: localizedURLsWebHost takes an https site (https://HOST[:PORT], nothing after it), "
       "not 'javascript:alert(1)'\n"},
      {"localizedURLsWebHost", "http://help.test",
       "folivo: settings: localizedURLsWebHost takes an https site (https://HOST[:PORT], nothing after it), "
       "not 'http://help.test'\n"},
      {"localizedURLsWebHost", "https://help.test/go",
       "folivo: settings: localizedURLsWebHost takes an https site (https://HOST[:PORT], nothing after it), "
       "not 'https://help.test/go'\n"},
      {"lanthorServerName", "ftp://store.test",
       "folivo: settings: lanthorServerName takes an https address (https://HOST...), not 'ftp://store.test'\n"},
      {"networkCAFile", good.string(), ""},
      {"networkCAFile", "", ""},
      {"localizedURLsWebHost", "https://help.test:8443/", ""},
      {"drvServerName", "https://drive.test/api", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.value);
    // Several cases share a name; clearing it lets each start unset, so a refusal is not judged by
    // what an earlier case stored.
    folders_.defaults().RemoveObject(c.name);
    const auto r = RunCli({"settings", "set", c.name, c.value});
    EXPECT_EQ(r.code, c.err.empty() ? kExitOk : kExitFailure);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(folders_.defaults().StringForKey(c.name),
              c.err.empty() ? std::optional<std::string>(c.value) : std::nullopt);
  }
}

#ifdef FOLIVO_EXECUTABLE
// The app's side: its store, watched on its main loop as the app watches
// it, hears `folivo settings set` run as a process of its own, and reads
// the new value; an unset is heard alike.
TEST_F(SettingsCommand, ARunningAppHearsAChange) {
  // Time moves only through AdvanceBy, so the test never waits for a real half second.
  auto clock = std::make_shared<platform::ManualClock>();
  platform::dispatch::MainLoop loop(platform::dispatch::MakeManualDriver(clock));
  folders_.defaults().WatchOnLoop(loop, 0.5);
  int heard = 0;
  // Only notifications about this store are counted. heard is declared before observation and so
  // outlives it, as the callback holds it by reference.
  auto observation = platform::dispatch::NotificationCenter::Default().AddObserver(
      platform::settings::kUserDefaultsDidChangeNotification, &folders_.defaults(), nullptr,
      [&](const platform::dispatch::Notification&) { ++heard; });
  const auto run = [](std::vector<std::string> args) {
    // posix_spawn does not search PATH, so the first argument must be the program's path. It goes
    // in before argv is filled, because the insert moves the strings argv points into.
    args.insert(args.begin(), FOLIVO_EXECUTABLE);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // Waiting for the child to end means its write is done before the loop is advanced; otherwise
    // the watch could look too early.
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, as a failed spawn does, so neither passes for kExitOk.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ASSERT_EQ(run({"settings", "set", "dropboxAppKey", "from-the-command-line"}), kExitOk);
  // Just over the 0.5 given to WatchOnLoop: enough for the change to be noticed, and it must be
  // announced once.
  loop.AdvanceBy(0.6);
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(folders_.defaults().StringForKey("dropboxAppKey"), "from-the-command-line");
  ASSERT_EQ(run({"settings", "unset", "dropboxAppKey"}), kExitOk);
  loop.AdvanceBy(0.6);
  // The count runs on from the first change, so 2 means one more notification for the unset.
  EXPECT_EQ(heard, 2);
  EXPECT_FALSE(folders_.defaults().ObjectForKey("dropboxAppKey"));
}
#endif

}  // namespace
}  // namespace folivo::cli
