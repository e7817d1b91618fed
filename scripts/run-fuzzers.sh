#!/usr/bin/env bash
# Runs every libFuzzer harness in a folder for a bounded time each.
#   scripts/run-fuzzers.sh FOLDER SECONDS [PARALLEL] [NAME...]
# PARALLEL harnesses run at a time (default 1), each in one process; NAMEs
# pick harnesses (default all). Seeds come from tests/fixtures/fuzz/<name>/,
# a libFuzzer dictionary from tests/fixtures/fuzz/<name>.dict and further
# libFuzzer options (one line, e.g. a longer -timeout) from
# tests/fixtures/fuzz/<name>.options when present; the corpus grows in
# build/fuzz-corpus/<name>/. Findings are written to build/fuzz-findings/<name>/
# and make the script fail. Each harness ends with one line: its name, seconds
# (and CPU seconds), executions and whether it found anything. With
# FUZZ_BOUND=cpu, SECONDS are CPU seconds of the harness's process (on a busy
# machine a wall-clock bound gives far less): the harness is interrupted once
# it has used them.
set -uo pipefail
folder=${1:?folder of harnesses}
seconds=${2:-60}
parallel=${3:-1}
shift $(($# < 3 ? $# : 3))
root=$(cd "$(dirname "$0")/.." && pwd)
shopt -s nullglob

harnesses=()
if [ $# -gt 0 ]; then
  for name in "$@"; do harnesses+=("$folder/fuzz_$name"); done
else
  harnesses=("$folder"/fuzz_*)
fi

# Leaks inside system libraries that are not the engine's (see the file).
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$root/tests/fixtures/fuzz/lsan.supp"

# Runs one harness; its status is the harness's.
run_one() {
  local harness=$1 name corpus findings
  name=$(basename "$harness"); name=${name#fuzz_}
  corpus="$root/build/fuzz-corpus/$name"
  findings="$root/build/fuzz-findings/$name"
  mkdir -p "$corpus" "$findings"
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048
                 -artifact_prefix="$findings/" -print_final_stats=1)
  local dict="$root/tests/fixtures/fuzz/$name.dict"
  [ -f "$dict" ] && options+=(-dict="$dict")
  local extra="$root/tests/fixtures/fuzz/$name.options"
  local more=()
  [ -f "$extra" ] && read -r -a more <"$extra" && options+=("${more[@]}")
  local seeds=()
  [ -d "$root/tests/fixtures/fuzz/$name" ] && seeds=("$root/tests/fixtures/fuzz/$name")
  if [ "${FUZZ_BOUND:-wall}" = cpu ]; then
    options[0]=-max_total_time=$((seconds * 20))
  fi
  "$harness" "${options[@]}" "$corpus" "${seeds[@]}" >"$findings/log.txt" 2>&1 &
  local pid=$! cpu=0 now status runs ticks interrupted=0
  ticks=$(getconf CLK_TCK)
  # The process's user and system time, read while it runs.
  while kill -0 "$pid" 2>/dev/null; do
    now=$(awk -v t="$ticks" '{ printf "%d", ($14 + $15) / t }' "/proc/$pid/stat" 2>/dev/null)
    [ "${now:-0}" -gt "$cpu" ] && cpu=$now
    if [ "${FUZZ_BOUND:-wall}" = cpu ] && [ "$cpu" -ge "$seconds" ]; then
      kill -INT "$pid"  # libFuzzer prints its final stats and exits with 72
      interrupted=1
      break
    fi
    sleep 2
  done
  wait "$pid"
  status=$?
  [ $interrupted -eq 1 ] && [ $status -eq 72 ] && status=0
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$findings/log.txt" | tail -1)
  if [ $status -eq 0 ]; then
    echo "fuzz: $name ${seconds}s (${cpu} CPU s) ${runs:-?} runs, nothing found"
  else
    echo "fuzz: $name ${seconds}s (${cpu} CPU s) ${runs:-?} runs, FOUND A PROBLEM, see $findings" >&2
  fi
  return $status
}

status=0
declare -A running=()
# Waits for one running harness to end and records its status.
wait_one() {
  local ended
  wait -n -p ended "${!running[@]}" || status=1
  unset "running[$ended]"
}
for harness in "${harnesses[@]}"; do
  if [ ! -x "$harness" ]; then
    echo "fuzz: no harness $harness" >&2
    status=1
    continue
  fi
  run_one "$harness" &
  running[$!]=1
  while [ ${#running[@]} -ge "$parallel" ]; do wait_one; done
done
while [ ${#running[@]} -gt 0 ]; do wait_one; done
exit $status
