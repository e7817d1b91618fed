#!/usr/bin/env bash
# Times `.ci/run` as CI meets it: a clean clone on four cores (taskset -c
# 0-3) with an empty ccache (cold), then a second clone in another folder
# with the cache the first one left (warm). Prints wall and CPU time (user+sys of
# every process the run started) and the cache hits of each. The cache lives
# in a fresh folder, so no ccache configuration of this machine applies, as
# on a CI machine. Other work on the machine inflates wall time, not CPU
# time: on a busy machine, CPU time over the cores is the better estimate.
# The budget: a cold run within 60 minutes on four cores, and a warm one
# within 90 on two (CI_BUDGET_CPUS=0-1 CI_BUDGET_RUNS=warm
# CI_BUDGET_CACHE=the cold run's ccache folder).
#
#   scripts/ci-budget.sh [REPOSITORY [BRANCH]]
#   defaults: this checkout's repository and its current branch
#   CI_BUDGET_DIR: where the clones and the cache go (default: a temporary
#   folder, removed at the end unless CI_BUDGET_KEEP=1)
#   CI_BUDGET_RUNS: the runs, in order (default "cold warm")
#   CI_BUDGET_CACHE: a ccache folder to use instead of a fresh one (say, one
#   an earlier build of the same tree filled, for "warm" alone)
#   CI_BUDGET_PEER_CACHE: likewise for the peers' pictures of render-check
#   (default: a fresh folder beside the ccache)
#   CI_BUDGET_CPUS: the cores, as taskset takes them (default 0-3)
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
repo=${1:-$here}
branch=${2:-$(git -C "$here" rev-parse --abbrev-ref HEAD)}
dir=${CI_BUDGET_DIR:-$(mktemp -d /tmp/ci-budget.XXXXXX)}
cache=${CI_BUDGET_CACHE:-$dir/ccache}
peer_cache=${CI_BUDGET_PEER_CACHE:-$dir/render-check}
mkdir -p "$dir" "$cache" "$peer_cache"
if [ "${CI_BUDGET_KEEP:-0}" != 1 ]; then
  trap 'rm -rf "$dir"' EXIT
fi

run() { # run NAME: clone, then time .ci/run in it
  local name=$1
  git clone -q --branch "$branch" "$repo" "$dir/$name"
  echo "ci-budget: $name: $(git -C "$dir/$name" log -1 --format='%h %s')"
  # The shared corpus is found beside the project, as ../shared/corpus.
  if [ -d "$here/../shared" ] && [ ! -e "$dir/shared" ]; then
    ln -s "$(realpath "$here/../shared")" "$dir/shared"
  fi
  local status=0
  # The stats log counts this run's compilations alone, in a cache others
  # may be using too.
  (cd "$dir/$name" && env CCACHE_DIR="$cache" CCACHE_STATSLOG="$dir/$name.ccache" \
     RENDER_CHECK_CACHE="$peer_cache" \
     /usr/bin/time -f '%e %U %S' -o "$dir/$name.time" \
     taskset -c "${CI_BUDGET_CPUS:-0-3}" .ci/run >"$dir/$name.log" 2>&1) || status=$?
  read -r wall user sys < <(tail -n 1 "$dir/$name.time") || true
  awk -v n="$name" -v w="${wall:-0}" -v u="${user:-0}" -v s="${sys:-0}" -v st="$status" \
    'BEGIN { printf "ci-budget: %s: exit %d, wall %.1f min, CPU %.1f min (user %.1f, sys %.1f)\n",
             n, st, w / 60, (u + s) / 60, u / 60, s / 60 }'
  # Each step's own times, as .ci/run prints them, then the checks' figures.
  grep -h '^ci: \|^corpus-test: [0-9]\|^render-check: [0-9]' "$dir/$name.log" |
    sed "s/^/ci-budget: $name: /" || true
  if [ -f "$dir/$name.ccache" ]; then
    CCACHE_DIR="$cache" CCACHE_STATSLOG="$dir/$name.ccache" ccache --show-log-stats |
      sed -n 's/^ *\(Hits\|Misses\):/ci-budget: '"$name"':   &/p' || true
  fi
  [ "$status" -eq 0 ] || { echo "ci-budget: $name failed; log: $dir/$name.log"; tail -20 "$dir/$name.log"; }
}

for name in ${CI_BUDGET_RUNS:-cold warm}; do
  run "$name"
done
