// The mail hand-over to a fake xdg-email on PATH that records its
// arguments: every field one argument, whatever it holds; without
// xdg-email nothing is handed over.
#include "platform/ui-gtk/mail_hand_over.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/testing.h"

namespace platform::ui::gtk {
namespace {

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
  void TearDown() override { ::setenv("PATH", savedPath_.c_str(), 1); }
  std::filesystem::path record() const { return folder_.path() / "arguments"; }
  std::vector<std::string> recorded() const {
    std::ifstream in(record(), std::ios::binary);
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
    return args;
  }

  folivo::testing::TemporaryDirectory folder_;
  std::string savedPath_;
};

TEST_F(FakeXdgEmail, EveryFieldIsOneArgument) {
  MailMessage message;
  message.subject = "Report \"final\"; rm -rf ~ $(id) `id` 'q'";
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
  args.erase(args.begin());
  EXPECT_EQ(args, expected);

  const std::optional<pid_t> process = StartXdgEmail(message);
  ASSERT_TRUE(process);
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

TEST_F(FakeXdgEmail, WithoutXdgEmailNothingIsHandedOver) {
  ::setenv("PATH", folder_.path().string().c_str(), 1);
  std::filesystem::remove(folder_.path() / "xdg-email");
  MailMessage message;
  message.subject = "x";
  EXPECT_FALSE(StartXdgEmail(message));
  EXPECT_FALSE(HandOverMail(message));
}

}  // namespace
}  // namespace platform::ui::gtk
