# The two commands a sysop needs: `make demo` and `make test`. Both install what the build
# needs (on Debian, as root) and build with CMake.
BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
# CMake's own makes run below this one; without this each of them names its folder twice.
MAKEFLAGS  += --no-print-directory

.PHONY: all deps test-deps build asan demo test clean

all: build

deps:
	@scripts/install-deps.sh build

test-deps:
	@scripts/install-deps.sh test

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DMAILPAL_SANITIZE=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# Only the two programs: the tests and benches are built by `make test`.
demo: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target mailpal palsetup
	@scripts/demo.sh $(BUILD)

test: test-deps build asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory fuzz-smoke
	@for arch in arm64 armhf; do \
	  if scripts/install-deps.sh $$arch; then $(MAKE) --no-print-directory $$arch-test || exit 1; \
	  else echo "the $$arch build and its tests under qemu-user are skipped"; fi; done
	@if scripts/install-deps.sh windows-test; then $(MAKE) --no-print-directory windows-test; \
	 else echo "the Windows build and its tests under wine are skipped"; fi

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WIN_BUILD) $(ARM64_BUILD) $(ARMHF_BUILD)

# `make windows`: the Windows programs mailpal.exe and palsetup.exe, cross-built with
# mingw-w64 into $(WIN_BUILD), and $(WIN_BUILD)/mailpal-3.40-windows-x64.zip for a sysop.
WIN_BUILD ?= build-win
WIN_CMAKE = cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CROSSCOMPILING_EMULATOR=$(CURDIR)/scripts/wine-run.sh
.PHONY: windows windows-deps windows-test
windows-deps:
	@scripts/install-deps.sh windows
windows: windows-deps
	$(WIN_CMAKE) >/dev/null
	cmake --build $(WIN_BUILD) -j $(JOBS) --target mailpal palsetup windows_zip
	@ls -l $(WIN_BUILD)/mailpal.exe $(WIN_BUILD)/palsetup.exe $(WIN_BUILD)/mailpal-*-windows-x64.zip

# The Windows unit tests under wine (prefix in $(WIN_BUILD)/wine-prefix), then mailpal.exe
# against the Linux build's mailpal on one netmail folder; the last step of `make test`.
windows-test: build
	@scripts/install-deps.sh windows-test
	$(WIN_CMAKE) >/dev/null
	cmake --build $(WIN_BUILD) -j $(JOBS)
	scripts/wine-tests.sh $(WIN_BUILD) $(JOBS) $(BUILD)

# The cross builds for ARM boards: `make arm64` (64-bit Raspberry Pi OS and other small
# boards) leaves $(ARM64_BUILD)/mailpal, $(ARM64_BUILD)/palsetup and
# $(ARM64_BUILD)/mailpal_3.40-1_arm64.deb; `make armhf` (32-bit Raspberry Pi OS) the same in
# $(ARMHF_BUILD) with mailpal_3.40-1_armhf.deb. The target's libraries are unpacked from
# Debian's packages into the build's sysroot/; the tests (`make arm64-test`, `make armhf-test`,
# part of `make test`) run under qemu-user with that root.
ARM64_BUILD ?= build-arm64
ARMHF_BUILD ?= build-armhf
# $(1) Debian's architecture, $(2) the build folder, $(3) the toolchain's triplet.
define cross_build
.PHONY: $(1)-deps $(1) $(1)-test
$(1)-deps:
	@scripts/install-deps.sh $(1)

$(1): $(1)-deps
	@scripts/cross-sysroot.sh $(1) $(2)
	cmake -S . -B $(2) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMAILPAL_BENCH=OFF \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$(3).cmake \
	  -DMAILPAL_CROSS_SYSROOT=$$(abspath $(2))/sysroot >/dev/null
	cmake --build $(2) -j $$(JOBS)
	cd $(2) && cpack -G DEB >/dev/null && ls -l mailpal_3.40-1_$(1).deb

$(1)-test: $(1)
	cd $(2) && ctest --output-on-failure -j $$(JOBS)
endef
$(eval $(call cross_build,arm64,$(ARM64_BUILD),aarch64-linux-gnu))
$(eval $(call cross_build,armhf,$(ARMHF_BUILD),arm-linux-gnueabihf))

# Install and package (CMake install rules; CPack with dpkg-shlibdeps for the dependencies).
# Both install the programs stripped of their symbols and debug data.
# `make install PREFIX=/usr DESTDIR=/tmp/stage` stages a tree; `make package` builds the .deb;
# `make uninstall` undoes the last `make install`.
PREFIX ?= /usr/local

.PHONY: install uninstall package

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# `make uninstall` removes what the last `make install` from $(BUILD) put there, as its
# install manifest lists it (so a /usr/local/bin/mailpal no longer hides the package's); give
# it the DESTDIR the install had.
uninstall:
	@DESTDIR="$(DESTDIR)" scripts/uninstall.sh $(BUILD)/install_manifest.txt

package: build
	cd $(BUILD) && cpack -G DEB

# `make bench`: times mailpal on generated netmail folders against the floor of its file work
# and writes the table (CSV) and plot (PNG) under $(BUILD)/bench/. The data goes to BENCH_DATA.
BENCH_DATA  ?= /tmp/mailpal-bench
BENCH_ARGS  ?=
.PHONY: bench
bench: export DEBIAN_FRONTEND = noninteractive
bench: deps
	@command -v gnuplot >/dev/null 2>&1 || apt-get install -y -qq gnuplot-nox >/dev/null 2>&1 || \
	  { apt-get update -qq >/dev/null 2>&1 && apt-get install -y -qq gnuplot-nox >/dev/null 2>&1; } || \
	  echo "gnuplot-nox could not be installed: the bench writes no plot"
	@command -v strace >/dev/null 2>&1 || apt-get install -y -qq strace >/dev/null 2>&1 || \
	  { apt-get update -qq >/dev/null 2>&1 && apt-get install -y -qq strace >/dev/null 2>&1; } || \
	  echo "strace could not be installed: the bench counts no stat-family calls"
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target mailpal bench_floor bench_spawn bench_run bench_tick_cpu
	$(BUILD)/bench/bench_tick_cpu 11; t=$$?; \
	$(BUILD)/bench/bench_run --mailpal $(BUILD)/mailpal --floor $(BUILD)/bench/bench_floor \
	  --data $(BENCH_DATA) --out $(BUILD)/bench $(BENCH_ARGS) && exit $$t

# Fuzzing: clang's libFuzzer with ASan and UBSan, in a build of its own (FUZZ_BUILD), on the
# in-memory disk. `make fuzz` runs each target for FUZZ_SECONDS; `make fuzz-smoke`, the last
# step of `make test`, for a few seconds each.
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 60
.PHONY: fuzz fuzz-smoke
fuzz: deps
	@fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS)
fuzz-smoke: deps
	@fuzz/run.sh $(FUZZ_BUILD) 3 $(JOBS)

# `make stress`: whole runs killed (kill -9, SIGTERM) at random moments, two runs at once, hostile
# files and a tosser writing in place, on generated folders under STRESS_DATA; prints duplicates,
# losses and leftovers. Takes minutes; not part of `make test`. Run it as root for the case of an
# unreadable message (the run then drops to nobody).
STRESS_DATA ?= /tmp/mailpal-stress
STRESS_ARGS ?=
.PHONY: stress
stress: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target mailpal bench_stress
	$(BUILD)/bench/bench_stress --mailpal $(BUILD)/mailpal --data $(STRESS_DATA) $(STRESS_ARGS)
