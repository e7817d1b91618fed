/*
 * Exercises the settings store against real SQLite files and managed files in a temporary folder
 * made for each test that needs one. Several tests open a second store on the same folder to play
 * another process, and two fork real children to check concurrent writes and a kill in the middle
 * of writing. Observers count notifications by sender, so only those of the store under test are
 * counted. In each test the folder is declared before its stores, so the stores close before the
 * folder is deleted.
 */
#include "platform/settings/user_defaults.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/notification_center.h"

namespace platform::settings {
namespace {

namespace fs = std::filesystem;

// A private folder, removed at the end.
class TempFolder {
 public:
  // mkdtemp writes the chosen name over the XXXXXX in place, which is why pattern is a mutable
  // string. On failure the path stays empty.
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "folivo-settings-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : "";
  }
  ~TempFolder() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Both managed candidates lie inside the temporary folder, so the machine's own configuration
// cannot affect a test. Nothing is created here.
UserDefaults::Location At(const TempFolder& folder) {
  return {folder.path() + "/config/folivo/settings.sqlite",
          {folder.path() + "/etc1/folivo/managed.json", folder.path() + "/etc2/folivo/managed.json"}};
}

void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  // The temporary stream closes at the end of the statement, so the text is on file and the close
  // event is queued before the next check.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(UserDefaults, LocationFollowsTheXdgVariables) {
  const char* home = std::getenv("XDG_CONFIG_HOME");
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  // Copied because the pointers from getenv may become invalid once setenv changes the variables.
  const std::string saved_home = home ? home : "", saved_dirs = dirs ? dirs : "";
  setenv("XDG_CONFIG_HOME", "/h/conf", 1);
  // The middle entry is relative and has to vanish from the list, while the order of the other two
  // is kept.
  setenv("XDG_CONFIG_DIRS", "/a:relative:/b", 1);
  const UserDefaults::Location location = UserDefaults::DefaultLocation();
  EXPECT_EQ(location.database, "/h/conf/folivo/settings.sqlite");
  EXPECT_EQ(location.managed_files,
            (std::vector<std::string>{"/a/folivo/managed.json", "/b/folivo/managed.json"}));
  unsetenv("XDG_CONFIG_DIRS");
  EXPECT_EQ(UserDefaults::DefaultLocation().managed_files,
            std::vector<std::string>{"/etc/xdg/folivo/managed.json"});
  home ? setenv("XDG_CONFIG_HOME", saved_home.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
  if (dirs) setenv("XDG_CONFIG_DIRS", saved_dirs.c_str(), 1);
}

TEST(UserDefaults, EveryKindRoundTripsAndKeysAreData) {
  TempFolder folder;
  // The explicit length of 3 keeps the NUL and the b; built from the literal alone, the string
  // would end after "a" and collide with the key written below.
  const std::string nul_key("a\0b", 3);
  const std::string quoted = "it's \"quoted\"; DROP TABLE defaults; --";
  const std::string big(1 << 20, 'x');
  const Value values[] = {Value(),          Value(true),          Value(-7),
                          Value(0.125),     Value("text"),        Value(Bytes{0, 0, 9}),
                          Value(Date{1.5}), Value(Array{1, "a"}), Value(Dictionary{{"k", Array{}}}),
                          Value(big)};
  {
    // This store closes at the end of the block, so the reads further down come from the database
    // file and not from memory.
    UserDefaults defaults(At(folder));
    for (std::size_t i = 0; i < std::size(values); ++i) defaults.SetObject("k" + std::to_string(i), values[i]);
    defaults.SetObject(nul_key, "nul");
    defaults.SetObject(std::string("a"), "plain a");
    defaults.SetObject(quoted, quoted);
    EXPECT_TRUE(defaults.Synchronize());
  }
  UserDefaults reopened(At(folder));
  for (std::size_t i = 0; i < std::size(values); ++i) {
    const std::optional<Value> v = reopened.ObjectForKey("k" + std::to_string(i));
    ASSERT_TRUE(v) << i;
    EXPECT_EQ(*v, values[i]) << i;
    // Equality alone is not enough: true, 1 and 1.0 compare equal as Values, so a lost kind would
    // go unnoticed.
    EXPECT_EQ(v->kind(), values[i].kind()) << i;
  }
  EXPECT_EQ(reopened.StringForKey(nul_key), "nul");
  EXPECT_EQ(reopened.StringForKey("a"), "plain a");
  EXPECT_EQ(reopened.StringForKey(quoted), quoted);
  // Ten values plus three special keys give 13 rows, which shows that "a" and the key with the NUL
  // stayed apart.
  EXPECT_EQ(reopened.ApplicationKeys().size(), std::size(values) + 3);
}

TEST(UserDefaults, TypedReadsAndDomains) {
  TempFolder folder;
  UserDefaults defaults(At(folder));
  defaults.RegisterDefaults({{"fallback", 5}, {"shadowed", 1}});
  defaults.SetObject("shadowed", 2);
  EXPECT_EQ(defaults.IntegerForKey("fallback"), 5);
  EXPECT_EQ(defaults.IntegerForKey("shadowed"), 2);
  defaults.RemoveObject("shadowed");
  // Removing the stored 2 uncovers the registered 1 again.
  EXPECT_EQ(defaults.IntegerForKey("shadowed"), 1);

  struct Case {
    Value stored;
    bool as_bool;
    std::int64_t as_integer;
    std::optional<std::string> as_string;
  };
  // "YES" and "true" are true as words, yet have no leading digits and give 0 as integers; 2.75
  // truncates to 2. A date or an array has neither a number nor a text.
  const Case cases[] = {
      {Value(true), true, 1, "1"},        {Value(2.75), true, 2, "2.75"},
      {Value("YES"), true, 0, "YES"},     {Value("true"), true, 0, "true"},
      {Value(" 12abc"), true, 12, " 12abc"}, {Value("no"), false, 0, "no"},
      {Value(Date{3}), false, 0, std::nullopt}, {Value(Array{1}), false, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    defaults.SetObject("typed", c.stored);
    EXPECT_EQ(defaults.BoolForKey("typed"), c.as_bool) << ToJson(c.stored);
    EXPECT_EQ(defaults.IntegerForKey("typed"), c.as_integer) << ToJson(c.stored);
    EXPECT_EQ(defaults.StringForKey("typed"), c.as_string) << ToJson(c.stored);
  }
  // An empty optional takes the removal path, so the key is gone afterwards instead of holding a
  // null value.
  defaults.SetMaybeNilObject("typed", std::nullopt);
  EXPECT_FALSE(defaults.ObjectForKey("typed"));
  EXPECT_FALSE(defaults.BoolForKey("missing"));
}

TEST(UserDefaults, EveryChangePostsTheNotification) {
  TempFolder folder;
  UserDefaults defaults(At(folder));
  int posted = 0;
  auto observation = dispatch::NotificationCenter::Default().AddObserver(
      kUserDefaultsDidChangeNotification, &defaults, nullptr,
      [&](const dispatch::Notification&) { ++posted; });
  defaults.SetBool("a", true);
  defaults.SetBool("a", true);
  defaults.RemoveObject("a");
  defaults.RegisterDefaults({});
  // Two sets, one removal and one empty registration make 4: neither an equal value nor an empty
  // dictionary suppresses the post.
  EXPECT_EQ(posted, 4);
  // The store's own commits leave its data_version as it was, so they are not reported a second
  // time.
  EXPECT_FALSE(defaults.CheckForOutsideChanges());
  EXPECT_EQ(posted, 4);

  // Another connection (as another process would) commits: noticed once.
  UserDefaults other(At(folder));
  // This post has the other store as its sender and is not counted; the count reaches 5 through
  // the check below.
  other.SetInteger("b", 3);
  EXPECT_TRUE(defaults.CheckForOutsideChanges());
  EXPECT_EQ(posted, 5);
  EXPECT_EQ(defaults.IntegerForKey("b"), 3);
  EXPECT_FALSE(defaults.CheckForOutsideChanges());
}

TEST(UserDefaults, TheManagedFileIsReadOnlyAndWatched) {
  TempFolder folder;
  const UserDefaults::Location location = At(folder);
  // Only the second candidate exists at first, so it supplies the configuration.
  WriteFile(location.managed_files[1], R"({"com.quendal.configuration.application.copypaste": false})");
  UserDefaults defaults(location);
  std::optional<Value> managed = defaults.ObjectForKey(kManagedConfigurationKey);
  ASSERT_TRUE(managed && managed->dictionary());
  EXPECT_EQ((**managed->dictionary()).at("com.quendal.configuration.application.copypaste"), Value(false));
  // The application's own value under that key stays behind the managed one.
  defaults.SetObject(kManagedConfigurationKey, Dictionary{});
  EXPECT_EQ(defaults.ObjectForKey(kManagedConfigurationKey), managed);

  // The first folder of the list wins once it has a file (its folder made now).
  WriteFile(location.managed_files[0], R"({"x": 1})");
  // etc1 did not exist when the store opened, so the watch sat on the temporary folder, where the
  // creation of etc1 raises the event.
  EXPECT_TRUE(defaults.CheckForOutsideChanges());
  EXPECT_EQ(*defaults.ObjectForKey(kManagedConfigurationKey), Value(Dictionary{{"x", 1}}));
  // Not JSON, or not an object: no managed configuration.
  WriteFile(location.managed_files[0], "[1, 2]");
  EXPECT_TRUE(defaults.CheckForOutsideChanges());
  // The broken first file does not hand over to the second one. The managed domain is empty, and
  // what shows is the empty dictionary that the application stored earlier.
  EXPECT_EQ(*defaults.ObjectForKey(kManagedConfigurationKey), Value(Dictionary{}));
  fs::remove(location.managed_files[0]);
  fs::remove(location.managed_files[1]);
  // The managed domain was already empty, so the return value is left unchecked and the lookup
  // alone is compared.
  defaults.CheckForOutsideChanges();
  EXPECT_EQ(*defaults.ObjectForKey(kManagedConfigurationKey), Value(Dictionary{}));
}

TEST(UserDefaults, TheWatchRunsOnTheMainLoop) {
  TempFolder folder;
  // With a manual clock, time moves only through AdvanceBy, so the test neither sleeps nor depends
  // on the machine's speed.
  auto clock = std::make_shared<ManualClock>();
  dispatch::MainLoop loop(dispatch::MakeManualDriver(clock));
  UserDefaults defaults(At(folder));
  defaults.WatchOnLoop(loop, 0.5);
  int posted = 0;
  auto observation = dispatch::NotificationCenter::Default().AddObserver(
      kUserDefaultsDidChangeNotification, &defaults, nullptr,
      [&](const dispatch::Notification&) { ++posted; });
  // The temporary store commits and closes within this statement and posts under its own address,
  // so the count stays 0 until the watch runs.
  UserDefaults(At(folder)).SetInteger("k", 1);
  loop.AdvanceBy(0.4);
  EXPECT_EQ(posted, 0);
  // 0.4 + 0.2 passes the 0.5 second mark once, so a single check has run.
  loop.AdvanceBy(0.2);
  EXPECT_EQ(posted, 1);
}

TEST(UserDefaults, TwoProcessesWritingAtOnceLoseNothing) {
  TempFolder folder;
  constexpr int kKeys = 10000;
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    children[p] = fork();
    ASSERT_GE(children[p], 0);
    if (children[p] == 0) {
      // Opened after the fork, because an SQLite connection must not be carried into a child
      // process.
      UserDefaults defaults(At(folder));
      // The prefix keeps the two key sets apart, so each lost write would show in the total of
      // 20000.
      for (int i = 0; i < kKeys; ++i) defaults.SetInteger("p" + std::to_string(p) + "-" + std::to_string(i), i);
      // _exit leaves without running the exit handlers and the rest of the test program inherited
      // from the parent.
      _exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  UserDefaults defaults(At(folder));
  EXPECT_EQ(defaults.ApplicationKeys().size(), 2u * kKeys);
  EXPECT_EQ(defaults.IntegerForKey("p0-9999"), 9999);
  EXPECT_EQ(defaults.IntegerForKey("p1-4321"), 4321);
}

TEST(UserDefaults, AProcessKilledMidWriteLeavesTheLastCommittedValue) {
  TempFolder folder;
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(pipe_fds[0]);
    UserDefaults defaults(At(folder));
    const std::string payload(4096, 'p');
    for (std::int64_t i = 1;; ++i) {
      // The number and the payload form one value, so a torn write would show as a mismatch
      // between them or as an unreadable value.
      defaults.SetObject("counter", Dictionary{{"n", Value(static_cast<long>(i))}, {"payload", payload}});
      // Reported after SetObject returns, so each number in the pipe stands for a write that has
      // finished.
      if (write(pipe_fds[1], &i, sizeof i) != sizeof i) _exit(1);
    }
  }
  // While the parent held a write end, the draining loop below would not see the end of the pipe
  // after the child's death.
  close(pipe_fds[1]);
  std::int64_t last = 0;
  while (last < 300 && read(pipe_fds[0], &last, sizeof last) == sizeof last) {
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // Reports sent between the last read and the kill are still in the pipe; without draining them,
  // last would lag behind the database. If the child dies after committing 305 but before
  // reporting it, last is 304 and n is 305.
  std::int64_t more;
  while (read(pipe_fds[0], &more, sizeof more) == sizeof more) last = more;
  close(pipe_fds[0]);

  UserDefaults defaults(At(folder));
  const std::optional<Value> v = defaults.ObjectForKey("counter");
  ASSERT_TRUE(v && v->dictionary());
  const std::int64_t n = (**v->dictionary()).at("n").AsInteger();
  // Committed and reported, or committed just before the kill.
  EXPECT_GE(n, last);
  EXPECT_LE(n, last + 1);
  EXPECT_EQ(*(**v->dictionary()).at("payload").string(), std::string(4096, 'p'));
}

TEST(UserDefaults, AnUnusableDatabaseFallsBackToMemory) {
  TempFolder folder;
  // SQLite opens such a file without complaint and rejects it at the first real access, so this
  // reaches the fallback at table creation rather than the one at opening.
  WriteFile(folder.path() + "/config/folivo/settings.sqlite", "this is not a database, but text");
  UserDefaults defaults(At(folder));
  defaults.SetInteger("k", 4);
  EXPECT_EQ(defaults.IntegerForKey("k"), 4);
}

}  // namespace
}  // namespace platform::settings
