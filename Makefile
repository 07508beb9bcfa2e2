# Thin wrappers over CMake. `make run` builds and starts the program; `make test` builds
# and runs every test (unit, end-to-end, the software-arithmetic path and fuzz smoke runs).
BUILD       ?= build
SOFT_BUILD  ?= build-soft
FUZZ_BUILD  ?= build-fuzz
JOBS        ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX      ?= /usr/local
FUZZ_SECONDS ?= 5
SHELL       := /bin/bash

.PHONY: all build run test test-unit test-soft fuzz fuzz-smoke bench install clean

all: build

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target quenvarlith
	./$(BUILD)/quenvarlith

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-soft
	$(MAKE) fuzz-smoke

test-unit: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE e2e

# The engine built on the software model of the extended arithmetic, against the same tests.
test-soft:
	cmake -S . -B $(SOFT_BUILD) -G Ninja -DQUENVARLITH_SOFT_FLOAT=ON -DQUENVARLITH_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(SOFT_BUILD) -j $(JOBS) --target test_engine
	cd $(SOFT_BUILD) && ctest --output-on-failure -j $(JOBS) -L engine

$(FUZZ_BUILD)/build.ninja:
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DQUENVARLITH_FUZZ=ON -DQUENVARLITH_TESTS=OFF -DQUENVARLITH_BENCH=OFF

# Every fuzz target for FUZZ_SECONDS seconds (make fuzz FUZZ_SECONDS=600 for a long run).
fuzz: $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@set -eo pipefail; for f in $(FUZZ_BUILD)/fuzz_*; do \
	  [ -x "$$f" ] || continue; \
	  name=$$(basename $$f); corpus=$(FUZZ_BUILD)/corpus/$$name; mkdir -p $$corpus; \
	  seeds=; [ -d fuzz/seeds/$$name ] && seeds=fuzz/seeds/$$name; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -timeout=10 $$corpus $$seeds 2>&1 | tail -n 4; \
	done

fuzz-smoke:
	$(MAKE) fuzz FUZZ_SECONDS=$(FUZZ_SECONDS)

bench: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)
	@for b in $(BUILD)/bench_*; do [ -x "$$b" ] && $$b; done

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(SOFT_BUILD) $(FUZZ_BUILD)

# The Debian package from the two programs as built: $(BUILD)/quenvarlith_VERSION_ARCH.deb.
.PHONY: deb
deb: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target quenvarlith qvtool
	cd $(BUILD) && cpack -G DEB
