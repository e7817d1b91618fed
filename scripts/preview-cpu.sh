#!/bin/bash
# The camera preview's CPU share: folivo-view --scan shows a photo-like
# 1920 x 1080 still (a seeded plasma of colours with text over it, as a
# photo of a page is: every pixel differs from its neighbours) from the
# stills camera under an Xvfb of its own, at 15 and then 30 frames a second
# (or RATE alone); after 10 s the CPU time of the whole process and of its
# main thread (utime + stime of /proc/PID/stat and /proc/PID/task/PID/stat)
# is read over a minute (or SECONDS), one line a rate.
# Usage: scripts/preview-cpu.sh build/release/tools/folivo-view [SECONDS [RATE]]
set -eu
viewer=$(realpath "$1")
seconds=${2:-60}
rates=${3:-"15 30"}
display=:$((90 + RANDOM % 100))
work=$(mktemp -d)
app=
trap 'kill $app $xvfb 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
Xvfb "$display" -screen 0 1280x1024x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
mkdir -p "$work/stills"
convert -seed 7 -size 1920x1080 plasma:tan-gray50 -blur 0x1 \
  -fill '#303030' -pointsize 36 -annotate +420+300 'Quarterly report: figures, notes and plans' \
  -annotate +420+360 'for the second half of the year, as agreed' -quality 90 "$work/stills/still.jpg"
ticks() { read -r -a f <"$1"; echo $((f[13] + f[14])); }
hz=$(getconf CLK_TCK)
for rate in $rates; do
  mkdir -p "$work/run-$rate" "$work/home-$rate"
  DISPLAY=$display XDG_RUNTIME_DIR=$work/run-$rate HOME=$work/home-$rate \
    "$viewer" --scan --camera-images "$work/stills" --camera-rate "$rate" -o "$work/out.pdf" >/dev/null 2>&1 &
  app=$!
  sleep 10
  p0=$(ticks /proc/$app/stat) m0=$(ticks /proc/$app/task/$app/stat)
  sleep "$seconds"
  p1=$(ticks /proc/$app/stat) m1=$(ticks /proc/$app/task/$app/stat)
  kill $app
  wait $app 2>/dev/null || true
  app=
  awk -v p=$((p1 - p0)) -v m=$((m1 - m0)) -v hz="$hz" -v s="$seconds" -v r="$rate" \
    'BEGIN { printf "%d frames a second: process %.1f s of CPU (%.0f %% of a core), main thread %.1f s (%.0f %%) in %d s\n", r, p / hz, 100 * p / hz / s, m / hz, 100 * m / hz / s, s }'
done
