# Set-up, build and the two everyday commands. Each target installs what it needs on Debian 12.
#   make run       build, then open the window on a copy of the bundled sample catalogue
#   make check     build, then run every test (the window's tests headless)
#   make headless  build, then drive the window under Xvfb and leave screenshots
#   make package   build the Debian package hardened in build-package, and check it with lintian
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all setup configure build run check headless package clean

all: build

setup:
	tools/setup-debian

configure: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	tools/run-sample $(BUILD)

check: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

headless: build
	tools/setup-debian --x11
	tools/run-headless $(BUILD)

package: setup
	tools/setup-debian --package
	tools/make-package

clean:
	rm -rf $(BUILD) build-package
