/*
 * Hands a mail to the desktop by a D-Bus call to the Email portal and, when that fails, by a
 * spawned xdg-email. The portal's answer is known before the hand-over returns; xdg-email's comes
 * later from the GLib main loop, which the caller must keep running. A heap-allocated watch ties
 * together the child's exit, a timer and the file that catches its error output, and lives until
 * the exit is seen. A hand-over that returns false does not call the callback.
 */
#include "platform/ui-gtk/mail_hand_over.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

extern char** environ;

namespace platform::ui::gtk {

std::vector<std::string> XdgEmailArguments(const MailMessage& message) {
  std::vector<std::string> args{"xdg-email", "--utf8"};
  // Option and value are separate entries, so a value with spaces, quotes or a leading dash stays
  // whole: recipients "a", "" and "-b" give --to a --to -b.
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

std::optional<pid_t> StartXdgEmail(const MailMessage& message, int error_output) {
  std::vector<std::string> args = XdgEmailArguments(message);
  // These pointers lead into the strings of args, so args must stay unchanged until the spawn has
  // returned.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The mail program's chatter stays out of the application's output; its
  // complaints are kept where asked, to be told if it fails.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (error_output >= 0) posix_spawn_file_actions_adddup2(&actions, error_output, 2);
  else posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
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

namespace {

// Returns a floating reference, which the builder it is added to takes over. The type is fixed up
// front, so a list with no usable entry is still a valid empty array.
GVariant* stringList(const std::vector<std::string>& values) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const std::string& value : values)
    if (!value.empty()) g_variant_builder_add(&builder, "s", value.c_str());
  return g_variant_builder_end(&builder);
}

// How long a portal that is there may take to answer.
constexpr int kPortalTimeoutMs = 5000;

// One xdg-email being watched: its answer is given once, by whichever of
// its exit and the still-running mark comes first; the exit always reaps it.
struct XdgEmailWatch {
  MailDone done;
  guint still_running = 0;
  int errors = -1;  // its error output, read when it fails

  void answer(bool taken, const std::string& failure = "") {
    if (!done) return;
    // Emptied before the call, so a second answer, even one made from inside the callback, finds
    // nothing to call. A moved-from function's state is unspecified, hence the explicit null.
    auto once = std::move(done);
    done = nullptr;
    once(taken, failure);
  }
};

// The last line xdg-email wrote to its error output, from its last 4 KiB
// at most (it may have written any amount).
std::string LastErrorLine(int fd) {
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0 || info.st_size <= 0) return {};
  // With 5000 bytes written, from is 904 and 4096 bytes are read. A last line longer than that
  // comes back as its end only.
  const off_t from = std::max<off_t>(0, info.st_size - 4096);
  std::string text(static_cast<std::size_t>(info.st_size - from), '\0');
  // The child's writes moved the file offset it shares with this descriptor, so the read names its
  // own position.
  const ssize_t got = pread(fd, text.data(), text.size(), from);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  const std::size_t start = text.rfind('\n');
  return start == std::string::npos ? text : text.substr(start + 1);
}

void xdgEmailExited(GPid process, gint status, gpointer data) {
  auto* watch = static_cast<XdgEmailWatch*>(data);
  // The timer holds a pointer to the watch, so it must be gone before the watch is deleted below.
  if (watch->still_running) g_source_remove(watch->still_running);
  watch->still_running = 0;
  // Death by a signal counts as a failure, like a nonzero exit.
  const bool taken = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  watch->answer(taken, taken ? std::string() : LastErrorLine(watch->errors));
  if (watch->errors >= 0) ::close(watch->errors);
  g_spawn_close_pid(process);
  delete watch;
}

gboolean xdgEmailStillRunning(gpointer data) {
  auto* watch = static_cast<XdgEmailWatch*>(data);
  // The source ends with this call, and a kept id would make xdgEmailExited remove it again. The
  // watch itself stays, since the child still has to be reaped.
  watch->still_running = 0;
  watch->answer(true);
  return G_SOURCE_REMOVE;
}

}  // namespace

