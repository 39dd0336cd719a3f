# Vornia: the two commands of a fresh Debian 12 machine are `make run` and `make test`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell bash scripts/jobs.sh)
CMAKE_FLAGS ?=

.PHONY: all deps configure build app run test test-sanitize bench fuzz format-check clean demo

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The application and what it needs at run time (program data, engine launcher tables), nothing else.
app: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target vornia_app

# Starts the application; on a machine without a display it runs under Xvfb. Tests and benchmarks are
# left for `make test` and `make bench`.
run: app
	@bash scripts/run-app.sh $(BUILD_DIR)/bin/vornia

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 900

# The whole suite in a tree of its own built with AddressSanitizer and UndefinedBehaviorSanitizer.
# Run by hand (it takes far longer than the plain suite); leaks of the system libraries at exit are
# suppressed in tests/sanitize/lsan.supp.
SANITIZE_DIR ?= build-sanitize
SANITIZE_FLAGS := -fsanitize=address,undefined -fno-omit-frame-pointer
SANITIZE_KEEP := $(CURDIR)/$(SANITIZE_DIR)/keep_modules.o
test-sanitize: deps
	mkdir -p $(SANITIZE_DIR)
	cc -c -O1 -fPIC -o $(SANITIZE_KEEP) tests/sanitize/keep_modules.c
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_C_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS) $(SANITIZE_KEEP) -Wl,--export-dynamic-symbol=dlclose" \
		-DCMAKE_SHARED_LINKER_FLAGS="$(SANITIZE_FLAGS)" \
		$(CMAKE_FLAGS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	cd $(SANITIZE_DIR) && bash $(CURDIR)/tests/sanitize/run-suite.sh $(CURDIR)/tests/sanitize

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

# Installs the open processing engine (2D keypoints, synchronisation, calibration, motion) into the
# install root the application uses; see open-engine/README.md.
.PHONY: open-engine
open-engine: configure
	@set -e; geometry=""; \
	if [ -f open-engine/geometry/CMakeLists.txt ]; then \
		cmake --build $(BUILD_DIR) -j $(JOBS) --target vorn-open-geometry; \
		geometry="$(BUILD_DIR)/bin/vorn-open-geometry"; \
	fi; \
	bash open-engine/install.sh "$${VORN_INSTALL_ROOT:-/usr/local/vornia}" $$geometry

# A demonstration on this machine with the stand-in engine: the application, the stand-in installed
# into $(DEMO_DIR)/install-root (its marker file makes the bottom bar say that the demonstration engine
# is in use), a project "Demo" with a calibration take and two action takes of four cameras made from
# generated footage in the separate home folder $(DEMO_DIR)/home, and the application started on it.
# Your own home and projects are not touched. `make demo` again reuses the project.
DEMO_DIR ?= $(BUILD_DIR)/demo
DEMO_ROOT = $(abspath $(DEMO_DIR))
.PHONY: demo
demo: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target vornia_app vornia-demo-setup
	bash tools/standin-engine/install.sh "$(DEMO_ROOT)/install-root"
	mkdir -p "$(DEMO_ROOT)/home"
	HOME="$(DEMO_ROOT)/home" XDG_DATA_HOME= XDG_CONFIG_HOME= XDG_CACHE_HOME= \
		VORN_INSTALL_ROOT="$(DEMO_ROOT)/install-root" \
		$(BUILD_DIR)/bin/vornia-demo-setup "$(DEMO_ROOT)/footage"
	HOME="$(DEMO_ROOT)/home" XDG_DATA_HOME= XDG_CONFIG_HOME= XDG_CACHE_HOME= \
		VORN_INSTALL_ROOT="$(DEMO_ROOT)/install-root" \
		bash scripts/run-app.sh $(BUILD_DIR)/bin/vornia
