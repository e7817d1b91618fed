// Test support only: an X server of the tests' own (Xvfb on a free display,
// which it names through -displayfd), started once a process and stopped
// at its end, the running of outside programs against it (xdotool,
// ImageMagick's import) without a shell, the start of the programs under
// test, the wait for their windows, and its screen's pixels. Waiting is by conditions polled a
// bounded number of times, never by a time judged on the clock.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/image/image.h"

extern char** environ;

namespace platform::ui::testing {

// The program's path on PATH, or empty.
inline std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path candidate =
        std::filesystem::path(dirs.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// Runs argv (argv[0] a path, or a name looked up on PATH) with the
// environment changed by env ("NAME=VALUE" sets, "NAME" alone removes);
// answers the exit code (-1 when it could not run or did not exit), its
// standard output in out when given, its standard error in err.
// This process's environment changed by changes, in order ("NAME=VALUE"
// sets, "NAME" alone removes): a later change of a name replaces an
// earlier one, so a caller adds its own entries after the X server's.
inline std::vector<std::string> ChangedEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  const auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (const std::string& change : changes) {
    std::erase_if(environment, [&](const std::string& entry) { return name_of(entry) == name_of(change); });
    if (change.find('=') != std::string::npos) environment.push_back(change);
  }
  return environment;
}

// Starts argv (argv[0] a path) with exactly that environment, not waiting
// for it: its standard output into the file out, its standard error into
// the file err (each inherited when empty), in the folder cwd (this one's
// when empty). The process id; 0 when it could not start.
inline pid_t StartProgram(std::vector<std::string> argv, std::vector<std::string> environment,
                          const std::string& out = "", const std::string& err = "",
                          const std::string& cwd = "") {
  if (argv.empty()) return 0;
  std::vector<char*> args, envp;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!out.empty()) posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!err.empty()) posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Ends a started program that is still running when the scope ends (a
// test stopped by a failed assertion), so its window is not taken for the
// next test's: killed and reaped. One already reaped is left alone.
class EndedAtScopeExit {
 public:
  explicit EndedAtScopeExit(pid_t pid) : pid_(pid) {}
  ~EndedAtScopeExit() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  EndedAtScopeExit(const EndedAtScopeExit&) = delete;
  EndedAtScopeExit& operator=(const EndedAtScopeExit&) = delete;

 private:
  pid_t pid_;
};

inline int RunProgram(std::vector<std::string> argv, std::string* out = nullptr,
                      const std::vector<std::string>& env = {}, std::string* err = nullptr) {
  if (argv.empty()) return -1;
  if (argv[0].find('/') == std::string::npos) argv[0] = FindProgram(argv[0]);
  if (argv[0].empty()) return -1;
  std::vector<std::string> environment = ChangedEnvironment(env);
  std::vector<char*> args, envp;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Both pipes read to their ends (the child's exit closes them).
  std::string out_text, err_text;
  char buffer[65536];
  for (int fd : {out_pipe[0], err_pipe[0]}) {
    std::string& text = fd == out_pipe[0] ? out_text : err_text;
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
  }
  if (out) *out = std::move(out_text);
  if (err) *err = std::move(err_text);
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Types text into the focused widget, delay_ms between keys: ASCII as
// keys, any other character through GTK's Unicode entry (Ctrl+Shift+U, its
// hex code, Space). xdotool would type a character the keymap lacks by
// mapping it to a spare key for a moment, which a busy app may read after
// the mapping is gone, as another character. Whether every key was sent.
inline bool TypeText(const std::string& text, int delay_ms = 20) {
  const std::string delay = std::to_string(delay_ms);
  std::string ascii;
  bool sent = true;
  const auto flush = [&] {
    if (!ascii.empty()) sent = RunProgram({"xdotool", "type", "--delay", delay, ascii}) == 0 && sent;
    ascii.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ascii += text[i++];
      continue;
    }
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    std::uint32_t code = lead & (0xFFu >> (length + 1));
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k)
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    i += length;
    flush();
    std::vector<std::string> keys = {"xdotool", "key", "--delay", std::to_string(std::max(delay_ms, 60)),
                                     "ctrl+shift+u"};
    std::string hex;
    for (std::uint32_t rest = code; rest; rest >>= 4) hex.insert(hex.begin(), "0123456789abcdef"[rest & 0xF]);
    for (const char digit : hex) keys.push_back(std::string(1, digit));
    keys.push_back("space");
    sent = RunProgram(keys) == 0 && sent;
  }
  flush();
  return sent;
}

// The top-left width × height pixels of the screen (import of the root
// window): where a window lies when no window manager moves it. Empty when
// import fails. Only that part is taken, and packed at zlib's fastest
// level: a walk reads the screen often, and most of a screenshot's cost
// is import's compression of the whole screen.
inline platform::Image ScreenTopLeft(std::uint32_t width, std::uint32_t height) {
  std::string png;
  const std::string part = std::to_string(width) + "x" + std::to_string(height) + "+0+0";
  if (RunProgram({"import", "-window", "root", "-crop", part, "-quality", "10", "png:-"}, &png) != 0) return {};
  const platform::Image screen =
      platform::Image::Decode(reinterpret_cast<const std::uint8_t*>(png.data()), png.size());
  std::vector<std::uint8_t> rgba(4ull * width * height);
  for (std::uint32_t y = 0; y < height && y < screen.height(); ++y)
    std::copy_n(screen.rgba().data() + 4ull * y * screen.width(),
                4ull * std::min(width, screen.width()), rgba.data() + 4ull * y * width);
  return platform::Image(width, height, std::move(rgba));
}

// PSNR over RGB of two images within the rectangle (pixels; clipped to
// both); 99 when equal, 0 when nothing is compared.
inline double RegionPsnr(const platform::Image& a, const platform::Image& b, int x0, int y0, int w,
                         int h) {
  double sum = 0;
  std::size_t n = 0;
  const int xs = static_cast<int>(std::min(a.width(), b.width())),
            ys = static_cast<int>(std::min(a.height(), b.height()));
  for (int y = std::max(y0, 0); y < std::min(y0 + h, ys); ++y)
    for (int x = std::max(x0, 0); x < std::min(x0 + w, xs); ++x) {
      const std::uint8_t* p =
          a.rgba().data() + 4ull * (static_cast<std::size_t>(y) * a.width() + x);
      const std::uint8_t* q =
          b.rgba().data() + 4ull * (static_cast<std::size_t>(y) * b.width() + x);
      for (int k = 0; k < 3; ++k) sum += (p[k] - q[k]) * (p[k] - q[k]);
      ++n;
    }
  if (n == 0) return 0;
  const double mse = sum / (3.0 * n);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

class XServer {
 public:
  // The process's server, started on first use.
  static XServer& Shared() {
    static XServer server;
    return server;
  }
  // ":N", or empty when no server could start.
  const std::string& display() const { return display_; }
  bool running() const { return !display_.empty(); }
  // The environment the programs under test see: this display, X11, no
  // accessibility bus to wait for. GTK's renderer is not named: the
  // program chooses it as it does for a user (OpenDisplay).
  std::vector<std::string> Environment() const {
    return {"DISPLAY=" + display_, "GDK_BACKEND=x11", "GTK_A11Y=none", "WAYLAND_DISPLAY", "NO_AT_BRIDGE=1"};
  }
  // Sets that environment in this process (before GTK opens).
  void Export() const {
    for (const std::string& entry : Environment()) {
      const std::size_t eq = entry.find('=');
      if (eq == std::string::npos)
        unsetenv(entry.c_str());
      else
        setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
  }
  // Polls condition up to rounds times, pausing between polls through
  // xdotool (the pause paces the polls; the condition decides).
  bool WaitFor(const std::function<bool()>& condition, int rounds = 200) const {
    for (int i = 0; i < rounds; ++i) {
      if (condition()) return true;
      RunProgram({"xdotool", "sleep", "0.05"});
    }
    return condition();
  }

  // The top-left width × height pixels once the screen stands still after
  // input: three shots in a row alike (PSNR over RGB at least 40 dB, so
  // that a blinking caret is no change), polled as WaitFor polls; the last
  // shot when it never stood still. What a test waits for after input
  // whose effect it cannot name more closely (an animation, a redraw).
  platform::Image WaitStill(std::uint32_t width = 800, std::uint32_t height = 900, int rounds = 200) const {
    platform::Image last = ScreenTopLeft(width, height);
    int alike = 0;
    WaitFor(
        [&] {
          platform::Image shot = ScreenTopLeft(width, height);
          const bool still = !shot.rgba().empty() && !last.rgba().empty() &&
                             RegionPsnr(shot, last, 0, 0, static_cast<int>(width), static_cast<int>(height)) >= 40;
          alike = still ? alike + 1 : 0;
          last = std::move(shot);
          return alike >= 2;
        },
        rounds);
    return last;
  }

  // The first visible window whose name matches the pattern (a regular
  // expression, as xdotool takes it), once one shows (polled as WaitFor
  // polls); empty when none did.
  std::string WaitForWindow(const std::string& pattern, int rounds = 200) const {
    std::string window;
    WaitFor(
        [&] {
          std::string out;
          if (RunProgram({"xdotool", "search", "--onlyvisible", "--name", pattern}, &out) != 0) return false;
          window = out.substr(0, out.find('\n'));
          return !window.empty();
        },
        rounds);
    return window;
  }

  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
  }

 private:
  XServer() {
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty() || FindProgram("xdotool").empty() || FindProgram("import").empty()) return;
    int fds[2];
    if (pipe(fds) != 0) return;  // the write end is inherited: Xvfb names its display there
    const std::string fd = std::to_string(fds[1]);
    // No key repeat: on a loaded machine xdotool may be held up between a
    // key's press and its release long enough for the server to repeat it.
    std::vector<std::string> argv = {xvfb,           "-displayfd", fd,    "-screen",  "0", "1280x1024x24",
                                     "-nolisten",    "tcp",        "-noreset", "-r"};
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // Its output goes nowhere: no pipe of the tests' stays open through it.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
      pid_ = 0;
      close(fds[0]);
      return;
    }
    // The display number and a newline once it listens; the end of the
    // pipe when it failed.
    std::string number;
    char c = 0;
    for (ssize_t n; (n = read(fds[0], &c, 1)) != 0 && c != '\n';) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      number += c;
    }
    close(fds[0]);
    if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos)
      display_ = ":" + number;
  }

  pid_t pid_ = 0;
  std::string display_;
};

