// An independent naive solver for all six job types: plain recursion over the
// legal moves, sharing nothing with the search but the rules layer (move_gen,
// move_exec, move_undo and the check test of the board).
#pragma once

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

#include "board/board.h"
#include "driver/job.h"
#include "moves/move.h"
#include "moves/movegen.h"

namespace ref {

using MoveKey = std::tuple<int, int, int>; // from, to, figure after the move

inline MoveKey key_of(const Move& m) { return {m.m_from, m.m_to, m.m_fig}; }

struct Result {
    bool solved = false;
    int moves = 0;              // solution length when solved
    std::vector<MoveKey> keys;  // sorted solving first moves
    bool aborted = false;       // the node budget ran out: no verdict
};

class Solver {
public:
    Solver(int jobtype, uint64_t budget) : type_(jobtype), budget_(budget) {}

    // The shortest solution within depth moves and all its first moves.
    Result solve(Board* b, int depth) {
        Result r;
        const int first = (type_ == JT_MATE || type_ == JT_STALEMATE) ? 1 : 0;
        for (int n = first; n <= depth; ++n) {
            const bool ok = holds(b, n);
            if (aborted_) {
                r.aborted = true;
                return r;
            }
            if (!ok) continue;
            r.solved = true;
            r.moves = n;
            if (n > 0) r.keys = first_moves(b, n);
            r.aborted = aborted_;
            return r;
        }
        return r;
    }

    // Whether the stipulation can be fulfilled in at most n moves.
    bool holds(Board* b, int n) {
        target_ = b->tomove;
        switch (type_) {
        case JT_MATE: return direct(b, n, false);
        case JT_STALEMATE: return direct(b, n, true);
        case JT_SELFMATE: return self(b, n, false);
        case JT_SELFSTALEMATE: return self(b, n, true);
        case JT_HELPMATE: return help(b, 2 * n, false);
        default: return help(b, 2 * n, true);
        }
    }

    bool aborted() const { return aborted_; }

private:
    int type_;
    uint64_t budget_;
    uint64_t nodes_ = 0;
    bool aborted_ = false;
    int target_ = 0;

    bool tick() {
        if (++nodes_ > budget_) aborted_ = true;
        return !aborted_;
    }

    // The side to move has no legal move: is that the goal?
    static bool goal_reached(const Board* b, bool stale) {
        const bool check = board_in_check(b, b->tomove);
        return stale ? !check : check;
    }

    std::vector<MoveKey> first_moves(Board* b, int n) {
        std::vector<MoveKey> keys;
        Movelist ml;
        move_gen(b, &ml);
        for (Move* m = ml.ml_moves; m < ml.ml_end; ++m) {
            move_exec(b, m);
            bool ok;
            switch (type_) {
            case JT_MATE: ok = direct_after(b, n, false); break;
            case JT_STALEMATE: ok = direct_after(b, n, true); break;
            case JT_SELFMATE: ok = self_after(b, n, false); break;
            case JT_SELFSTALEMATE: ok = self_after(b, n, true); break;
            case JT_HELPMATE: ok = help(b, 2 * n - 1, false); break;
            default: ok = help(b, 2 * n - 1, true); break;
            }
            move_undo(b);
            if (ok) keys.push_back(key_of(*m));
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    // Direct play: the attacker (to move) forces the goal within n moves.
    bool direct(Board* b, int n, bool stale) {
        Movelist ml;
        if (n <= 0 || !move_gen(b, &ml)) return false;
        for (Move* m = ml.ml_moves; m < ml.ml_end; ++m) {
            if (!tick()) return false;
            move_exec(b, m);
            const bool ok = direct_after(b, n, stale);
            move_undo(b);
            if (ok) return true;
        }
        return false;
    }
    // The defender is to move after an attacker move that had n moves.
    bool direct_after(Board* b, int n, bool stale) {
        Movelist ml;
        if (!move_gen(b, &ml)) return goal_reached(b, stale);
        if (n <= 1) return false;
        for (Move* m = ml.ml_moves; m < ml.ml_end; ++m) {
            if (!tick()) return false;
            move_exec(b, m);
            const bool ok = direct(b, n - 1, stale);
            move_undo(b);
            if (!ok) return false;
        }
        return true;
    }

    // Self play: the attacker (to move) forces the defender to fulfil the
    // goal on the attacker within n moves; a goal reached earlier counts.
    bool self(Board* b, int n, bool stale) {
        Movelist ml;
        if (!move_gen(b, &ml)) return goal_reached(b, stale);
        if (n <= 0) return false;
        for (Move* m = ml.ml_moves; m < ml.ml_end; ++m) {
            if (!tick()) return false;
            move_exec(b, m);
            const bool ok = self_after(b, n, stale);
            move_undo(b);
            if (ok) return true;
        }
        return false;
    }
    bool self_after(Board* b, int n, bool stale) {
        Movelist ml;
        if (!move_gen(b, &ml)) return false;
        for (Move* m = ml.ml_moves; m < ml.ml_end; ++m) {
            if (!tick()) return false;
            move_exec(b, m);
            const bool ok = self(b, n - 1, stale);
            move_undo(b);
            if (!ok) return false;
        }
        return true;
    }

    // Help play with h half-moves left: both sides cooperate until the side
    // that moved first (target_) has no legal move in the goal state.
    bool help(Board* b, int h, bool stale) {
        Movelist ml;
        const bool any = move_gen(b, &ml) != 0;
        if (b->tomove == target_) {
            if (!any) return goal_reached(b, stale);
            if (h <= 0) return false;
        } else if (!any || h <= 0) {
            return false;
        }
        for (Move* m = ml.ml_moves; m < ml.ml_end; ++m) {
            if (!tick()) return false;
            move_exec(b, m);
            const bool ok = help(b, h - 1, stale);
            move_undo(b);
            if (ok) return true;
        }
        return false;
    }
};

} // namespace ref
