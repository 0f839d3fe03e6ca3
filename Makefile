# Pendrel: every target installs what it needs on a fresh Debian machine.
# Nothing is downloaded at build, test or run time except Debian packages.

BUILD_DIR     ?= build
SAN_BUILD_DIR ?= build-sanitize
BENCH_DIR     ?= build-release
FUZZ_DIR      ?= build-fuzz
FUZZ_SECONDS  ?= 30
JOBS          ?= $(shell nproc)

# SANITIZE=1 builds the core, the app and their tests with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the core, app and command-line tests (the end-to-end
# checks drive a real display and stay in the plain build).
ifeq ($(SANITIZE),1)
  ACTIVE_BUILD := $(SAN_BUILD_DIR)
  CONFIGURE_FLAGS := -DCMAKE_BUILD_TYPE=Debug -DPENDREL_SANITIZE=ON
  TEST_FILTER := -L 'core|app|cli'
  # Exported for the build too: test discovery runs the test programs.
  export ASAN_OPTIONS := detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS := halt_on_error=1:print_stacktrace=1
else
  ACTIVE_BUILD := $(BUILD_DIR)
  CONFIGURE_FLAGS := -DCMAKE_BUILD_TYPE=RelWithDebInfo
  TEST_FILTER :=
endif

# -Werror in CI, warnings only on a developer's machine.
ifneq ($(CI),)
  CONFIGURE_FLAGS += -DPENDREL_WERROR=ON
endif

DEB_PACKAGES := build-essential cmake ninja-build pkg-config \
  qt6-base-dev qt6-svg-dev libssl-dev zlib1g-dev nlohmann-json3-dev \
  libgtest-dev libgmock-dev libbenchmark-dev liboath-dev libsqlite3-dev \
  libzxing-dev libprotobuf-dev protobuf-compiler libzbar-dev libsodium-dev \
  clang libclang-rt-14-dev clang-tidy clang-format xvfb xauth xdotool dbus-daemon \
  desktop-file-utils appstream dpkg-dev file x11-utils qt6-image-formats-plugins \
  groff-base bash-completion

.PHONY: deps build test stress lint lint-format lint-tidy bench fuzz fuzz-corpus run install uninstall package clean

# Installs the Debian packages of $(1) that are missing.
define install_missing
	@missing=""; \
	for p in $(1); do \
	  dpkg -s $$p 2>/dev/null | grep -q '^Status: install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -z "$$missing" ]; then exit 0; fi; \
	echo "Installing missing Debian packages:$$missing"; \
	cmd="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends$$missing"; \
	if [ "$$(id -u)" = 0 ]; then sh -c "$$cmd"; \
	elif command -v sudo >/dev/null 2>&1; then sudo sh -c "$$cmd"; \
	else echo "Please run as root: $$cmd"; exit 1; fi
endef

# The peers the benchmarks run beside Pendrel as whole programs (OTPClient),
# and the X library of the first-window timer.
BENCH_PACKAGES := otpclient libx11-dev

deps:
	$(call install_missing,$(DEB_PACKAGES))

$(ACTIVE_BUILD)/build.ninja:
	cmake -S . -B $(ACTIVE_BUILD) -G Ninja $(CONFIGURE_FLAGS)

build: deps $(ACTIVE_BUILD)/build.ninja
	cmake --build $(ACTIVE_BUILD) -j $(JOBS)

test: build
	cd $(ACTIVE_BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) $(TEST_FILTER)

# Kills a writer process at random moments many times over and checks the
# store after each kill; not part of CI. STRESS_SEED varies the moments.
STRESS_KILLS ?= 2000
STRESS_SEED  ?= 20261217
stress: deps $(ACTIVE_BUILD)/build.ninja
	cmake --build $(ACTIVE_BUILD) -j $(JOBS) --target test_store
	@start=$$(date +%s); \
	PENDREL_STRESS_KILLS=$(STRESS_KILLS) PENDREL_STRESS_SEED=$(STRESS_SEED) \
	  $(ACTIVE_BUILD)/tests/core/test_store --gtest_filter='KilledWriter.*' --gtest_brief=1 \
	  || exit 1; \
	echo "stress took $$(( $$(date +%s) - start )) s"

