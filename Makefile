# The two commands a newcomer needs: `make demo` and `make test`.
JOBS ?= $(shell nproc)

.PHONY: setup release demo live test build-types package bench profile fuzz clean

setup:
	@./scripts/setup.sh

release: setup
	@cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUELLAN_TESTS=OFF >/dev/null
	@echo "Building the release build in build/release (its log: build/release-build.log) ..."
	@cmake --build build/release -j $(JOBS) >build/release-build.log 2>&1 || { cat build/release-build.log; exit 1; }

demo: release
	@./scripts/demo.sh build/release

# The example live board on 127.0.0.1 until Ctrl-C (docs/live.md).
live: release
	@./scripts/live.sh build/release

# Warnings are errors here. The sanitizer build runs every test; two
# optimised builds are made with the tests too, as some warnings show only
# when optimising: g++ at -O3 and clang++ at -O2 (`make build-types` makes
# every build type with both). Ends with one line per stage and the time.
test: setup
	@JOBS=$(JOBS) ./scripts/test.sh

# Every build type with g++ and with clang++, tests on, warnings as errors.
build-types: setup
	@JOBS=$(JOBS) ./scripts/build-types.sh

# The Debian package, from a release build for the /usr prefix with all of
# Debian's hardening flags, checked by lintian (errors fail, warnings show).
BUILDFLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
package: setup
	@cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DQUELLAN_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr \
		-DCMAKE_CXX_FLAGS="$$($(BUILDFLAGS) CPPFLAGS) $$($(BUILDFLAGS) CXXFLAGS)" \
		-DCMAKE_C_FLAGS="$$($(BUILDFLAGS) CPPFLAGS) $$($(BUILDFLAGS) CFLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$$($(BUILDFLAGS) LDFLAGS)" \
		-DCMAKE_SHARED_LINKER_FLAGS="$$($(BUILDFLAGS) LDFLAGS)" \
		-DCMAKE_MODULE_LINKER_FLAGS="$$($(BUILDFLAGS) LDFLAGS)" >/dev/null
	@echo "Building the package build in build/package (its log: build/package-build.log) ..."
	@cmake --build build/package -j $(JOBS) >build/package-build.log 2>&1 || { cat build/package-build.log; exit 1; }
	@cd build/package && cpack -G DEB >>../package-build.log 2>&1 || { cat ../package-build.log; exit 1; }
	@lintian --fail-on error --info build/package/quellan_*.deb
	@ls build/package/quellan_*.deb

# Every fuzz target for FUZZ_SECONDS (default 60) each.
fuzz: setup
	@./scripts/fuzz.sh

bench: setup
	@JOBS=$(JOBS) ./scripts/bench.sh build/bench

# Where a simulator run's CPU time goes: the module's work against the host's (perf).
profile: setup
	@JOBS=$(JOBS) ./scripts/profile.sh build/profile

clean:
	rm -rf build
