#!/usr/bin/env bash
# Writes the reference files tests/results/<case>/output anew with a 64-bit
# build of oxlip, after a change of results that is meant.
#
# usage: scripts/update-results.sh [OXLIP] [CASE...]
#   OXLIP  the program (default build/x86_64/oxlip); CASE as check-results.sh
set -euo pipefail
here=$(dirname "$0")
binary=()
if [ $# -gt 0 ] && { [ -f "$1" ] || [[ $1 == */* ]]; }; then binary=(--binary "$1"); shift; fi
exec bash "$here/check-results.sh" "${binary[@]}" --update "$@"
