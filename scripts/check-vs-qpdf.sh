#!/usr/bin/env bash
# folivo check against qpdf --check over every file of the shared corpus:
# the comparison test of the command line (CliCheckQpdf, which samples the
# corpus in make test) run over all of it. Prints each difference with its
# explanation, then the figures.
#
#   scripts/check-vs-qpdf.sh [BUILD]   (default build/asan, from make asan)
set -euo pipefail
build=${1:-build/asan}
tests="$build/tools/folivo_cli_tests"
[ -x "$tests" ] || { echo "check-vs-qpdf: no $tests; run make asan first" >&2; exit 1; }
FOLIVO_FULL_CORPUS=1 ASAN_OPTIONS=detect_leaks=0 "$tests" --gtest_filter='CliCheckQpdf.*'
