BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: setup configure build run test bench package screenshots clean

setup:
	scripts/setup

configure: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/zarvik-board

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The Debian package, in $(BUILD): install it with apt-get install ./$(BUILD)/zarvik-board_*.deb
package: build
	cd $(BUILD) && cpack -G DEB

# The README's and the guide's pictures, rendered by the program itself under a virtual X server.
screenshots: build
	scripts/screenshots $(BUILD)/src/zarvik-board

bench: build
	$(BUILD)/bench/board-bench

clean:
	rm -rf $(BUILD)
