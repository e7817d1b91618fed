# The two commands of the README, and a few more for developers.
#   make run    install dependencies, build (release), run the main job
#   make test   install dependencies, build with ASan+UBSan, run every test
#   make release-test  the release build with its test programs, warnings as
#               errors, every test program run once (CI runs it after make
#               test: faults the optimiser exposes, and no new warning)
#   make bench  release build of the benchmarks, then run them; OpenCV's
#               figures for the image-cleaning operations; then time
#               folivo check against qpdf --check, and folivo render against
#               mutool draw (page 1 at 150 dpi), over the shared corpus
#   make fuzz   build the libFuzzer harnesses with clang and run each briefly
#               (FUZZ_SECONDS each, FUZZ_PARALLEL at a time)
#   make tsan-test  the tests of threads taking turns (hand-offs, the
#               structure enumerator, highlights, the range search, the
#               view's snapshots read on the engine thread, the viewer's
#               texts looked up from the engine thread and the UI) under
#               ThreadSanitizer
#   make corpus-test  folivo check (sanitizer build) over the shared corpus
#               (make corpus-sweep: over the build as it stands)
#   make render-check folivo render against mutool and pdftoppm over the corpus
#               (make fidelity-gate: over the release build as it stands)
#   make render-check-gpu the same with --gpu, and against the CPU path
#   make docs-check  docs/commands.md against folivo's own usage, and every
#               Markdown link of README.md and docs/ (make test runs it too)
#   make install-desktop  the release build, then its app's desktop entry,
#               icon and search provider for this user (~/.local/share),
#               so that xdg-mime can make it the PDF handler

BUILD      ?= build
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 1
CMAKE_GEN  := -G Ninja

.PHONY: run test docs-check install-desktop release-test release-test-build tsan-test bench fuzz corpus-test corpus-sweep render-check fidelity-gate render-check-gpu deps release asan clean

deps:
	@scripts/install-deps.sh

release: deps
	cmake -S . -B $(BUILD)/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DFOLIVO_TESTS=OFF
	cmake --build $(BUILD)/release -j $(JOBS)

# CTest's resource spec for a build's programs/ folder (see
# folivo_program_tests in cmake/folivo.cmake): WINDOW_SHARE slots a core;
# a window entry (a window program's shard, a window check), which mostly
# waits for its windows (about a third of a core busy under the
# sanitizers, a tenth at -O3), takes one, every other entry a whole
# core's. So no more run at once than the cores carry, whatever mix of
# them; the window entries start first.
WINDOW_SHARE := 3
SLOTS = $$(( $(JOBS) * $(WINDOW_SHARE) ))
define ctest_programs
	printf '{"version":{"major":1,"minor":0},"local":[{"cpus":[{"id":"0","slots":%d}]}]}\n' $(SLOTS) \
	  > $(BUILD)/$(1)/programs/resources.json
	cd $(BUILD)/$(1) && $(2) ctest --test-dir programs --output-on-failure \
	  --resource-spec-file "$(abspath $(BUILD))/$(1)/programs/resources.json" -j $(SLOTS)
endef

# The release build again with its test programs (the same folder: the
# libraries' objects are shared with `make release`), warnings as errors,
# and each test program run once: what a test's undefined behaviour hides
# at the sanitizer build's -O1 shows at -O3.
release-test: release-test-build
	$(call ctest_programs,release,)

# What release-test runs: the release build with its test programs (CI
# builds it behind the sanitizer tests).
release-test-build: deps
	cmake -S . -B $(BUILD)/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DFOLIVO_TESTS=ON -DFOLIVO_WERROR=ON \
	  -DFOLIVO_WINDOW_SHARE=$(WINDOW_SHARE)
	cmake --build $(BUILD)/release -j $(JOBS)

# The main job: page 1 of the sample drawn through the document API.
run: release
	$(BUILD)/release/tools/folivo --version
	$(BUILD)/release/tools/folivo info samples/sample.pdf
	$(BUILD)/release/tools/folivo render samples/sample.pdf --page 1 --dpi 72 -o $(BUILD)/sample-page-1.png
	@python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); w,h=struct.unpack(">II",d[16:24]); print(f"{sys.argv[1]}: {w} x {h} pixels")' $(BUILD)/sample-page-1.png

asan: deps
	cmake -S . -B $(BUILD)/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLIVO_SANITIZE=ON \
	  -DFOLIVO_WINDOW_SHARE=$(WINDOW_SHARE)
	cmake --build $(BUILD)/asan -j $(JOBS)

# Each test program runs whole (the build's programs/ folder), not one
# process per test: see folivo_program_tests in cmake/folivo.cmake.
# `ctest -R NAME` in $(BUILD)/asan runs single tests.
test: asan
	$(call ctest_programs,asan,ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)

# scripts/docs-check.py: every command and option of `folivo help` and each
# command's --help has its entry in docs/commands.md and every entry its
# option; every Markdown link of README.md and docs/ finds its file. With
# it, scripts/docs-check-test.py: the check fails on a copy of the docs
# with a line taken out. Both are CTest entries of the programs/ folder, so
# `make test` runs them with the test programs; this builds folivo alone.
docs-check: deps
	cmake -S . -B $(BUILD)/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLIVO_SANITIZE=ON
	cmake --build $(BUILD)/asan -j $(JOBS) --target folivo
	cd $(BUILD)/asan && ctest --test-dir programs --output-on-failure -R '^docs_check'

