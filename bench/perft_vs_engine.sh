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

t0=$(now)
"$build/tolvo" -G "$depth" "$tmp/initial.job" >"$tmp/tolvo.out"
t1=$(now)
"$engine" <"$tmp/engine.in" >"$tmp/engine.out"
t2=$(now)

nodes=$(awk '$1 == "'"$depth"'" { print $2 }' "$tmp/tolvo.out")
enodes=$(awk '/Nodes searched/ { print $3 }' "$tmp/engine.out")
awk -v a="$t0" -v b="$t1" -v c="$t2" -v n="$nodes" -v e="$enodes" -v d="$depth" 'BEGIN {
    t = b - a; s = c - b;
    printf "tolvo -G %d:       %8.3f s  (%s nodes at depth %d)\n", d, t, n, d;
    printf "engine go perft %d: %8.3f s  (%s nodes)\n", d, s, e;
    printf "ratio tolvo/engine: %.2f\n", (s > 0 ? t / s : 0);
}'
