#!/usr/bin/env bash
# Runs every libFuzzer harness in a folder for a bounded time each.
#   scripts/run-fuzzers.sh FOLDER SECONDS
# Seeds come from tests/fixtures/fuzz/<name>/ when present; findings are
# written to build/fuzz-findings/<name>/ and make the script fail.
set -uo pipefail
folder=${1:?folder of harnesses}
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
shopt -s nullglob
for harness in "$folder"/fuzz_*; do
  name=$(basename "$harness"); name=${name#fuzz_}
  corpus="$root/build/fuzz-corpus/$name"
  findings="$root/build/fuzz-findings/$name"
  mkdir -p "$corpus" "$findings"
  seeds=()
  [ -d "$root/tests/fixtures/fuzz/$name" ] && seeds=("$root/tests/fixtures/fuzz/$name")
  echo "fuzz: $name for ${seconds}s"
  if ! "$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="$findings/" "$corpus" "${seeds[@]}" >"$findings/log.txt" 2>&1; then
    echo "fuzz: $name FOUND A PROBLEM, see $findings" >&2
    status=1
  fi
done
exit $status
