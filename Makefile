# Vornia: the two commands of a fresh Debian 12 machine are `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell bash scripts/jobs.sh)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench fuzz format-check clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Starts the application; on a machine without a display it runs under Xvfb.
run: build
	@bash scripts/run-app.sh $(BUILD_DIR)/bin/vornia

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 900

bench: build
	@bash scripts/run-bench.sh $(BUILD_DIR)

fuzz: deps
	@bash scripts/run-fuzz.sh

format-check:
	@bash scripts/format-check.sh

clean:
	rm -rf $(BUILD_DIR)

# Installs the stand-ins of the processing engine, its generator and editor (tests and demonstrations
# only) into the install root the application uses.
.PHONY: standin-engine
standin-engine:
	@bash tools/standin-engine/install.sh "$${VORN_INSTALL_ROOT:-/usr/local/vornia}"

