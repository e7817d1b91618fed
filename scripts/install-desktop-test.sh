#!/bin/sh
# scripts/install-desktop-test.sh FOLIVO_VIEW: scripts/install-desktop.sh
# into a scratch home, then the documented step (`xdg-mime default
# org.folivo.View.desktop application/pdf`): xdg-mime and gio (what
# `gio open FILE` asks) name the installed entry as the PDF handler, the
# entry is valid and its Exec is the built FOLIVO_VIEW; the icon and the
# search provider's file are there. Then the same program in build folders
# whose paths hold a space, a double quote, an apostrophe, parentheses and
# the other characters the entry's Exec quotes: each entry is valid, and
# GLib reads it and starts that program (`gio launch`, with a file that is
# not there: the program's own words name it); a path the desktop cannot
# start a program from is refused in words and the entry installed before
# stays. A CTest entry (install_desktop_check).
set -eu
viewer=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A new user's home, and no desktop session whose own tools xdg-mime would
# ask instead.
export HOME="$scratch/home"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID XDG_SESSION_DESKTOP
mkdir -p "$HOME"

fail() {
  echo "install-desktop-test: $*" >&2
  exit 1
}

sh "$here/install-desktop.sh" "$viewer" >/dev/null
entry=$XDG_DATA_HOME/applications/org.folivo.View.desktop
[ -f "$entry" ] || fail "no $entry"
desktop-file-validate "$entry" || fail "$entry is not a valid desktop entry"
grep -qx "Exec=$viewer %U" "$entry" || fail "the entry's Exec is not $viewer: $(grep '^Exec=' "$entry")"
[ -f "$XDG_DATA_HOME/icons/hicolor/scalable/apps/org.folivo.View.svg" ] || fail "no icon"
grep -qx "DesktopId=org.folivo.View.desktop" "$XDG_DATA_HOME/gnome-shell/search-providers/org.folivo.View.search-provider.ini" ||
  fail "no search provider file"
grep -q "^application/pdf=.*org.folivo.View.desktop" "$XDG_DATA_HOME/applications/mimeinfo.cache" ||
  fail "update-desktop-database did not list the entry for application/pdf"

xdg-mime default org.folivo.View.desktop application/pdf
answer=$(xdg-mime query default application/pdf)
[ "$answer" = org.folivo.View.desktop ] || fail "xdg-mime query default application/pdf: '$answer'"
# What gio open resolves a PDF to: its first line names the default.
gio mime application/pdf > "$scratch/gio" 2>&1 || fail "gio mime application/pdf: $(cat "$scratch/gio")"
head -n 1 "$scratch/gio" | grep -q "org.folivo.View.desktop" || fail "gio's PDF handler is not the entry: $(cat "$scratch/gio")"

# The program where a build folder's path holds what Exec must quote: a
# link to the build's own (a copy where the scratch folder is on another
# disk), started by GLib from the entry.
for folder in "with space" 'a "quoted" build' "bob's(x)" 'd$ol`b\s&;#~'; do
  mkdir -p "$scratch/$folder"
  program="$scratch/$folder/folivo-view"
  ln "$viewer" "$program" 2>/dev/null || cp "$viewer" "$program"
  sh "$here/install-desktop.sh" "$program" >/dev/null || fail "install-desktop.sh refused $program"
  desktop-file-validate "$entry" || fail "the entry for $program is not valid: $(grep '^Exec=' "$entry")"
  missing="$scratch/$folder/not there.pdf"
  : > "$scratch/launched"
  # No session bus: the program is not handed to an app already running.
  DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/no-bus" gio launch "$entry" "$missing" 2> "$scratch/launched" || fail "gio launch could not read the entry for $program: $(cat "$scratch/launched")"
  # The program says the file cannot be opened as it ends (bounded: 30 s).
  tries=0
  until grep -qF "$missing: cannot open the file" "$scratch/launched"; do
    tries=$((tries + 1))
    [ $tries -le 300 ] || fail "gio launch did not start $program: $(grep '^Exec=' "$entry"): $(cat "$scratch/launched")"
    sleep 0.1
  done
  rm -f "$program"
done
# A % or a line break in the path: refused in words, the last entry kept.
kept=$(cat "$entry")
for folder in "100%" "line
break"; do
  mkdir -p "$scratch/$folder"
  ln "$viewer" "$scratch/$folder/folivo-view" 2>/dev/null || cp "$viewer" "$scratch/$folder/folivo-view"
  if sh "$here/install-desktop.sh" "$scratch/$folder/folivo-view" > /dev/null 2> "$scratch/refused"; then
    fail "install-desktop.sh took $scratch/$folder/folivo-view"
  fi
  grep -q "cannot start a program from" "$scratch/refused" || fail "no words for the refusal: $(cat "$scratch/refused")"
  [ "$(cat "$entry")" = "$kept" ] || fail "a refused path changed the installed entry"
  rm -f "$scratch/$folder/folivo-view"
done
echo "install-desktop: entry, icon and search provider installed; xdg-mime and gio name org.folivo.View.desktop; paths with spaces, quotes and parentheses start the program"
