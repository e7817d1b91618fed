#!/usr/bin/env bash
# Decodes the JPEG 2000 conformance files of the shared corpus and our whole
# generated set (made here with scripts/make-jp2k-conformance-set.py into
# build/jp2k-conformance) against opj_decompress, at every reduction, and
# prints per file what held: components identical (5/3) or within 1 (9/7),
# the delivered image against opj_decompress's output of a JP2 file, or the
# refusal by design. `make test` runs a fixed part of both sets.
#   scripts/jp2k-conformance.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/make-jp2k-conformance-set.py" "$root/build/jp2k-conformance"
cmake -S "$root" -B "$root/build/release-tests" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release-tests" --target codecs_jp2k_tests
cd "$root"
JP2K_CONFORMANCE_SET="$root/build/jp2k-conformance" \
  build/release-tests/engine/codecs/jp2k/codecs_jp2k_tests --gtest_also_run_disabled_tests \
  --gtest_filter='JP2KDecodeConformance.DISABLED_*'
