#!/usr/bin/env bash
# Formats the C++ sources with .clang-format (clang-format 14). With --check it changes nothing and lists the files
# that are not formatted (exit 1 if any).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "format.sh: clang-format is not installed" >&2; exit 2; }
mapfile -t files < <(git ls-files '*.h' '*.cpp' | grep -E '^(platform|saved|shell|menus|gameplay|online|ads|app|tests|bench)/')
if [ "${1:-}" = "--check" ]; then
    bad=0
    for f in "${files[@]}"; do
        if ! clang-format --style=file "$f" | cmp -s - "$f"; then echo "$f"; bad=1; fi
    done
    exit $bad
fi
clang-format --style=file -i "${files[@]}"
