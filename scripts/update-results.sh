#!/usr/bin/env bash
# Writes the reference files of one build anew, after a change of results
# that is meant: tests/results/<case>/output with a 64-bit program,
# tests/results/<case>/output-i386 with a 32-bit x86 program (run under
# qemu-i386).  Update both builds' references for a change of results.
#
# usage: scripts/update-results.sh [OXLIP] [CASE...]
#   OXLIP  the program (default build/x86_64/oxlip); CASE as check-results.sh
set -euo pipefail
here=$(dirname "$0")
binary=()
if [ $# -gt 0 ] && { [ -f "$1" ] || [[ $1 == */* ]]; }; then binary=(--binary "$1"); shift; fi
exec bash "$here/check-results.sh" "${binary[@]}" --update "$@"
