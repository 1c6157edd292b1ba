// The test of the mating side's two last moves (help_pair_possible) against
// the moves themselves: on random positions with the mating side to move,
// every first move after which some reply of the target and a mate follow
// must be let pass, with the position. The positions crowd men around the
// target king (its own men as blockers, the other side's near it, pawns
// before their promotion, castling now and then), where mates in three
// half-moves are common.
//
// TOLVO_HELP_SOAK=N checks N times as many positions, TOLVO_HELP_SOAK_SEED=S
// draws them from another seed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "moves/board_util.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "search/helppair.h"
#include "search/random_positions.h"

#if defined(__SANITIZE_ADDRESS__)
constexpr int PAIR_SCALE_DIV = 4;
#else
constexpr int PAIR_SCALE_DIV = 1;
#endif

namespace {

using rp::env_number;

// Whether the side to move mates at once with one of its moves.
bool mates_now(Board* b) {
    Movelist ml;
    ml_init(&ml);
    move_gen(b, &ml);
    const int target = b->tomove ^ 1;
    for (Move* m = ml.ml_moves; m < ml.ml_end; ++m) {
        move_exec(b, m);
        const bool mate = board_in_check(b, target) && move_gen(b, nullptr) == 0;
        move_undo(b);
        if (mate) return true;
    }
    return false;
}

// Whether after the move m of the side to move some reply and a mate follow.
bool leads_to_mate(Board* b, Move* m) {
    move_exec(b, m);
    Movelist replies;
    ml_init(&replies);
    move_gen(b, &replies);
    bool found = false;
    for (Move* r = replies.ml_moves; r < replies.ml_end && !found; ++r) {
        move_exec(b, r);
        found = mates_now(b);
        move_undo(b);
    }
    move_undo(b);
    return found;
}

// Men of both sides around the king of the side not to move, the mating
// side's pieces within a few squares of it, pawns of both sides now and then
// one step from promotion; castling rights with kings and rooks at home now
// and then. The target is never in check. (Captures en passant come from
// the positions of the help-play sweep.)
bool random_crowd(std::mt19937& rng, Board* b) {
    board_clear(b);
    bool used[64] = {};
    const int mc = static_cast<int>(rng() % 2), target = mc ^ 1;
    const bool castling = rng() % 8 == 0;
    int kt, km;
    if (castling) {
        kt = target == WHITE ? 4 : 60;
        km = mc == WHITE ? 4 : 60;
    } else {
        kt = static_cast<int>(rng() % 64);
        do {
            km = static_cast<int>(rng() % 64);
        } while (std::abs(km / 8 - kt / 8) <= 1 && std::abs(km % 8 - kt % 8) <= 1);
    }
    used[kt] = used[km] = true;
    board_place(b, target, KING, sq_of_pos64[kt]);
    board_place(b, mc, KING, sq_of_pos64[km]);
    if (castling)
        for (int c = 0; c < 2; ++c)
            for (int side = 0; side < 2; ++side) {
                if (rng() % 2) continue;
                const int p = (c == WHITE ? 0 : 56) + (side == 0 ? 7 : 0);
                used[p] = true;
                board_place(b, c, ROOK, sq_of_pos64[p]);
                b->castle[c] |= static_cast<uint8_t>(1 << side);
            }
    auto near = [&](int around, int d) {
        for (int tries = 0; tries < 50; ++tries) {
            const int r = around / 8 + static_cast<int>(rng() % (2 * d + 1)) - d;
            const int f = around % 8 + static_cast<int>(rng() % (2 * d + 1)) - d;
            if (r < 0 || r > 7 || f < 0 || f > 7 || used[r * 8 + f]) continue;
            return r * 8 + f;
        }
        return -1;
    };
    static const int figs[] = {PAWN, PAWN, KNIGHT, BISHOP, ROOK, QUEEN, PAWN, KNIGHT, BISHOP, ROOK};
    const int blockers = static_cast<int>(rng() % 8), attackers = 1 + static_cast<int>(rng() % 6);
    for (int i = 0; i < blockers + attackers; ++i) {
        const int c = i < blockers ? target : mc;
        int fig = figs[rng() % 10];
        int p;
        if (fig == PAWN && rng() % 3 == 0) {
            // A step from promotion.
            const int rank = c == WHITE ? 6 : 1;
            p = rank * 8 + static_cast<int>(rng() % 8);
            if (used[p]) continue;
        } else {
            p = near(kt, c == target ? 1 : 3);
            if (p < 0) continue;
            if (fig == PAWN && (p < 8 || p >= 56)) fig = KNIGHT;
        }
        used[p] = true;
        board_place(b, c, fig, sq_of_pos64[p]);
    }
    b->tomove = static_cast<int8_t>(mc);
    return !board_in_check(b, target);
}

TEST(HelpPair, LetsPassEveryFirstMoveThatLeadsToAMate) {
    const unsigned soak = env_number("TOLVO_HELP_SOAK", 1), seed = env_number("TOLVO_HELP_SOAK_SEED", 0);
    std::mt19937 rng(90731u + 7919u * seed);
    const int wanted = static_cast<int>(1200 * soak / PAIR_SCALE_DIV);
    static Board board;
    // Positions, those cut, first moves seen and kept; first moves that lead
    // to a mate: all, promotions, castling.
    int positions = 0, cut = 0, seen = 0, kept = 0, leading = 0, promoting = 0, castling = 0;
    for (int tries = 0; positions < wanted && tries < wanted * 20; ++tries) {
        if (!random_crowd(rng, &board)) continue;
        ++positions;
        const int target = board.tomove ^ 1;
        HelpPairMoves pairs;
        const bool ok = help_pair_possible(&board, target, &pairs);
        if (!ok) ++cut;
        Movelist ml;
        ml_init(&ml);
        move_gen(&board, &ml);
        for (Move* m = ml.ml_moves; m < ml.ml_end; ++m) {
            ++seen;
            const bool passes = ok && pairs.allows(&board, *m);
            if (passes) ++kept;
            if (!leads_to_mate(&board, m)) continue;
            ++leading;
            const Square& from = board.b_f[m->m_from];
            if (from.f_f != m->m_fig) ++promoting;
            if (from.f_f == KING && std::abs(m->m_to - m->m_from) == 2) ++castling;
            EXPECT_TRUE(passes) << tu::fen_of(&board) << ": " << tu::move_text(*m) << " leads to a mate but "
                                << (ok ? "is left out" : "the position is cut");
        }
        if (HasFailure()) return;
    }
    std::printf("[ help pair ] %d positions, %d cut, %d of %d first moves kept; %d lead to a mate (%d promote, "
                "%d castle)\n",
                positions, cut, kept, seen, leading, promoting, castling);
    EXPECT_GE(positions, wanted / 2);
    // The test must judge, and the crowds must hold mates to judge.
    EXPECT_GT(cut, positions / 10);
    EXPECT_GT(leading, positions / 20);
}

} // namespace
