#include "platform/ui-gtk/mail_hand_over.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace platform::ui::gtk {

std::vector<std::string> XdgEmailArguments(const MailMessage& message) {
  std::vector<std::string> args{"xdg-email", "--utf8"};
  const auto add = [&args](const char* option, const std::string& value) {
    if (value.empty()) return;
    args.push_back(option);
    args.push_back(value);
  };
  for (const std::string& to : message.to) add("--to", to);
  for (const std::string& cc : message.cc) add("--cc", cc);
  for (const std::string& bcc : message.bcc) add("--bcc", bcc);
  add("--subject", message.subject);
  add("--body", message.body);
  for (const MailAttachment& attachment : message.attachments) add("--attach", attachment.path);
  return args;
}

std::optional<pid_t> StartXdgEmail(const MailMessage& message) {
  std::vector<std::string> args = XdgEmailArguments(message);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The mail program's chatter stays out of the application's output.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t process = 0;
  const int error = posix_spawnp(&process, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return std::nullopt;
  return process;
}

int WaitForXdgEmail(pid_t process) {
  int status = 0;
  while (waitpid(process, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HandOverMail(const MailMessage& message) {
  const std::optional<pid_t> process = StartXdgEmail(message);
  if (!process) return false;
  std::thread([pid = *process] { WaitForXdgEmail(pid); }).detach();
  return true;
}

}  // namespace platform::ui::gtk
