// Mail sharing: mailto: URLs applied to a mail (checked against Python's
// own URL parsing on RFC 6068's examples), files and texts handed to the
// mail program, the no-mail alert, and temporary copies kept until exit.
#include "viewer/ui/pkn_mail_share.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/ui/alert_controller.h"
#include "platform/ui/application.h"
#include "platform/ui/recording_back_end.h"
#include "platform/ui/ui_test_support.h"
#include "tests/support/testing.h"
#include "viewer/core/testing/viewer_testing.h"
#include "viewer/ui/pv_string.h"

namespace folivo {
namespace {

using platform::ui::MailMessage;
using Strings = std::vector<std::string>;

// One URL and the whole mail expected of it; the lists are compared in order.
struct MailtoCase {
  const char* url;
  Strings to, cc, bcc;
  const char* subject;
  const char* body;
};

TEST(PKNMailShareTest, MailtoURLs) {
  // In "cc=x&cc=y,z" the second cc replaces the first, leaving y and z. In "a,,b?to=&to=c" the
  // path gives a and b, the empty to adds nobody and the last one adds c. "Body" without "=" still
  // counts as given and empties the body.
  const MailtoCase cases[] = {
      {"mailto:first,second?cc=third&subject=Hi%20there", {"first", "second"}, {"third"}, {},
       "Hi there", "before"},
      // An empty first part names nobody.
      {"mailto:?to=first", {"first"}, {}, {}, "before", "before"},
      // An encoded comma stays inside its address.
      {"mailto:%22Doe%2C%20J%22%40example.org,b@example.org",
       {"\"Doe, J\"@example.org", "b@example.org"}, {}, {}, "before", "before"},
      {"mailto:a@example.org?SUBJECT=x&Body", {"a@example.org"}, {}, {}, "x", ""},
      {"mailto:a@example.org?cc=x&cc=y,z&bcc=w,,v", {"a@example.org"}, {"y", "z"}, {"w", "v"},
       "before", "before"},
      {"mailto:a,,b?to=&to=c&x-extra=1", {"a", "b", "c"}, {}, {}, "before", "before"},
      {"mailto:a?subject=one?two", {"a"}, {}, {}, "one", "before"},
      {"mailto:a?subject=bad%zzcode", {"a"}, {}, {}, "bad%zzcode", "before"},
      {"mailto:a?subject=nul%00byte", {"a"}, {}, {}, "nulbyte", "before"},
  };
  for (const MailtoCase& c : cases) {
    SCOPED_TRACE(c.url);
    MailMessage message;
    // "before" marks a field that the URL must leave alone: a case that expects "before" has no
    // such parameter, while one that expects "" has it without a value.
    message.subject = "before";
    message.body = "before";
    PKNMailShare::processMailToURL(c.url, message);
    EXPECT_EQ(message.to, c.to);
    EXPECT_EQ(message.cc, c.cc);
    EXPECT_EQ(message.bcc, c.bcc);
    EXPECT_EQ(message.subject, c.subject);
    EXPECT_EQ(message.body, c.body);
  }
}

TEST(PKNMailShareTest, OtherSchemesChangeNothing) {
  // Each URL fails the scheme test in its own way: another scheme, capitals, no colon, no text at
  // all, and an x where the colon belongs. Had one passed, its recipients would have replaced
  // "kept".
  for (const char* url : {"http://example.org/?to=x", "MAILTO:a@example.org", "mailto", "",
                          "mailtox:a@example.org"}) {
    MailMessage message;
    message.to = {"kept"};
    PKNMailShare::processMailToURL(url, message);
    EXPECT_EQ(message.to, Strings{"kept"}) << url;
  }
}

// RFC 6068's examples (sections 6.1 and 6.2), and what Python's
// urllib.parse makes of them.
TEST(PKNMailShareTest, RfcExamplesAgreeWithPython) {
  const std::optional<std::string> python = folivo::testing::PythonWith("urllib.parse,json");
  if (!python) GTEST_SKIP() << "no Python";
  // Besides plain fields these hold encoded "%", "?", "&", quotes and backslashes, multi-byte
  // UTF-8, an encoded line break, and parameters that a mail has no field for, which both sides
  // must pass over.
  const Strings urls = {
      "mailto:chris@example.com",
      "mailto:infobot@example.com?subject=current-issue",
      "mailto:infobot@example.com?body=send%20current-issue",
      "mailto:infobot@example.com?body=send%20current-issue%0D%0Asend%20index",
      "mailto:list@example.org?In-Reply-To=%3C3469A91.D10AF4C@example.com%3E",
      "mailto:majordomo@example.com?body=subscribe%20bamboo-l",
      "mailto:joe@example.com?cc=bob@example.com&body=hello",
      "mailto:gorby%25kremvax@example.com",
      "mailto:unlikely%3Faddress@example.com?blat=foop",
      "mailto:Mike%26family@example.org",
      "mailto:%22not%40me%22@example.org",
      "mailto:%22oh%5C%5Cno%22@example.org",
      "mailto:%22%5C%5C%5C%22it's%5C%20ugly%5C%5C%5C%22%22@example.org",
      "mailto:user@example.org?subject=caf%C3%A9",
      "mailto:user@example.org?subject=%3D%3Futf-8%3FQ%3Fcaf%3DC3%3DA9%3F%3D",
      "mailto:user@example.org?subject=%3D%3Fiso-8859-1%3FQ%3Fcaf%3DE9%3F%3D",
      "mailto:user@%E7%B4%8D%E8%B1%86.example.org?subject=Test&body=NATTO",
      "mailto:%E7%B4%8D%E8%B1%86@%E7%B4%8D%E8%B1%86.example.org?subject=Test&body=NATTO",
      "mailto:?to=addr1@an.example,addr2@an.example",
      "mailto:addr1@an.example,addr2@an.example",
      "mailto:addr1@an.example?to=addr2@an.example",
  };
  // The script splits the path at commas before decoding, as processMailToURL does, but parse_qsl
  // decodes a query value before the script splits it. An encoded comma inside to, cc or bcc in
  // the query would therefore make the two differ; none of the URLs above has one, and a new one
  // should not either.
  const std::string script = R"(import json, sys
from urllib.parse import urlsplit, parse_qsl, unquote
out = []
for url in sys.argv[1:]:
    parts = urlsplit(url)
    mail = {'to': [unquote(a) for a in parts.path.split(',') if a], 'cc': [], 'bcc': [],
            'subject': '', 'body': ''}
    for key, value in parse_qsl(parts.query, keep_blank_values=True):
        key = key.lower()
        if key in ('to', 'cc', 'bcc'):
            found = [a for a in value.split(',') if a]
            mail[key] = mail[key] + found if key == 'to' else found
        elif key in ('subject', 'body'):
            mail[key] = value
    out.append(mail)
print(json.dumps(out))
)";
  // Quoting is needed for the script's line breaks and for URLs with "&" or an apostrophe, which
  // the shell would otherwise act on.
  std::string command = *python + " -c " + folivo::testing::ShellQuote(script);
  for (const std::string& url : urls) command += " " + folivo::testing::ShellQuote(url);
  const auto result = folivo::testing::RunCommand(command);
  ASSERT_EQ(result.exit_code, 0);
  const nlohmann::json peer = nlohmann::json::parse(result.out);
  // Checked before the loop, which pairs the answers with the URLs by index.
  ASSERT_EQ(peer.size(), urls.size());
  for (std::size_t i = 0; i < urls.size(); ++i) {
    SCOPED_TRACE(urls[i]);
    // Starts with empty fields, as the script's mail does, so a field the URL leaves out compares
    // equal.
    MailMessage ours;
    PKNMailShare::processMailToURL(urls[i], ours);
    EXPECT_EQ(ours.to, peer[i]["to"].get<Strings>());
    EXPECT_EQ(ours.cc, peer[i]["cc"].get<Strings>());
    EXPECT_EQ(ours.bcc, peer[i]["bcc"].get<Strings>());
    EXPECT_EQ(ours.subject, peer[i]["subject"].get<std::string>());
    EXPECT_EQ(ours.body, peer[i]["body"].get<std::string>());
  }
}

// Gives a test a recording screen with a key window, a root controller for alerts to appear on,
// and a cache folder of its own. The destructor undoes the global parts: the key window, the app
// and the environment variable.
struct MailScene {
  platform::ui::testing::ManualMainLoop m;
  platform::ui::RecordingBackEnd screen{{1024, 768}};
  std::shared_ptr<platform::ui::ViewController> root =
      std::make_shared<platform::ui::ViewController>();
  folivo::testing::TemporaryDirectory cache;
  std::string savedCache;
  MailScene() {
    // The cache is redirected before the test first calls PKNMailShare::shared(), whose
    // constructor deletes the folder of temporary copies; otherwise it would delete the one in the
    // user's real cache.
    if (const char* c = std::getenv("XDG_CACHE_HOME")) savedCache = c;
    ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    KNApp::Register(new folivo::testing::TestApp);
    screen.window()->set_root_view_controller(root);
    // present looks for the key window and takes the no-mail path when there is none, so each
    // handover below depends on this.
    platform::ui::Application::Shared().set_key_window(screen.window());
  }
  ~MailScene() {
    // An alert left open by the test is dismissed without animation, and the loop is then advanced
    // so that pending work runs while the window and the root still exist.
    if (auto* presented = root->presented_view_controller()) presented->Dismiss(false);
    m.loop.AdvanceBy(1);
    platform::ui::Application::Shared().set_key_window(nullptr);
    KNApp::Destroy();
    // An empty savedCache stands for a variable that was not set, so it is removed rather than set
    // to an empty path.
    if (savedCache.empty()) ::unsetenv("XDG_CACHE_HOME");
    else ::setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
  }
  // The alert on show, or null when nothing is presented or when what is presented is no alert. It
  // advances the loop first, so that work still waiting there, such as a late report from the mail
  // helper, is done before the look.
  platform::ui::AlertController* alert() {
    m.loop.AdvanceBy(1);
    return dynamic_cast<platform::ui::AlertController*>(root->presented_view_controller());
  }
};

TEST(PKNMailShareTest, AFileIsHandedOverWithItsMailtoFields) {
  MailScene scene;
  // The URL names a recipient and a copy but no subject, so the subject made from the title must
  // survive.
  ASSERT_TRUE(PKNMailShare::shared().emailFileAtURL(
      "/docs/Report 1.pdf", "Report 1.pdf", "mailto:boss@example.org?cc=me@example.org"));
  ASSERT_EQ(scene.screen.mails().size(), 1u);
  const MailMessage& mail = scene.screen.mails()[0];
  EXPECT_EQ(mail.subject, formatWithArgument(viewerString("IDS_EMAILING_STR"), "Report 1.pdf"));
  // The comparison above builds its expected text with the same function, so it would also hold if
  // that function dropped the title; this line rules that out.
  EXPECT_NE(mail.subject.find("Report 1.pdf"), std::string::npos);
  EXPECT_EQ(mail.to, Strings{"boss@example.org"});
  EXPECT_EQ(mail.cc, Strings{"me@example.org"});
  ASSERT_EQ(mail.attachments.size(), 1u);
  EXPECT_EQ(mail.attachments[0].path, "/docs/Report 1.pdf");
  EXPECT_EQ(mail.attachments[0].fileName, "Report 1.pdf");
  // The type follows from the title's ".pdf"; there is no file at this path.
  EXPECT_EQ(mail.attachments[0].mimeType, "application/pdf");
  EXPECT_EQ(scene.alert(), nullptr);

  // A title without an extension gives no type, which becomes an empty string, and without a URL
  // nobody is filled in as recipient.
  ASSERT_TRUE(PKNMailShare::shared().emailFileAtURL("/docs/notes", "notes", std::nullopt));
  EXPECT_EQ(scene.screen.mails().back().attachments[0].mimeType, "");
  EXPECT_TRUE(scene.screen.mails().back().to.empty());

  // The text becomes the body as it stands, with its line break, and the title is the whole
  // subject, without the wording used for files.
  ASSERT_TRUE(PKNMailShare::shared().emailContent("Line one\nLine two", "A title"));
  EXPECT_EQ(scene.screen.mails().back().subject, "A title");
  EXPECT_EQ(scene.screen.mails().back().body, "Line one\nLine two");
  EXPECT_TRUE(scene.screen.mails().back().attachments.empty());
}

TEST(PKNMailShareTest, WithoutAMailProgramTheNoMailAlert) {
  MailScene scene;
  // The back end refuses the mail at once, so present itself shows the alert and returns false.
  scene.screen.set_composes_mail(false);
  EXPECT_FALSE(PKNMailShare::shared().emailContent("text", "title"));
  platform::ui::AlertController* alert = scene.alert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), viewerString("IDS_NO_EMAIL_CONFIGURED"));
  // With no words from a helper the message is the advice alone, without blank lines before it.
  EXPECT_EQ(alert->message(), viewerString("IDS_NO_EMAIL_CONFIGURED_HOW_TO_FIX"));
  EXPECT_TRUE(scene.screen.mails().empty());
}

