# The two commands of the README, and the jobs behind them.
#   make demo   install what the command-line program needs, build only it (build/demo: no Qt,
#               no tests), and run the main job on the bundled sample disk image
#   make test   install everything, build, and run the whole test suite in the default and
#               sanitizer builds
#   make fuzz   run every fuzz target for FUZZ_SECONDS seconds (make fuzz-long: an hour each,
#               its finds minimised into tests/fuzz/corpus)
#   make screenshots   save a picture of every wizard step and dialog, at the default font and
#               at a large one, into build/screenshots
#   make package   build the .deb (build/default/kelvane_VERSION_ARCH.deb) and check it with lintian

FUZZ_SECONDS ?= 30
DEMO_OUT ?= $(CURDIR)/out/demo
# What the command-line program needs to build; the rest is for the tests, the wizard, the
# fuzzing and the package.
DEMO_PACKAGES := g++ cmake ninja-build pkg-config libsqlite3-dev libcli11-dev libtsk-dev
PACKAGES := $(DEMO_PACKAGES) libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev \
            fdisk dosfstools mtools ntfs-3g sleuthkit libtsk-dev ewf-tools qemu-utils afflib-tools \
            qt6-base-dev qt6-svg-dev \
            libxcb1-dev fonts-dejavu-core dpkg-dev file librsvg2-bin lintian desktop-file-utils \
            appstream groff-base qt6-translations-l10n python3-vobject
DEMO_KELVANE := build/demo/bin/kelvane

.PHONY: demo test fuzz fuzz-long fuzz-build deps deps-demo build build-demo build-asan bench clean \
        screenshots package

deps: DEPS = $(PACKAGES)
deps-demo: DEPS = $(DEMO_PACKAGES)
deps deps-demo:
	@missing=""; for p in $(DEPS); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	  else \
	    echo "Missing packages. Run as root:"; \
	    echo "  apt-get update && apt-get install -y --no-install-recommends$$missing"; \
	    exit 1; \
	  fi; \
	fi

build: deps
	cmake --preset default
	cmake --build --preset default

build-asan: deps
	cmake --preset asan
	cmake --build --preset asan

# Only the command-line program, in a folder of its own: the default build needs Qt and the
# test libraries. Optimised as the default build (-O2; GCC 12 warns falsely at -O3), without
# its debug information. Compiled as a unity build (eight source files to a compiler run): on
# two cores it takes less than half the time, so a newcomer's first command is mostly the
# package install. CI builds it too, so two files' private names never clash unseen.
build-demo: deps-demo
	cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_UNITY_BUILD=ON \
	      -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DKELVANE_BUILD_UI=OFF -DKELVANE_BUILD_TESTS=OFF
	cmake --build build/demo --target kelvane

demo: build-demo
	$(DEMO_KELVANE) demo --out "$(DEMO_OUT)" --overwrite

test: build build-asan
	ctest --preset default
	ctest --preset asan

fuzz: fuzz-build
	tests/fuzz/run-fuzzers.sh $(FUZZ_SECONDS)

# A long local campaign; what it finds is minimised into the kept corpus in tests/fuzz/corpus.
fuzz-long: FUZZ_SECONDS = 3600
fuzz-long: fuzz-build
	tests/fuzz/run-fuzzers.sh $(FUZZ_SECONDS) --merge

fuzz-build: deps build
	@# The tests leave seed inputs behind; run them once when there are none yet.
	@[ -d build/default/fuzz-seeds ] || ctest --preset default >/dev/null 2>&1 || true
	cmake --preset fuzz
	cmake --build --preset fuzz

# Drawn offscreen on a screen of a desktop's size, not the plugin's 800 x 600: message boxes
# and the large-font windows take their size from the screen.
SCREENSHOT_SCREEN = offscreen:configfile=$(CURDIR)/tests/ui/desktop-screen.json
screenshots: build
	rm -rf build/screenshots
	QT_QPA_PLATFORM=$(SCREENSHOT_SCREEN) build/default/bin/kelvane-screenshots build/screenshots
	QT_QPA_PLATFORM=$(SCREENSHOT_SCREEN) build/default/bin/kelvane-screenshots build/screenshots large

# CPack makes the package from the install rules; lintian must find no error in it.
package: build
	cmake --build --preset default --target package
	@deb=$$(ls -t build/default/kelvane_*.deb | head -n 1); \
	echo "Package: $$deb"; \
	if command -v lintian >/dev/null; then lintian --fail-on error "$$deb"; fi

bench: build
	@for b in build/default/bin/bench_*; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf build out
