#!/bin/sh
# Times `tolvo -G 6` on the initial position against a chess engine's
# `go perft 6` on the same machine and prints both times and their ratio.
# Usage: bench/perft_vs_engine.sh [build-dir]   (default: build/, built when missing)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
depth=6

if [ ! -x "$build/tolvo" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$build" -j4 --target tolvo >/dev/null
fi

engine=$(command -v stockfish || true)
[ -n "$engine" ] || [ ! -x /usr/games/stockfish ] || engine=/usr/games/stockfish
if [ -z "$engine" ]; then
    apt-get install -y stockfish >/dev/null
    engine=$(command -v stockfish || echo /usr/games/stockfish)
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cat >"$tmp/initial.job" <<JOB
L e
F rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -
z1w
.
JOB
printf 'position startpos\ngo perft %d\nquit\n' "$depth" >"$tmp/engine.in"

now() { date +%s.%N; }

# Both programs run on the same core, several times, and the fastest run of
# each counts: on a shared machine single runs vary by a factor of two.
pin=""
command -v taskset >/dev/null 2>&1 && pin="taskset -c 0"
runs=${RUNS:-5}
best_t=""; best_s=""
for _ in $(seq "$runs"); do
    t0=$(now)
    $pin "$build/tolvo" -G "$depth" "$tmp/initial.job" >"$tmp/tolvo.out"
    t1=$(now)
    $pin "$engine" <"$tmp/engine.in" >"$tmp/engine.out"
    t2=$(now)
    t=$(awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }')
    s=$(awk -v b="$t1" -v c="$t2" 'BEGIN { print c - b }')
    best_t=$(awk -v x="$t" -v y="$best_t" 'BEGIN { print (y == "" || x < y) ? x : y }')
    best_s=$(awk -v x="$s" -v y="$best_s" 'BEGIN { print (y == "" || x < y) ? x : y }')
done

nodes=$(awk '$1 == "'"$depth"'" { print $2 }' "$tmp/tolvo.out")
enodes=$(awk '/Nodes searched/ { print $3 }' "$tmp/engine.out")
awk -v t="$best_t" -v s="$best_s" -v n="$nodes" -v e="$enodes" -v d="$depth" -v r="$runs" 'BEGIN {
    printf "best of %d runs on one core\n", r;
    printf "tolvo -G %d:       %8.3f s  (%s nodes at depth %d)\n", d, t, n, d;
    printf "engine go perft %d: %8.3f s  (%s nodes)\n", d, s, e;
    printf "ratio tolvo/engine: %.2f\n", (s > 0 ? t / s : 0);
}'
