# Thin wrappers over CMake. `make run` builds and starts the program; `make test` builds
# and runs every test (unit, end-to-end, the software-arithmetic path and fuzz smoke runs).
# Each first installs the Debian packages it needs that are missing (tools/install-deps; as
# root, or through sudo), a check of a few milliseconds once everything is there.
#
# Build directories, one per purpose, so neither waits on the other's needs:
#   build-release/  make run, make install: the Release program and qvtool, no tests, no
#                   benchmarks, so it needs only a compiler, CMake and Ninja (and takes
#                   Debian's hardening flags where dpkg-buildflags is installed)
#   build-deb/      make deb: the same Release build, hardened, packed (needs dpkg-dev, file)
#   build/          make test, make build, make bench: tests (GoogleTest required) and benchmarks
#   build-soft/     the engine tests on the software model of the extended arithmetic
#   build-clang/    the engine tests built by clang (the x87 kernel in clang's hands)
#   build-fuzz/     the libFuzzer targets, built with clang
#   build-web/      make web: the page, the program built to WebAssembly (emscripten)
# A directory is configured once; after that Ninja reruns CMake itself when a CMake file
# changed, so a second `make run` only rebuilds what changed and starts the program.
RUN_BUILD   ?= build-release
DEB_BUILD   ?= build-deb
BUILD       ?= build
SOFT_BUILD  ?= build-soft
CLANG_BUILD ?= build-clang
FUZZ_BUILD  ?= build-fuzz
WEB_BUILD   ?= build-web
JOBS        ?= $(shell nproc)
# The program alone, optimised, hardened as Debian's packages are (where dpkg-buildflags is).
RELEASE_FLAGS := -DCMAKE_BUILD_TYPE=Release -DQUENVARLITH_TESTS=OFF -DQUENVARLITH_BENCH=OFF -DQUENVARLITH_DEBIAN_FLAGS=ON
CMAKE_FLAGS ?=
PREFIX      ?= /usr/local
FUZZ_SECONDS ?= 5
DEPS        := tools/install-deps
SHELL       := /bin/bash

.PHONY: all build run test test-unit test-soft test-clang fuzz fuzz-smoke bench install clean deps-run deps-deb deps-test deps-web cross-check web

all: build

# Phony, so they run each time; the configure steps wait for them (order-only), and never
# rerun because of them.
deps-run:
	@$(DEPS) run
deps-deb:
	@$(DEPS) deb
deps-test:
	@$(DEPS) test
deps-web:
	@$(DEPS) web

$(RUN_BUILD)/build.ninja: | deps-run
	cmake -S . -B $(RUN_BUILD) -G Ninja $(RELEASE_FLAGS) $(CMAKE_FLAGS)

run: $(RUN_BUILD)/build.ninja
	cmake --build $(RUN_BUILD) -j $(JOBS) --target quenvarlith qvtool
	./$(RUN_BUILD)/quenvarlith

# Stripped programs and the manual pages under PREFIX (DESTDIR is honoured).
install: $(RUN_BUILD)/build.ninja
	cmake --build $(RUN_BUILD) -j $(JOBS)
	cmake --install $(RUN_BUILD) --prefix $(PREFIX) --strip

$(BUILD)/build.ninja: | deps-test
	cmake -S . -B $(BUILD) -G Ninja -DQUENVARLITH_TESTS=ON $(CMAKE_FLAGS)

# A build/ configured some other way (by hand, before GoogleTest was installed) may have
# left the tests out; it is configured again with them required, so that make test never
# passes on no test: it gets the tests or fails. Every ctest call fails when no test ran.
build: $(BUILD)/build.ninja
	@grep -q '^QUENVARLITH_TESTS:[A-Z]*=ON$$' $(BUILD)/CMakeCache.txt || \
	  { $(DEPS) test && cmake -S . -B $(BUILD) -DQUENVARLITH_TESTS=ON $(CMAKE_FLAGS); }
	cmake --build $(BUILD) -j $(JOBS)

CTEST := ctest --output-on-failure --no-tests=error -j $(JOBS)

# The page's browser test (WebPage) among them needs the web group as well.
test: build | deps-web
	cd $(BUILD) && $(CTEST)
	$(MAKE) test-soft
	$(MAKE) test-clang
	$(MAKE) fuzz-smoke

test-unit: build
	cd $(BUILD) && $(CTEST) -LE e2e

