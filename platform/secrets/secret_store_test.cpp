#include "platform/secrets/secret_store.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/support/keyring_prompt.h"
#include "tests/support/testing.h"

namespace platform::secrets {
namespace {

namespace fs = std::filesystem;

unsigned Mode(const fs::path& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 07777;
}

std::string MegabyteWithNuls() {
  std::string value(1u << 20, '\0');
  for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>(i % 251);
  return value;
}

class SecretFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "/tmp") / "secret-files" / "secrets";
    fs::remove_all(folder_.parent_path());
  }
  SecretStore Files() { return SecretStore({false, folder_.string()}); }
  bool NoFiles() const { return !fs::exists(folder_) || fs::is_empty(folder_); }
  fs::path folder_;
};

TEST_F(SecretFiles, ValuesComeBackByteForByte) {
  struct Case {
    const char* name;
    std::string value;
  };
  const Case cases[] = {
      {"token", "eyJhbGciOi.abc-def_123"},
      {"empty", ""},
      {"nul inside", std::string("a\0b\0", 4)},
      {"one megabyte", MegabyteWithNuls()},
  };
  SecretStore store = Files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    ASSERT_TRUE(store.Store("folivo.test", c.name, c.value, &error)) << error;
    const std::optional<std::string> back = store.Lookup("folivo.test", c.name, &error);
    ASSERT_TRUE(back.has_value()) << error;
    EXPECT_EQ(*back, c.value);
  }
  EXPECT_EQ(store.keeper(), SecretStore::Keeper::kFile);
}

