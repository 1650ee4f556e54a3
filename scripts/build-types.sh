#!/usr/bin/env bash
# Builds everything, tests included, with warnings as errors, once for each
# COMPILER:TYPE given (default: every build type with g++ and with clang++),
# each in build/types/<compiler>-<type>. Only the build is checked here: the
# tests run in the sanitizer build of `make test`. A failed build prints its
# log and fails the run.
#
# Usage: scripts/build-types.sh [COMPILER:TYPE...]   e.g. g++:Release
# Environment: JOBS.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${JOBS:-$(nproc)}
builds=("$@")
if [ ${#builds[@]} -eq 0 ]; then
    for compiler in g++ clang++; do
        for type in Debug Release RelWithDebInfo MinSizeRel; do builds+=("$compiler:$type"); done
    done
fi

for build in "${builds[@]}"; do
    compiler=${build%%:*} type=${build#*:}
    case $compiler in
        g++) c_compiler=gcc ;;
        clang++) c_compiler=clang ;;
        *) echo "build-types: no C compiler known for $compiler (g++ or clang++)" >&2; exit 2 ;;
    esac
    dir=build/types/$compiler-$type
    log=$dir.log
    mkdir -p build/types
    echo "Building with the tests, $type with $compiler, in $dir (its log: $log) ..."
    if ! { cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" -DCMAKE_C_COMPILER="$c_compiler" \
               -DCMAKE_CXX_COMPILER="$compiler" -DQUELLAN_WERROR=ON &&
           cmake --build "$dir" -j "$jobs"; } >"$log" 2>&1; then
        cat "$log"
        echo "build-types: $type with $compiler does not build" >&2
        exit 1
    fi
done
