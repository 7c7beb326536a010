#!/usr/bin/env bash
# Whole-run benchmark, run by hand (never by CI): installs what it needs,
# builds the 64-bit Release oxlip and runs it on adaptive cases: every
# domain, nev, theta and size given, and the large sizes at the large
# thetas only.  Beside each run up to --sparse-max final nodes,
# bench/sparse_solve.py solves the same discrete problem once on the final
# mesh with a sparse shift-invert eigen-solve (it grows faster than
# linearly, so larger runs skip it).  Prints one table:
#   run        domain, nev, theta and node target (nstop)
#   levels     levels of the run; nodes: nodes of the final mesh
#   stack      nodes of all levels over the final mesh's (the hierarchy
#              that every V-cycle visits)
#   cpu s      user plus system CPU of the whole process; sys %: its system
#              share; us/node: cpu s per final node
#   ref/evp/est s   sums of the table columns "ref", "evp" and "est"
#   B/node     peak resident memory of the run per final node
#   solve s    CPU seconds of the sparse solve alone (its assembly not
#              counted), "skipped" above --sparse-max
#   run/solve  the whole run's cpu time over the single solve's
#   max rel diff    largest relative difference of the nev eigenvalues
#   eigenvalues     the nev eigenvalues of the final level
#
# usage: bench/whole-run.sh [--domains lshape,disk] [--nev 1,4]
#            [--theta 0,0.2,0.5,0.8] [--sizes 1e5,1e6]
#            [--large-sizes 2.5e6] [--large-theta 0] [--sparse-max 5e5]
#            [--markdown FILE] [--binary OXLIP] [--no-install] [--work DIR]
#            [--jobs N]
#   --sizes       node targets (nstop) run at every theta
#   --large-sizes node targets run only at the thetas of --large-theta
#                 (--large-sizes "" runs none)
#   --sparse-max  largest final mesh, in nodes, that gets the sparse solve
#   --markdown    also write the table in Markdown to FILE
#   --binary      run this program instead of building one (a build before a change)
#   --no-install  skip apt-get (everything is installed already)
#   --work        where the runs are kept (default build/whole-run/runs)
#   --jobs        parallel jobs of the build (default: all cores)
# The runs use the parameters of examples/<domain>/input with the theta and
# nev of the row, nsel = nev (every pair selected) and iout = 2; nmax
# starts at 3*nstop (12*nstop for theta above 0.5, whose stacked levels
# outgrow 18 times the final mesh) and is doubled when a run stops for
# capacity.  The numbers are those of this machine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sizes=1e5,1e6
large_sizes=2.5e6
large_thetas=0
thetas=0,0.2,0.5,0.8
sparse_max=5e5
markdown=""
domains=lshape,disk
nevs=1,4
binary=""
install=1
work=$root/build/whole-run/runs
jobs=$(nproc)
while [ $# -gt 0 ]; do
  case $1 in
    --sizes) sizes=$2; shift 2 ;;
    --domains) domains=$2; shift 2 ;;
    --nev) nevs=$2; shift 2 ;;
    --theta) thetas=$2; shift 2 ;;
    --large-sizes) large_sizes=$2; shift 2 ;;
    --large-theta) large_thetas=$2; shift 2 ;;
    --sparse-max) sparse_max=$2; shift 2 ;;
    --markdown) markdown=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    --binary) binary=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    --no-install) install=0; shift ;;
    --work) work=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    *) echo "whole-run: unknown argument $1" >&2; exit 2 ;;
  esac
done

if [ $install -eq 1 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  # No recommends: nothing may replace the BLAS and LAPACK that oxlip uses.
  $SUDO apt-get install -y -qq --no-install-recommends \
    g++ cmake make libblas-dev liblapack-dev python3 python3-numpy python3-scipy time >/dev/null
fi
if [ -z "$binary" ]; then
  cmake -S "$root" -B "$root/build/whole-run" -DCMAKE_BUILD_TYPE=Release \
    -DOXLIP_TESTS=OFF -DOXLIP_BENCH=OFF >/dev/null
  cmake --build "$root/build/whole-run" -j"$jobs" --target oxlip >/dev/null
  binary=$root/build/whole-run/oxlip
fi
py=/usr/bin/python3  # Debian's, with python3-scipy
helper=$root/bench/sparse_solve.py

# write_input EXAMPLE NSTOP NMAX MAXLEV NEV THETA FILE: the example's
# parameters with the node target, the capacities, nev, every pair
# selected, theta and iout 2.
write_input() {
  local ex=$root/examples/$1/input nsel k
  nsel=$(sed -n 5p "$ex" | cut -c1-10 | tr -d ' ')
  {
    printf '%10d  nstop\n%10d  nmax\n%10d  maxlev\n%10d  nev\n%10d  nsel\n' "$2" "$3" "$4" "$5" "$5"
    for ((k = 1; k <= $5; k++)); do printf '%10d  isel(%d)\n' "$k" "$k"; done
    tail -n +$((6 + nsel)) "$ex" | awk -v theta="$6" '
      NR == 1 { printf "%10.5f  theta\n", theta; next }
      NR == 4 { printf "%10d  iout\n", 2; next }
      { print }'
  } >"$7"
}

# run_case DOMAIN NEV THETA SIZE: one run and its row of the table.
run_case() {
  local domain=$1 nev=$2 theta=$3 size=$4 nstop nmax maxlev dir attempt rc
  nstop=$(printf '%.0f' "$size")
  nmax=$((3 * nstop)) maxlev=400
  if awk -v t="$theta" 'BEGIN { exit !(t > 0.5) }'; then nmax=$((12 * nstop)); fi
  dir=$work/$domain-nev$nev-theta$theta-$size
  for attempt in 1 2 3 4; do
    rm -rf "$dir" && mkdir -p "$dir"
    write_input "$domain" "$nstop" "$nmax" "$maxlev" "$nev" "$theta" "$dir/input"
    cp "$root/examples/$domain/domain" "$dir/domain"
    rc=0
    (cd "$dir" && /usr/bin/time -v -o time.txt "$binary" >stdout 2>stderr) || rc=$?
    echo "$rc" >"$dir/rc"
    if [ "$rc" -ne 3 ]; then break; fi
    if grep -q 'raise nmax' "$dir/stderr"; then nmax=$((2 * nmax));
    elif grep -q 'raise maxlev' "$dir/stderr"; then maxlev=$((2 * maxlev));
    else break; fi
  done
  "$py" "$helper" row "$dir" "$domain nev=$nev theta=$theta $size" "$sparse_max" $markdown ||
    echo "$domain nev=$nev theta=$theta $size: the row failed (see above)"
}

mkdir -p "$work"
"$py" "$helper" header $markdown
IFS=, read -r -a domain_list <<<"$domains"
IFS=, read -r -a nev_list <<<"$nevs"
IFS=, read -r -a theta_list <<<"$thetas"
IFS=, read -r -a size_list <<<"$sizes"
IFS=, read -r -a large_list <<<"$large_sizes"
IFS=, read -r -a large_theta_list <<<"$large_thetas"
for domain in "${domain_list[@]}"; do
  for nev in "${nev_list[@]}"; do
    for theta in "${theta_list[@]}"; do
      for size in "${size_list[@]}"; do run_case "$domain" "$nev" "$theta" "$size"; done
    done
    for theta in "${large_theta_list[@]}"; do
      for size in "${large_list[@]}"; do run_case "$domain" "$nev" "$theta" "$size"; done
    done
  done
done
echo "runs kept in $work (input, stdout with the progress table, time.txt)"
