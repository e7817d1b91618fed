#!/usr/bin/env bash
# Times `folivo check` against `qpdf --check` over the PDF files of the
# shared corpus, one file after another: user+system CPU seconds summed over
# the files and the largest peak resident memory of any one run, of each
# tool, and folivo's share of qpdf's time (the goal: 0.5 or less).
#
#   scripts/bench-check.sh FOLIVO [CORPUS]
#   BENCH_TIMEOUT (seconds per file and tool, default 60)
set -euo pipefail

folivo=$(realpath "${1:?usage: bench-check.sh FOLIVO [CORPUS]}")
corpus=${2:-$(dirname "$0")/../../shared/corpus}
if [ ! -d "$corpus" ]; then
  echo "bench-check: no corpus at $corpus; nothing to do"
  exit 0
fi
limit=${BENCH_TIMEOUT:-60}
measures=$(mktemp)
trap 'rm -f "$measures"' EXIT

# One line per run: tool, CPU seconds, peak KiB.
while IFS= read -r -d '' file; do
  for tool in folivo qpdf; do
    if [ "$tool" = folivo ]; then cmd=("$folivo" check "$file"); else cmd=(qpdf --check "$file"); fi
    /usr/bin/time -f "$tool %U %S %M" -a -o "$measures" \
      timeout "$limit" "${cmd[@]}" >/dev/null 2>&1 || true
  done
done < <(find "$corpus" -type f -iname '*.pdf' -print0 | sort -z)

awk '
  $1 == "folivo" || $1 == "qpdf" {
    cpu[$1] += $2 + $3; runs[$1]++
    if ($4 > peak[$1]) peak[$1] = $4
  }
  END {
    for (t in runs)
      printf "bench-check: %-6s %4d files, %8.2f CPU s, peak %7.1f MiB\n", t, runs[t], cpu[t], peak[t] / 1024
    if (cpu["qpdf"] > 0)
      printf "bench-check: folivo / qpdf CPU time: %.2f (goal: 0.50 or less)\n", cpu["folivo"] / cpu["qpdf"]
  }' "$measures"