# The engine built on the software model of the extended arithmetic, against the same tests.
test-soft: | deps-test
	cmake -S . -B $(SOFT_BUILD) -G Ninja -DQUENVARLITH_SOFT_FLOAT=ON -DQUENVARLITH_TESTS=ON -DQUENVARLITH_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(SOFT_BUILD) -j $(JOBS) --target test_engine
	cd $(SOFT_BUILD) && $(CTEST) -L engine

# The engine built by clang against the same tests: the kernel's inline assembly and the
# control word's handling as clang compiles them, not only as g++ does.
test-clang: | deps-test
	CXX=clang++ cmake -S . -B $(CLANG_BUILD) -G Ninja -DQUENVARLITH_TESTS=ON -DQUENVARLITH_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build $(CLANG_BUILD) -j $(JOBS) --target test_engine
	cd $(CLANG_BUILD) && $(CTEST) -L engine

$(FUZZ_BUILD)/build.ninja: | deps-test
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

# Every benchmark runs; any that fails, or none at all (Google Benchmark missing), fails it.
bench: build
	@ran=0; failed=(); for b in $(BUILD)/bench_*; do \
	  [ -x "$$b" ] || continue; ran=1; "$$b" || failed+=("$$(basename $$b)"); \
	done; \
	if [ $$ran = 0 ]; then echo "make bench: no benchmark was built (is Google Benchmark installed?)" >&2; exit 1; fi; \
	if [ $${#failed[@]} -gt 0 ]; then echo "make bench: failed: $${failed[*]}" >&2; exit 1; fi

# The project cross-built for aarch64 and 32-bit ARM, its unit tests run under qemu-user and
# qvtool's streams and files there compared byte for byte with the native qvtool's.
cross-check: $(BUILD)/build.ninja
	@$(DEPS) cross
	cmake --build $(BUILD) -j $(JOBS) --target qvtool
	tools/cross-check --native $(BUILD)/qvtool --jobs $(JOBS)

# The page: the whole program built to WebAssembly and written with its terminal into one
# HTML file, $(WEB_BUILD)/quenvarlith.html, that runs opened from the disk. emscripten's
# optimiser is a node program that needs Debian's node modules, which a node that is not
# Debian's own does not look for.
WEB_ENV := NODE_PATH=$${NODE_PATH:-/usr/share/nodejs}
$(WEB_BUILD)/build.ninja: | deps-web
	$(WEB_ENV) cmake -S . -B $(WEB_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchains/emscripten.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DQV_WASM_EXCEPTIONS=js $(CMAKE_FLAGS)

web: $(WEB_BUILD)/build.ninja
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS) --target page
	@echo "The page: $(WEB_BUILD)/quenvarlith.html"

# The distribution view in real terminals (tests/terminals/run): each of TERMINALS that is
# installed (xterm, mlterm, kitty, foot by default) walked to the histogram, its screenshot
# compared with the picture, Ctrl+C checked; screenshots under $(BUILD)/terminals/.
TERMINALS ?=
.PHONY: test-terminals
test-terminals: $(BUILD)/build.ninja
	@$(DEPS) terminals
	cmake --build $(BUILD) -j $(JOBS) --target quenvarlith qv_attributes_relay qv_picture_check
	tests/terminals/run --build $(BUILD) $(TERMINALS)

# The README's security section and both manual pages' made from docs/security.txt, after
# an edit there (the test DocsSecurityText fails until then).
.PHONY: security-text
security-text: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target security-text
	$(BUILD)/security-text $(CURDIR)

clean:
	rm -rf $(RUN_BUILD) $(DEB_BUILD) $(BUILD) $(SOFT_BUILD) $(CLANG_BUILD) $(FUZZ_BUILD)

# The Debian package, built in a Release tree of its own: $(DEB_BUILD)/quenvarlith_VERSION_ARCH.deb.
# The same sources give the same bytes wherever and whenever they are built: every time
# stamp in it is SOURCE_DATE_EPOCH, the last commit's time (or, without git, the date of
# the changelog's latest entry). It is packed under umask 022, as dpkg-buildpackage packs:
# CPack takes the modes of the archive's members and of the directories it makes from it.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null || dpkg-parsechangelog -l packaging/changelog -STimestamp)

$(DEB_BUILD)/build.ninja: | deps-deb
	cmake -S . -B $(DEB_BUILD) -G Ninja $(RELEASE_FLAGS) $(CMAKE_FLAGS)

.PHONY: deb
deb: $(DEB_BUILD)/build.ninja
	cmake --build $(DEB_BUILD) -j $(JOBS)
	cd $(DEB_BUILD) && umask 022 && SOURCE_DATE_EPOCH=$(SOURCE_DATE_EPOCH) cpack -G DEB
