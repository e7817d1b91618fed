#!/usr/bin/env bash
# The hostile-input sweep: `folivo check` over every file of the shared
# corpus, in parallel, each under a CPU-time bound and the sanitizers' watch;
# then, on each file, the commands of extra_commands below (each under the
# same bounds), which may end with 0 to 3 and nothing else.
# Fails on any crash (an exit other than 0, 2 or 3, or a signal), any
# sanitizer report, any file over the bound (a hang), and on any file all
# three peers of peer-pages.tsv open that folivo does not. Prints one summary
# line, then how many of the listed files folivo and each peer open, the
# files that cost the most CPU time, and the offending files.
#
# The bound is CPU time (RLIMIT_CPU), not wall-clock time, so a busy machine
# never turns a slow file into a hang. A process that stops using CPU
# altogether (a deadlock) is caught by a far longer wall-clock backstop.
#
#   scripts/corpus-sweep.sh FOLIVO [CORPUS]
#   JOBS (default: the cores), SWEEP_CPU_SECONDS (default 60, room for the
#   sanitizers' slowdown), SWEEP_WALL_SECONDS (the backstop, default 900),
#   SWEEP_LOG (folder for the per-file output, default: a temporary one),
#   SWEEP_GPU=1 (also draw page 1 at 18 dpi through the GPU path, --gpu)
set -euo pipefail

# Run on every file after the check: a command's words, FILE standing for
# the file and OUT for a scratch image removed afterwards.
extra_commands=(
  "render --page 1 --dpi 36 -o OUT FILE"
  "text --page 1 FILE"
)
if [ "${SWEEP_GPU:-0}" = 1 ]; then
  extra_commands+=("render --page 1 --dpi 18 --gpu -o OUT FILE")
fi

# Whether a sanitizer reported in the file.
sanitizer_report() {
  local line
  while IFS= read -r line || [[ -n $line ]]; do
    if [[ $line == *"ERROR: AddressSanitizer"* || $line == *"ERROR: LeakSanitizer"* ||
          $line == *"runtime error:"* || $line == *"SUMMARY: UndefinedBehaviorSanitizer"* ]]; then
      return 0
    fi
  done <"$1"
  return 1
}

