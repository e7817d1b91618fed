// The mail hand-over to a fake xdg-email on PATH that records its
// arguments: every field one argument, whatever it holds; without
// xdg-email nothing is handed over.
#include "platform/ui-gtk/mail_hand_over.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/ui-gtk/testing/private_bus.h"
#include "tests/support/testing.h"

namespace platform::ui::gtk {
namespace {

// Puts a script named xdg-email in a temporary folder at the front of PATH, where posix_spawnp
// finds it before an installed one. The script ends each argument with a NUL, the one byte an
// argument cannot hold, so newlines and quotes in a field come back unchanged.
class FakeXdgEmail : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* path = std::getenv("PATH")) savedPath_ = path;
    const std::filesystem::path script = folder_.path() / "xdg-email";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \""
                          << record().string() << "\"\nexit 0\n";
    ::chmod(script.c_str(), 0755);
    ::setenv("PATH", (folder_.path().string() + ":" + savedPath_).c_str(), 1);
  }
  // The environment belongs to the whole process, so later tests would otherwise search a folder
  // that is gone.
  void TearDown() override { ::setenv("PATH", savedPath_.c_str(), 1); }
  std::filesystem::path record() const { return folder_.path() / "arguments"; }
  std::vector<std::string> recorded() const {
    std::ifstream in(record(), std::ios::binary);
    std::vector<std::string> args;
    // Since each argument ends in a NUL rather than being parted by one, the last read fails
    // cleanly and adds no empty argument.
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    return args;
  }

  folivo::testing::TemporaryDirectory folder_;
  std::string savedPath_;
};

TEST_F(FakeXdgEmail, EveryFieldIsOneArgument) {
  MailMessage message;
  message.subject = "Report \"final\"; rm -rf ~ $(id) `id` 'q'";
  // The empty recipient must vanish together with its --to, while the one that starts with a dash
  // must stay the value of the option before it.
  message.to = {"a@example.org", "", "-b@example.org"};
  message.cc = {"c@example.org"};
  message.bcc = {"d@example.org"};
  message.body = "Line one\nLine two; & | >";
  const std::filesystem::path attachment = folder_.path() / "Report 1.pdf";
  std::ofstream(attachment) << "%PDF-1.7\n";
  message.attachments.push_back({attachment.string(), "application/pdf", "Report 1.pdf"});

  const std::vector<std::string> expected = {
      "--utf8",  "--to",     "a@example.org",   "--to",       "-b@example.org",
      "--cc",    "c@example.org", "--bcc",      "d@example.org", "--subject",
      message.subject, "--body", message.body, "--attach", attachment.string()};
  std::vector<std::string> args = XdgEmailArguments(message);
  ASSERT_FALSE(args.empty());
  EXPECT_EQ(args[0], "xdg-email");
  // The script records "$@", which leaves out the program's name, so one expected list serves both
  // checks.
  args.erase(args.begin());
  EXPECT_EQ(args, expected);

  const std::optional<pid_t> process = StartXdgEmail(message);
  ASSERT_TRUE(process);
  // The wait also makes sure that the record is complete before it is read.
  EXPECT_EQ(WaitForXdgEmail(*process), 0);
  EXPECT_EQ(recorded(), expected);
}

TEST_F(FakeXdgEmail, EmptyFieldsAreLeftOut) {
  MailMessage message;
  message.body = "only a body";
  const std::optional<pid_t> process = StartXdgEmail(message);
  ASSERT_TRUE(process);
  EXPECT_EQ(WaitForXdgEmail(*process), 0);
  EXPECT_EQ(recorded(), (std::vector<std::string>{"--utf8", "--body", "only a body"}));
}

// HandOverMail with no portal to ask, whose answer is pumped out of the
// main loop. The still-running mark is set far off unless a test wants it,
// so the answer comes from xdg-email's exit alone.
std::optional<bool> handOverAndWait(const MailMessage& message,
                                    unsigned stillRunningSeconds = 3600) {
  // The callback writes to this local by reference, so once a hand-over has started the function
  // may not return before the answer is in. When the start fails, the callback is never called and
  // none is returned.
  std::optional<bool> answer;
  if (!HandOverMailThrough(nullptr, message, [&answer](bool taken, const std::string&) { answer = taken; },
                           stillRunningSeconds))
    return std::nullopt;
  while (!answer) g_main_context_iteration(nullptr, TRUE);
  return answer;
}

// Replaces the recording script with one whose body each test chooses, so that the exit status,
// the error output and the running time can be set.
class XdgEmailExit : public FakeXdgEmail {
 protected:
  void writeScript(const std::string& body) {
    const std::filesystem::path script = folder_.path() / "xdg-email";
    // The temporary stream closes at the end of the statement, so the script is complete on disk
    // before it is run.
    std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
    ::chmod(script.c_str(), 0755);
  }
};

// xdg-email's exit tells whether a mail program took the mail: 0 it did,
// 3 no mail tool is set up, 4 the one set up failed.
TEST_F(XdgEmailExit, TheExitStatusIsTheAnswer) {
  MailMessage message;
  message.subject = "x";
  for (const auto& [status, taken] : std::vector<std::pair<int, bool>>{{0, true}, {3, false}, {4, false}}) {
    writeScript("exit " + std::to_string(status));
    EXPECT_EQ(handOverAndWait(message), std::optional<bool>(taken)) << "exit " << status;
  }
}

