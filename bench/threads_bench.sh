#!/bin/sh
# One thread against all hardware threads, by the wall clock, in one run:
#  1. the direct mates in 6 and 7 of bench-mates.tsv, each as one job with
#     -j 1 and with -j 0, their speed-ups and the geometric mean. Each row
#     runs RUNS times (default 3), -j 1 and -j 0 in turn, so that a drift of
#     the machine's speed hits both alike; the medians are printed, and the
#     speed-up is the median of the paired ratios;
#  2. a collection of the mates in 4 and 5 of matetrack.epd and mates2000.epd
#     in bulk mode (-b -z 5), with -j 1 and with -j 0, and whether every
#     record is the same apart from acn and acs.
# Usage: [RUNS=n] bench/threads_bench.sh [build-dir] [data-dir]
#   build-dir: default build/ (built when the program is missing)
#   data-dir:  default ../shared/data beside the repository
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
data=${2:-$root/../shared/data}
bin=$build/tolvo
runs=${RUNS:-3}

if [ ! -x "$bin" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j4 --target tolvo >/dev/null
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

now() { date +%s.%N; }
# Seconds a command takes, its output to the named file.
timed() {
    out=$1
    shift
    start=$(now)
    env -u TOLVO_OPTS "$@" >"$out" 2>&1
    end=$(now)
    echo "$end - $start" | bc -l
}

echo "hardware threads: $(nproc)"
echo
echo "1. direct mates in 6 and 7 (bench-mates.tsv), wall-clock seconds, medians of $runs runs"
printf '%-4s %-3s %9s %9s %8s  %s\n' row n "-j 1" "-j 0" speed-up same
row=0
grep -v '^#' "$data/bench-mates.tsv" | while IFS=';' read -r fen type n peer keys; do
    [ "$type" = mate ] || continue
    [ "$n" -ge 6 ] || continue
    row=$((row + 1))
    side=$(echo "$fen" | awk '{print $2}')
    printf 'Le\nz%s%s\nF %s\n.\n' "$n" "$side" "$fen" >"$tmp/job"
    : >"$tmp/pairs"
    i=0
    while [ "$i" -lt "$runs" ]; do
        a=$(timed "$tmp/one" "$bin" -j 1 "$tmp/job")
        b=$(timed "$tmp/all" "$bin" -j 0 "$tmp/job")
        echo "$a $b" >>"$tmp/pairs"
        i=$((i + 1))
    done
    med() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
    t1=$(awk '{ print $1 }' "$tmp/pairs" | med)
    t0=$(awk '{ print $2 }' "$tmp/pairs" | med)
    ratio=$(awk '{ print $1 / $2 }' "$tmp/pairs" | med)
    # The refutation table may name other refutations; the rest is the same.
    filter='^(Options|Time|refu |solu |Refu tab)'
    grep -v -E "$filter" "$tmp/one" >"$tmp/one.f" || true
    grep -v -E "$filter" "$tmp/all" >"$tmp/all.f" || true
    if cmp -s "$tmp/one.f" "$tmp/all.f"; then same=yes; else same=NO; fi
    printf '%-4s %-3s %9.3f %9.3f %8.2f  %s\n' "$row" "$n" "$t1" "$t0" "$ratio" "$same"
    echo "$ratio" >>"$tmp/rows"
done
awk '{ l += log($1); n++; s = $1; if (n == 1 || s < min) min = s }
     END { if (n) printf "geometric mean speed-up %.2f over %d rows, slowest row %.2f\n", exp(l / n), n, min }' \
    "$tmp/rows"

echo
grep -h -E 'bm #-?[45];' "$data/matetrack.epd" "$data/mates2000.epd" >"$tmp/collection.epd"
records=$(wc -l <"$tmp/collection.epd")
echo "2. collection: $records records, mates in 4 and 5 (-b -z 5), wall-clock seconds"
t1=$(timed "$tmp/c1" "$bin" -b -z 5 -j 1 "$tmp/collection.epd")
t0=$(timed "$tmp/c0" "$bin" -b -z 5 -j 0 "$tmp/collection.epd")
strip() { sed 's/ acn [0-9]*; acs [0-9.]*;//' "$1"; }
if [ "$(strip "$tmp/c1")" = "$(strip "$tmp/c0")" ]; then same=yes; else same=NO; fi
printf '%-10s %9s %9s %8s  %s\n' records "-j 1" "-j 0" speed-up "same records"
printf '%-10s %9.3f %9.3f %8.2f  %s (%s written)\n' "$records" "$t1" "$t0" "$(echo "$t1 / $t0" | bc -l)" "$same" \
    "$(wc -l <"$tmp/c1")"