bool ComposeThroughPortal(const MailMessage& message, GDBusConnection* bus) {
  if (!bus) return false;
  // The portal reads attachments from open files, not from paths.
  GUnixFDList* files = g_unix_fd_list_new();
  std::vector<int> indices;
  for (const MailAttachment& attachment : message.attachments) {
    const int fd = ::open(attachment.path.c_str(), O_RDONLY | O_CLOEXEC);
    const int index = fd < 0 ? -1 : g_unix_fd_list_append(files, fd, nullptr);
    // The list keeps a duplicate of the descriptor, so this one is closed whether or not the
    // append worked.
    if (fd >= 0) ::close(fd);
    // One attachment that cannot be opened rules out the portal for the whole mail. The builders
    // are set up only after this loop, so the list is all there is to release.
    if (index < 0) {
      g_object_unref(files);
      return false;
    }
    indices.push_back(index);
  }
  GVariantBuilder handles;
  g_variant_builder_init(&handles, G_VARIANT_TYPE("ah"));
  // An "h" value is an index into the descriptor list, not a descriptor: two attachments give 0
  // and 1.
  for (int index : indices) g_variant_builder_add(&handles, "h", index);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "addresses", stringList(message.to));
  g_variant_builder_add(&options, "{sv}", "cc", stringList(message.cc));
  g_variant_builder_add(&options, "{sv}", "bcc", stringList(message.bcc));
  if (!message.subject.empty())
    g_variant_builder_add(&options, "{sv}", "subject", g_variant_new_string(message.subject.c_str()));
  if (!message.body.empty())
    g_variant_builder_add(&options, "{sv}", "body", g_variant_new_string(message.body.c_str()));
  g_variant_builder_add(&options, "{sv}", "attachment_fds", g_variant_builder_end(&handles));
  GError* error = nullptr;
  // Holds the calling thread until the reply or the timeout. Building the parameters uses up the
  // options builder, and a failure leaves reply null with error set.
  GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
      bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
      "org.freedesktop.portal.Email", "ComposeEmail", g_variant_new("(sa{sv})", "", &options),
      G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, kPortalTimeoutMs, files, nullptr, nullptr,
      &error);
  g_object_unref(files);
  if (error) g_error_free(error);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

bool HandOverMail(const MailMessage& message, MailDone done,
                  unsigned stillRunningSeconds) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  const bool handed = HandOverMailThrough(bus, message, std::move(done), stillRunningSeconds);
  if (bus) g_object_unref(bus);
  return handed;
}

bool HandOverMailThrough(GDBusConnection* bus, const MailMessage& message,
                         MailDone done, unsigned stillRunningSeconds) {
  if (ComposeThroughPortal(message, bus)) {
    // Runs before this function returns, not later from the main loop.
    if (done) done(true, "");
    return true;
  }
  // Close-on-exec keeps this descriptor out of the child, which gets only the copy made as its fd
  // 2. If the call fails, errors is -1, the output goes to /dev/null and a failure is told with an
  // empty text.
  const int errors = memfd_create("xdg-email errors", MFD_CLOEXEC);
  const std::optional<pid_t> process = StartXdgEmail(message, errors);
  if (!process) {
    if (errors >= 0) ::close(errors);
    return false;
  }
  auto* watch = new XdgEmailWatch{std::move(done)};
  watch->errors = errors;
  watch->still_running = g_timeout_add_seconds(stillRunningSeconds, xdgEmailStillRunning, watch);
  // From here xdgEmailExited owns the watch and the errors descriptor. Nothing else may wait for
  // this process, WaitForXdgEmail included, or the exit status would be lost to the child watch.
  g_child_watch_add(*process, xdgEmailExited, watch);
  return true;
}

}  // namespace platform::ui::gtk
