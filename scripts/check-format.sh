#!/usr/bin/env bash
# Fails when a C or C++ file in the repository is not laid out as .clang-format says, listing
# the places. Fix them with: git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format -i
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.c' '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
