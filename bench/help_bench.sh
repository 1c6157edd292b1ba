#!/usr/bin/env bash
# Help play side by side: every problem of bench-help.tsv and a few of our
# own, solved by the goal-directed help play (default) and by the exhaustive
# search (-i), CPU seconds of the whole run each, next to the peer solver's
# goal-directed time from the data file.
#
#   bench/help_bench.sh [tolvo binary] [limit seconds per run]
#
# Defaults: build/tolvo and 60 s (runs that hit the limit show as >60). The
# last lines give the geometric mean of peer / tolvo over bench-help.tsv and
# whether each problem is under 1 s or faster than the peer.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="${1:-$here/../build/tolvo}"
limit="${2:-60}"
data="${TOLVO_DATA_DIR:-$here/../../shared/data}/bench-help.tsv"
[ -x "$bin" ] || { echo "no program at $bin" >&2; exit 1; }
[ -r "$data" ] || { echo "no data file at $data" >&2; exit 1; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# CPU seconds (user + system) of one run, or ">limit" when it was stopped;
# the solution line goes to $tmp/result.
run() {
    local job="$1"; shift
    local TIMEFORMAT='%U %S'
    { time { timeout "$limit" "$bin" "$@" "$job" > "$tmp/out" 2>&1; echo $? > "$tmp/status"; }; } 2> "$tmp/time"
    grep -E '^(Solution|No solution)' "$tmp/out" | head -1 > "$tmp/result"
    sed -n '/^Solution/,/^Time/p' "$tmp/out" | sed '1d;$d' | tr -d '\t ' | sort | tr '\n' ' ' >> "$tmp/result"
    if [ "$(cat "$tmp/status")" -eq 124 ]; then echo ">$limit"; else
        awk '{ printf "%.3f", $1 + $2 }' "$tmp/time"
    fi
}

job_file() { # fen type n
    local side letter
    side=$(echo "$1" | awk '{print $2}')
    letter=h; [ "$2" = helpstalemate ] && letter=H
    printf 'L E\nF %s\nj%s\nz%d%s\n.\n' "$1" "$letter" "$3" "$side" > "$tmp/job"
}

# Solves one problem goal-directed and with -i: stip, t_new, t_old, res_new
# and same (a note when both finished with different results).
both_ways() { # fen type n
    job_file "$1" "$2" "$3"
    stip="h#$3"; [ "$2" = helpstalemate ] && stip="h=$3"
    t_new=$(run "$tmp/job")
    res_new=$(cat "$tmp/result")
    t_old=$(run "$tmp/job" -i)
    local res_old
    res_old=$(cat "$tmp/result")
    same=""
    case "$t_old" in '>'*) ;; *) [ "$res_new" = "$res_old" ] || same="  RESULT DIFFERS FROM -i" ;; esac
}

printf '%-4s %-38s %-5s %9s %9s %9s %8s  %s\n' "row" "position" "stip" "peer-int" "tolvo" "tolvo -i" "peer/t" "goal"
row=0
logsum=0
count=0
allgood=1
while IFS=';' read -r fen type n peer_plain peer_int keys; do
    case "$fen" in '#'*|'') continue ;; esac
    row=$((row + 1))
    both_ways "$fen" "$type" "$n"
    # A stopped run counts with the limit: its ratio is an upper bound.
    tn=${t_new#>}
    bound=""; [ "$tn" != "$t_new" ] && bound="<"
    ratio=$(awk -v p="$peer_int" -v t="$tn" 'BEGIN { if (t < 0.001) t = 0.001; printf "%.2f", p / t }')
    goal=$(awk -v p="$peer_int" -v t="$tn" -v b="$bound" 'BEGIN { print (b == "" && (t < 1 || t < p)) ? "ok" : "MISSED" }')
    [ "$goal" = ok ] || allgood=0
    logsum=$(awk -v s="$logsum" -v r="$ratio" 'BEGIN { printf "%.6f", s + log(r) }')
    count=$((count + 1))
    printf '%-4s %-38.38s %-5s %9s %9s %9s %8s  %s%s\n' "$row" "$fen" "$stip" "$peer_int" "$t_new" "$t_old" "$bound$ratio" "$goal" "$same"
done < "$data"
gm=$(awk -v s="$logsum" -v n="$count" 'BEGIN { printf "%.2f", exp(s / n) }')
echo "bench-help.tsv: $count problems, geometric mean of peer-int / tolvo = $gm (goal >= 3; a stopped run counts with the limit)"
[ $allgood = 1 ] && echo "every problem under 1 s or faster than the peer: yes" || echo "every problem under 1 s or faster than the peer: NO"

echo
echo "own problems (the issue's examples, few men h#5..h#8):"
printf '%-4s %-38s %-5s %9s %9s\n' "" "position" "stip" "tolvo" "tolvo -i"
while IFS=';' read -r fen type n; do
    case "$fen" in '#'*|'') continue ;; esac
    both_ways "$fen" "$type" "$n"
    printf '%-4s %-38.38s %-5s %9s %9s  %s%s\n' "" "$fen" "$stip" "$t_new" "$t_old" "$(tr "\n" " " <<< "$res_new" | head -c 60)" "$same"
done <<'EOF'
8/8/8/8/8/1k6/5nB1/2K5 b - -;helpmate;5
8/8/8/8/8/1k6/5nB1/2K5 b - -;helpmate;6
8/8/8/8/8/1k6/5nB1/2K5 b - -;helpmate;7
8/8/8/8/k6N/4K3/1P2p2p/8 b - -;helpmate;5
3K4/8/5k2/4b3/8/8/8/7B b - -;helpmate;5
K7/1r6/8/8/8/5N2/8/1r5k b - -;helpmate;6
2N5/3p4/3rkpK1/8/3n4/8/8/8 b - -;helpmate;4
8/8/8/8/8/p7/P2p1pp1/1K5k b - -;helpstalemate;7
4n3/2q5/3n3k/5p2/p2n1B1r/8/2B3Pn/K7 b - -;helpmate;3
EOF
