// For window tests: an app's accessible tree as a screen reader reads it
// (accessible_tree.py beside this file, through libatspi), and the faults
// a screen's controls may have in it.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui-gtk/testing/x_server.h"
#include "tests/support/testing.h"

namespace platform::ui::gtk::testing {

struct Node {
  int depth = 0;
  std::string role, name, states;
  double x = 0, y = 0, width = 0, height = 0;
  // The index of its parent in the tree read (-1: none).
  int parent = -1;
  // Whether it lies in a popover (its extents in the popover's own space,
  // unless the tree was read with the screen's places).
  bool in_popover = false;
  bool Contains(double px, double py) const { return px >= x && py >= y && px <= x + width && py <= y + height; }
  double MidX() const { return x + width / 2; }
  double MidY() const { return y + height / 2; }
};

// Every window of the app of process pid (a popover's nodes come after
// its window's); with screen, each node where it stands on the screen.
// env: changes to the reader's environment (the app's session bus).
inline std::vector<Node> ReadTree(pid_t pid, bool screen = false, const std::vector<std::string>& env = {}) {
  std::string out;
  const std::filesystem::path script = folivo::testing::SourceDir() / "platform/ui-gtk/testing/accessible_tree.py";
  std::vector<std::string> argv = {"/usr/bin/python3", script.string(), std::to_string(pid), "*"};
  if (screen) argv.push_back("--screen");
  if (platform::ui::testing::RunProgram(argv, &out, env) != 0) return {};
  std::vector<Node> nodes;
  std::vector<int> path;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) f.push_back(field);
    f.resize(6);
    Node n;
    n.depth = std::atoi(f[0].c_str());
    n.role = f[1];
    n.name = f[2];
    n.states = f[4];
    std::sscanf(f[5].c_str(), "%lf,%lf,%lf,%lf", &n.x, &n.y, &n.width, &n.height);
    path.resize(std::min<std::size_t>(path.size(), n.depth));
    n.parent = path.empty() ? -1 : path.back();
    n.in_popover = n.name == "GtkPopover" || (n.parent >= 0 && nodes[n.parent].in_popover);
    path.push_back(static_cast<int>(nodes.size()));
    nodes.push_back(n);
  }
  return nodes;
}

// Does the first action a screen reader offers of the app's first node of
// that role and name (AT-SPI's Action, as a screen reader presses a
// control); false when none offers one.
inline bool PressByAction(pid_t pid, const std::string& role, const std::string& name,
                          const std::vector<std::string>& env = {}) {
  const std::filesystem::path script = folivo::testing::SourceDir() / "platform/ui-gtk/testing/accessible_tree.py";
  std::string out;
  return platform::ui::testing::RunProgram({"/usr/bin/python3", script.string(), std::to_string(pid), "*", "--press", role, name},
                                           &out, env) == 0;
}

// What a user acts on: a screen reader offers these as controls.
inline bool Actionable(const Node& n) {
  static const std::set<std::string> roles = {"push button", "toggle button", "check box", "radio button",
                                              "link",        "list item",     "menu item", "switch",
                                              "slider",      "combo box"};
  return roles.count(n.role) > 0 && n.width > 0 && n.height > 0;
}

inline std::string Listing(const std::vector<Node>& tree) {
  std::string text;
  for (const Node& n : tree)
    text += std::string(2 * n.depth, ' ') + n.role + " \"" + n.name + "\" " + std::to_string(static_cast<int>(n.x)) +
            "," + std::to_string(static_cast<int>(n.y)) + " " + std::to_string(static_cast<int>(n.width)) + "x" +
            std::to_string(static_cast<int>(n.height)) + "\n";
  return text;
}

