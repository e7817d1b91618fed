#!/bin/sh
# scripts/install-desktop-test.sh FOLIVO_VIEW: scripts/install-desktop.sh
# into a scratch home, then the documented step (`xdg-mime default
# org.folivo.View.desktop application/pdf`): xdg-mime and gio (what
# `gio open FILE` asks) name the installed entry as the PDF handler, the
# entry is valid and its Exec is the built FOLIVO_VIEW; the icon and the
# search provider's file are there. A CTest entry (install_desktop_check).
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
echo "install-desktop: entry, icon and search provider installed; xdg-mime and gio name org.folivo.View.desktop"