if [ "${1:-}" = "--one" ]; then
  # One file: "path<TAB>exit<TAB>CPU seconds<TAB>problems-or-dash<TAB>sanitizer(0/1)
  # <TAB>extra", extra "-" when every extra command ended well, else
  # "COMMAND exit N" or "COMMAND sanitizer" for the first that did not.
  # Each file is a process of its own; around it, this shell starts only the
  # wall-clock backstop and reads the rest with builtins: on a virtual
  # machine every extra process costs a hundredth of a CPU second or more.
  folivo=$2 corpus=$3 dir=$4 file=$3/$5
  log=$dir/${5//\//_}
  cpu=${SWEEP_CPU_SECONDS:-60}
  # SIGXCPU at the bound (exit 152), SIGKILL a few seconds later should the
  # process survive it (137); no core files. The subshell's limits end with it.
  set +e
  (
    ulimit -c 0
    ulimit -S -t "$cpu"
    ulimit -H -t $((cpu + 5))
    exec timeout -k 10 "${SWEEP_WALL_SECONDS:-900}" "$folivo" check "$file"
  ) >"$log.out" 2>"$log.err"
  code=$?
  extra=-
  n=0
  for command in "${extra_commands[@]}"; do
    n=$((n + 1))
    read -r -a words <<<"$command"
    for i in "${!words[@]}"; do
      [ "${words[$i]}" = FILE ] && words[$i]=$file
      [ "${words[$i]}" = OUT ] && words[$i]=$log.$n.ppm
    done
    (
      ulimit -c 0
      ulimit -S -t "$cpu"
      ulimit -H -t $((cpu + 5))
      # LeakSanitizer's tracer crashes at exit on Mesa's dynamic TLS after
      # some GPU drawings (not a leak): no leak check for the GPU path.
      if [[ $command == *--gpu* ]]; then
        export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
      fi
      exec timeout -k 10 "${SWEEP_WALL_SECONDS:-900}" "$folivo" "${words[@]}"
    ) >/dev/null 2>"$log.$n.err"
    extra_code=$?
    rm -f "$log.$n.ppm"
    if [ "$extra" = - ]; then
      if sanitizer_report "$log.$n.err"; then
        extra="${words[0]} sanitizer"
      elif [ "$extra_code" -gt 3 ]; then
        extra="${words[0]} exit $extra_code"
      fi
    fi
  done
  set -e
  # The CPU time of this shell's children (folivo and the backstop), from
  # the second line of `times`: "0m1.234s 0m0.056s".
  times >"$log.time"
  { read -r _; read -r user sys; } <"$log.time"
  ms=0
  for t in "$user" "$sys"; do
    minutes=${t%%m*} t=${t#*m} t=${t%s}
    ms=$((ms + 10#$minutes * 60000 + 10#${t%.*} * 1000 + 10#${t#*.}))
  done
  problems=-
  while IFS= read -r line || [[ -n $line ]]; do
    if [[ $line == "problems: "* ]]; then problems=${line#problems: }; fi
  done <"$log.out"
  sanitizer=0
  if sanitizer_report "$log.err"; then sanitizer=1; fi
  printf '%s\t%s\t%d.%03d\t%s\t%s\t%s\n' "$file" "$code" $((ms / 1000)) $((ms % 1000)) \
    "$problems" "$sanitizer" "$extra"
  exit 0
fi

folivo=$(realpath "${1:?usage: corpus-sweep.sh FOLIVO [CORPUS]}")
corpus=${2:-$(dirname "$0")/../../shared/corpus}
if [ ! -d "$corpus" ]; then
  echo "corpus-test: no corpus at $corpus; nothing to do"
  exit 0
fi
corpus=$(realpath "$corpus")
jobs=${JOBS:-$(nproc)}
log=${SWEEP_LOG:-$(mktemp -d)}
mkdir -p "$log"

export ASAN_OPTIONS=detect_leaks=1:exitcode=99
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:exitcode=98
script=$(realpath "$0")
start=$(date +%s)
(cd "$corpus" && find . -type f -printf '%P\0' | sort -z) |
  xargs -0 -P "$jobs" -n 1 "$script" --one "$folivo" "$corpus" "$log" >"$log/results.tsv"
seconds=$(($(date +%s) - start))

# results.tsv: path, exit, CPU seconds, problems, sanitizer, extra. A file opened when
# the check printed its counts (exit 0 or 2 with "problems:").
status=0
awk -F'\t' -v corpus="$corpus/" -v peers="$corpus/peer-pages.tsv" -v seconds="$seconds" '
  BEGIN {
    while ((getline line < peers) > 0) {
      split(line, f, "\t")
      if (f[1] == "file") continue
      listed[f[1]] = 1
      all = 1
      for (i = 2; i <= 4; ++i) if (f[i] != "-") { peer_open[i]++ } else { all = 0 }
      if (all) all_peers[f[1]] = 1
    }
  }
  {
    path = substr($1, length(corpus) + 1)
    files++
    opened_file = ($4 != "-" && ($2 == 0 || $2 == 2))
    if (opened_file) { opened++; if (path in listed) listed_opened++ }
    if ($4 != "-" && $4 > 0) problems++
    if ($5 == 1) { sanitizer++; bad[++nbad] = "sanitizer report: " path }
    else if ($2 == 124 || $2 == 137 || $2 == 152) { hangs++; bad[++nbad] = "hang (over the bound): " path }
    else if ($2 != 0 && $2 != 2 && $2 != 3) { crashes++; bad[++nbad] = "crash (exit " $2 "): " path }
    if ($6 != "-") {
      if ($6 ~ / sanitizer$/) sanitizer++
      else if ($6 ~ / exit (124|137|152)$/) hangs++
      else crashes++
      bad[++nbad] = $6 ": " path
    }
    if ((path in all_peers) && !opened_file) { missed++; bad[++nbad] = "peers open, folivo does not: " path }
    cpu += $3
  }
  END {
    best = peer_open[2]; if (peer_open[3] > best) best = peer_open[3]; if (peer_open[4] > best) best = peer_open[4]
    printf "corpus-test: %d files, %d opened, %d with problems, %d crashes, %d hangs, %d sanitizer reports (%d s, %d CPU s)\n",
      files, opened, problems, crashes, hangs, sanitizer, seconds, cpu
    printf "corpus-test: of the %d files peer-pages.tsv lists, opened by folivo %d, qpdf %d, mutool %d, pdfinfo %d\n",
      length(listed), listed_opened, peer_open[2], peer_open[3], peer_open[4]
    for (i = 1; i <= nbad; ++i) print "corpus-test: " bad[i]
    # Reported, not failed: the peers open some files folivo refuses by
    # design (no header and no end of file, no trailer and no catalog).
    if (listed_opened < best)
      printf "corpus-test: note: folivo opens %d fewer of the listed files than the best peer\n", best - listed_opened
    exit nbad > 0
  }' "$log/results.tsv" || status=$?
# Read to the end, so that sort never meets a closed pipe.
sort -t "$(printf '\t')" -k3,3gr "$log/results.tsv" |
  awk -F'\t' -v corpus="$corpus/" \
    'NR <= 5 { printf "corpus-test: costliest: %s (%.1f CPU s)\n", substr($1, length(corpus) + 1), $3 }'
exit "$status"
