#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, with the code's habits as checks: the C++ formatted as
# .clang-format says, no compiler warnings on gcc or clang, the whole suite under AddressSanitizer and UBSan, and
# scenes/ exactly as tools/levels writes it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh -DQV_WERROR=ON  # the gcc build below, already built with warnings as errors
jobs=$(nproc)

echo "== format"
tools/format.sh --check || { echo "test.sh: not formatted (run tools/format.sh)" >&2; exit 1; }

echo "== scenes regenerate byte for byte"
levels=$(mktemp -d)
trap 'rm -rf "$levels"' EXIT
python3 tools/levels/build_levels.py --out "$levels" >/dev/null
for made in "$levels"/*; do
    diff -r "$made" "scenes/${made#"$levels"/}" ||
        { echo "test.sh: scenes/ differs from tools/levels (run python3 tools/levels/build_levels.py)" >&2; exit 1; }
done

echo "== gcc, warnings as errors"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_WERROR=ON
cmake --build build -j "$jobs"

echo "== clang, warnings as errors (the game, no tests)"
cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DQV_TESTS=OFF -DQV_BENCH=OFF \
      -DQV_WERROR=ON
cmake --build build-clang -j "$jobs"

echo "== the whole suite under AddressSanitizer and UBSan"
# Warnings stay warnings here: gcc's -O1 with the sanitizers makes false "maybe uninitialized" ones in libstdc++.
san="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_BENCH=OFF -DQV_WERROR=OFF \
      "-DCMAKE_CXX_FLAGS=-O1 $san" "-DCMAKE_EXE_LINKER_FLAGS=$san"
cmake --build build-asan -j "$jobs"
# Left out there: the prefs command run with four file descriptors, too few for the sanitizers' own runtime (UBSan
# then misreports a bad vptr inside CLI11); it runs in the plain suite below.
ctest --test-dir build-asan --output-on-failure -j "$jobs" -E '^window$|^Cli.ThePrefsCommandThatCannotReadTheStore'
# The game in a window: SDL, D-Bus and Mesa leave allocations of their own behind at exit, so leaks are not reported
# there; every other error is.
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan --output-on-failure -R '^window$'

echo "== the whole suite"
ctest --test-dir build --output-on-failure -j "$jobs"

# The game in a web browser: the Emscripten build played in headless chromium.
bash tools/web_test.sh
