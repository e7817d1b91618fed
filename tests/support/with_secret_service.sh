#!/bin/sh
# Runs a command on a private session bus with an unlocked keyring daemon of
# its own (its keyring in a throwaway folder, its password "test"), for the
# tests of the Secret Service keeper; they skip unless
# FOLIVO_SECRET_SERVICE_TEST is set. Without the tools the command runs as it
# is, and those tests skip.
#
# With --prompts first, the daemon shows its prompts (its own prompter) on a
# virtual display of their own, DISPLAY set for the command, and
# FOLIVO_SECRET_SERVICE_TEST is "prompts": the tests lock the keyring by
# running the script FOLIVO_KEYRING_RESTART names (the daemon started again
# over its keyring's file, as in a session whose login did not unlock it)
# and answer its prompts through xdotool.
prompts=
if [ "$1" = --prompts ]; then
  prompts=1
  shift
fi
if ! command -v dbus-run-session >/dev/null || ! command -v gnome-keyring-daemon >/dev/null ||
   ! command -v secret-tool >/dev/null; then
  echo "with_secret_service: dbus, gnome-keyring or libsecret-tools missing; keyring tests skip" >&2
  exec "$@"
fi
if [ -n "$prompts" ] && { ! command -v Xvfb >/dev/null || ! command -v xdotool >/dev/null ||
   ! command -v gdbus >/dev/null || [ ! -x /usr/libexec/gcr-prompter ]; }; then
  echo "with_secret_service: Xvfb, xdotool, gdbus or gcr-prompter missing; keyring prompt tests skip" >&2
  exec "$@"
fi
root=$(mktemp -d "${TMPDIR:-/tmp}/folivo-keyring-XXXXXX") || exit 1
display_pid=
trap '[ -n "$display_pid" ] && kill $display_pid; rm -rf "$root"' EXIT
mkdir -m 700 "$root/home" "$root/data" "$root/config" "$root/run"
test_mode=1
if [ -n "$prompts" ]; then
  # Xvfb picks a free display and writes its number once it takes clients.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$root/display" >/dev/null 2>&1 &
  display_pid=$!
  tries=0
  while ! grep -q '[0-9]' "$root/display" 2>/dev/null && [ $tries -lt 1000 ] && kill -0 $display_pid 2>/dev/null; do
    sleep 0.01
    tries=$((tries + 1))
  done
  grep -q '[0-9]' "$root/display" || { echo "with_secret_service: the display did not start" >&2; exit 1; }
  DISPLAY=:$(cat "$root/display")
  cat >"$root/restart" <<RESTART
HOME=$root/home XDG_DATA_HOME=$root/data XDG_CONFIG_HOME=$root/config XDG_RUNTIME_DIR=$root/run \\
  exec gnome-keyring-daemon --replace --components=secrets --daemonize >/dev/null 2>&1
RESTART
  FOLIVO_KEYRING_RESTART=$root/restart
  export DISPLAY FOLIVO_KEYRING_RESTART
  test_mode=prompts
fi
HOME=$root/home XDG_DATA_HOME=$root/data XDG_CONFIG_HOME=$root/config XDG_RUNTIME_DIR=$root/run \
  FOLIVO_SECRET_SERVICE_TEST=$test_mode timeout 300 dbus-run-session -- sh -c '
    printf test | gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null || exit 1
    "$@"' sh "$@"
