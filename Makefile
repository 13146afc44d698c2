# SPDX-License-Identifier: GPL-3.0-or-later
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: setup configure build run test bench soak fuzz package screenshots clean windows \
	windows-configure windows-test

setup:
	scripts/setup

configure: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program alone: the tests and benchmarks are built by the targets that run them.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target zarvik-board
	$(BUILD)/src/zarvik-board

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The Debian package, in $(BUILD): install it with apt-get install ./$(BUILD)/zarvik-board_*.deb
package: build
	cd $(BUILD) && cpack -G DEB

# The README's and the guide's pictures, rendered by the program itself under a virtual X server.
screenshots: build
	scripts/screenshots $(BUILD)/src/zarvik-board

bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target board-bench
	$(BUILD)/bench/board-bench

# The window and the board against the live writer for as long as asked, e.g. (at the normal
# priority: a niced writer is starved mid-rewrite on a busy machine and no longer writes as a
# timing program does)
# make soak SOAK_SECONDS=3600 SOAK_LOCK=fcntl
SOAK_SECONDS ?= 600
SOAK_STYLE ?= mixed
SOAK_LOCK ?= none
SOAK_SEED ?= 1
SOAK_RATE ?= 20
SOAK_POLL_MS ?= 100
soak: configure
	cmake --build $(BUILD) -j $(JOBS) --target board-soak live-writer
	$(BUILD)/tests/soak/board-soak --writer $(BUILD)/examples/live-writer/live-writer \
		--seconds $(SOAK_SECONDS) --write-style $(SOAK_STYLE) --lock $(SOAK_LOCK) \
		--seed $(SOAK_SEED) --rate $(SOAK_RATE) --poll-ms $(SOAK_POLL_MS)

# The fuzz targets, in a clang build directory of their own, each run FUZZ_SECONDS on its corpus.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 300
fuzz: setup
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DBOARD_FUZZ=ON -DBUILD_TESTING=OFF -DBOARD_WERROR=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz-targets
	fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS)

# The Windows program, cross-compiled with MinGW-w64 against Qt for Windows (scripts/windows-qt
# says where that comes from: WINDOWS_QT=DIR, WINDOWS_QT_ARCHIVE=FILE, or built from Debian's
# sources into a cache) and libxml2 (scripts/windows-libxml2: built from Debian's source into
# the same cache), and its two packages in $(WINDOWS_BUILD): the portable zip and the
# installer. No Linux target depends on any of it.
WINDOWS_BUILD ?= build-windows
windows-configure:
	scripts/setup-windows
	qt=$$(scripts/windows-qt) && xml=$$(scripts/windows-libxml2 $$qt/toolchain-mingw-w64.cmake) && \
		cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
		-DCMAKE_TOOLCHAIN_FILE=$$qt/lib/cmake/Qt6/qt.toolchain.cmake \
		-DLIBXML2_INCLUDE_DIR=$$xml/include/libxml2 -DLIBXML2_LIBRARY=$$xml/lib/libxml2.a \
		$(CMAKE_FLAGS)

windows: windows-configure
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target zarvik-board windows-guide
	scripts/package-windows $(WINDOWS_BUILD)

# The unit tests and the packaged program's desktop tests, run under Wine (label windows); the
# desktop tests are the Linux build's, driving the Windows program.
windows-test: windows configure
	cmake --build $(BUILD) -j $(JOBS) --target desktop-tests
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	cd $(WINDOWS_BUILD) && ctest --output-on-failure -j $(JOBS) -L windows

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(WINDOWS_BUILD)
