#!/usr/bin/env bash
# Decodes the whole JPEG 2000 conformance set against opj_decompress and
# prints, per file, what held: full-resolution samples (identical for 5/3,
# within 1 for 9/7, or refused by design) and the sizes at every reduction.
# `make test` runs the same checks with the first and deepest reductions only.
#   scripts/jp2k-conformance.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release-tests" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release-tests" --target codecs_jp2k_tests
cd "$root"
build/release-tests/engine/codecs/jp2k/codecs_jp2k_tests --gtest_also_run_disabled_tests \
  --gtest_filter='JP2KDecodeConformance.*'
