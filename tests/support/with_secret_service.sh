#!/bin/sh
# Runs a command on a private session bus with an unlocked keyring daemon of
# its own (its keyring in a throwaway folder), for the tests of the Secret
# Service keeper; they skip unless FOLIVO_SECRET_SERVICE_TEST is set. Without
# the tools the command runs as it is, and those tests skip.
if ! command -v dbus-run-session >/dev/null || ! command -v gnome-keyring-daemon >/dev/null ||
   ! command -v secret-tool >/dev/null; then
  echo "with_secret_service: dbus, gnome-keyring or libsecret-tools missing; keyring tests skip" >&2
  exec "$@"
fi
root=$(mktemp -d "${TMPDIR:-/tmp}/folivo-keyring-XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT
mkdir -m 700 "$root/home" "$root/data" "$root/config" "$root/run"
HOME=$root/home XDG_DATA_HOME=$root/data XDG_CONFIG_HOME=$root/config XDG_RUNTIME_DIR=$root/run \
  timeout 300 dbus-run-session -- sh -c '
    printf test | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null || exit 1
    FOLIVO_SECRET_SERVICE_TEST=1 "$@"' sh "$@"