TEST(PKNMailShareTest, AHelperThatFindsNoMailProgramShowsTheNoMailAlert) {
  MailScene scene;
  // Here the handover succeeds and the refusal comes afterwards through the finish callback, which
  // is why the call below still returns true.
  scene.screen.set_mail_taken(false);
  EXPECT_TRUE(PKNMailShare::shared().emailContent("text", "title"));
  platform::ui::AlertController* alert = scene.alert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), viewerString("IDS_NO_EMAIL_CONFIGURED"));
  EXPECT_EQ(alert->message(), viewerString("IDS_NO_EMAIL_CONFIGURED_HOW_TO_FIX"));
}

// The helper's own words on why come first, and the caller's way instead
// (the share menu's Save a Copy) is the alert's other button.
TEST(PKNMailShareTest, TheNoMailAlertNamesTheHelpersFailureAndOffersWhatCanBeDoneInstead) {
  MailScene scene;
  const std::string said = "xdg-email: no method available for opening 'mailto:?subject=x'";
  // The second argument is the failure text that the finish callback receives.
  scene.screen.set_mail_taken(false, said);
  int saved = 0, declined = 0;
  EXPECT_TRUE(PKNMailShare::shared().emailFileAtURL(
      "/tmp/report.pdf", "report.pdf", std::nullopt,
      PKNMailShare::Instead{"Save a Copy\u2026", [&saved] { ++saved; }, [&declined] { ++declined; }}));
  platform::ui::AlertController* alert = scene.alert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->title(), viewerString("IDS_NO_EMAIL_CONFIGURED"));
  // The helper's words and the advice are separate paragraphs, joined by one blank line.
  EXPECT_EQ(alert->message(), said + "\n\n" + viewerString("IDS_NO_EMAIL_CONFIGURED_HOW_TO_FIX"));
  std::vector<std::string> titles;
  for (const platform::ui::AlertAction& action : alert->actions()) titles.push_back(action.title);
  // The order matters as well: OK, set as the cancel button, comes before the caller's button.
  EXPECT_EQ(titles, (std::vector<std::string>{viewerString("IDS_OK_STR"), "Save a Copy\u2026"}));
  // Runs each button's handler once, so a count of one apiece shows that each callback sits on a
  // button and that neither sits on both.
  for (const platform::ui::AlertAction& action : alert->actions())
    if (action.handler) action.handler(action);
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(declined, 1);
}