// A failure comes with the last line xdg-email wrote to its error output,
// however much it wrote before; a hand-over that went through with none.
TEST_F(XdgEmailExit, AFailureComesWithXdgEmailsLastWords) {
  MailMessage message;
  message.subject = "x";
  const auto failure = [&] {
    // Optional, so that an answer with an empty text can be told from no answer yet.
    std::optional<std::string> said;
    EXPECT_TRUE(HandOverMailThrough(nullptr, message,
                                    [&said](bool, const std::string& failure) { said = failure; }, 3600));
    while (!said) g_main_context_iteration(nullptr, TRUE);
    return *said;
  };
  // The 2000 lines of at least 25 bytes make over 50,000 bytes, far more than the 4096 that are
  // read back, so the tail starts amid the noise and only its last line may be returned.
  writeScript("i=0; while [ $i -lt 2000 ]; do echo \"www-browser: not found $i\" >&2; i=$((i+1)); done\n"
              "echo \"xdg-email: no method available for opening 'mailto:?subject=x'\" >&2\nexit 3");
  EXPECT_EQ(failure(), "xdg-email: no method available for opening 'mailto:?subject=x'");
  // Error output alone is no failure: with exit status 0 the text is not passed on.
  writeScript("echo 'said on the way' >&2\nexit 0");
  EXPECT_EQ(failure(), "");
}

TEST_F(XdgEmailExit, AnXdgEmailThatWaitsForItsMailProgramHandsOver) {
  const std::filesystem::path pidFile = folder_.path() / "pid";
  // The shell writes its own process id and then becomes sleep through exec, so the id in the file
  // is that of the very process the watch follows.
  writeScript("echo $$ > \"" + pidFile.string() + "\"\nexec sleep 600");
  MailMessage message;
  message.subject = "x";
  // With a mark of 0 seconds the timer fires while sleep still has minutes to go, so the answer is
  // true without an exit.
  EXPECT_EQ(handOverAndWait(message, 0), std::optional<bool>(true));
  // The waiting helper is still reaped once it ends.
  pid_t process = 0;
  // The answer can come before the shell has written its id. Until then process stays 0, and the
  // loop tries for about 10 seconds (1000 times 10 ms).
  for (int tries = 0; tries < 1000 && !process; ++tries) {
    std::ifstream(pidFile) >> process;
    if (!process) ::usleep(10000);
  }
  ASSERT_GT(process, 0);
  ::kill(process, SIGTERM);
  // Signal 0 only asks whether the process exists, and a dead but unreaped child still does. The
  // loop therefore ends early only once the child watch, run by these iterations, has reaped it.
  for (int tries = 0; tries < 1000 && ::kill(process, 0) == 0; ++tries) {
    g_main_context_iteration(nullptr, FALSE);
    ::usleep(10000);
  }
  EXPECT_NE(::kill(process, 0), 0) << "xdg-email was left unreaped";
}

TEST_F(FakeXdgEmail, WithoutXdgEmailNothingIsHandedOver) {
  ::setenv("PATH", folder_.path().string().c_str(), 1);
  // PATH now holds this folder alone, so with the fake removed an installed xdg-email cannot be
  // found either.
  std::filesystem::remove(folder_.path() / "xdg-email");
  MailMessage message;
  message.subject = "x";
  EXPECT_FALSE(StartXdgEmail(message));
  // A false return means that the callback was dropped uncalled, which the failure inside it
  // checks.
  EXPECT_FALSE(HandOverMailThrough(nullptr, message,
                                   [](bool, const std::string&) { ADD_FAILURE() << "no answer was due"; }, 3));
}

}  // namespace
}  // namespace platform::ui::gtk

namespace platform::ui::gtk {
namespace {

using testing::PrivateBus;

TEST_F(PrivateBus, ThePortalGetsTheSameFields) {
  if (!startPortal("fake_email_portal.py")) GTEST_SKIP() << "no Python with GObject introspection for the fake portal";
  MailMessage message;
  message.subject = "Report \"final\"; rm -rf ~";
  // The empty address must be missing from the list the portal gets, just as it is from
  // xdg-email's arguments.
  message.to = {"a@example.org", ""};
  message.cc = {"c@example.org"};
  message.bcc = {"d@example.org"};
  message.body = "Line one\nLine two";
  const std::filesystem::path attachment = folder_.path() / "Report 1.pdf";
  std::ofstream(attachment) << "%PDF-1.7\n";
  message.attachments.push_back({attachment.string(), "application/pdf", "Report 1.pdf"});
  ASSERT_TRUE(ComposeThroughPortal(message, bus_));

  std::ifstream in(record());
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  const nlohmann::json options = nlohmann::json::parse(line);
  EXPECT_EQ(options["addresses"], (std::vector<std::string>{"a@example.org"}));
  EXPECT_EQ(options["cc"], (std::vector<std::string>{"c@example.org"}));
  EXPECT_EQ(options["bcc"], (std::vector<std::string>{"d@example.org"}));
  EXPECT_EQ(options["subject"], message.subject);
  EXPECT_EQ(options["body"], message.body);
  // The expected value is the file's content, not its path: the attachment has to arrive as a
  // descriptor that can be read.
  EXPECT_EQ(options["attachment_fds"], (std::vector<std::string>{"%PDF-1.7\n"}));
}

TEST_F(PrivateBus, WithoutAPortalNothingIsComposed) {
  MailMessage message;
  message.subject = "x";
  // The bus is there but no portal is on it, so the call itself fails; the null bus below is
  // turned away before a call is made.
  EXPECT_FALSE(ComposeThroughPortal(message, bus_));
  EXPECT_FALSE(ComposeThroughPortal(message, nullptr));
  // A missing attachment is refused before anything is asked.
  message.attachments.push_back({(folder_.path() / "none.pdf").string(), "", "none.pdf"});
  EXPECT_FALSE(ComposeThroughPortal(message, bus_));
}

}  // namespace
}  // namespace platform::ui::gtk
