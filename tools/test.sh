#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
jobs=$(nproc)

# The game must keep compiling with clang too: a Debug build of the libraries and executables, no tests.
cmake -S . -B build-clang -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DQV_TESTS=OFF -DQV_BENCH=OFF
cmake --build build-clang -j "$jobs"

# The engine's own tests (lifecycle, destruction, transforms) under AddressSanitizer and UBSan.
san="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_BENCH=OFF \
      "-DCMAKE_CXX_FLAGS=-O1 $san" "-DCMAKE_EXE_LINKER_FLAGS=$san"
cmake --build build-asan -j "$jobs" --target test_core
build-asan/bin/test_core

ctest --test-dir build --output-on-failure -j "$jobs"

# The game in a web browser: the Emscripten build played in headless chromium.
bash tools/web_test.sh