TEST_F(SecretFiles, OnlyTheOwnerCanReadThem) {
  // A folder left open by someone's umask is closed before a secret goes in.
  fs::create_directories(folder_);
  fs::permissions(folder_, fs::perms(0755));
  SecretStore store = Files();
  ASSERT_TRUE(store.Store("folivo.test", "user", "v1"));
  EXPECT_EQ(Mode(folder_), 0700u);
  ASSERT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
  const fs::path entry = fs::directory_iterator(folder_)->path();
  EXPECT_EQ(Mode(entry), 0600u);
  // Replaced whole: the same one file, still 0600, nothing left beside it.
  ASSERT_TRUE(store.Store("folivo.test", "user", "v2"));
  EXPECT_EQ(Mode(entry), 0600u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
  EXPECT_EQ(store.Lookup("folivo.test", "user"), "v2");
  // The value is not in the file's name.
  EXPECT_EQ(entry.filename().string().find("v2"), std::string::npos);
}

TEST_F(SecretFiles, MissingRemovedAndRefused) {
  SecretStore store = Files();
  std::string error = "stale";
  EXPECT_FALSE(store.Lookup("folivo.test", "nobody", &error).has_value());
  EXPECT_EQ(error, "");  // absent is not a failure
  ASSERT_TRUE(store.Store("folivo.test", "user", "secret"));
  ASSERT_TRUE(store.Store("folivo.test", "other", "kept"));
  EXPECT_TRUE(store.Remove("folivo.test", "user"));
  EXPECT_TRUE(store.Remove("folivo.test", "user"));  // twice is fine
  EXPECT_FALSE(store.Lookup("folivo.test", "user").has_value());
  EXPECT_EQ(store.Lookup("folivo.test", "other"), "kept");

  // Too large, or a key that is not a text: refused with a sentence that holds no value.
  EXPECT_FALSE(store.Store("folivo.test", "big", std::string(SecretStore::kMaxValueBytes + 1, 'x'), &error));
  EXPECT_EQ(error, "The sign-in details could not be saved.");
  EXPECT_FALSE(store.Store(std::string("a\0b", 3), "user", "secret", &error));
}

TEST_F(SecretFiles, ALinkInPlaceOfTheFolderIsRefused) {
  const fs::path elsewhere = folder_.parent_path() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, folder_);
  SecretStore store = Files();
  std::string error;
  EXPECT_FALSE(store.Store("folivo.test", "user", "secret", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(SecretFiles, NoServiceOnTheBusMeansTheFiles) {
  if (getenv("FOLIVO_SECRET_SERVICE_TEST")) GTEST_SKIP() << "this process has a Secret Service";
  // A bus nobody listens on: the first operation finds no service and the
  // store keeps to its files for the rest of the run.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (folder_.parent_path() / "no-bus").string()).c_str(), 1);
  SecretStore store({true, folder_.string()});
  ASSERT_TRUE(store.Store("folivo.test", "user", "secret"));
  EXPECT_EQ(store.keeper(), SecretStore::Keeper::kFile);
  EXPECT_EQ(store.Lookup("folivo.test", "user"), "secret");
  EXPECT_EQ(Mode(folder_), 0700u);
}

// These run under tests/support/with_secret_service.sh: a private session
// bus with an unlocked keyring daemon, set before the process starts.
class SecretService : public SecretFiles {
 protected:
  void SetUp() override {
    if (!getenv("FOLIVO_SECRET_SERVICE_TEST"))
      GTEST_SKIP() << "no private keyring (run through tests/support/with_secret_service.sh)";
    SecretFiles::SetUp();
  }
  SecretStore Service() { return SecretStore({true, folder_.string()}); }

  // secret-tool's answer for the entry; none when it finds nothing.
  static std::optional<std::string> SecretTool(const std::string& service, const std::string& account) {
    const std::string command = "secret-tool lookup service '" + service + "' account '" + account + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
    const int status = pclose(pipe);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
  }
};

TEST_F(SecretService, TokensAreKeptInTheKeyringOnly) {
  SecretStore store = Service();
  ASSERT_TRUE(store.Store("folivo.test", "user@example.org", "access-token-1"));
  EXPECT_EQ(store.keeper(), SecretStore::Keeper::kSecretService);
  EXPECT_EQ(SecretTool("folivo.test", "user@example.org"), "access-token-1");
  EXPECT_TRUE(!fs::exists(folder_) || fs::is_empty(folder_));

  ASSERT_TRUE(store.Store("folivo.test", "user@example.org", "access-token-2"));
  EXPECT_EQ(SecretTool("folivo.test", "user@example.org"), "access-token-2");
  EXPECT_EQ(store.Lookup("folivo.test", "user@example.org"), "access-token-2");

  ASSERT_TRUE(store.Remove("folivo.test", "user@example.org"));
  EXPECT_FALSE(SecretTool("folivo.test", "user@example.org").has_value());
  std::string error = "stale";
  EXPECT_FALSE(store.Lookup("folivo.test", "user@example.org", &error).has_value());
  EXPECT_EQ(error, "");
}

TEST_F(SecretService, BinaryValuesComeBackWhole) {
  SecretStore store = Service();
  for (const std::string& value : {std::string("x\0y", 3), MegabyteWithNuls()}) {
    ASSERT_TRUE(store.Store("folivo.test", "binary", value));
    EXPECT_EQ(store.Lookup("folivo.test", "binary"), value);
  }
  EXPECT_EQ(SecretTool("folivo.test", "binary"), MegabyteWithNuls());
  store.Remove("folivo.test", "binary");
}

TEST_F(SecretService, AFileLeftByARunWithoutTheServiceMovesIn) {
  ASSERT_TRUE(Files().Store("folivo.test", "moved", "from-a-file"));
  SecretStore store = Service();
  EXPECT_EQ(store.Lookup("folivo.test", "moved"), "from-a-file");
  EXPECT_EQ(SecretTool("folivo.test", "moved"), "from-a-file");
  EXPECT_TRUE(fs::is_empty(folder_));
  store.Remove("folivo.test", "moved");
}

// A run of the app on a bus whose keyring never answers: this program
// again, under tests/support/with_fake_secret_service.sh silent, doing one
// step on the same files ("remove" or "store VALUE"). True when the step
// went to the files and succeeded there.
bool InARunWithASilentKeyring(const fs::path& folder, const std::string& step) {
  const std::string command =
      "FOLIVO_SECRET_STEP='" + step + "' FOLIVO_SECRET_STEP_FOLDER='" + folder.string() + "' sh '" +
      (folivo::testing::SourceDir() / "tests/support/with_fake_secret_service.sh").string() +
      "' silent '" + fs::read_symlink("/proc/self/exe").string() +
      "' --gtest_brief=1 --gtest_filter=ARunWithASilentKeyring.Step >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ARunWithASilentKeyring, Step) {
  const char* step = getenv("FOLIVO_SECRET_STEP");
  const char* folder = getenv("FOLIVO_SECRET_STEP_FOLDER");
  if (!step || !folder || !getenv("FOLIVO_FAKE_SECRET_SERVICE"))
    GTEST_SKIP() << "one step of a keyring test's later run";
  SecretStore store({true, folder, std::chrono::milliseconds(500)});
  std::string error;
  const std::string_view what(step);
  if (what == "remove") {
    EXPECT_TRUE(store.Remove("folivo.test", "alice", &error)) << error;
  } else {
    ASSERT_TRUE(what.starts_with("store "));
    EXPECT_TRUE(store.Store("folivo.test", "alice", what.substr(6), &error)) << error;
  }
  EXPECT_EQ(store.keeper(), SecretStore::Keeper::kFile);
}

TEST_F(SecretService, ASignOutInARunWithoutTheKeyringHoldsInEveryLaterRun) {
  ASSERT_TRUE(Service().Store("folivo.test", "alice", "alice-token"));
  // The run that signs out cannot reach the keyring: the sign-out still succeeds.
  ASSERT_TRUE(InARunWithASilentKeyring(folder_, "remove"));
  EXPECT_EQ(SecretTool("folivo.test", "alice"), "alice-token");
  // The next run that reaches the keyring clears it there, and finds nothing.
  std::string error = "stale";
  EXPECT_FALSE(Service().Lookup("folivo.test", "alice", &error).has_value());
  EXPECT_EQ(error, "");
  EXPECT_FALSE(SecretTool("folivo.test", "alice").has_value());
  EXPECT_TRUE(fs::is_empty(folder_));
  // And so does every run after it, with the keyring or without.
  EXPECT_FALSE(Service().Lookup("folivo.test", "alice").has_value());
  EXPECT_FALSE(Files().Lookup("folivo.test", "alice").has_value());
}

TEST_F(SecretService, AValueKeptInARunWithoutTheKeyringWinsOverTheKeyringsOlderOne) {
  ASSERT_TRUE(Service().Store("folivo.test", "alice", "older-token"));
  ASSERT_TRUE(InARunWithASilentKeyring(folder_, "store newer-token"));
  SecretStore store = Service();
  EXPECT_EQ(store.Lookup("folivo.test", "alice"), "newer-token");
  // Moved into the keyring, no plain copy left behind.
  EXPECT_EQ(SecretTool("folivo.test", "alice"), "newer-token");
  EXPECT_TRUE(fs::is_empty(folder_));
  // A sign-out in a run without the keyring, then a sign-in there again: the newest holds.
  ASSERT_TRUE(InARunWithASilentKeyring(folder_, "remove"));
  ASSERT_TRUE(InARunWithASilentKeyring(folder_, "store newest-token"));
  EXPECT_EQ(Service().Lookup("folivo.test", "alice"), "newest-token");
  EXPECT_EQ(SecretTool("folivo.test", "alice"), "newest-token");
  store.Remove("folivo.test", "alice");
}

// These run under tests/support/with_secret_service.sh --prompts: the test
// locks the keyring, and its unlock prompt shows on a display of its own,
// where it is answered as a user would, through xdotool.
class LockedKeyring : public SecretService {
 protected:
  void SetUp() override {
    if (!folivo::testing::KeyringShowsPrompts())
      GTEST_SKIP()
          << "no keyring with prompts (run through tests/support/with_secret_service.sh --prompts)";
    SecretService::SetUp();
  }
};

TEST_F(LockedKeyring, APromptIsTheUsersToAnswerAndNothingGoesToTheFiles) {
  using folivo::testing::KeyringPromptAnswer;
  using std::chrono::seconds;
  ASSERT_TRUE(Service().Store("folivo.test", "alice", "alice-token"));
  std::string error;
  {
    // A lookup asks the keyring to unlock, and waits for the user.
    ASSERT_TRUE(folivo::testing::RestartKeyringLocked());
    KeyringPromptAnswer user(seconds(3), "lookup-3s");
    SecretStore looking = Service();
    EXPECT_EQ(looking.Lookup("folivo.test", "alice", &error), "alice-token") << error;
    EXPECT_TRUE(user.Shown()) << "the keyring showed no unlock prompt";
    EXPECT_EQ(looking.keeper(), SecretStore::Keeper::kSecretService);
  }
  SecretStore storing = Service();
  {
    // Typed long after the deadline of a keyring that does not answer, on
    // the run's first call: kept in the keyring, not in a file.
    ASSERT_TRUE(folivo::testing::RestartKeyringLocked());
    KeyringPromptAnswer user(seconds(10), "store-10s");
    EXPECT_TRUE(storing.Store("folivo.test", "alice", "second-token", &error)) << error;
    EXPECT_TRUE(user.Shown()) << "the keyring showed no unlock prompt";
    EXPECT_EQ(storing.keeper(), SecretStore::Keeper::kSecretService);
    EXPECT_TRUE(NoFiles());
  }
  {
    // A later call of that run waits for the user as long.
    ASSERT_TRUE(folivo::testing::RestartKeyringLocked());
    KeyringPromptAnswer user(seconds(10), "later-lookup-10s");
    EXPECT_EQ(storing.Lookup("folivo.test", "alice", &error), "second-token") << error;
    EXPECT_TRUE(user.Shown()) << "the keyring showed no unlock prompt";
  }
  {
    // A prompt the user refuses keeps nothing, and says so.
    ASSERT_TRUE(folivo::testing::RestartKeyringLocked());
    KeyringPromptAnswer user(seconds(0), "refused", true);
    SecretStore refused = Service();
    EXPECT_FALSE(refused.Store("folivo.test", "alice", "third-token", &error));
    EXPECT_TRUE(user.Shown()) << "the keyring showed no unlock prompt";
    EXPECT_EQ(error, "The sign-in details could not be saved.");
    EXPECT_EQ(refused.keeper(), SecretStore::Keeper::kSecretService);
    EXPECT_TRUE(NoFiles());
  }
}

// These run under tests/support/with_fake_secret_service.sh: a private
// session bus whose Secret Service never answers ("silent") or dismisses
// every prompt it opens ("dismiss").
class KeyringThatKeepsNothing : public SecretFiles {
 protected:
  void SetUp() override {
    const char* mode = getenv("FOLIVO_FAKE_SECRET_SERVICE");
    if (!mode) GTEST_SKIP() << "no fake keyring (run through tests/support/with_fake_secret_service.sh)";
    mode_ = mode;
    SecretFiles::SetUp();
  }
  SecretStore Service() {
    return SecretStore({true, folder_.string(), kDeadline, kPromptDeadline});
  }
  // Far below GDBus's own 25 s timeout, far above the deadline: a call
  // that waited for the bus's timeout instead of the deadline fails it.
  template <class Call>
  static auto Bounded(Call call) {
    const auto start = std::chrono::steady_clock::now();
    auto result = call();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12));
    return result;
  }
  static constexpr std::chrono::milliseconds kDeadline{500};
  // A prompt nobody answers is dismissed after this long.
  static constexpr std::chrono::milliseconds kPromptDeadline{1000};
  std::string mode_;
};

TEST_F(KeyringThatKeepsNothing, AServiceThatNeverAnswersGivesWayToTheFiles) {
  if (mode_ != "silent") GTEST_SKIP() << "for the keyring that never answers";
  SecretStore store = Service();
  std::string error;
  // The first call waits out the deadline only, then the files keep the
  // secret for the rest of the run, as without a service.
  EXPECT_TRUE(Bounded([&] { return store.Store("folivo.test", "user", "token-1", &error); })) << error;
  EXPECT_EQ(store.keeper(), SecretStore::Keeper::kFile);
  EXPECT_EQ(Mode(folder_), 0700u);
  EXPECT_EQ(Bounded([&] { return store.Lookup("folivo.test", "user"); }), "token-1");

  // A lookup first falls back the same way, and answers from the files.
  SecretStore fresh = Service();
  EXPECT_EQ(Bounded([&] { return fresh.Lookup("folivo.test", "user", &error); }), "token-1");
  EXPECT_EQ(fresh.keeper(), SecretStore::Keeper::kFile);
}

TEST_F(KeyringThatKeepsNothing, APromptDismissedOrNeverAnsweredKeepsNothingAndSaysSo) {
  struct Said {
    std::string store, lookup;
  };
  // A prompt nobody answers is given up, and the service not asked again.
  const std::map<std::string, Said> said = {
      {"dismiss", {"The sign-in details could not be saved.", ""}},
      {"unprompted",
       {"The keyring did not answer in time, so the sign-in details were not saved.",
        "The keyring did not answer in time, so the sign-in details could not be read."}}};
  if (!said.contains(mode_)) GTEST_SKIP() << "for the keyrings that prompt";
  SecretStore store = Service();
  // The service answers what needs no prompt: it is the keeper.
  EXPECT_TRUE(store.Remove("folivo.test", "user"));
  EXPECT_EQ(store.keeper(), SecretStore::Keeper::kSecretService);
  // Writing asks for a keyring to be made, behind a prompt.
  std::string error;
  EXPECT_FALSE(Bounded([&] { return store.Store("folivo.test", "user", "token-1", &error); }));
  EXPECT_EQ(error, said.at(mode_).store);
  EXPECT_EQ(store.keeper(), SecretStore::Keeper::kSecretService);
  // Nothing went to the files behind the keyring's back.
  EXPECT_TRUE(!fs::exists(folder_) || fs::is_empty(folder_));
  error = "stale";
  EXPECT_FALSE(Bounded([&] { return store.Lookup("folivo.test", "user", &error); }).has_value());
  EXPECT_EQ(error, said.at(mode_).lookup);
}

}  // namespace
}  // namespace platform::secrets
