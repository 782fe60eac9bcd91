# Set-up, build and the two everyday commands. Each target installs what it needs on Debian 12.
#   make run    build, then convert the bundled sample catalogue in a scratch folder
#   make check  build, then run every test
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all setup configure build run check clean

all: build

setup:
	tools/setup-debian

configure: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	tools/run-sample $(BUILD)

check: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
