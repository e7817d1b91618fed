# The two commands of the README, and a few more for developers.
#   make run    install dependencies, build (release), run the main job
#   make test   install dependencies, build with ASan+UBSan, run every test
#   make bench  release build of the benchmarks, then run them; OpenCV's
#               figures for the image-cleaning operations; then time
#               folivo check against qpdf --check over the shared corpus
#   make fuzz   build the libFuzzer harnesses with clang and run each briefly
#               (FUZZ_SECONDS each, FUZZ_PARALLEL at a time)
#   make corpus-test  folivo check (sanitizer build) over the shared corpus

BUILD      ?= build
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 1
CMAKE_GEN  := -G Ninja

.PHONY: run test bench fuzz corpus-test deps release asan clean

deps:
	@scripts/install-deps.sh

release: deps
	cmake -S . -B $(BUILD)/release $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DFOLIVO_TESTS=OFF
	cmake --build $(BUILD)/release -j $(JOBS)

run: release
	$(BUILD)/release/tools/folivo --version
	$(BUILD)/release/tools/folivo info samples/sample.pdf
	$(BUILD)/release/tools/folivo check samples/sample.pdf

asan: deps
	cmake -S . -B $(BUILD)/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLIVO_SANITIZE=ON
	cmake --build $(BUILD)/asan -j $(JOBS)

# Each test program runs whole (the build's programs/ folder), not one
# process per test: see folivo_program_tests in cmake/folivo.cmake.
# `ctest -R NAME` in $(BUILD)/asan runs single tests.
test: asan
	cd $(BUILD)/asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir programs --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BUILD)/bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DFOLIVO_TESTS=OFF -DFOLIVO_BENCH=ON
	cmake --build $(BUILD)/bench -j $(JOBS)
	@for b in $(BUILD)/bench/bench/*_bench; do echo "== $$b"; "$$b" || exit 1; done
	@python=python3; [ -x /usr/bin/python3 ] && python=/usr/bin/python3; \
	  $$python scripts/bench-image-cleaning-cv2.py
	scripts/bench-check.sh $(BUILD)/bench/tools/folivo

corpus-test: asan
	JOBS=$(JOBS) scripts/corpus-sweep.sh $(BUILD)/asan/tools/folivo

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOLIVO_FUZZ=ON
	cmake --build $(BUILD)/fuzz -j $(JOBS)
	scripts/run-fuzzers.sh $(BUILD)/fuzz/fuzz $(FUZZ_SECONDS) $(FUZZ_PARALLEL)

clean:
	rm -rf $(BUILD)
