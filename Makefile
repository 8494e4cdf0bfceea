# Tessaro: the two set-up commands are `make run` and `make test`.
# Both install what is missing (Debian packages), configure and build; `run` then starts Tessaro on
# a ready working folder ($(TESSARO_HOME)), `test` runs the whole test suite.
# `make package` builds the Debian package (build/release/tessaro_*.deb); `make bench` measures speed
# offscreen, `make bench-display` the window's operations on a real (virtual) X display.
# `make fuzz` runs each libFuzzer target FUZZ_SECONDS seconds (default 180); `make test` runs each
# target's kept corpus, and a fixed set of variations of it, under the test build's sanitizers.
# `make faults` injects faults into OpenSSL at every point of every operation that changes the CA
# (`make test` takes every 8th point), and runs the hanging-OpenSSL tests.

TESSARO_HOME ?= $(HOME)/Tessaro
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RELEASE_DIR := build/release
TEST_DIR := build/test
BENCH_DIR := build/bench
GENERATOR := -G Ninja
FUZZ_SECONDS ?= 180

.PHONY: run install test test-tree test-build-deps build build-test bench bench-acme bench-display bench-build deps test-deps package-deps package screenshots icons clean format fuzz faults

# Tessaro copies the supplied files of data/ into the working folder where they are missing, so
# a CA that is already there is never overwritten.
run: build
	$(RELEASE_DIR)/src/tessaro --workdir "$(TESSARO_HOME)" --data "$(CURDIR)/data"

# The three programs, the supplied files, the manual pages, the bash completion, the desktop entry and
# the systemd user units, into PREFIX (/usr/local unless given; writing there needs root).
install: build
	cmake --install $(RELEASE_DIR) --prefix "$(PREFIX)" --strip

# The test tools (browsers, the JDK, the ACME clients...) are installed while the test tree builds:
# only the compiler and what CMake looks for are needed before.
test: test-build-deps
	@mkdir -p build; tools/install-deps.sh --test > build/test-deps.log 2>&1 & installing=$$!; \
	$(MAKE) --no-print-directory test-tree; built=$$?; \
	wait $$installing; installed=$$?; cat build/test-deps.log; \
	[ $$built -eq 0 ] && [ $$installed -eq 0 ] || exit 1; \
	ctest --test-dir $(TEST_DIR) --output-on-failure -j $(JOBS)

# The fuzz targets of fuzz/ (clang++, libFuzzer, AddressSanitizer, UBSan), each for FUZZ_SECONDS seconds.
fuzz: test-deps
	JOBS=$(JOBS) tools/fuzz.sh $(FUZZ_SECONDS)

# Every fault point (tests/gui/tst_faults.cpp) and the hangs (tst_hangs.cpp); prints the figures.
faults: build-test
	@TESSARO_FAULT_STEP=1 ctest --test-dir $(TEST_DIR) --output-on-failure -V -R '^tst_(faults|clifaults|hangs|crashstates)$$' \
		> $(TEST_DIR)/faults.log 2>&1; status=$$?; \
		grep -E 'QINFO|^[0-9]+: Totals|tests passed|FAIL|Crash states tried' $(TEST_DIR)/faults.log; \
		echo "Full output: $(TEST_DIR)/faults.log"; exit $$status

# What building and running need; test-deps adds the test tools (clients, peers, browsers).
deps:
	@tools/install-deps.sh

test-deps:
	@tools/install-deps.sh --test

test-build-deps:
	@tools/install-deps.sh --test-build

package-deps:
	@tools/install-deps.sh --package

build: deps
	cmake -S . -B $(RELEASE_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARO_BUILD_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

# Tests run on a Debug build with AddressSanitizer and UndefinedBehaviorSanitizer. It is made for speed
# on a fresh machine: clang++ (it compiles the suites in two thirds of g++'s time), the sources of each
# library compiled in batches (unity build: Qt's headers read once a batch), the Qt headers most sources
# read precompiled, and the project's libraries shared, so that the many suites link fast. Debug
# information is line tables only: enough for the sanitizers' reports to name file and line.
build-test: test-deps
	@$(MAKE) --no-print-directory test-tree

test-tree:
	cmake -S . -B $(TEST_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DTESSARO_SANITIZE=ON -DBUILD_SHARED_LIBS=ON \
		-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_UNITY_BUILD=ON -DTESSARO_PCH=ON -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only
	cmake --build $(TEST_DIR) -j $(JOBS)

# The full benchmark on a release build (about ten minutes on two cores): Tessaro against the bare
# openssl and grep commands on CAs of 1k to 1M index lines; writes docs/performance.md.
# BENCH_ARGS passes options, e.g. BENCH_ARGS="--sizes 1000,10000 --pairs 5" (see tessaro_bench --help).
bench: bench-build
	QT_QPA_PLATFORM=offscreen $(BENCH_DIR)/bench/tessaro_bench --output docs/performance.md $(BENCH_ARGS)
	python3 bench/acme_bench.py --build $(BENCH_DIR) --output docs/performance-acme.md $(ACME_BENCH_ARGS)

# The ACME table alone: tessaro-acme against pebble with lego, on CAs of 10k and 100k index lines (a few
# minutes); writes docs/performance-acme.md. ACME_BENCH_ARGS passes options, e.g. ACME_BENCH_ARGS="--pairs 11"
# (see python3 bench/acme_bench.py --help).
bench-acme: bench-build
	python3 bench/acme_bench.py --build $(BENCH_DIR) --output docs/performance-acme.md $(ACME_BENCH_ARGS)

# The window's rows again on a real display: the xcb platform on Xvfb, with a session bus, as a user's
# desktop draws them, after the same rows offscreen, both in one table (about eight minutes); writes
# docs/performance-display.md.
DISPLAY_BENCH_ARGS ?= --sizes 100000,1000000 --pairs 5 --only Issuance,Revocation,List,Start-up,CRL
bench-display: bench-build
	QT_QPA_PLATFORM=offscreen $(BENCH_DIR)/bench/tessaro_bench $(DISPLAY_BENCH_ARGS) \
		--save-figures $(BENCH_DIR)/offscreen-figures.json > /dev/null
	xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- env QT_QPA_PLATFORM=xcb \
		$(BENCH_DIR)/bench/tessaro_bench --output docs/performance-display.md $(DISPLAY_BENCH_ARGS) \
		--offscreen-figures $(BENCH_DIR)/offscreen-figures.json

bench-build: test-deps
	cmake -S . -B $(BENCH_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BENCH_DIR) -j $(JOBS) --target tessaro_bench tessaro-acme tessaro-cli

package: package-deps build
	cd $(RELEASE_DIR) && cpack
	@ls $(RELEASE_DIR)/tessaro_*.deb

# Pictures of the real windows on a virtual X server, into docs/screenshots/.
screenshots: build-test
	TESSARO_SCREENSHOTS="$(CURDIR)/docs/screenshots" ctest --test-dir $(TEST_DIR) --output-on-failure -R tst_screens

# Redraws the program icon (committed under packaging/icons/).
icons:
	python3 tools/make-icon.py packaging/icons/hicolor

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
