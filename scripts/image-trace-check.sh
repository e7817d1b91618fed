#!/usr/bin/env bash
# Images painted per page against mutool trace over every file of the shared
# corpus: the comparison test of the image painting (ImageTraceCorpus, which
# samples the corpus in make test) run over all of it, the first three pages
# of each file without annotations or Type 3 fonts. Prints each page that
# differs, then the figures.
#
#   scripts/image-trace-check.sh [BUILD]   (default build/asan, from make asan)
set -euo pipefail
build=${1:-build/asan}
tests="$build/engine/render/engine_render_tests"
[ -x "$tests" ] || { echo "image-trace-check: no $tests; run make asan first" >&2; exit 1; }
FOLIVO_FULL_CORPUS=1 ASAN_OPTIONS=detect_leaks=0 "$tests" --gtest_filter='ImageTraceCorpus.*'