TEST(PKNMailShareTest, TemporaryCopiesStayUntilExitOrTheNextStart) {
  MailScene scene;
  // This call also makes the shared instance if no earlier test did, so its clearing of old copies
  // is over before the copy below is written.
  const std::filesystem::path folder = PKNMailShare::shared().makeTemporaryCopyFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.parent_path(), PKNMailShare::temporaryCopiesFolder());
  // Three levels up from the new folder: first the folder of all copies, then the application's
  // cache folder, then the cache root that the scene set.
  EXPECT_EQ(folder.parent_path().parent_path().parent_path(), scene.cache.path());
  const std::filesystem::path copy = folder / "Flattened.pdf";
  std::ofstream(copy) << "%PDF-1.7\n";
  ASSERT_TRUE(PKNMailShare::shared().emailFileAtURL(copy.string(), "Flattened.pdf", std::nullopt));
  // Handed over, yet still there for the mail program to read.
  EXPECT_TRUE(std::filesystem::exists(copy));
  // Each call makes a new folder, so two copies with the same file name do not overwrite each
  // other.
  EXPECT_NE(PKNMailShare::shared().makeTemporaryCopyFolder(), folder);
  // Stands in for the exit or the next start, both of which call this function. It removes the
  // common folder itself and not just what is in it.
  PKNMailShare::removeTemporaryCopies();
  EXPECT_FALSE(std::filesystem::exists(PKNMailShare::temporaryCopiesFolder()));
}

}  // namespace
}  // namespace folivo
