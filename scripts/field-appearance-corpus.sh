#!/bin/sh
# Regenerates the appearance of every text, combo and list widget of every
# form of the shared corpus (own values, then "Ab 12") and has pdftoppm,
# mutool and qpdf check the saved files. make test runs a fixed sample.
set -e
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
cmake --build "$BUILD/asan" -j "${JOBS:-3}" --target docapi_host_tests
FOLIVO_FULL_CORPUS=1 "$BUILD/asan/docapi/host/docapi_host_tests" --gtest_filter='FieldAppearanceCorpus.*'
