#!/usr/bin/env bash
# Sets up, builds and runs every test: all of them under AddressSanitizer + UBSan, the
# threaded ones once more under ThreadSanitizer, the fuzz harnesses' seeds, then the Debian
# package's checks. A Release tree with the tests and benchmarks is built too; every tree treats
# warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
export CTEST_OUTPUT_ON_FAILURE=1

bash scripts/setup.sh

# The tests wait for events, not for time, so they share the machine's cores: half for the
# sanitized trees, which leaves the simulators and the windows their own.
jobs=$(( $(nproc) / 2 > 2 ? $(nproc) / 2 : 2 ))

# The benchmarks are compiled here too (never run by CTest), so that none can rot unseen.
bash scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DVELTRO9_SANITIZE=address -DVELTRO9_BUILD_BENCH=ON
(cd build/asan && ctest -j "$jobs" --timeout 600)

# Built only: the optimiser warns where Debug does not, and the package, the benchmarks and the
# README's own build are Release.
bash scripts/build.sh build/release-tests -DCMAKE_BUILD_TYPE=Release -DVELTRO9_SANITIZE=none -DVELTRO9_BUILD_BENCH=ON

bash scripts/build.sh build/tsan -DCMAKE_BUILD_TYPE=Debug -DVELTRO9_SANITIZE=thread
(cd build/tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/../../tests/tsan.supp" ctest -j "$jobs" -L threaded --timeout 600)

# The fuzz harnesses are built with clang (as fuzz/run.sh builds them) and replay their seeds.
bash scripts/build.sh build/fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELTRO9_BUILD_FUZZ=ON -DVELTRO9_BUILD_APP=OFF -DVELTRO9_BUILD_TESTS=OFF
(cd build/fuzz && ctest -j "$jobs" -L fuzz --timeout 600)

bash scripts/package_test.sh
