#!/usr/bin/env bash
# Fails when a test program lists a parameterised test whose parameter it
# prints as raw bytes: every parameter type needs a printer (PrintTo), so
# that the names of ctest -N and of the reports read as what they test.
#
# usage: scripts/check-test-names.sh [--runner CMD] PROGRAM...
set -uo pipefail
runner=()
if [ "${1:-}" = --runner ]; then
  read -r -a runner <<<"$2"
  shift 2
fi
status=0
for p in "$@"; do
  if ! list=$("${runner[@]}" "$p" --gtest_list_tests); then
    echo "check-test-names: $p cannot list its tests" >&2
    status=1
    continue
  fi
  raw=$(grep -E 'GetParam\(\) = [0-9]+-byte object <' <<<"$list")
  if [ -n "$raw" ]; then
    echo "$(basename "$p"): parameters printed as raw bytes:" >&2
    sed 's/^/  /' <<<"$raw" >&2
    status=1
  fi
done
exit $status