# The desktop's files for the release build's app, for this user alone
# (scripts/install-desktop.sh): the entry (its Exec this build's
# folivo-view), the icon and the search provider's file under
# ${XDG_DATA_HOME:-~/.local/share}, the desktop's database brought up to
# date. Then `xdg-mime default org.folivo.View.desktop application/pdf`
# makes it the PDF handler (docs/commands.md). Nothing goes outside the
# user's home; run it again after moving the build folder.
install-desktop: release
	scripts/install-desktop.sh $(BUILD)/release/tools/folivo-view

bench: deps
	cmake -S . -B $(BUILD)/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DFOLIVO_TESTS=OFF -DFOLIVO_BENCH=ON
	cmake --build $(BUILD)/bench -j $(JOBS)
	@for b in $(BUILD)/bench/bench/*_bench; do echo "== $$b"; "$$b" || exit 1; done
	@python=python3; [ -x /usr/bin/python3 ] && python=/usr/bin/python3; \
	  $$python scripts/bench-image-cleaning-cv2.py
	scripts/bench-check.sh $(BUILD)/bench/tools/folivo
	/usr/bin/python3 scripts/bench-render.py $(BUILD)/bench/tools/folivo --jobs $(JOBS)

# folivo render against mutool and pdftoppm over the shared corpus, page 1
# at 72 dpi (scripts/render-check.py; RENDER_CHECK_ARGS=--sample N for a
# fixed sample). The peers' pictures are cached outside the clone, so a
# fresh clone (CI's) reuses them: in ${XDG_CACHE_HOME:-~/.cache}/folivo/
# render-check, or in RENDER_CHECK_CACHE when that is set.
# Each miss is drawn again by a build that never hints glyphs ($(BUILD)/
# unhinted, FOLIVO_GLYPH_HINTING=OFF): the summary counts the misses that
# are not hinting only. It is configured as CI's release build is (warnings
# as errors), so that every object but the font layer's is a ccache hit of
# that build's.
render-check: release
	$(MAKE) --no-print-directory fidelity-gate

# render-check over the release folivo as it stands, its folder not
# configured again (CI runs it behind the release tests, from that folder).
fidelity-gate:
	cmake -S . -B $(BUILD)/unhinted $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DFOLIVO_TESTS=OFF \
	  -DFOLIVO_WERROR=ON -DFOLIVO_GLYPH_HINTING=OFF
	cmake --build $(BUILD)/unhinted -j $(JOBS) --target folivo
	/usr/bin/python3 scripts/render-check.py $(BUILD)/release/tools/folivo --jobs $(JOBS) \
	  --unhinted $(BUILD)/unhinted/tools/folivo \
	  $(if $(RENDER_CHECK_CACHE),--cache "$(RENDER_CHECK_CACHE)") $(RENDER_CHECK_ARGS)

tsan-test: deps
	cmake -S . -B $(BUILD)/tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLIVO_TSAN=ON
	cmake --build $(BUILD)/tsan -j $(JOBS) --target engine_foundation_tests engine_textextract_tests docapi_empdf_tests viewer_core_tests engine_authoring_tests engine_textextract_reflow_tests viewer_forms_tests
	TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/scripts/tsan.supp" $(BUILD)/tsan/engine/foundation/engine_foundation_tests --gtest_filter='ThreadHandoff*:ContextLock*'
	TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/scripts/tsan.supp" $(BUILD)/tsan/engine/textextract/engine_textextract_tests --gtest_filter='StructureEnumerator*:Highlight*'
	TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/scripts/tsan.supp" $(BUILD)/tsan/docapi/empdf/docapi_empdf_tests --gtest_filter='TextAccess*:FindAll*:FindNext*:DocumentTextSearch*'
	TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/scripts/tsan.supp" $(BUILD)/tsan/viewer/core/viewer_core_tests --gtest_filter='LocalizedStrings.*:EngineWork.*:ViewHandlers.*:OpenedView.*:Eviction*:TileUpdates*:NightTileUpdates*:Thumbnail*-OpenedView.Corpus*'
	TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/scripts/tsan.supp" $(BUILD)/tsan/engine/authoring/engine_authoring_tests --gtest_filter='AuthoringCache*'
	TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/scripts/tsan.supp" $(BUILD)/tsan/engine/textextract/reflow/engine_textextract_reflow_tests --gtest_filter='ReflowLayoutCache*'
	TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/scripts/tsan.supp" $(BUILD)/tsan/viewer/forms/viewer_forms_tests --gtest_filter='-*ThreadRules*:*BrokenRules*:StaticXFA.*:CorpusForms.*'

# The GPU path (--gpu, Mesa's software rasteriser without a GPU) against
# the CPU path and the peers (scripts/render-check-gpu.py).
render-check-gpu: release
	/usr/bin/python3 scripts/render-check-gpu.py $(BUILD)/release/tools/folivo --jobs $(JOBS) \
	  $(if $(RENDER_CHECK_CACHE),--cache "$(RENDER_CHECK_CACHE)") $(RENDER_CHECK_ARGS)

corpus-test: asan
	$(MAKE) --no-print-directory corpus-sweep

# corpus-test over the sanitizer folivo as it stands, its folder not
# configured again (CI runs it behind the sanitizer tests).
corpus-sweep:
	JOBS=$(JOBS) scripts/corpus-sweep.sh $(BUILD)/asan/tools/folivo

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLIVO_FUZZ=ON
	cmake --build $(BUILD)/fuzz -j $(JOBS)
	scripts/run-fuzzers.sh $(BUILD)/fuzz/fuzz $(FUZZ_SECONDS) $(FUZZ_PARALLEL)

clean:
	rm -rf $(BUILD)