// The faults of the tree's controls: a control without a name, one whose
// centre lies outside something that lays it out (a click there reaches
// what lies beside it, not the control), one cut off by the window of
// width × height, two over each other.
inline std::vector<std::string> ControlFaults(const std::vector<Node>& tree, double width, double height) {
  std::vector<std::string> faults;
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const Node& n = tree[i];
    if (!Actionable(n)) continue;
    const std::string who = n.role + " \"" + n.name + "\" at " + std::to_string(static_cast<int>(n.x)) + "," +
                            std::to_string(static_cast<int>(n.y));
    if (n.name.empty() || n.name.rfind("Folivo", 0) == 0 || n.name.rfind("Gtk", 0) == 0)
      faults.push_back("no name: " + who);
    const double cx = n.MidX(), cy = n.MidY();
    for (int p = n.parent; p >= 0; p = tree[p].parent) {
      const Node& up = tree[p];
      // Extents in another space (a popover's) or none at all say nothing.
      if (up.width <= 0 || up.height <= 0 || up.in_popover != n.in_popover || up.name == "GtkPopover") continue;
      if (!up.Contains(cx, cy)) {
        faults.push_back("outside what lays it out (" + up.role + " at " + std::to_string(static_cast<int>(up.x)) +
                         "," + std::to_string(static_cast<int>(up.y)) + " " + std::to_string(static_cast<int>(up.width)) +
                         " wide): " + who);
        break;
      }
    }
    if (n.in_popover) continue;
    // The list's rows scroll: those beyond the window are not cut off.
    const bool row = n.role == "list item";
    if (!row && (n.x < -0.5 || n.y < -0.5 || n.x + n.width > width + 0.5 || n.y + n.height > height + 0.5))
      faults.push_back("cut off by the window (" + std::to_string(static_cast<int>(width)) + "x" +
                       std::to_string(static_cast<int>(height)) + "): " + who);
    for (std::size_t j = i + 1; j < tree.size(); ++j) {
      const Node& m = tree[j];
      if (!Actionable(m) || m.in_popover || row || m.role == "list item") continue;
      const double ox = std::min(n.x + n.width, m.x + m.width) - std::max(n.x, m.x);
      const double oy = std::min(n.y + n.height, m.y + m.height) - std::max(n.y, m.y);
      if (ox > 1 && oy > 1) faults.push_back("over " + m.role + " \"" + m.name + "\": " + who);
    }
  }
  return faults;
}

// The first node of that role and name that has a place.
inline const Node* Find(const std::vector<Node>& tree, const std::string& role, const std::string& name) {
  for (const Node& n : tree)
    if (n.role == role && n.name == name && n.width > 0) return &n;
  return nullptr;
}

// The node at index and the nodes below it, their parents counted in
// that part.
inline std::vector<Node> Subtree(const std::vector<Node>& tree, std::size_t index) {
  std::vector<Node> part;
  const int start = static_cast<int>(index);
  for (std::size_t j = index; j < tree.size() && (j == index || tree[j].depth > tree[index].depth); ++j) {
    Node n = tree[j];
    n.parent = n.parent >= start ? n.parent - start : -1;
    part.push_back(n);
  }
  return part;
}

// A window's part of the tree: its frame (the last of that size: a
// window presented over another of its size comes after it) and the nodes
// below it; empty when no window of the app is of that size.
inline std::vector<Node> WindowOfSize(const std::vector<Node>& tree, double width, double height) {
  for (std::size_t i = tree.size(); i-- > 0;)
    // A window of the app: a frame, or a window of its own that GTK reads
    // by another role (a sheet's).
    if ((tree[i].role == "frame" || tree[i].depth == 0) && tree[i].width == width && tree[i].height == height)
      return Subtree(tree, i);
  return {};
}

