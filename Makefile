# The two commands a newcomer needs: `make demo` and `make test`.
JOBS ?= $(shell nproc)

.PHONY: setup release demo test bench fuzz clean

setup:
	@./scripts/setup.sh

release: setup
	@cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUELLAN_TESTS=OFF >/dev/null
	@echo "Building the release build in build/release (its log: build/release-build.log) ..."
	@cmake --build build/release -j $(JOBS) >build/release-build.log 2>&1 || { cat build/release-build.log; exit 1; }

demo: release
	@./scripts/demo.sh build/release

test: setup
	@cmake -S . -B build/test -DCMAKE_BUILD_TYPE=Debug -DQUELLAN_SANITIZE=ON >/dev/null
	@cmake --build build/test -j $(JOBS)
	@ctest --test-dir build/test --output-on-failure -j $(JOBS)
	@FUZZ_SECONDS=5 ./scripts/fuzz.sh

# Every fuzz target for FUZZ_SECONDS (default 60) each.
fuzz: setup
	@./scripts/fuzz.sh

bench: setup
	@JOBS=$(JOBS) ./scripts/bench.sh build/bench

clean:
	rm -rf build
