#!/bin/bash
# The camera preview's CPU share: folivo-view --scan shows a 1920 x 1080
# still (the stills camera, 15 frames a second or RATE) under an Xvfb of its
# own; after 10 s the process's and its main thread's CPU time (utime +
# stime of /proc/PID/stat and /proc/PID/task/PID/stat) are read over a
# minute (or SECONDS).
# Usage: scripts/preview-cpu.sh build/release/tools/folivo-view [SECONDS [RATE]]
set -eu
viewer=$(realpath "$1")
seconds=${2:-60}
rate=${3:-15}
display=:$((90 + RANDOM % 100))
work=$(mktemp -d)
trap 'kill $app $xvfb 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
convert -size 1920x1080 gradient:white-gray50 "$work/still.jpg"
mkdir -p "$work/run" "$work/home"
DISPLAY=$display XDG_RUNTIME_DIR=$work/run HOME=$work/home \
  "$viewer" --scan --camera-images "$work" --camera-rate "$rate" -o "$work/out.pdf" >/dev/null 2>&1 &
app=$!
sleep 10
ticks() { read -r -a f <"$1"; echo $((f[13] + f[14])); }
p0=$(ticks /proc/$app/stat) m0=$(ticks /proc/$app/task/$app/stat)
sleep "$seconds"
p1=$(ticks /proc/$app/stat) m1=$(ticks /proc/$app/task/$app/stat)
hz=$(getconf CLK_TCK)
awk -v p=$((p1 - p0)) -v m=$((m1 - m0)) -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "process %.1f s of CPU (%.0f %% of a core), main thread %.1f s (%.0f %%) in %d s\n", p / hz, 100 * p / hz / s, m / hz, 100 * m / hz / s, s }'
