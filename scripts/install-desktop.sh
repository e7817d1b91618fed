#!/bin/sh
# scripts/install-desktop.sh FOLIVO_VIEW: the desktop's files for the app of
# this build, for the user alone (`make install-desktop`): the entry that
# makes it a PDF handler (its Exec the built FOLIVO_VIEW, so no install
# into the system is needed), its icon, and the search box's provider file,
# under ${XDG_DATA_HOME:-~/.local/share}; then the desktop's database of
# handlers is brought up to date. Run again after the build folder moves.
# `xdg-mime default org.folivo.View.desktop application/pdf` then makes it
# the PDF handler that `gio open` and the file manager use.
set -eu

if [ $# -ne 1 ]; then
  echo "usage: scripts/install-desktop.sh FOLIVO_VIEW" >&2
  exit 1
fi
if [ ! -x "$1" ] || [ -d "$1" ]; then
  echo "install-desktop: $1 is not a built folivo-view (make release builds it)" >&2
  exit 1
fi
viewer=$(realpath "$1")
# A line break or another control character cannot stand in a desktop
# entry's line at all, and a % in the program's path, though the format
# escapes it, is taken as written by GLib, which then finds no program.
if [ "$(printf '%s' "$viewer" | LC_ALL=C tr -d '[:cntrl:]%')" != "$viewer" ]; then
  echo "install-desktop: $viewer holds a % or a control character, which the desktop cannot start a program from; build in another folder" >&2
  exit 1
fi
# The Exec line as the desktop entry format has it: the program's path in
# double quotes when it holds a character the format reserves (" \ ` $
# inside them behind a backslash), then every backslash doubled for the
# key file itself. TryExec is a plain string: only its backslashes are
# doubled.
case $viewer in
  *[[:space:]\"\'\\\>\<\~\|\&\;\$\*\?\#\(\)\`]*)
    program="\"$(printf '%s' "$viewer" | LC_ALL=C sed -e 's/[\\"`$]/\\&/g')\"" ;;
  *)
    program=$viewer ;;
esac
exec_value=$(printf '%s' "$program" | LC_ALL=C sed -e 's/\\/\\\\/g')
try_exec=$(printf '%s' "$viewer" | LC_ALL=C sed -e 's/\\/\\\\/g')
source=$(cd "$(dirname "$0")/../tools/folivo-view" && pwd)
data=${XDG_DATA_HOME:-$HOME/.local/share}
mkdir -p "$data/applications" "$data/icons/hicolor/scalable/apps" "$data/gnome-shell/search-providers"

# Written and checked aside, then moved in: a failure leaves the entry
# installed before whole.
entry=$data/applications/org.folivo.View.desktop
aside=$(mktemp -d)
trap 'rm -rf "$aside"' EXIT
EXEC_VALUE=$exec_value TRY_EXEC=$try_exec awk '
  /^Exec=folivo-view / { sub(/^Exec=folivo-view/, ""); print "Exec=" ENVIRON["EXEC_VALUE"] $0; print "TryExec=" ENVIRON["TRY_EXEC"]; next }
  { print }
' "$source/org.folivo.View.desktop" > "$aside/org.folivo.View.desktop"
if command -v desktop-file-validate >/dev/null 2>&1; then
  if ! problems=$(desktop-file-validate "$aside/org.folivo.View.desktop" 2>&1); then
    echo "install-desktop: the entry written for $viewer is not a valid desktop entry, so it was not installed: $problems" >&2
    exit 1
  fi
else
  echo "install-desktop: desktop-file-validate is missing (desktop-file-utils); the entry is installed unchecked" >&2
fi
mv "$aside/org.folivo.View.desktop" "$entry"
cp "$source/org.folivo.View.svg" "$data/icons/hicolor/scalable/apps/org.folivo.View.svg"
cp "$source/org.folivo.View.search-provider.ini" "$data/gnome-shell/search-providers/org.folivo.View.search-provider.ini"
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$data/applications"
else
  echo "install-desktop: update-desktop-database is missing (desktop-file-utils); the desktop finds the entry at its next scan" >&2
fi
echo "installed $entry (Exec $viewer)"
echo "make it the PDF handler: xdg-mime default org.folivo.View.desktop application/pdf"