// The screen geometry {x, y, width, height} of the window whose title
// matches pattern; none when no such window is mapped.
inline std::optional<std::array<int, 4>> WindowGeometry(const std::string& pattern) {
  const std::string window = XServer::Shared().WaitForWindow(pattern, 1);
  std::string geometry;
  if (window.empty() || RunProgram({"xdotool", "getwindowgeometry", "--shell", window}, &geometry) != 0)
    return std::nullopt;
  const auto value = [&](const std::string& name) {
    const std::size_t at = geometry.find(name + "=");
    return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + name.size() + 1);
  };
  const std::array<int, 4> g{value("X"), value("Y"), value("WIDTH"), value("HEIGHT")};
  if (g[0] < 0 || g[1] < 0 || g[2] <= 0 || g[3] <= 0) return std::nullopt;
  return g;
}

// Where the red of a destructive button (libadwaita's) is drawn inside the
// window whose title matches pattern (a dialog over a page that has red of
// its own); none when no such red shows there.
inline std::optional<std::pair<int, int>> DestructiveButtonOf(const std::string& pattern) {
  const std::optional<std::array<int, 4>> g = WindowGeometry(pattern);
  if (!g) return std::nullopt;
  const platform::Image screen = ScreenTopLeft(static_cast<std::uint32_t>((*g)[0] + (*g)[2]),
                                               static_cast<std::uint32_t>((*g)[1] + (*g)[3]));
  double x = 0, y = 0, n = 0;
  for (std::uint32_t j = (*g)[1]; j < screen.height(); ++j)
    for (std::uint32_t i = (*g)[0]; i < screen.width(); ++i) {
      const std::uint8_t* p = screen.rgba().data() + 4ull * (j * screen.width() + i);
      if (p[0] > 150 && p[1] < 60 && p[2] < 70) x += i, y += j, ++n;
    }
  if (n < 20) return std::nullopt;
  return std::make_pair(static_cast<int>(x / n), static_cast<int>(y / n));
}

// What the app wrote itself of the standard error it shares with the web
// engine's sandboxed processes. A line of theirs names no program, only
// its number in the sandbox ("(process:2): ..."), and is the engine's own:
// at times its web process reports a GLib critical while a page it was
// still drawing is closed. The blank line GLib writes before a message
// goes with it.
inline std::string WithoutWebProcessLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::string kept;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool theirs = lines[i].starts_with("(process:");
    const bool before_theirs = lines[i].empty() && i + 1 < lines.size() && lines[i + 1].starts_with("(process:");
    if (theirs || before_theirs) continue;
    kept += lines[i];
    if (i + 1 < lines.size()) kept += '\n';
  }
  return kept;
}

}  // namespace platform::ui::testing
