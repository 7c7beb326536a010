#!/usr/bin/env bash
# Installs what is needed, builds the 64-bit program and runs one of the
# bundled examples (default: square) in a scratch directory.
set -euo pipefail
cd "$(dirname "$0")/.."
example=${1:-square}
bash scripts/install-deps.sh
cmake -S . -B build/x86_64 -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/x86_64 -j"$(nproc)" --target oxlip
work=$(mktemp -d)
cp "examples/$example/input" "examples/$example/domain" "$work/"
root=$(pwd)
(cd "$work" && "$root/build/x86_64/oxlip")
echo "results written to $work/output"
