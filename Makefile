# Tessaro: the two set-up commands are `make run` and `make test`.
# Both install what is missing (Debian packages), configure and build; `run` then starts Tessaro on
# a ready working folder ($(TESSARO_HOME)), `test` runs the whole test suite.

TESSARO_HOME ?= $(HOME)/Tessaro
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
RELEASE_DIR := build/release
TEST_DIR := build/test
GENERATOR := -G Ninja

.PHONY: run test build build-test deps workdir clean format

run: build workdir
	$(RELEASE_DIR)/src/tessaro --workdir "$(TESSARO_HOME)"

test: build-test
	ctest --test-dir $(TEST_DIR) --output-on-failure -j $(JOBS)

deps:
	@tools/install-deps.sh

build: deps
	cmake -S . -B $(RELEASE_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARO_BUILD_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

# Tests run on a Debug build with AddressSanitizer and UndefinedBehaviorSanitizer.
build-test: deps
	cmake -S . -B $(TEST_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DTESSARO_SANITIZE=ON
	cmake --build $(TEST_DIR) -j $(JOBS)

workdir:
	tools/setup-workdir.sh data "$(TESSARO_HOME)"

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