# The loops run programs only: moc leaves *_autogen folders beside them.
bench: deps
	$(call install_missing,$(BENCH_PACKAGES))
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DPENDREL_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	@for b in $(BENCH_DIR)/bench/bench_*; do \
	  [ -f "$$b" ] && [ -x "$$b" ] || continue; \
	  echo "== $$b"; $$b || exit 1; \
	done
	@echo "== bench/idle_cost.sh"
	bench/idle_cost.sh $(BENCH_DIR)/src/host/pendrel $(BENCH_DIR)/src/cli/pendrel-cli \
	  $(BENCH_DIR)/bench/screengrab

# Style: every C++ file as .clang-format lays it out.
FORMAT_SOURCES = $(shell find src tests bench fuzz tools -name '*.cpp' -o -name '*.h')
# clang-tidy (.clang-tidy) over the core; LINT_APP=1 adds the app and the host.
TIDY_DIRS := src/core src/cli
ifeq ($(LINT_APP),1)
  TIDY_DIRS += src/app src/host
endif

lint: lint-format lint-tidy

lint-format: deps
	clang-format --dry-run --Werror $(FORMAT_SOURCES)

# Needs the build: the app's sources include generated moc files.
lint-tidy: build
	run-clang-tidy -quiet -p $(ACTIVE_BUILD) -j $(JOBS) \
	  $(foreach d,$(TIDY_DIRS),'^$(CURDIR)/$(d)/')

# The seed corpora under fuzz/corpus are read only; what a run finds goes to a
# working corpus in the build folder, crashes to its artifacts/ folder.
FUZZ_CONFIGURE = CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DPENDREL_FUZZ=ON

fuzz: deps
	$(FUZZ_CONFIGURE)
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	@mkdir -p $(FUZZ_DIR)/artifacts
	@for f in $(FUZZ_DIR)/fuzz/fuzz_*; do \
	  [ -f "$$f" ] && [ -x "$$f" ] || continue; \
	  name=$$(basename $$f); \
	  mkdir -p $(FUZZ_DIR)/corpus/$$name; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_DIR)/artifacts/$$name- \
	    $(FUZZ_DIR)/corpus/$$name fuzz/corpus/$$name || exit 1; \
	done

# Rewrites the seed corpora from fixed sample data; commit the result.
fuzz-corpus: deps
	$(FUZZ_CONFIGURE)
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target make_corpus
	$(FUZZ_DIR)/fuzz/make_corpus fuzz/corpus

run: build
	$(ACTIVE_BUILD)/src/host/pendrel

# Installs the programs, their private library, the desktop entry, the
# metainfo and the icons under PREFIX (a system prefix needs root). The list
# of what was installed is kept apart from CMake's install_manifest.txt,
# which every later install, package or check rewrites.
PREFIX ?= /usr/local
INSTALLED_LIST := $(ACTIVE_BUILD)/installed-files.txt
install: build
	cmake --install $(ACTIVE_BUILD) --prefix $(PREFIX)
	cp $(ACTIVE_BUILD)/install_manifest.txt $(INSTALLED_LIST)

# Removes what the last `make install` put in place, and the private library
# folder once it is empty.
uninstall:
	@[ -f $(INSTALLED_LIST) ] || { echo "No $(INSTALLED_LIST): nothing was installed with make install."; exit 1; }
	xargs -r -d '\n' rm -f < $(INSTALLED_LIST)
	sed -n 's|/libApp\.so$$||p' $(INSTALLED_LIST) | xargs -r -d '\n' rmdir --ignore-fail-on-non-empty
	rm $(INSTALLED_LIST)

# The Debian package, pendrel_<version>_<arch>.deb in the build folder.
package: build
	cd $(ACTIVE_BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD_DIR) $(SAN_BUILD_DIR) $(BENCH_DIR) $(FUZZ_DIR)
