#!/bin/sh
# Runs a command on a private session bus whose Secret Service is the fake
# of fake_secret_service.py in the mode given first ("silent": it never
# answers; "dismiss": every prompt it opens is dismissed; "closes": the user
# closes each prompt a moment after it shows; "unprompted": no
# prompt it opens is ever answered), with
# FOLIVO_FAKE_SECRET_SERVICE set to the mode; the tests of a keyring that
# keeps nothing skip without it. Without dbus or python3-gi the command runs
# as it is, and those tests skip.
mode=$1
shift
python=/usr/bin/python3
here=$(dirname "$0")
if ! command -v dbus-run-session >/dev/null || ! "$python" -c 'import gi' 2>/dev/null; then
  echo "with_fake_secret_service: dbus or python3-gi missing; fake keyring tests skip" >&2
  exec "$@"
fi
root=$(mktemp -d "${TMPDIR:-/tmp}/folivo-fake-keyring-XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT
mkdir -m 700 "$root/home" "$root/data" "$root/config" "$root/run"
# A bus with no service folders: nothing installed (a real keyring) is
# started on it in the fake's place.
cat >"$root/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:tmpdir=$root</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>
CONF
HOME=$root/home XDG_DATA_HOME=$root/data XDG_CONFIG_HOME=$root/config XDG_RUNTIME_DIR=$root/run \
  timeout 600 dbus-run-session --config-file="$root/bus.conf" -- sh -c '
    python=$1 script=$2 mode=$3 ready=$4
    shift 4
    "$python" "$script" "$mode" "$ready" &
    fake=$!
    tries=0
    while [ ! -e "$ready" ] && [ $tries -lt 1000 ] && kill -0 $fake 2>/dev/null; do
      sleep 0.01
      tries=$((tries + 1))
    done
    [ -e "$ready" ] || { echo "with_fake_secret_service: the fake keyring did not start" >&2; exit 1; }
    FOLIVO_FAKE_SECRET_SERVICE=$mode "$@"
    status=$?
    kill $fake
    exit $status' sh "$python" "$here/fake_secret_service.py" "$mode" "$root/ready" "$@"