// The window (X window id) of the app of process pid resized to each of
// three sizes (a narrow one, a laptop's, a wide one), its part of the tree
// read once a window of the app shows that size and what shown wants of
// that part (what the screen holds at every size; polled a bounded number
// of times), and its controls checked there: none cut off by the window,
// none over another, none unnamed (ControlFaults). at(size's name, part)
// runs at each size (a screenshot). env as ReadTree takes it.
struct WindowSize {
  int width, height;
};
inline void FollowsItsWindow(pid_t pid, const std::string& window, const std::vector<std::string>& env,
                             const std::function<bool(const std::vector<Node>&)>& shown,
                             const std::function<void(const std::string&, const std::vector<Node>&)>& at = {},
                             const std::vector<WindowSize>& sizes = {{420, 640}, {800, 600}, {1260, 980}}) {
  for (const WindowSize size : sizes) {
    const std::string named = std::to_string(size.width) + "x" + std::to_string(size.height);
    SCOPED_TRACE(named);
    platform::ui::testing::RunProgram(
        {"xdotool", "windowsize", "--sync", window, std::to_string(size.width), std::to_string(size.height)});
    // A frame's extents say the window took the size; its controls then
    // lie where that size lays them out.
    std::vector<Node> tree, part;
    const bool taken = platform::ui::testing::XServer::Shared().WaitFor(
        [&] {
          tree = ReadTree(pid, false, env);
          part = WindowOfSize(tree, size.width, size.height);
          return !part.empty() && shown(part);
        },
        30);
    ASSERT_TRUE(taken) << "the window did not take the size\n" << Listing(tree);
    if (at) at(named, part);
    const auto faults = ControlFaults(part, size.width, size.height);
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
    if (!faults.empty()) std::printf("%s", Listing(part).c_str());
  }
}

// Each enabled button of part (a window of the app of process pid, width
// × height, standing at left,top on the screen: a sheet centred on its
// window stands away from the origin) that lies whole in it, pressed at
// its centre: the one pressed reads as pressed, and no other. The pointer
// then leaves before the release (to the screen's far corner), so nothing
// acts and the screen stays as it was for the next button. env as
// ReadTree takes it; which: the buttons to press (none: all). The number
// of buttons pressed.
inline int PressesReachEachButton(pid_t pid, const std::vector<std::string>& env, const std::vector<Node>& part,
                                  int width, int height, const std::function<bool(const Node&)>& which = {},
                                  int left = 0, int top = 0) {
  static const std::set<std::string> pressable = {"push button", "toggle button", "check box",
                                                  "radio button", "link",          "switch"};
  const auto pressed = [](const std::vector<Node>& t) {
    std::vector<Node> held;
    for (const Node& n : t)
      if (n.states.find("pressed") != std::string::npos) held.push_back(n);
    return held;
  };
  const auto tree_when = [&](const std::function<bool(const std::vector<Node>&)>& wanted, int rounds) {
    std::vector<Node> tree;
    const bool reached = platform::ui::testing::XServer::Shared().WaitFor(
        [&] {
          tree = ReadTree(pid, false, env);
          return !tree.empty() && wanted(tree);
        },
        rounds);
    return reached ? tree : std::vector<Node>{};
  };
  int tried = 0;
  for (const Node& n : part) {
    if (!pressable.count(n.role) || n.in_popover || n.width <= 0 || n.states.find("disabled") != std::string::npos)
      continue;
    if (n.x < 0 || n.y < 0 || n.x + n.width > width || n.y + n.height > height) continue;
    if (which && !which(n)) continue;
    ++tried;
    const std::string who = n.role + " \"" + n.name + "\" at " + std::to_string(static_cast<int>(n.x)) + "," +
                            std::to_string(static_cast<int>(n.y));
    platform::ui::testing::RunProgram({"xdotool", "mousemove", "--sync",
                                       std::to_string(left + static_cast<int>(n.x + n.width / 2)),
                                       std::to_string(top + static_cast<int>(n.y + n.height / 2)), "mousedown", "1"});
    std::vector<Node> held;
    tree_when([&](const auto& t) { return !(held = pressed(t)).empty(); }, 40);
    platform::ui::testing::RunProgram({"xdotool", "mousemove", "--sync", "1270", "1015", "mouseup", "1"});
    const bool reached = held.size() == 1 && held[0].role == n.role && held[0].name == n.name &&
                         held[0].x == n.x && held[0].y == n.y;
    if (!reached) {
      std::string instead;
      for (const Node& h : held) instead += " " + h.role + " \"" + h.name + "\"";
      ADD_FAILURE() << "a press at the centre of " << who << " reached" << (held.empty() ? " nothing" : instead);
    }
    EXPECT_FALSE(tree_when([&](const auto& t) { return pressed(t).empty(); }, 60).empty()) << who << " stays pressed";
  }
  return tried;
}

