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
# The entry's Exec takes the path as it stands: characters it would have to
# escape are refused rather than written wrong.
case $viewer in
  *[\"\`\$\\\ %]*)
    echo "install-desktop: $viewer holds a space or one of \" \` \$ \\ %, which a desktop entry's Exec cannot take as it stands; build in another folder" >&2
    exit 1 ;;
esac
source=$(cd "$(dirname "$0")/../tools/folivo-view" && pwd)
data=${XDG_DATA_HOME:-$HOME/.local/share}
mkdir -p "$data/applications" "$data/icons/hicolor/scalable/apps" "$data/gnome-shell/search-providers"

entry=$data/applications/org.folivo.View.desktop
awk -v viewer="$viewer" '
  /^Exec=folivo-view / { sub(/^Exec=folivo-view/, "Exec=" viewer); print; print "TryExec=" viewer; next }
  { print }
' "$source/org.folivo.View.desktop" > "$entry.new"
mv "$entry.new" "$entry"
cp "$source/org.folivo.View.svg" "$data/icons/hicolor/scalable/apps/org.folivo.View.svg"
cp "$source/org.folivo.View.search-provider.ini" "$data/gnome-shell/search-providers/org.folivo.View.search-provider.ini"
if command -v update-desktop-database >/dev/null 2>&1; then
  update-desktop-database "$data/applications"
else
  echo "install-desktop: update-desktop-database is missing (desktop-file-utils); the desktop finds the entry at its next scan" >&2
fi
echo "installed $entry (Exec $viewer)"
echo "make it the PDF handler: xdg-mime default org.folivo.View.desktop application/pdf"
