#!/usr/bin/env bash
# One run of the theta measurements of docs/theta-and-cost.md.
#
# usage: docs/cases/theta-sweep.sh DOMAIN NEV THETA IEST NSTOP [OXLIP]
#   DOMAIN  a ./domain file (docs/cases/sector350/domain, examples/lshape/domain, ...)
#   OXLIP   the program (default build/x86_64/oxlip)
# Every pair is selected; the other values are those of the examples, with
# nmax = max(8·nstop, 200000), maxlev 600 and iout 1. Prints one line:
# nev, theta, iest, nstop, levels, nodes, free nodes, the "total cpu time"
# of the run, the exit status and the final eigenvalues.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
domain=$(realpath "$1") nev=$2 theta=$3 iest=$4 nstop=$5
bin=$(realpath "${6:-$root/build/x86_64/oxlip}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
nmax=$((nstop * 8)); [ "$nmax" -lt 200000 ] && nmax=200000
{
  printf '%10d  nstop\n%10d  nmax\n%10d  maxlev\n%10d  nev\n%10d  nsel\n' "$nstop" "$nmax" 600 "$nev" "$nev"
  for ((k = 1; k <= nev; k++)); do printf '%10d  isel\n' "$k"; done
  printf '%10.5f  theta\n%10d  iest\n%10d  isolv\n%10d  iout\n%10d  nunif\n' "$theta" "$iest" 1 1 1
  printf '%10.5f  tolfac\n%10.5f  finfac\n%10d  maxpass\n%10d  nsweep0\n%10d  nblock\n%10d  iprev\n' \
    0.1 0.1 5 2 2 1
} >"$work/input"
cp "$domain" "$work/domain"
status=0
(cd "$work" && "$bin" >stdout) || status=$?
row=$(grep -E '^ +[0-9]+ +[0-9]+ +[0-9]+ +-?[0-9.]+ +[0-9]' "$work/stdout" | tail -1)
cpu=$(awk '/total cpu time/ {print $4}' "$work/stdout")
read -r level nodes free _ <<<"$row"
printf '%s %s %s %s %s %s %s %s %s' "$nev" "$theta" "$iest" "$nstop" "$level" "$nodes" "$free" "$cpu" "$status"
python3 - "$work/output" "$nev" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
print("", " ".join("%.12f" % struct.unpack_from("<d", data, 32 + 16 * i)[0] for i in range(int(sys.argv[2]))))
PY