// Where the surface of a popover of that size (its node's) stands on the
// screen (GTK reports a popover's nodes in its own surface's space): the
// origin of the app's X window of the popover's size, or of that size
// with a shadow's margin around it, the least margin first. None while
// it is not mapped.
struct SurfacePlace {
  int x = 0, y = 0, width = 0, height = 0;
};
inline std::optional<SurfacePlace> PopoverOnScreen(pid_t pid, double popover_width, double popover_height) {
  std::string ids;
  platform::ui::testing::RunProgram({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)}, &ids);
  std::istringstream lines(ids);
  std::optional<SurfacePlace> found;
  int margin = -1;
  for (std::string id; std::getline(lines, id);) {
    std::string geometry;
    if (id.empty() || platform::ui::testing::RunProgram({"xdotool", "getwindowgeometry", "--shell", id}, &geometry) != 0)
      continue;
    SurfacePlace place;
    std::istringstream fields(geometry);
    for (std::string line; std::getline(fields, line);)
      for (const auto& [key, value] : {std::pair<std::string, int*>{"X=", &place.x}, {"Y=", &place.y},
                                       {"WIDTH=", &place.width}, {"HEIGHT=", &place.height}})
        if (line.rfind(key, 0) == 0) *value = std::atoi(line.c_str() + key.size());
    const int around = place.width - static_cast<int>(popover_width);
    if (around < 0 || std::abs(place.height - static_cast<int>(popover_height) - around) > 2 ||
        (margin >= 0 && around >= margin))
      continue;
    margin = around;
    found = place;
  }
  return found;
}
inline std::optional<SurfacePlace> PopoverOnScreen(pid_t pid, const Node& popover) {
  return PopoverOnScreen(pid, popover.width, popover.height);
}

// The nodes of the open popover moved to where they stand on the screen
// (GTK reports them in the popover's own space): by the place of its
// surface, less the shadow's margin on each side. Empty while the
// popover's surface is not mapped.
inline std::vector<Node> PopoverNodesOnScreen(pid_t pid, const std::vector<Node>& tree) {
  const auto popover = std::find_if(tree.begin(), tree.end(), [](const Node& n) { return n.name == "GtkPopover"; });
  if (popover == tree.end()) return {};
  const auto surface = PopoverOnScreen(pid, *popover);
  if (!surface) return {};
  const double dx = surface->x + (surface->width - popover->width) / 2 - popover->x;
  const double dy = surface->y + (surface->height - popover->height) / 2 - popover->y;
  std::vector<Node> part = Subtree(tree, popover - tree.begin());
  for (Node& n : part) n.x += dx, n.y += dy;
  return part;
}

