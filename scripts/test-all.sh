#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test of the 64-bit
# program, of the 32-bit x86 program (under qemu-i386) and of a
# sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

run_suite() {  # name, cmake options...
  local dir=build/$1
  shift
  echo "== $dir"
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" -j"$jobs" --output-on-failure --timeout 900
}

run_suite x86_64 -DCMAKE_BUILD_TYPE=Release
run_suite i386 -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/i386.cmake -DOXLIP_BENCH=OFF
run_suite sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOXLIP_SANITIZE=ON -DOXLIP_BENCH=OFF
