#!/usr/bin/env bash
# Runs oxlip on the small cases of tests/results/<case>/ (input, domain) and
# compares each ./output byte for byte, apart from the CPU times of group 4,
# with the case's reference file of the build that is checked: `output` for
# the 64-bit program, `output-i386` for the 32-bit x86 program, whose
# results differ in the last digits (x87 extended precision).
#
# usage: scripts/check-results.sh [--binary OXLIP] [--against OXLIP] [--runner CMD] [--update] [CASE...]
#   --binary   the program to check (default build/x86_64/oxlip); a 64-bit or
#              a 32-bit x86 program, told apart by its ELF header
#   --against  compare with the results of this other build instead of the
#              stored references (for a change checked before and after)
#   --runner   the command that runs a 32-bit program (default qemu-i386;
#              an empty CMD runs it directly); a 64-bit program runs directly
#   --update   write the references of --binary's build anew with it
#              (scripts/update-results.sh)
#   CASE       case names under tests/results (default: all)
# Exit status 0 when every compared case is equal, 1 when one differs or
# fails to run, 2 on bad usage, 77 when no case had a reference to compare
# with.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cases_dir=$root/tests/results
binary=$root/build/x86_64/oxlip
against=""
runner=qemu-i386
update=0
cases=()
while [ $# -gt 0 ]; do
  case $1 in
    --binary) binary=$2; shift 2 ;;
    --against) against=$2; shift 2 ;;
    --runner) runner=$2; shift 2 ;;
    --update) update=1; shift ;;
    -h|--help) awk 'NR > 1 && !/^#/ { exit } NR > 1 { sub(/^# ?/, ""); print }' "$0"; exit 0 ;;
    -*) echo "check-results: unknown option $1" >&2; exit 2 ;;
    *) cases+=("$1"); shift ;;
  esac
done
if [ ${#cases[@]} -eq 0 ]; then
  for d in "$cases_dir"/*/; do cases+=("$(basename "$d")"); done
fi

absolute() { case $1 in /*) echo "$1" ;; *) echo "$PWD/$1" ;; esac; }
binary=$(absolute "$binary")
if [ -n "$against" ]; then against=$(absolute "$against"); fi
# The ELF class byte: 1 for a 32-bit program, 2 for a 64-bit one.
elf_class() { od -An -tu1 -j4 -N1 "$1" 2>/dev/null | tr -d ' '; }
# The reference file of a program's build.
reference_name() { if [ "$(elf_class "$1")" = 1 ]; then echo output-i386; else echo output; fi; }
for b in "$binary" ${against:+"$against"}; do
  if [ ! -x "$b" ]; then echo "check-results: no program at $b" >&2; exit 2; fi
  case $(elf_class "$b") in
    1) if [ -n "$runner" ] && ! command -v "${runner%% *}" >/dev/null; then
         echo "check-results: $b is a 32-bit program and there is no ${runner%% *} to run it" >&2
         exit 2
       fi ;;
    2) ;;
    *) echo "check-results: $b is not an x86 program of 32 or 64 bits" >&2; exit 2 ;;
  esac
done
refname=$(reference_name "$binary")

# Debian's interpreter when there is one: it starts fastest.
python=python3
if [ -x /usr/bin/python3 ]; then python=/usr/bin/python3; fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# run CASE PROGRAM DIR: runs PROGRAM on the case in the fresh directory DIR.
run() {
  mkdir -p "$3"
  cp "$cases_dir/$1/input" "$cases_dir/$1/domain" "$3/"
  local cmd=("$2")
  if [ "$(elf_class "$2")" = 1 ] && [ -n "$runner" ]; then
    read -r -a cmd <<<"$runner"
    cmd+=("$2")
  fi
  (cd "$3" && "${cmd[@]}" >stdout 2>stderr)
  local rc=$?
  if [ $rc -ne 0 ]; then
    echo "$1: $2 ended with exit status $rc" >&2
    { tail -n 3 "$3/stdout"; tail -n 3 "$3/stderr"; } | sed 's/^/  /' >&2
    return 1
  fi
  if [ ! -f "$3/output" ]; then echo "$1: $2 wrote no ./output" >&2; return 1; fi
}

# The last table row (level, nodes) and the total time of a run's stdout.
summary() {
  awk '/total cpu time:/ { split(prev, r); printf "%s levels, %s nodes, %s cpu seconds\n", r[1], r[2], $4; exit }
       { prev = $0 }' "$1"
}

passed=0 failed=0 skipped=0
for c in "${cases[@]}"; do
  if [ ! -f "$cases_dir/$c/input" ] || [ ! -f "$cases_dir/$c/domain" ]; then
    echo "$c: no such case in $cases_dir" >&2
    failed=$((failed + 1))
    continue
  fi
  ref=$cases_dir/$c/$refname
  new=$scratch/$c/new
  if [ $update -eq 1 ]; then
    if run "$c" "$binary" "$new"; then
      cp "$new/output" "$ref"
      echo "$c: reference $refname written ($(summary "$new/stdout"))"
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
    fi
    continue
  fi
  if [ -n "$against" ]; then
    if ! run "$c" "$against" "$scratch/$c/ref"; then failed=$((failed + 1)); continue; fi
    ref=$scratch/$c/ref/output
  elif [ ! -f "$ref" ]; then
    echo "$c: skipped, no reference $refname yet (scripts/update-results.sh makes it)"
    skipped=$((skipped + 1))
    continue
  fi
  if ! run "$c" "$binary" "$new"; then failed=$((failed + 1)); continue; fi
  if msg=$("$python" "$root/scripts/compare-output.py" "$ref" "$new/output" \
             --input "$cases_dir/$c/input" 2>&1); then
    echo "$c: equal to ${against:-$refname} ($(summary "$new/stdout"))"
    passed=$((passed + 1))
  else
    echo "$c: differs from ${against:-the reference}" >&2
    echo "$msg" | sed 's/^/  /' >&2
    failed=$((failed + 1))
  fi
done

echo "results: $passed passed, $failed failed, $skipped skipped"
if [ $failed -gt 0 ]; then exit 1; fi
if [ $passed -eq 0 ]; then exit 77; fi
exit 0