// The window of the app of process pid whose part of the tree is part (a
// sheet, an alert: its node first), its controls checked where it stands
// on the screen once it stands still there: none unnamed, cut off by it
// or over another (ControlFaults), each enabled button answering a press
// at its centre (PressesReachEachButton), the window where it stood after
// the presses slid off their buttons. The number of buttons pressed; -1
// when no window of the app on screen is of its size. env as ReadTree
// takes it; which: the buttons to press (none: all).
inline int WindowAnswersWhereDrawn(pid_t pid, const std::vector<std::string>& env, const std::vector<Node>& part,
                                   const std::function<bool(const Node&)>& which = {}) {
  if (part.empty()) return -1;
  const Node& window = part.front();
  // Centred on its parent once mapped, the window may move after its tree
  // tells of it: pressed only once two reads of its place agree.
  std::optional<SurfacePlace> place, last;
  const bool still = platform::ui::testing::XServer::Shared().WaitFor(
      [&] {
        last = place;
        place = PopoverOnScreen(pid, window);
        return place && last && place->x == last->x && place->y == last->y;
      },
      60);
  if (!still) return -1;
  platform::ui::testing::XServer::Shared().WaitStill(1280, 1024);
  const int width = static_cast<int>(window.width), height = static_cast<int>(window.height);
  for (const std::string& fault : ControlFaults(part, width, height)) ADD_FAILURE() << fault;
  const int margin = (place->width - width) / 2;
  const int pressed =
      PressesReachEachButton(pid, env, part, width, height, which, place->x + margin, place->y + margin);
  const std::optional<SurfacePlace> after = PopoverOnScreen(pid, window);
  if (!after || after->x != place->x || after->y != place->y)
    ADD_FAILURE() << "the window stood at " << place->x << "," << place->y << " and after the presses "
                  << (after ? std::to_string(after->x) + "," + std::to_string(after->y) : std::string("nowhere"));
  return pressed;
}

// Each window's part of the tree (its node first), in the tree's order:
// the main window's, then those over it.
inline std::vector<std::vector<Node>> WindowParts(const std::vector<Node>& tree) {
  std::vector<std::vector<Node>> parts;
  for (std::size_t i = 0; i < tree.size(); ++i)
    if (tree[i].depth == 0) parts.push_back(Subtree(tree, i));
  return parts;
}

// A session bus of a test's own (dbus-daemon, stopped by its id at the
// end), on which an app started with Environment() speaks AT-SPI, so
// that the test reads its tree as a screen reader would.
class AccessibilityBus {
 public:
  AccessibilityBus() {
    // The accessibility bus an earlier app named on the root window would
    // be asked before this session's.
    if (!platform::ui::testing::FindProgram("xprop").empty())
      platform::ui::testing::RunProgram({"xprop", "-root", "-remove", "AT_SPI_BUS"});
    // Without the display and in a runtime folder of its own, the
    // accessibility bus started on it names its socket apart from every
    // other bus's and names itself on no root window: ended, it takes no
    // later test's accessibility bus with it.
    std::error_code ignored;
    std::filesystem::permissions(run_.path(), std::filesystem::perms::owner_all, ignored);
    const auto started = folivo::testing::RunCommand(
        "env -u DISPLAY XDG_RUNTIME_DIR=" + folivo::testing::ShellQuote(run_.path().string()) +
        " dbus-daemon --session --fork --print-address=1 --print-pid=1");
    std::istringstream lines(started.out);
    std::getline(lines, address_);
    lines >> daemon_;
  }
  ~AccessibilityBus() {
    if (daemon_ > 0) ::kill(daemon_, SIGTERM);
  }
  AccessibilityBus(const AccessibilityBus&) = delete;
  AccessibilityBus& operator=(const AccessibilityBus&) = delete;
  // The test program's one bus of this kind, started at the first call
  // and ended as the program ends: for the walks whose apps need nothing
  // of a session but AT-SPI (each app leaves its registration as it
  // ends), so that each does not start a bus and its accessibility bus of
  // its own. Never ended before the program is, it takes no later walk's
  // accessibility bus with it.
  static const AccessibilityBus& Shared() {
    static const AccessibilityBus bus;
    return bus;
  }
  bool running() const { return daemon_ > 0 && !address_.empty(); }
  // The changes to an app's environment (and the tree reader's).
  std::vector<std::string> Environment() const {
    return {"GTK_A11Y=atspi", "NO_AT_BRIDGE", "DBUS_SESSION_BUS_ADDRESS=" + address_};
  }

 private:
  folivo::testing::TemporaryDirectory run_;
  std::string address_;
  pid_t daemon_ = 0;
};

}  // namespace platform::ui::gtk::testing
