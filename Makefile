# The front door: `make run` and `make test` do all the set-up themselves.
JOBS     ?= $(shell nproc)
WERROR   ?= $(if $(CI),ON,OFF)
PREFIX   ?= /usr/local
FUZZ_SECONDS ?= 60
CONFIGURE = cmake -S . -Wno-dev -DCLIFRAME_WERROR=$(WERROR)

.PHONY: all setup build run test bench asan tsan fuzz stress clang install clean
all: build

setup:
	@bash scripts/setup

build: setup
	@$(CONFIGURE) -B build >/dev/null
	@cmake --build build -j $(JOBS)

# Runs the example program: `basic sleep` prints "Sleeping..." every second
# until Ctrl-C (RUN_ARGS="--help" shows what else there is).
RUN_ARGS ?= sleep
run: build
	./build/examples/signals/basic $(RUN_ARGS)

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

# Every benchmark, with its peers, in one run that writes BENCHMARKS.md
# (bench/run_suite.py says how); BENCH_QUICK=1 is a short trial run, and
# BENCH_BASELINE=<git rev> builds that revision too and measures its whole
# processes in the same rounds, so that the file shows before and after.
bench: setup
	@$(CONFIGURE) -B build-bench -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG -g" \
	  -DCLIFRAME_TESTS=OFF -DCLIFRAME_BENCH=ON >/dev/null
	@cmake --build build-bench -j $(JOBS)
	CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) python3 bench/run_suite.py build-bench BENCHMARKS.md

# The unit and end-to-end tests under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: setup
	@$(CONFIGURE) -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCLIFRAME_SANITIZE=address,undefined >/dev/null
	@cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# The tests under ThreadSanitizer, with the suppressions of tests/tsan.supp
# (the file says when one belongs there). Left out: the end-to-end runs
# that interrupt a program at the moment it has written a line. ThreadSanitizer's runtime holds back a
# signal that lands as an intercepted call returns and never hands it on
# once the thread blocks in pthread_cond_wait, so the program never learns
# of it; the same runs pass in the plain and the AddressSanitizer builds,
# and the signal path itself is covered here by the cli and context tests.
# Also left out: the CPU profile's known shares. The runtime hands a
# sampling signal on late, at a point of its own choosing, and there the
# copied stack cannot be unwound past the leaf function (every sample of the
# shares program ends in "[stack copy ended]" above it), so no share is
# seen; the sampler beside the loader (CpuProfileBesideTheLoader) runs here.
TSAN_LEFT_OUT = DefaultSignalHandling.LogsTheSignalAndCancels|BasicSleepStress|BasicCpuProfile|BasicSleep.ASecondSignalKillsTheProcessAtOnce|CpuProfileShares
tsan: setup
	@$(CONFIGURE) -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DCLIFRAME_SANITIZE=thread >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/tsan.supp" ctest --test-dir build-tsan --output-on-failure -j $(JOBS) -E '$(TSAN_LEFT_OUT)'

# Each libFuzzer target for FUZZ_SECONDS seconds (clang 19, ASan + UBSan).
# A run starts from the committed seeds in fuzz/corpus/<target>/, copied
# into build-fuzz/corpus/, so that what it adds never lands in the
# repository; fuzz/<target>.dict is its dictionary when there is one.
# Every target runs even after another has found something.
fuzz: setup
	@CXX=clang++-19 $(CONFIGURE) -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DCLIFRAME_TESTS=OFF -DCLIFRAME_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzzers
	@failed=; for f in build-fuzz/fuzz/*_fuzz; do name=$$(basename $$f _fuzz); corpus=build-fuzz/corpus/$$name; \
	  echo "== $$name"; rm -rf $$corpus; mkdir -p $$corpus; \
	  if [ -d fuzz/corpus/$$name ]; then cp fuzz/corpus/$$name/* $$corpus/; fi; \
	  dict=; if [ -f fuzz/$$name.dict ]; then dict=-dict=fuzz/$$name.dict; fi; \
	  ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-19/bin/llvm-symbolizer UBSAN_OPTIONS=print_stacktrace=1 \
	  $$f -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 -artifact_prefix=build-fuzz/$$name- \
	    $$dict $$corpus || failed="$$failed $$name"; done; \
	  if [ -n "$$failed" ]; then echo "fuzz: findings in$$failed (build-fuzz/<target>-*)"; exit 1; fi

# The stress scripts (tests/stress/) against the optimised test build, or
# against STRESS_BUILD (say build-asan after `make asan`). Loopback only,
# bounded in count and time; STRESS_SCALE=0.2 is the quick run CI makes.
STRESS_BUILD ?= build
stress: $(if $(filter build,$(STRESS_BUILD)),build,setup)
	bash tests/stress/run.sh $(STRESS_BUILD)

# The whole tree and its tests built with clang 19, warnings as errors.
clang: setup
	@CXX=clang++-19 $(CONFIGURE) -B build-clang -DCLIFRAME_WERROR=ON >/dev/null
	@cmake --build build-clang -j $(JOBS)
	ctest --test-dir build-clang --output-on-failure -j $(JOBS)

# An optimised build without the tests, installed: the library, its headers,
# its CMake package and the completion templates; the example program basic
# and its completion scripts too with INSTALL_BASIC=ON.
INSTALL_BASIC ?= OFF
install: setup
	@$(CONFIGURE) -B build-release -DCMAKE_BUILD_TYPE=Release -DCLIFRAME_TESTS=OFF \
	  -DCLIFRAME_INSTALL_BASIC=$(INSTALL_BASIC) >/dev/null
	@cmake --build build-release -j $(JOBS)
	cmake --install build-release --prefix $(PREFIX)

clean:
	rm -rf build build-bench build-asan build-tsan build-fuzz build-clang build-release
