# Set-up, build and the two everyday commands. Each target installs what it needs on Debian 12.
#   make run       build, then open the window on a copy of the bundled sample catalogue
#   make check     build, then run every test (the window's tests headless) and list the skips
#   make headless  build, then drive the window under Xvfb and leave screenshots
#   make package   build the Debian source package from the last commit, and the .deb from it, in
#                  build-package (its tests run unless DEB_BUILD_OPTIONS=nocheck); lintian checks both
#   make windows   cross-build for Windows in build-windows, run its tests under Wine, make the zip
#                  and the installer
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: all setup configure build run check headless package windows clean

all: build

setup:
	tools/setup-debian

configure: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	tools/run-sample $(BUILD)

# tools/test-report lists every skip with its reason and closes with "N passed, N failed, N skipped";
# with PAIRFOLD_REQUIRE_ALL=1 (CI) a skip that tests/allowed-skips does not allow in the stage
# (PAIRFOLD_STAGE: host by default, and windows for make windows) fails.
check: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --output-junit junit.xml
	tools/test-report --stage "$${PAIRFOLD_STAGE:-host}" $(BUILD)/junit.xml

headless: build
	tools/setup-debian --x11
	tools/run-headless $(BUILD)

package: setup
	tools/setup-debian --package
	tools/make-package

# The icon is drawn by the Linux build (Qt) and made into the .exe's icon.
windows: configure
	cmake --build $(BUILD) --target pairfold-icon
	tools/setup-debian --windows
	cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DPAIRFOLD_ICONS=$(CURDIR)/$(BUILD)/src/app/icons $(CMAKE_ARGS)
	cmake --build build-windows -j $(JOBS)
	ctest --test-dir build-windows --output-on-failure -j $(JOBS) --output-junit junit.xml
	tools/test-report --stage "$${PAIRFOLD_STAGE:+$${PAIRFOLD_STAGE}-}windows" build-windows/junit.xml
	tools/make-windows-zip build-windows
	tools/make-windows-msi build-windows

clean:
	rm -rf $(BUILD) build-package build-windows
