/*
 * Drives the Dropbox client end to end against a local https test server that plays the
 * authorisation page, the API host and the content host at once, and tries the loopback redirect
 * listener by itself. The fixture points the settings at the server's certificate, keeps secrets
 * in a folder of its own, and replaces real waiting with a recorder. A test usually links an
 * account first, by following the authorisation page as a browser would, then calls the client and
 * compares its answer with the server's request log or with what the server's "/_test/" controls
 * report. Two tests of a real or fake keyring run in a prepared environment and are skipped
 * elsewhere. Controls, files and tokens are shared state within a test, so the order of the steps
 * matters.
 */
#include "services/dropbox/dropbox_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "platform/net/http_client.h"
#include "platform/secrets/secret_store.h"
#include "platform/settings/user_defaults.h"
#include "pods/networking/zfk_url_strings.h"
#include "services/dropbox/dropbox_redirect_listener.h"
#include "services/dropbox/dropbox_wire.h"
#include "tests/support/keyring_prompt.h"
#include "tests/support/test_server.h"

namespace folivo {
namespace dropbox_client_test {
namespace {

namespace fs = std::filesystem;
using folivo::testing::TestServer;
using platform::net::HttpClient;
using platform::net::HttpRequest;
using platform::settings::UserDefaults;

// A file that cannot be opened reads as an empty string, so a missing download shows up as a
// failed comparison. Binary mode keeps the bytes exact.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// when a test goes on to upload it. Earlier content is replaced.
void WriteAll(const fs::path& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// Lets Put carry arbitrary bytes inside a JSON string. Three bytes become four characters of six
// bits each: "x" (0x78) gives n = 0x780000, hence the indexes 30 and 0 and two pads, "eA==".
std::string Base64(const std::string& data) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < data.size(); i += 3) {
    // Bytes past the end count as zero, which fills the last group. The cast to unsigned char
    // stops a byte of 0x80 or more from being sign-extended over its neighbours in n.
    const auto byte = [&](std::size_t k) {
      return k < data.size() ? static_cast<unsigned char>(data[k]) : 0u;
    };
    const unsigned n = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    // The third character is real when the group has a second byte, the fourth when it has a
    // third: "ab" ends in one pad, "YWI=".
    out += i + 1 < data.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < data.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

// Leaves client_modified empty and mute at its default of true. The revision matters with kUpdate,
// so the other modes pass it empty.
DropboxUploadEntry Upload(const fs::path& local, const std::string& remote,
                          DropboxUploadEntry::Mode mode = DropboxUploadEntry::Mode::kAdd,
                          const std::string& rev = "", bool autorename = false) {
  DropboxUploadEntry entry;
  entry.local_path = local.string();
  entry.remote_path = remote;
  entry.mode = mode;
  entry.update_rev = rev;
  entry.autorename = autorename;
  return entry;
}

// GoogleTest builds a new fixture object for each test, so client, settings object and recorded
// waits start afresh. Members are initialised in the order they are declared, which is why scoped_
// follows defaults_ and secrets_ follows the folder path it is built from.
class DropboxClientTest : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test programs running at the same time out of each
  // other's secrets. The false given to the store selects plain files instead of the keyring, so
  // these tests need no desktop session.
  DropboxClientTest()
      : defaults_(UserDefaults::Location{}),
        scoped_(defaults_),
        secrets_folder_(fs::temp_directory_path() /
                        ("dropbox-secrets-" + std::to_string(getpid()))),
        secrets_({false, secrets_folder_.string()}) {}

  // GTEST_SKIP returns from this function alone, so a derived SetUp has to ask IsSkipped before it
  // goes on.
  void SetUp() override {
    if (!server_.skip_reason().empty()) GTEST_SKIP() << server_.skip_reason();
    // Has to be set before the first request: the server's certificate is vouched for by its own
    // CA file, and the Test calls below already go over https.
    defaults_.SetObject(platform::net::kCAFileSetting, server_.ca_file());
    // Clears what an earlier run with the same process id may have left, since some tests check
    // that the folder is missing or empty.
    fs::remove_all(secrets_folder_);
    client_ = std::make_unique<DropboxClient>(Options());
    // Makes the two accounts known to the server. Neither is linked yet: that takes a login and a
    // code exchange, as Link does.
    Test("/_test/account", {{"account_id", "dbid:AAA"},
                            {"display_name", "Ada Lovelace"},
                            {"email", "ada@example.org"}});
    // The team given here is what the client later reports as team_name.
    Test("/_test/account",
         {{"account_id", "dbid:BBB"}, {"display_name", "Ben"}, {"team", "Works"}});
  }
  // Runs after a skipped test too. remove_all takes a missing path, a plain file or a symbolic
  // link (removing the link, not its target), and tests put each of these in the folder's place.
  void TearDown() override { fs::remove_all(secrets_folder_); }

  // Returns a new value on each call, so a test can change one field and build its own client from
  // it without touching the fixture's.
  DropboxClient::Options Options() {
    DropboxClient::Options options;
    options.app_key = "testkey1234567a";
    // One origin serves as authorisation page, API host and content host, which is why the wire
    // test can expect the same host in each row.
    options.hosts = {server_.origin() + "/oauth2/authorize", server_.origin(), server_.origin()};
    // Clients built from these options share one store. A second client therefore finds the
    // refresh tokens the first one kept, as the next run of the app would.
    options.secrets = &secrets_;
    // Records the wait and returns at once, so a Retry-After of 300 seconds costs a test no time.
    // The cancel flag is ignored here.
    options.wait = [this](double seconds, const std::atomic<bool>*) { waits_.push_back(seconds); };
    return options;
  }

  // A test control of the server (not Dropbox's).
  nlohmann::json Test(const std::string& path, const nlohmann::json& body = nullptr,
                      const std::string& query = "") {
    HttpRequest request;
    // A null body means a GET that reads a control; anything else is posted. An empty object is
    // not null, so it goes out as a POST of "{}", which the upload refusal control relies on.
    request.method = body.is_null() ? "GET" : "POST";
    request.url = server_.origin() + path + query;
    request.body = body.is_null() ? "" : body.dump();
    const auto response = HttpClient::Send(request);
    // EXPECT and not ASSERT, because ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(response.ok()) << path;
    return DropboxParseJson(response.body);
  }
  // Reads the file as the server holds it, past the client under test. The path is percent-encoded
  // because test names hold spaces and letters outside ASCII. The status is not looked at, so
  // callers compare the contents.
  std::string ServerFile(const std::string& account, const std::string& path) {
    HttpRequest request;
    request.url = server_.origin() + "/_test/get?account_id=" + account +
                  "&path=" + pods::PercentEncoded(path);
    return HttpClient::Send(request).body;
  }
  // Stores a file on the server and returns its new revision. A second Put to the same path makes
  // the earlier revision stale, which the upload test uses. An answer without a string "rev"
  // throws in the conversion instead of returning an empty revision.
  std::string Put(const std::string& account, const std::string& path, const std::string& data) {
    return Test("/_test/put",
                {{"account_id", account}, {"path", path}, {"data", Base64(data)}})["rev"];
  }

  // The page followed as a browser would, up to the redirect's code.
  std::string CodeFromPage(const std::string& url, std::string* state = nullptr) {
    HttpRequest request;
    request.url = url;
    const auto response = HttpClient::Send(request);
    // The redirect itself has to come back, not the page it points to: nothing needs to listen at
    // the redirect address, since its query is read straight from the Location header.
    EXPECT_EQ(response.status, 302);
    const std::string location = response.Header("location");
    // Takes the text after "name=" up to the next "&" or the end. In "?code=abc&state=S1", "code"
    // gives "abc" because end - at - 4 - 1 is 3, and "state" takes the rest. An absent name gives
    // an empty string, and values stay percent-encoded.
    const auto item = [&](const std::string& name) {
      const std::size_t at = location.find(name + "=");
      if (at == std::string::npos) return std::string();
      const std::size_t end = location.find('&', at);
      return location.substr(at + name.size() + 1, end == std::string::npos
                                                       ? std::string::npos
                                                       : end - at - name.size() - 1);
    };
    if (state) *state = item("state");
    return item("code");
  }

  // Goes through a whole link: choose who is signed in, follow the page, trade the code. The same
  // pkce and the same redirect address must serve both the page and the trade, as the server
  // checks the verifier against the challenge it was shown. Returns the account id, or an empty
  // string after recording a failure.
  std::string Link(const std::string& account) {
    // Comes before the page is fetched, because the page answers at once for whichever account is
    // logged in.
    Test("/_test/login", {{"account_id", account}});
    const DropboxPkce pkce = DropboxPkce::Fresh();
    const std::string redirect = "http://127.0.0.1:9/dropbox-auth";
    const auto linked = client_->finishAuthorization(
        pkce, redirect, CodeFromPage(client_->authorizationUrl(pkce, redirect)));
    EXPECT_TRUE(linked.ok()) << (linked.ok() ? "" : linked.error().description);
    return linked.ok() ? linked.value() : "";
  }

  // Declared first, as the settings and the client options take the CA file and the addresses from
  // it.
  TestServer server_{{"dropbox_service"}};
  UserDefaults defaults_;
  // While it lives, defaults_ serves as the standard settings, which is how the client, given no
  // settings object, writes its linked ids where the tests can read them.
  UserDefaults::ScopedStandard scoped_;
  fs::path secrets_folder_;
  platform::secrets::SecretStore secrets_;
  std::unique_ptr<DropboxClient> client_;
  // The seconds of each wait the client asked for, in order.
  std::vector<double> waits_;
};

TEST_F(DropboxClientTest,
       LinkingTradesTheCodeWithItsVerifierAndKeepsTheRefreshTokenOnlyInTheSecretStore) {
  const DropboxPkce pkce = DropboxPkce::Fresh();
  EXPECT_EQ(pkce.challenge, DropboxPkce::ChallengeFor(pkce.verifier));
  // RFC 7636 allows no verifier shorter than 43 characters, the length of 32 bytes in base64url
  // without padding.
  EXPECT_GE(pkce.verifier.size(), 43u);
  // Two attempts must not share a state, or the redirect of one could be taken for the other's.
  EXPECT_NE(pkce.state, DropboxPkce::Fresh().state);
  // RFC 7636's own example.
  EXPECT_EQ(DropboxPkce::ChallengeFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");

  const std::string url = client_->authorizationUrl(pkce, "http://127.0.0.1:9/dropbox-auth");
  // Checks that each item is present, in whatever order. The redirect address has to be encoded
  // whole, ":" as %3A and "/" as %2F, to survive as one query value.
  for (const std::string item :
       {"client_id=testkey1234567a", "response_type=code", "code_challenge_method=S256",
        "token_access_type=offline", "redirect_uri=http%3A%2F%2F127.0.0.1%3A9%2Fdropbox-auth"})
    EXPECT_NE(url.find(item), std::string::npos) << item;
  std::string state;
  const std::string code = CodeFromPage(url, &state);
  EXPECT_EQ(state, pkce.state);

  // Another attempt's verifier is refused, and the code is then spent.
  const auto wrong =
      client_->finishAuthorization(DropboxPkce::Fresh(), "http://127.0.0.1:9/dropbox-auth", code);
  ASSERT_FALSE(wrong.ok());
  // A refused trade must not leave a half-linked account behind.
  EXPECT_TRUE(client_->linkedAccountIds().empty());

  // Starts a new attempt from the login on, since the first code can no longer be used.
  EXPECT_EQ(Link("dbid:AAA"), "dbid:AAA");
  EXPECT_EQ(client_->linkedAccountIds(), std::vector<std::string>{"dbid:AAA"});
  EXPECT_TRUE(client_->isAuthorized("dbid:AAA"));
  const nlohmann::json tokens = Test("/_test/tokens");
  // Exactly one: the refused trade above must not have issued a refresh token either.
  ASSERT_EQ(tokens["refresh"].size(), 1u);
  const std::string refresh = tokens["refresh"][0];
  EXPECT_EQ(secrets_.Lookup(DropboxClient::kSecretService, "dbid:AAA"), refresh);
  // The settings hold the id, never a token.
  const auto stored = defaults_.ObjectForKey(DropboxClient::kAccountsSetting);
  // The setting is an array of ids, with one element after one link.
  ASSERT_TRUE(stored && stored->array());
  ASSERT_EQ((*stored->array())->size(), 1u);
  for (const std::string& key : defaults_.ApplicationKeys()) {
    const auto value = defaults_.ObjectForKey(key);
    EXPECT_EQ(nlohmann::json(value && value->string() ? *value->string() : "").dump().find(refresh),
              std::string::npos);
  }
  // A second account joins the first.
  EXPECT_EQ(Link("dbid:BBB"), "dbid:BBB");
  // The order is that of linking, and the second link must not displace the first.
  EXPECT_EQ(client_->linkedAccountIds(), (std::vector<std::string>{"dbid:AAA", "dbid:BBB"}));
}

TEST_F(DropboxClientTest, AnAccountIdThatIsNotOnePlainNameIsNeverLinked) {
  // A path separator, a step to the parent folder, and an id of 305 characters (5 + 300). The id
  // becomes the key of the stored secret, so none of these may reach the store.
  for (const std::string& id :
       std::vector<std::string>{"dbid:a/b", "..", "dbid:" + std::string(300, 'x')}) {
    // The server is taught the odd id and signs it in, so the code trade reaches the client with
    // it and the refusal has to come from the client.
    Test("/_test/account", {{"account_id", id}});
    Test("/_test/login", {{"account_id", id}});
    const DropboxPkce pkce = DropboxPkce::Fresh();
    const std::string redirect = "http://127.0.0.1:9/dropbox-auth";
    const auto linked = client_->finishAuthorization(
        pkce, redirect, CodeFromPage(client_->authorizationUrl(pkce, redirect)));
    EXPECT_FALSE(linked.ok()) << id;
  }
  EXPECT_TRUE(client_->linkedAccountIds().empty());
  // The existence check goes first because is_empty throws on a path that does not exist. A folder
  // that was never made passes as well as an empty one.
  EXPECT_FALSE(fs::exists(secrets_folder_) && !fs::is_empty(secrets_folder_));
}

TEST_F(DropboxClientTest, UnlinkRevokesOnTheServerThenForgetsTheSecret) {
  Link("dbid:AAA");
  // Shows that the account works before unlinking, so the failure at the end can be put down to
  // the unlink.
  ASSERT_TRUE(client_->getCurrentAccount("dbid:AAA").ok());
  ASSERT_TRUE(client_->unlink("dbid:AAA").ok());
  // Read right after unlink, while the revocation is still the latest request in the log.
  EXPECT_EQ(server_.Requests().back().path, "/2/auth/token/revoke");
  const nlohmann::json tokens = Test("/_test/tokens");
  EXPECT_TRUE(tokens["access"].empty());
  EXPECT_TRUE(tokens["refresh"].empty());
  // Looked up in the store directly, because the client's own list could be empty while the secret
  // stayed behind.
  EXPECT_FALSE(secrets_.Lookup(DropboxClient::kSecretService, "dbid:AAA").has_value());
  EXPECT_TRUE(client_->linkedAccountIds().empty());
  EXPECT_FALSE(client_->getCurrentAccount("dbid:AAA").ok());
}

// A link whose refresh token the secrets cannot keep (their folder a link,
// refused) is refused, and its tokens are ended at Dropbox: none stays live.
TEST_F(DropboxClientTest, ALinkThatCannotBeKeptLeavesNoLiveTokens) {
  // SetUp removed the folder and no secret has been stored since, so its path is free for the
  // link.
  const fs::path elsewhere = secrets_folder_.string() + "-elsewhere";
  fs::create_directories(elsewhere);
  fs::create_symlink(elsewhere, secrets_folder_);
  Test("/_test/login", {{"account_id", "dbid:AAA"}});
  const DropboxPkce pkce = DropboxPkce::Fresh();
  const std::string redirect = "http://127.0.0.1:9/dropbox-auth";
  const auto linked =
      client_->finishAuthorization(pkce, redirect, CodeFromPage(client_->authorizationUrl(pkce, redirect)));
  ASSERT_FALSE(linked.ok());
  // rfind with position 0 compares at the start only, so this asks for a prefix. What follows it
  // is the store's own reason and is left open.
  EXPECT_EQ(linked.error().description.rfind("The account could not be kept in the keyring: ", 0), 0u)
      << linked.error().description;
  EXPECT_TRUE(client_->linkedAccountIds().empty());
  // The trade itself succeeded on the server, so tokens did exist; both lists are empty only if
  // the client had them revoked after the store refused.
  const nlohmann::json tokens = Test("/_test/tokens");
  EXPECT_TRUE(tokens["access"].empty()) << tokens.dump();
  EXPECT_TRUE(tokens["refresh"].empty()) << tokens.dump();
  // Nothing may have been written through the link into the folder it points to.
  EXPECT_TRUE(fs::is_empty(elsewhere));
  fs::remove(secrets_folder_);
  fs::remove_all(elsewhere);
}

TEST_F(DropboxClientTest,
       ReauthorisingDropsAGoneSecretButKeepsAnAccountWhileTheStoreDoesNotAnswer) {
  Link("dbid:AAA");
  Link("dbid:BBB");
  // Removed behind the client's back: the setting still lists the id, and only the store knows
  // that its secret is gone.
  secrets_.Remove(DropboxClient::kSecretService, "dbid:AAA");
  // A fresh client of the next run: the table comes from the setting and the store.
  client_ = std::make_unique<DropboxClient>(Options());
  // kAll although an account was dropped, since the store did answer for both ids. "Gone" is a
  // definite answer; "unavailable" is not.
  EXPECT_EQ(client_->reauthorize(), DropboxClient::Restored::kAll);
  EXPECT_EQ(client_->linkedAccountIds(), std::vector<std::string>{"dbid:BBB"});
  // A refreshed access token serves the calls.
  const auto account = client_->getCurrentAccount("dbid:BBB");
  ASSERT_TRUE(account.ok());
  EXPECT_EQ(account.value().team_name, "Works");

  // A store that cannot be opened (its folder is a file) answers with an
  // error, not "none": the account stays, unauthorised, and is reported.
  fs::remove_all(secrets_folder_);
  WriteAll(secrets_folder_, "not a folder");
  client_ = std::make_unique<DropboxClient>(Options());
  EXPECT_EQ(client_->reauthorize(), DropboxClient::Restored::kSomeUnavailable);
  // Also shows that the first reauthorize wrote the shortened list back. Had the setting still
  // named dbid:AAA, it would return here, as no id is dropped while the store fails.
  EXPECT_EQ(client_->linkedAccountIds(), std::vector<std::string>{"dbid:BBB"});
  EXPECT_FALSE(client_->isAuthorized("dbid:BBB"));
  EXPECT_TRUE(client_->secretStoreUnavailable());
  fs::remove(secrets_folder_);
}

// Under tests/support/with_fake_secret_service.sh: a keyring that never
// answers ("silent"), dismisses its prompts ("dismiss") or leaves them
// unanswered ("unprompted").
class DropboxUnderAKeyringThatKeepsNothing : public DropboxClientTest {
 protected:
  void SetUp() override {
    const char* mode = std::getenv("FOLIVO_FAKE_SECRET_SERVICE");
    if (!mode) GTEST_SKIP() << "no fake keyring (run through tests/support/with_fake_secret_service.sh)";
    mode_ = mode;
    DropboxClientTest::SetUp();
    // The base SetUp may have skipped for want of a server, and its return does not end this
    // function.
    if (IsSkipped()) return;
    // The true asks for the keyring, with two short durations in place of the store's defaults so
    // that a keyring that stays mute costs little time. It uses the fixture's folder, where the
    // test then looks for anything written to files.
    keyring_ =
        std::make_unique<platform::secrets::SecretStore>(platform::secrets::SecretStore::Options{
            true, secrets_folder_.string(), std::chrono::milliseconds(500),
            std::chrono::milliseconds(1000)});
    auto options = Options();
    options.secrets = keyring_.get();
    // Replaces the client the base class built, which keeps its secrets in files.
    client_ = std::make_unique<DropboxClient>(options);
  }
  std::unique_ptr<platform::secrets::SecretStore> keyring_;
  std::string mode_;
};

TEST_F(DropboxUnderAKeyringThatKeepsNothing, ALinkTheKeyringDidNotKeepIsRefusedInWords) {
  // The app has asked the keyring before (who is signed in, at its start).
  EXPECT_FALSE(keyring_->Lookup("folivo.identity", "session").has_value());
  Test("/_test/login", {{"account_id", "dbid:AAA"}});
  const DropboxPkce pkce = DropboxPkce::Fresh();
  const std::string redirect = "http://127.0.0.1:9/dropbox-auth";
  const auto start = std::chrono::steady_clock::now();
  const auto linked =
      client_->finishAuthorization(pkce, redirect, CodeFromPage(client_->authorizationUrl(pkce, redirect)));
  // The bound catches a link that hangs on the keyring. It covers the code trade as well as the
  // store's deadlines.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12));
  const nlohmann::json tokens = Test("/_test/tokens");
  // A second store on the same folder that uses the files alone, so it shows whether a secret
  // ended up there whatever the keyring did.
  platform::secrets::SecretStore files({false, secrets_folder_.string()});
  if (mode_ == "silent") {
    // Kept in the owner-only files, as without a keyring.
    ASSERT_TRUE(linked.ok()) << linked.error().description;
    ASSERT_EQ(tokens["refresh"].size(), 1u);
    EXPECT_TRUE(client_->isAuthorized("dbid:AAA"));
    EXPECT_EQ(files.Lookup(DropboxClient::kSecretService, "dbid:AAA"), std::string(tokens["refresh"][0]));
    return;
  }
  // The "silent" mode has returned above, so two modes remain. A mode not in the table makes at()
  // throw, which fails the test instead of passing unnoticed.
  const std::map<std::string, std::string> said = {
      {"dismiss", "The account could not be kept in the keyring: The sign-in details could not be saved."},
      {"unprompted", "The account could not be kept in the keyring: The keyring did not answer in time, so the "
                     "sign-in details were not saved."}};
  // Said in those words alone (no token in them); not linked, and nothing
  // behind the keyring's back; the tokens no one keeps are ended at Dropbox.
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(linked.error().description, said.at(mode_));
  EXPECT_TRUE(client_->linkedAccountIds().empty());
  EXPECT_FALSE(files.Lookup(DropboxClient::kSecretService, "dbid:AAA").has_value());
  EXPECT_TRUE(tokens["access"].empty()) << tokens.dump();
  EXPECT_TRUE(tokens["refresh"].empty()) << tokens.dump();
}

// Under tests/support/with_secret_service.sh --prompts: a keyring locked
// since the session began, its unlock prompt answered by the user long
// after the deadline of a keyring that does not answer.
TEST_F(DropboxClientTest, ALinkSurvivesAnUnlockPromptTheUserAnswersLate) {
  if (!folivo::testing::KeyringShowsPrompts())
    GTEST_SKIP()
        << "no keyring with prompts (run through tests/support/with_secret_service.sh --prompts)";
  // Built without durations, so the store's default deadlines are the ones being tested.
  platform::secrets::SecretStore keyring({true, secrets_folder_.string()});
  auto options = Options();
  options.secrets = &keyring;
  client_ = std::make_unique<DropboxClient>(options);
  Test("/_test/login", {{"account_id", "dbid:AAA"}});
  const DropboxPkce pkce = DropboxPkce::Fresh();
  const std::string redirect = "http://127.0.0.1:9/dropbox-auth";
  // The code is fetched while the keyring is still open, which leaves only the trade and the
  // storing to meet the locked one.
  const std::string code = CodeFromPage(client_->authorizationUrl(pkce, redirect));
  ASSERT_TRUE(folivo::testing::RestartKeyringLocked());
  // Has to be set up before the call: finishAuthorization blocks this thread while the prompt is
  // open, so the answer must come from elsewhere, ten seconds later.
  folivo::testing::KeyringPromptAnswer user(std::chrono::seconds(10), "dropbox-link-10s");
  const auto linked = client_->finishAuthorization(pkce, redirect, code);
  EXPECT_TRUE(user.Shown()) << "the keyring showed no unlock prompt";
  ASSERT_TRUE(linked.ok()) << linked.error().description;
  EXPECT_TRUE(client_->isAuthorized("dbid:AAA"));
  // In the keyring, for the next run; nothing in the files.
  const nlohmann::json tokens = Test("/_test/tokens");
  ASSERT_EQ(tokens["refresh"].size(), 1u);
  // A new store object, so the token found is what another run would find and not something the
  // first store still remembered.
  platform::secrets::SecretStore next({true, secrets_folder_.string()});
  EXPECT_EQ(next.Lookup(DropboxClient::kSecretService, "dbid:AAA"),
            tokens["refresh"][0].get<std::string>());
  EXPECT_EQ(next.keeper(), platform::secrets::SecretStore::Keeper::kSecretService);
  EXPECT_TRUE(!fs::exists(secrets_folder_) || fs::is_empty(secrets_folder_));
}

TEST_F(DropboxClientTest, WithoutAnAppKeyNothingIsSent) {
  auto options = Options();
  options.app_key.clear();
  DropboxClient client(options);
  EXPECT_FALSE(client.isSetUp());
  EXPECT_EQ(client.authorizationUrl(DropboxPkce::Fresh(), "http://127.0.0.1:9/dropbox-auth"), "");
  // The failures below could have many causes; the unchanged request count is what shows that
  // nothing was sent.
  const std::size_t before = server_.Requests().size();
  const auto linked =
      client.finishAuthorization(DropboxPkce::Fresh(), "http://127.0.0.1:9/dropbox-auth", "code");
  ASSERT_FALSE(linked.ok());
  EXPECT_EQ(linked.error().kind, DropboxError::Kind::kNotSetUp);
  EXPECT_EQ(linked.error().description, "Dropbox is not set up on this computer");
  EXPECT_FALSE(client.getMetadata("dbid:AAA", "/a.pdf").ok());
  EXPECT_EQ(server_.Requests().size(), before);
}

TEST_F(DropboxClientTest, TokensGoOnlyToHttpsHosts) {
  const std::string account = Link("dbid:AAA");
  auto options = Options();
  // The same address and a port that is listening, but plain http, so the scheme is the one thing
  // that can cause the refusal.
  options.hosts.api = "http://127.0.0.1:" + std::to_string(server_.port());
  options.hosts.content = options.hosts.api;
  DropboxClient clear(options);
  // Loads the account from the setting and the shared store. The assertion after it rules out a
  // missing credential as the reason for the refusal.
  clear.reauthorize();
  ASSERT_TRUE(clear.isAuthorized(account));
  const std::size_t before = server_.Requests().size();
  const auto refused = clear.getCurrentAccount(account);
  ASSERT_FALSE(refused.ok());
  EXPECT_FALSE(clear.download(account, "/a.pdf", "/tmp/never").ok());
  EXPECT_EQ(server_.Requests().size(), before);
}

// What each endpoint puts on the wire: host, path, bearer, media type, the
// argument (in the header for content calls, ASCII only) compared parsed.
TEST_F(DropboxClientTest, WireTable) {
  const std::string account = Link("dbid:AAA");
  const std::string name = "/Docs/résumé ✓.pdf";
  const std::string rev = Put(account, name, "%PDF-1.4 one");
  // The server makes thumbnails of images only.
  Put(account, "/Docs/résumé ✓.png", "image");
  // Lower case in the folder name, unlike the path the file was put under: the server matches
  // paths without regard to case.
  const std::string image = "/docs/résumé ✓.png";
  const fs::path folder = fs::temp_directory_path() / ("dropbox-wire-" + std::to_string(getpid()));
  fs::create_directories(folder);
  // Twelve bytes, the offset the finish row expects in its cursor.
  WriteAll(folder / "up.pdf", "%PDF-1.4 new");

  // One call and the request it must cause. arg_header tells whether the argument is looked for in
  // the Dropbox-API-Arg header or in the body.
  struct Row {
    const char* what;
    std::function<bool()> call;
    const char* path;
    const char* content_type;  // nullptr: none sent
    bool arg_header;
    nlohmann::json argument;
  };
  const std::string lower = "/docs/résumé ✓.pdf";
  // The order matters. The download comes before the upload, so it still gets the old contents,
  // and the upload uses the revision from Put. "upload finish" makes no call of its own: it
  // examines the second request that the "upload start" row left in the log.
  const std::vector<Row> rows = {
      {"account", [&] { return client_->getCurrentAccount(account).ok(); },
       "/2/users/get_current_account", "application/json", false, nullptr},
      {"metadata",
       [&] { return client_->getMetadata(account, lower).ok(); },
       "/2/files/get_metadata",
       "application/json",
       false,
       {{"path", lower}}},
      {"list",
       [&] { return client_->listFolder(account, "/docs").ok(); },
       "/2/files/list_folder",
       "application/json",
       false,
       {{"path", "/docs"}}},
      {"download",
       [&] { return client_->download(account, lower, (folder / "d.pdf").string()).ok(); },
       "/2/files/download",
       nullptr,
       true,
       {{"path", lower}}},
      {"thumbnail",
       [&] {
         return client_->getThumbnail(account, image, "w128h128", (folder / "t.png").string()).ok();
       },
       "/2/files/get_thumbnail_v2",
       nullptr,
       true,
       {{"resource", {{".tag", "path"}, {"path", image}}},
        {"format", "png"},
        {"size", "w128h128"},
        {"mode", "strict"}}},
      {"upload start",
       [&] {
         // The file fits in one chunk of the default 8 MiB, so the start request carries all of it
         // and closes the session, with no append between start and finish.
         DropboxUploadEntry entry =
             Upload(folder / "up.pdf", name, DropboxUploadEntry::Mode::kUpdate, rev);
         entry.client_modified = "2026-12-28T10:00:00Z";
         // Two levels of success: the batch as a whole, and the one entry in it.
         const auto done = client_->uploadBatch(account, {entry});
         return done.ok() && done.value()[0].ok();
       },
       "/2/files/upload_session/start",
       "application/octet-stream",
       true,
       {{"close", true}}},
      {"upload finish",
       [] { return true; },
       "/2/files/upload_session/finish_batch_v2",
       "application/json",
       false,
       {{"entries",
         {{{"cursor", {{"session_id", "*"}, {"offset", 12}}},
           {"commit",
            {{"path", name},
             {"mode", {{".tag", "update"}, {"update", rev}}},
             {"autorename", false},
             {"client_modified", "2026-12-28T10:00:00Z"},
             {"mute", true}}}}}}}},
      {"link",
       [&] { return client_->sharedLink(account, lower).ok(); },
       "/2/sharing/create_shared_link_with_settings",
       "application/json",
       false,
       {{"path", lower}}},
  };
  for (const Row& row : rows) {
    // ASSERT ends the test at the first failed call, since later rows build on what earlier ones
    // did.
    ASSERT_TRUE(row.call()) << row.what;
    const auto requests = server_.Requests();
    // Points into the local copy of the log, which lives as long as this round of the loop.
    const TestServer::Request* seen = nullptr;
    // Has no break, so the last match wins: the latest request to that path, not one made earlier
    // while linking.
    for (std::size_t i = 0; i < requests.size(); ++i)
      if (requests[i].path == row.path) seen = &requests[i];
    ASSERT_TRUE(seen) << row.what;
    EXPECT_EQ(seen->method, "POST") << row.what;
    EXPECT_EQ(seen->headers.at("host"), server_.host()) << row.what;
    EXPECT_EQ(seen->headers.at("authorization").rfind("Bearer sl.", 0), 0u) << row.what;
    // Where a row gives nullptr the header must be absent altogether; an empty value would not do.
    if (row.content_type) {
      EXPECT_EQ(seen->headers.count("content-type") ? seen->headers.at("content-type") : "",
                row.content_type)
          << row.what;
    } else
      EXPECT_EQ(seen->headers.count("content-type"), 0u) << row.what;
    nlohmann::json argument;
    if (row.arg_header) {
      ASSERT_TRUE(seen->headers.count("dropbox-api-arg")) << row.what;
      const std::string& header = seen->headers.at("dropbox-api-arg");
      // The unsigned type matters: as plain char a byte of 0x80 or more could be negative and pass
      // the comparison. The limit shuts out DEL (0x7f) too.
      for (unsigned char c : header) EXPECT_LT(c, 0x7f) << row.what;
      argument = DropboxParseJson(header);
    } else {
      argument = DropboxParseJson(seen->body);
    }
    // The server makes up a session id for each upload, so it is replaced by the row's "*" before
    // comparing. The rest of the entry, offset included, is compared as sent.
    if (row.argument.contains("entries")) argument["entries"][0]["cursor"]["session_id"] = "*";
    // Compared as parsed JSON, so the order of members and the escaping make no difference.
    EXPECT_EQ(argument, row.argument) << row.what << ": " << argument.dump();
  }
  EXPECT_EQ(ReadAll(folder / "d.pdf"), "%PDF-1.4 one");
  // The eight signature bytes that begin a PNG file; the picture itself is the server's affair.
  EXPECT_EQ(ReadAll(folder / "t.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(ServerFile(account, name), "%PDF-1.4 new");
  EXPECT_EQ(DropboxApiArg({{"path", "/résumé ✓.pdf"}}),
            R"({"path":"/r\u00e9sum\u00e9 \u2713.pdf"})");
  // A character beyond U+FFFF needs a surrogate pair: U+1F4C4 less 0x10000 is 0xF4C4, whose upper
  // ten bits give d83d and lower ten dcc4. DEL is escaped as well, although JSON itself does not
  // ask for that.
  EXPECT_EQ(DropboxApiArg({{"path", "/\xf0\x9f\x93\x84\x7f"}}),
            R"({"path":"/\ud83d\udcc4\u007f"})");
  fs::remove_all(folder);
}

TEST_F(DropboxClientTest, AListingOfFivePagesArrivesOnceInOrderAndAFailedPageFailsIt) {
  const std::string account = Link("dbid:AAA");
  std::vector<std::string> expected;
  // One-digit names, so the order of creation is also the order by name.
  for (int i = 0; i < 10; ++i) {
    const std::string path = "/f" + std::to_string(i) + ".pdf";
    Put(account, path, "x");
    expected.push_back(path);
  }
  // "/" is accepted for the root just like the "" used further down. A limit of two entries
  // spreads ten files over five pages.
  const auto listed = client_->listFolder(account, "/", nullptr, 2);
  ASSERT_TRUE(listed.ok());
  std::vector<std::string> paths;
  for (const auto& entry : listed.value()) paths.push_back(entry.path_lower);
  EXPECT_EQ(paths, expected);
  int continuations = 0;
  for (const auto& request : server_.Requests())
    continuations += request.path == "/2/files/list_folder/continue";
  // The first page comes from list_folder and the other four from continue. A fifth continue would
  // mean that the client asked again after has_more had turned false.
  EXPECT_EQ(continuations, 4);

  Test("/_test/fail_continue", {{"after", 2}});
  const auto failed = client_->listFolder(account, "", nullptr, 2);
  // The pages that did arrive are not handed out: a caller could take a short list for the whole
  // folder and treat the rest as deleted.
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().status, 500);
  // A server failure must stay distinguishable from a folder that does not exist.
  EXPECT_FALSE(failed.error().isNotFound());

  const auto missing = client_->listFolder(account, "/nowhere");
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().isNotFound());
}

TEST_F(DropboxClientTest, AListingStopsAtARepeatedCursor) {
  const std::string account = Link("dbid:AAA");
  // From here the server gives this one answer to both the first request and the continuation.
  server_.Control({{"body", R"({"entries": [], "cursor": "same", "has_more": true})"}});
  const std::size_t before = server_.Requests().size();
  const auto listed = client_->listFolder(account, "");
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error().kind, DropboxError::Kind::kBadAnswer);
  // One list_folder, then one continue that brings the same cursor back. Without the check the
  // client would go on to max_pages, 1000 by default.
  EXPECT_EQ(server_.Requests().size() - before, 2u);
}

TEST_F(DropboxClientTest, BusyAnswersAreWaitedOutABoundedNumberOfTimes) {
  const std::string account = Link("dbid:AAA");
  // Two busy answers and then a real one, so the call succeeds on the third of its four attempts.
  Test("/_test/throttle", {{"count", 2}, {"retry_after", 7}});
  std::vector<double> told, told_elsewhere;
  {
    // The caller's notice hears of each wait before it; a notice of
    // another thread hears nothing of this thread's calls.
    const DropboxClient::WaitNotice notice([&](double seconds) {
      told.push_back(seconds);
      // At each notice the wait has not been recorded yet: at the first one, told holds one entry
      // and waits_ none.
      EXPECT_EQ(waits_.size() + 1, told.size()) << "told after the wait";
    });
    // Keeps the other thread, and with it that thread's notice, alive until this thread's call is
    // over.
    std::promise<void> close_other;
    std::thread other([&, closed = close_other.get_future()]() mutable {
      const DropboxClient::WaitNotice elsewhere([&](double seconds) { told_elsewhere.push_back(seconds); });
      closed.wait();
    });
    ASSERT_TRUE(client_->getCurrentAccount(account).ok());
    // Must come before the join, as the other thread waits for it and would never end.
    close_other.set_value();
    other.join();
  }
  EXPECT_EQ(waits_, (std::vector<double>{7, 7}));
  EXPECT_EQ(told, (std::vector<double>{7, 7}));
  EXPECT_TRUE(told_elsewhere.empty());

  // Emptied so that the list below holds the waits of the second call alone. Ten busy answers
  // outlast the four attempts, and 100000 seconds is far above the bound of 300.
  waits_.clear();
  Test("/_test/throttle", {{"count", 10}, {"retry_after", 100000}, {"status", 503}});
  const auto busy = client_->getCurrentAccount(account);
  ASSERT_FALSE(busy.ok());
  EXPECT_EQ(busy.error().status, 503);
  EXPECT_EQ(waits_,
            (std::vector<double>{300, 300, 300}));  // clamped, three waits for four attempts
}

TEST_F(DropboxClientTest, UploadsCommitInChunksAndTheServersAutorenameKeepsBoth) {
  auto options = Options();
  // Small enough that a file of twelve bytes needs several requests.
  options.upload_chunk_bytes = 5;
  // Replaced before linking, because the table of linked accounts belongs to the client object.
  client_ = std::make_unique<DropboxClient>(options);
  const std::string account = Link("dbid:AAA");
  const std::string old_rev = Put(account, "/Report.pdf", "theirs");
  const fs::path folder = fs::temp_directory_path() / ("dropbox-up-" + std::to_string(getpid()));
  fs::create_directories(folder);
  WriteAll(folder / "Report.pdf", "mine, twelve");
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;

  // Beside a same-named file (add, autorename), and over a file changed
  // elsewhere since our copy's revision (update, autorename): both kept.
  Put(account, "/Report.pdf", "theirs, changed");
  // The third file does not exist locally. It has to fail in its own place in the results, without
  // holding up the two before it.
  const std::vector<DropboxUploadEntry> entries = {
      Upload(folder / "Report.pdf", "/Report.pdf", DropboxUploadEntry::Mode::kAdd, "", true),
      Upload(folder / "Report.pdf", "/Report.pdf", DropboxUploadEntry::Mode::kUpdate, old_rev,
             true),
      Upload(folder / "missing.pdf", "/missing.pdf")};
  const auto done = client_->uploadBatch(
      account, entries,
      [&](std::int64_t sent, std::int64_t all) { progress.emplace_back(sent, all); });
  // The batch counts as successful although one entry failed; each entry carries its own outcome.
  ASSERT_TRUE(done.ok());
  ASSERT_EQ(done.value().size(), 3u);
  ASSERT_TRUE(done.value()[0].ok());
  EXPECT_EQ(done.value()[0].value().path_display, "/Report (1).pdf");
  ASSERT_TRUE(done.value()[1].ok());
  // "(2)" because the entry before it in the same batch has already taken "(1)".
  EXPECT_EQ(done.value()[1].value().path_display, "/Report (2).pdf");
  EXPECT_FALSE(done.value()[2].ok());
  EXPECT_EQ(ServerFile(account, "/Report.pdf"), "theirs, changed");
  EXPECT_EQ(ServerFile(account, "/Report (1).pdf"), "mine, twelve");
  int appends = 0;
  for (const auto& request : server_.Requests())
    appends += request.path == "/2/files/upload_session/append_v2";
  // The start request carries the first 5 bytes of a file, and two appends bring the next 5 and
  // the last 2.
  EXPECT_EQ(appends, 4);  // 12 bytes in chunks of 5, twice
  ASSERT_FALSE(progress.empty());
  // 24 is twice 12: the missing file adds nothing to the expected total, so progress still reaches
  // its end.
  EXPECT_EQ(progress.back(), (std::pair<std::int64_t, std::int64_t>{24, 24}));

  // A refusal without a call error is an error of its own.
  Test("/_test/upload_refuse", nlohmann::json::object());
  const auto refused = client_->uploadBatch(account, {Upload(folder / "Report.pdf", "/New.pdf")});
  // The call went through, and the refusal belongs to the entry. Its summary keeps the server's
  // own tags, so a caller can tell this reason from others.
  ASSERT_TRUE(refused.ok());
  ASSERT_FALSE(refused.value()[0].ok());
  EXPECT_EQ(refused.value()[0].error().kind, DropboxError::Kind::kRefused);
  EXPECT_EQ(refused.value()[0].error().summary, "path/disallowed_name");
  fs::remove_all(folder);
}

TEST_F(DropboxClientTest, DownloadsReportNotFoundAndCancelWithoutLeavingAFile) {
  const std::string account = Link("dbid:AAA");
  Put(account, "/a.pdf", std::string(5000, 'a'));
  const fs::path folder = fs::temp_directory_path() / ("dropbox-down-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const auto missing = client_->download(account, "/b.pdf", (folder / "b.pdf").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().isNotFound());
  EXPECT_FALSE(fs::exists(folder / "b.pdf"));

  // Holds back the answer, so that the cancel arrives while the client is waiting for it.
  server_.Control({{"delay", 5}});
  std::atomic<bool> cancel{false};
  // One more than the log holds now, which is the download about to be made.
  const std::size_t sent = server_.Requests().size() + 1;
  std::thread canceller([&] {
    // Raising the flag sooner could stop the download before it was sent, and the test would not
    // cover a running exchange.
    server_.WaitForRequests(sent);
    cancel = true;
  });
  const auto cancelled =
      client_->download(account, "/a.pdf", (folder / "a.pdf").string(), {}, &cancel);
  // Joined before the assertions: an ASSERT that returned with the thread still joinable would end
  // the whole program.
  canceller.join();
  ASSERT_FALSE(cancelled.ok());
  EXPECT_TRUE(cancelled.error().isCancelled());
  EXPECT_FALSE(fs::exists(folder / "a.pdf"));
  server_.Control(nlohmann::json::object());
  fs::remove_all(folder);
}

// A server that keeps sending past the size its listing gave is stopped at
// the listing's bound, said in words, and leaves no part of the file.
TEST_F(DropboxClientTest, ADownloadPastItsListedSizeIsStoppedAndSaidSo) {
  const std::string account = Link("dbid:AAA");
  const std::string bytes(30000, 'a');
  Put(account, "/a.pdf", bytes);
  const fs::path folder = fs::temp_directory_path() / ("dropbox-past-" + std::to_string(getpid()));
  fs::create_directories(folder);
  // whole tells whether the file should arrive. With 30000 bytes listed, an answer of 34000 passes
  // and one of 8418608 does not, so the bound lies somewhere between them.
  const struct {
    const char* name;
    int pad;  // bytes the server sends past the file
    std::optional<std::uint64_t> listed;
    bool whole;
  } rows[] = {
      {"an honest answer, listed", 0, bytes.size(), true},
      {"a little more than listed (changed since)", 4000, bytes.size(), true},
      {"8 MiB past a listing of 30 kB", 8 << 20, bytes.size(), false},
      {"8 MiB past, no listing: the cap alone", 8 << 20, std::nullopt, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Test("/_test/download_pad", {{"bytes", row.pad}});
    const fs::path to = folder / "a.pdf";
    // Removes the file of the row before, which would otherwise look like a part kept by a stopped
    // download.
    fs::remove(to);
    const auto answer = client_->download(account, "/a.pdf", to.string(), {}, nullptr, row.listed);
    EXPECT_EQ(answer.ok(), row.whole);
    EXPECT_FALSE(fs::exists(to.string() + ".part")) << "the partial file stays";
    if (row.whole) {
      // Where the answer is accepted, the surplus bytes are kept as part of the file: 30000 + 4000
      // in the second row.
      EXPECT_EQ(fs::file_size(to), bytes.size() + static_cast<std::size_t>(row.pad));
      continue;
    }
    EXPECT_FALSE(fs::exists(to)) << "a part of the file was kept";
    // The wrong outcome is already recorded above; going on would ask a successful result for its
    // error.
    if (answer.ok()) continue;
    EXPECT_EQ(answer.error().kind, DropboxError::Kind::kBadAnswer);
    EXPECT_EQ(answer.error().description, DropboxClient::kTooLargeText);
  }
  Test("/_test/download_pad", {{"bytes", 0}});
  fs::remove_all(folder);
}

// The test server's pad past a file ends soon after the client stops
// reading and goes (never the whole of a huge pad into a dead connection,
// which kept the server busy and its log growing for minutes).
TEST_F(DropboxClientTest, TheServersPadEndsWhenTheClientStopsReading) {
  const std::string account = Link("dbid:AAA");
  const std::string bytes(30000, 'a');
  Put(account, "/a.pdf", bytes);
  const fs::path folder = fs::temp_directory_path() / ("dropbox-pad-" + std::to_string(getpid()));
  fs::create_directories(folder);
  // 4 GiB. The shift is done in 64 bits because an int would overflow.
  Test("/_test/download_pad", {{"bytes", std::int64_t{1} << 32}});
  const auto answer = client_->download(account, "/a.pdf", (folder / "a.pdf").string(), {}, nullptr, bytes.size());
  EXPECT_FALSE(answer.ok());
  // Asked after the download: answered once the pad has ended.
  const std::int64_t sent = Test("/_test/download_pad").value("sent", std::int64_t{-1});
  EXPECT_GE(sent, 0);
  // 48 MiB leaves room for what buffers took in before the connection ended, yet is little more
  // than one percent of the pad.
  EXPECT_LT(sent, std::int64_t{48} << 20) << "pad sent into a connection the client left";
  Test("/_test/download_pad", {{"bytes", 0}});
  fs::remove_all(folder);
}

TEST_F(DropboxClientTest, ASharedLinkIsMadeOnceAndFoundAgain) {
  const std::string account = Link("dbid:AAA");
  Put(account, "/a.pdf", "x");
  const auto first = client_->sharedLink(account, "/a.pdf");
  ASSERT_TRUE(first.ok());
  const auto again = client_->sharedLink(account, "/a.pdf");
  ASSERT_TRUE(again.ok());
  // The second request must return the existing link and not fail because one was already made.
  EXPECT_EQ(again.value(), first.value());
  EXPECT_TRUE(client_->sharedLink(account, "/none.pdf").error().isNotFound());
}

TEST(DropboxRedirectListener, OnlyTheExactPathWithOurStateCountsThenItCloses) {
  // The port is known only after Open, so the addresses are built after it.
  DropboxRedirectListener listener;
  ASSERT_TRUE(listener.Open());
  const std::string base = "http://127.0.0.1:" + std::to_string(listener.port());
  EXPECT_EQ(listener.redirectUri(), base + "/dropbox-auth");
  // Filled by the browser thread and read after the join, so no lock is needed.
  std::vector<long> statuses;
  std::string page;
  std::thread browser([&] {
    // A wrong state, a wrong path and a path that merely begins like ours come first, so Wait has
    // to outlast them. The last target alone counts, and its %3D must arrive decoded, as "Z=1".
    for (const std::string target :
         {"/dropbox-auth?code=A&state=wrong", "/other?code=A&state=S1",
          "/dropbox-auth/x?code=A&state=S1", "/dropbox-auth?code=Z%3D1&state=S1"}) {
      HttpRequest request;
      request.url = base + target;
      const auto answer = HttpClient::Send(request);
      statuses.push_back(answer.status);
      page = answer.body;
    }
  });
  // Returns at the first request that counts; the 20 seconds only keep a broken listener from
  // hanging the test.
  const auto outcome = listener.Wait("S1", 20);
  // The page waits for the app to say whether the account was kept.
  listener.Answer(false, "The account could not be kept in the keyring: <reasons>");
  browser.join();
  // The reason is put into HTML, so its angle brackets must come out as entities and not as a tag.
  EXPECT_NE(
      page.find(
          "Dropbox was not linked: The account could not be kept in the keyring: &lt;reasons&gt;"),
      std::string::npos)
      << page;
  EXPECT_EQ(outcome.kind, DropboxRedirectListener::Outcome::Kind::kCode);
  EXPECT_EQ(outcome.code, "Z=1");
  EXPECT_EQ(statuses, (std::vector<long>{404, 404, 404, 200}));
  // Closed after the one answer.
  HttpRequest late;
  late.url = base + "/dropbox-auth?code=B&state=S1";
  // Even the right path and state get no answer now, as the connection itself fails.
  EXPECT_FALSE(HttpClient::Send(late).ok());

  DropboxRedirectListener denied;
  ASSERT_TRUE(denied.Open());
  std::thread refuser([&] {
    HttpRequest request;
    request.url = denied.redirectUri() + "?error=access_denied&state=S2";
    HttpClient::Send(request);
  });
  const auto refused = denied.Wait("S2", 20);
  // Ends without a call to Answer: a denial leaves the app nothing to decide, so the page is sent
  // at once.
  refuser.join();
  EXPECT_EQ(refused.kind, DropboxRedirectListener::Outcome::Kind::kDenied);
  EXPECT_EQ(refused.error, "access_denied");

  DropboxRedirectListener idle;
  ASSERT_TRUE(idle.Open());
  // Nobody connects here, so the short limit runs out.
  EXPECT_EQ(idle.Wait("S3", 0.2).kind, DropboxRedirectListener::Outcome::Kind::kTimedOut);
  // Already set before Wait begins, which must then end as cancelled and not sit out its 20
  // seconds.
  std::atomic<bool> cancel{true};
  DropboxRedirectListener cancelled;
  ASSERT_TRUE(cancelled.Open());
  EXPECT_EQ(cancelled.Wait("S4", 20, &cancel).kind,
            DropboxRedirectListener::Outcome::Kind::kCancelled);
}

}  // namespace
}  // namespace dropbox_client_test
}  // namespace folivo
