#!/usr/bin/python3
"""Test support only: the accessible tree of one window as a screen reader
reads it, through libatspi on the session's accessibility bus.

  accessible_tree.py PID TITLE [--screen]
  accessible_tree.py PID TITLE --press ROLE NAME

Finds the application of process PID and its window named TITLE (polled a
bounded number of times: the application registers and names its window
when it gets to it), then prints one line a node, depth first (TITLE "*":
every window of the application, once it has one, one after another):

  DEPTH<TAB>ROLE<TAB>NAME<TAB>DESCRIPTION<TAB>STATES<TAB>EXTENTS<TAB>VALUE

ROLE as libatspi names roles ("push button", "label"); STATES those of
"checked", "disabled" (not sensitive), "focused" and "pressed" that hold, by commas;
EXTENTS the node's x,y,width,height in its window's coordinates (empty
when it has none), or with --screen in the screen's: GTK tells a screen
reader no window's place, so each window is matched to one of the
process's X windows on screen of its size (with GTK's border for the
shadow, the same on every side; the least border first, each X window
once; a window matched to none keeps its own coordinates); VALUE, for a node with a value (a slider), its text
or else its number, and for a text field its text (what was typed into
it, as a screen reader reads it back). Exits 1, with the reason on
standard error, when no such window appears.
"""

import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

ROUNDS = 200


def find_windows(pid, title):
    desktop = Atspi.get_desktop(0)
    found = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None:
            continue
        try:
            if app.get_process_id() != pid:
                continue
        except gi.repository.GLib.Error:
            continue
        for j in range(app.get_child_count()):
            window = app.get_child_at_index(j)
            if window is not None and (title == "*" or window.get_name() == title):
                found.append(window)
    return found


def clean(text):
    return (text or "").replace("\t", " ").replace("\n", " ")


def states(node):
    held = node.get_state_set()
    named = []
    if held.contains(Atspi.StateType.CHECKED):
        named.append("checked")
    if not held.contains(Atspi.StateType.SENSITIVE):
        named.append("disabled")
    if held.contains(Atspi.StateType.FOCUSED):
        named.append("focused")
    if held.contains(Atspi.StateType.PRESSED):
        named.append("pressed")
    return ",".join(named)


def box_of(node):
    try:
        return node.get_extents(Atspi.CoordType.WINDOW)
    except (gi.repository.GLib.Error, NotImplementedError, AttributeError):
        return None


def extents(node, offset):
    box = box_of(node)
    if box is None:
        return ""
    return "%d,%d,%d,%d" % (box.x + offset[0], box.y + offset[1], box.width, box.height)


def x_windows(pid):
    """The process's X windows on screen: (x, y, width, height) each."""
    def run(*argv):
        try:
            return subprocess.run(argv, capture_output=True, text=True, timeout=30).stdout
        except (OSError, subprocess.SubprocessError):
            return ""
    placed = []
    for wid in run("xdotool", "search", "--onlyvisible", "--pid", str(pid)).split():
        fields = dict(line.split("=", 1) for line in run("xdotool", "getwindowgeometry", "--shell", wid).splitlines()
                      if "=" in line)
        try:
            placed.append(tuple(int(fields[k]) for k in ("X", "Y", "WIDTH", "HEIGHT")))
        except (KeyError, ValueError):
            continue
    return placed


def screen_offsets(windows, pid):
    placed = x_windows(pid)
    used = set()
    offsets = []
    for window in windows:
        box = box_of(window)
        best = None
        for index, (x, y, width, height) in enumerate(placed):
            if box is None or index in used:
                continue
            border = width - box.width
            if border < 0 or height - box.height != border or border % 2:
                continue
            if best is None or border < best[0]:
                best = (border, index, x + border // 2, y + border // 2)
        if best is None:
            offsets.append((0, 0))
        else:
            used.add(best[1])
            offsets.append((best[2], best[3]))
    return offsets


def text_of(node):
    """A text field's text; empty for any other node (a password's too)."""
    if node.get_role_name() not in ("text", "entry"):
        return ""
    try:
        held = node.get_text_iface()
        if held is None:
            return ""
        # Asked to its end by count: GTK answers nothing for an end of -1.
        return clean(Atspi.Text.get_text(held, 0, Atspi.Text.get_character_count(held)))
    except (gi.repository.GLib.Error, NotImplementedError, AttributeError, TypeError):
        return ""


def value(node):
    try:
        held = node.get_value_iface()
        if held is None:
            return text_of(node)
        # Asked of the value interface by name: a node that also holds text
        # (a list's search entry) would answer its text's method instead.
        text = Atspi.Value.get_text(held) if hasattr(Atspi.Value, "get_text") else None
        return clean(text) if text else "%g" % Atspi.Value.get_current_value(held)
    except (gi.repository.GLib.Error, NotImplementedError, AttributeError, TypeError):
        return ""


def walk(node, depth, offset, out):
    out.append("%d\t%s\t%s\t%s\t%s\t%s\t%s" % (depth, node.get_role_name(), clean(node.get_name()),
                                               clean(node.get_description()), states(node),
                                               extents(node, offset), value(node)))
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            walk(child, depth + 1, offset, out)


def press(node, role, name):
    if node.get_role_name() == role and clean(node.get_name()) == name:
        try:
            action = node.get_action_iface()
            if action is not None and Atspi.Action.get_n_actions(action) > 0:
                print(Atspi.Action.get_action_name(action, 0))
                return Atspi.Action.do_action(action, 0)
        except (gi.repository.GLib.Error, NotImplementedError, AttributeError):
            pass
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None and press(child, role, name):
            return True
    return False


def main():
    pid, title = int(sys.argv[1]), sys.argv[2]
    on_screen = "--screen" in sys.argv[3:]
    if sys.argv[3:4] == ["--press"]:
        windows = []
        for _ in range(ROUNDS):
            windows = find_windows(pid, title)
            if windows:
                break
            time.sleep(0.05)
        return 0 if any(press(w, sys.argv[4], sys.argv[5]) for w in windows) else 2
    for _ in range(ROUNDS):
        windows = find_windows(pid, title)
        if windows:
            offsets = screen_offsets(windows, pid) if on_screen else [(0, 0)] * len(windows)
            out = []
            for window, offset in zip(windows, offsets):
                walk(window, 0, offset, out)
            print("\n".join(out))
            return 0
        # Paces the polls; the window's appearance decides.
        time.sleep(0.05)
    print("no window %r of process %d on the accessibility bus" % (title, pid), file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
