// Playing and taking back moves: every redundant board field is adjusted by
// the few bits a move touches, and each change is logged for the undo.
#include "moves/move.h"

#include <cstdio>

#include "base/panic.h"
#include "base/settings.h"
#include "base/work.h"
#include "board/board_check.h"
#include "board/board_text.h"

// Each move is played by lifting the piece off its square, updating en passant and castling state
// and then filling the target, with a log command pushed for each change. The log grows downwards
// from the end of dd_log and dd_sp marks the newest frame, so move_undo, reading upwards, meets
// the latest change first. Both directions share take_off, put_on and swap_in, which keep squares,
// piece list, attack tables, bitboards, packed board and counts in step. Moves must be undone in
// reverse order on the same board.
MoveStats move_stats;

MoveTextFn move_text_hook = nullptr;

void print_move_text(const Board* b, const Move* m) {
    if (move_text_hook) {
        move_text_hook(b, m);
        return;
    }
    print_square(m->m_from);
    std::printf("-");
    print_square(m->m_to);
}

// Maintained only while settings.trace_level is nonzero. Playing and undoing test that setting
// separately, so switching it on or off between a move and its undo leaves the depth off by one.
int trace_depth;
int trace_moveno[TRACE_DEPTHS];

double trace_last_work = 0;

// Clears just the two mvx tables; moves_executed and the generator counters run on.
void mvx_stats_reset() {
    for (auto& v : move_stats.mvx_idx) v = 0;
    for (auto& c : move_stats.mvx_fig)
        for (auto& v : c) v = 0;
}

void move_stats_add(MoveStats* to, const MoveStats& from) {
    // Every field is a counter; the record is summed as words of its types.
    to->moves_executed += from.moves_executed;
    auto add = [](auto& a, const auto& b) {
        auto* p = &a[0];
        const auto* q = &b[0];
        for (size_t i = 0; i < sizeof a / sizeof a[0]; ++i) p[i] += q[i];
    };
    add(to->mvx_idx, from.mvx_idx);
    for (int c = 0; c < 2; ++c) {
        add(to->mvx_fig[c], from.mvx_fig[c]);
        add(to->mg_calls[c], from.mg_calls[c]);
        add(to->ala_calls[c], from.ala_calls[c]);
        for (int s = 0; s < 3; ++s) {
            add(to->mg_moves[c][s], from.mg_moves[c][s]);
            add(to->mg_pieces[c][s], from.mg_pieces[c][s]);
            add(to->ala_moves[c][s], from.ala_moves[c][s]);
            add(to->ala_pieces[c][s], from.ala_pieces[c][s]);
        }
    }
    add(to->m1g_calls, from.m1g_calls);
    add(to->m1g_empty, from.m1g_empty);
    add(to->m1g_expl_pieces, from.m1g_expl_pieces);
    add(to->m1g_expl_moves, from.m1g_expl_moves);
    add(to->m1g_impl_pieces, from.m1g_impl_pieces);
    add(to->m1g_impl_moves, from.m1g_impl_moves);
}

namespace {

// Two squares share a byte: even p takes the low four bits, odd p the high ones. For p = 13 that
// is byte 6 with shift 4. Code 0 marks an empty square.
inline void packed_set(Board* b, int p, int code) {
    const int sh = (p & 1) * 4;
    uint8_t& byte = b->b_packed[p >> 1];
    byte = static_cast<uint8_t>((byte & ~(0xF << sh)) | (code << sh));
}

// Takes the piece (index k, colour c, figure f) off square sq.
inline void take_off(Board* b, int sq, int k, int c, int f, bool counts) {
    // The attack tables are updated while the square still holds the piece; put_on mirrors this by
    // calling att_add after setting the fields. f_idx is left stale here, so test f_c before using
    // it.
    att_del(b, sq);
    Square& s = b->b_f[sq];
    s.f_c = FC_EMPTY;
    s.f_f = FIG_NONE;
    b->piece[k] = -1;
    const int p = s.pos64;
    const uint8_t off = static_cast<uint8_t>(~(1u << (p & 7)));
    b->b_fig[p >> 3] &= off;
    if (f == PAWN) b->b_bau[c][p >> 3] &= off;
    packed_set(b, p, 0);
    // counts is false when the same piece is put down again at once, as with the castling rook,
    // where both updates would cancel.
    if (counts) {
        --b->piece_cnt[c];
        --b->fig_cnt[c][f];
    }
}

// Puts the piece (index k, colour c, figure f) on the empty square sq.
inline void put_on(Board* b, int sq, int k, int c, int f, bool counts) {
    Square& s = b->b_f[sq];
    s.f_c = static_cast<int8_t>(c);
    s.f_f = static_cast<int8_t>(f);
    s.f_idx = static_cast<int8_t>(k);
    b->piece[k] = static_cast<int16_t>(sq);
    att_add(b, sq);
    const int p = s.pos64;
    const uint8_t bit = static_cast<uint8_t>(1u << (p & 7));
    b->b_fig[p >> 3] |= bit;
    if (f == PAWN) b->b_bau[c][p >> 3] |= bit;
    packed_set(b, p, packed_code(c, f));
    if (counts) {
        ++b->piece_cnt[c];
        ++b->fig_cnt[c][f];
    }
}

// The occupant of sq (colour oc, figure of, index ok) is replaced in place
// by the piece (k, c, f).
inline void swap_in(Board* b, int sq, int ok, int oc, int of, int k, int c, int f) {
    --b->piece_cnt[oc];
    --b->fig_cnt[oc][of];
    Square& s = b->b_f[sq];
    const int p = s.pos64;
    const uint8_t bit = static_cast<uint8_t>(1u << (p & 7));
    if (of == PAWN) b->b_bau[oc][p >> 3] &= static_cast<uint8_t>(~bit);
    // Runs before the fields change, so the old occupant can still be read from the square. b_fig
    // needs no update, since the square is occupied before and after.
    att_swap(b, sq, k, c, f);
    b->piece[ok] = -1;
    b->piece[k] = static_cast<int16_t>(sq);
    s.f_c = static_cast<int8_t>(c);
    s.f_f = static_cast<int8_t>(f);
    s.f_idx = static_cast<int8_t>(k);
    ++b->piece_cnt[c];
    ++b->fig_cnt[c][f];
    if (f == PAWN) b->b_bau[c][p >> 3] |= bit;
    packed_set(b, p, packed_code(c, f));
}

[[noreturn]] __attribute__((noinline, cold)) void log_full(const Board* b) {
    panic("move_exec: undo log full (%d words)", static_cast<int>(DD_LOG_SIZE - b->dd_sp));
}

// Prints only below trace_level but raises trace_depth in either case, because move_undo lowers it
// for every move.
__attribute__((noinline)) void trace_step(Board* b, const Move* m) {
    if (trace_depth < settings.trace_level) {
        std::printf("+%10.0f ", work_done - trace_last_work);
        trace_last_work = work_done;
        if (trace_depth < TRACE_DEPTHS) {
            // Resetting the count one level down makes the replies to this move start at 1 again.
            ++trace_moveno[trace_depth];
            if (trace_depth + 1 < TRACE_DEPTHS) trace_moveno[trace_depth + 1] = 0;
        }
        for (int d = 0; d <= trace_depth; ++d) {
            if (d < TRACE_DEPTHS)
                std::printf("%*d ", 4, trace_moveno[d]);
            else
                std::printf("%-*c", 5, ',');
        }
        print_move_text(b, m);
        std::printf("\n");
        std::fflush(stdout);
    }
    ++trace_depth;
}

} // namespace

void move_exec(Board* b, const Move* m) {
    if (settings.debug_level > 0) board_check(b, "move", __LINE__, true);
    if (settings.trace_level) trace_step(b, m);

    int16_t* top = b->dd_log + b->dd_sp;
    // Room for the largest frame is checked once, so the pushes below need no tests. Castling with
    // an old e.p. square reaches it: 5 king + 2 e.p. + 2 rights + 2 king target + 5 rook + 2 rook
    // target + 1 length = 19 words.
    if (__builtin_expect(top - DD_MAX_FRAME < b->dd_log, 0)) log_full(b);
    int16_t* const frame = top;

    const int c = b->tomove;
    const int oc = c ^ 1;
    const int from = m->m_from;
    const int to = m->m_to;
    const Square& fs = b->b_f[from];
    const int k = fs.f_idx;
    const int f = fs.f_f;
    const int g = m->m_fig;

    MoveStats& ms = stats_of(b);
    ++ms.moves_executed;
    ++ms.mvx_idx[k];
    ++ms.mvx_fig[c][f];

    // Pushed first and so replayed last: the mover returns after the target has been cleared or
    // given back. It logs the old figure f, not g, which turns a promoted piece back into a pawn.
    top -= 5;
    top[0] = DD_PUT_BACK;
    top[1] = static_cast<int16_t>(from);
    top[2] = static_cast<int16_t>(k);
    top[3] = static_cast<int16_t>(c);
    top[4] = static_cast<int16_t>(f);
    take_off(b, from, k, c, f, true);

    if (b->b_ep != -1) {
        top -= 2;
        top[0] = DD_EP_OLD;
        top[1] = b->b_ep;
        b->b_ep = -1;
    }

    // Bit 1 belongs to rook_home[0] and bit 2 to rook_home[1]; a king move clears both. The whole
    // old value is logged, so undo need not know which bit went.
    if (b->castle[c]) {
        int clear = 0;
        if (f == ROOK && from == rook_home[0][c])
            clear = 1;
        else if (f == ROOK && from == rook_home[1][c])
            clear = 2;
        else if (f == KING)
            clear = 3;
        if (clear) {
            top -= 2;
            top[0] = DD_CASTLE;
            top[1] = b->castle[c];
            b->castle[c] = static_cast<uint8_t>(b->castle[c] & ~clear);
        }
    }

    Square& ts = b->b_f[to];
    if (ts.f_c == FC_EMPTY) {
        top -= 2;
        top[0] = DD_TAKE_OFF;
        top[1] = static_cast<int16_t>(to);
        put_on(b, to, k, c, g, true);
        if (f == PAWN) {
            const int diff = to - from;
            if (diff == 32 || diff == -32) {
                const Square& r = b->b_f[to + 1];
                const Square& l = b->b_f[to - 1];
                // b_ep is the square of the pawn that advanced, not the one it passed over, and is
                // set only with an enemy pawn beside it. On undo DD_EP_CLEAR runs first, then
                // DD_EP_OLD, if logged, restores the former value.
                if ((r.f_c == oc && r.f_f == PAWN) || (l.f_c == oc && l.f_f == PAWN)) {
                    top -= 1;
                    top[0] = DD_EP_CLEAR;
                    b->b_ep = static_cast<int16_t>(to);
                }
            } else if (diff == 15 || diff == 17 || diff == -15 || diff == -17) {
                // A diagonal pawn step onto an empty square is en passant, and the victim stands
                // one rank behind the target: going from 68 to 85 with pawn_dir 16 takes the pawn
                // on 69.
                const int e = to - pawn_dir[c];
                const int ei = b->b_f[e].f_idx;
                top -= 5;
                top[0] = DD_PUT_BACK;
                top[1] = static_cast<int16_t>(e);
                top[2] = static_cast<int16_t>(ei);
                top[3] = static_cast<int16_t>(oc);
                top[4] = PAWN;
                take_off(b, e, ei, oc, PAWN, true);
            }
        } else if (f == KING && (to - from == 2 || to - from == -2)) {
            // The rook lands on the square the king crossed. A king going from 4 to 6 brings the
            // rook from 7 to 5; going from 4 to 2, from 0 to 3.
            const int rf = to - from == 2 ? to + 1 : to - 2;
            const int rt = to - from == 2 ? to - 1 : to + 1;
            const int ri = b->b_f[rf].f_idx;
            top -= 5;
            top[0] = DD_PUT_BACK;
            top[1] = static_cast<int16_t>(rf);
            top[2] = static_cast<int16_t>(ri);
            top[3] = static_cast<int16_t>(c);
            top[4] = ROOK;
            // The rook's counts are left alone here. Undo counts both its removal and its return,
            // which gives the same totals.
            take_off(b, rf, ri, c, ROOK, false);
            top -= 2;
            top[0] = DD_TAKE_OFF;
            top[1] = static_cast<int16_t>(rt);
            put_on(b, rt, ri, c, ROOK, false);
        }
    } else {
        const int ci = ts.f_idx;
        const int cc = ts.f_c;
        const int cf = ts.f_f;
        // Without this the opponent's castling right would outlive the rook captured on its home
        // square.
        if (b->castle[oc] && cf == ROOK) {
            int clear = 0;
            if (to == rook_home[0][oc])
                clear = 1;
            else if (to == rook_home[1][oc])
                clear = 2;
            if (clear) {
                top -= 2;
                top[0] = DD_CASTLE_OPP;
                top[1] = b->castle[oc];
                b->castle[oc] = static_cast<uint8_t>(b->castle[oc] & ~clear);
            }
        }
        top -= 5;
        top[0] = DD_UNCAPTURE;
        top[1] = static_cast<int16_t>(to);
        top[2] = static_cast<int16_t>(ci);
        top[3] = static_cast<int16_t>(cc);
        top[4] = static_cast<int16_t>(cf);
        swap_in(b, to, ci, cc, cf, k, c, g);
    }

    --top;
    // The length includes its own word: a quiet move with nothing else to restore gives 5 + 2 + 1
    // = 8.
    top[0] = static_cast<int16_t>(frame - top);
    b->dd_sp = static_cast<int16_t>(top - b->dd_log);
    b->tomove = static_cast<int8_t>(oc);

    if (settings.debug_level > 0) board_check(b, "move", __LINE__, true);
}

void move_exec_null(Board* b) {
    if (settings.debug_level > 0) board_check(b, "move", __LINE__, true);
    // Counted as a level of the trace (so that move_undo balances it) but
    // neither printed nor counted as an executed move.
    if (settings.trace_level) ++trace_depth;
    int16_t* top = b->dd_log + b->dd_sp;
    if (__builtin_expect(top - DD_MAX_FRAME < b->dd_log, 0)) log_full(b);
    // The old e.p. square is logged even when there is none: a frame needs a
    // command, and restoring -1 is harmless.
    top -= 3;
    top[0] = 3;
    top[1] = DD_EP_OLD;
    top[2] = b->b_ep;
    b->b_ep = -1;
    b->dd_sp = static_cast<int16_t>(top - b->dd_log);
    b->tomove = static_cast<int8_t>(b->tomove ^ 1);
    if (settings.debug_level > 0) board_check(b, "move", __LINE__, true);
}

void move_undo(Board* b) {
    if (settings.debug_level > 0) board_check(b, "move", __LINE__, true);
    if (settings.trace_level) --trace_depth;

    int16_t* const log_end = b->dd_log + DD_LOG_SIZE;
    int16_t* p = b->dd_log + b->dd_sp;
    // An empty or overlong frame would send the replay outside the log.
    if (p >= log_end || p[0] < 2 || p[0] > log_end - p)
        panic("move_undo: size error, %x %x", static_cast<unsigned>(p - b->dd_log),
              static_cast<unsigned>(p < log_end ? p + p[0] - b->dd_log : DD_LOG_SIZE));
    int16_t* const end = p + p[0];
    // DD_CASTLE and DD_CASTLE_OPP are relative to the side that moved, so it is worked out before
    // the replay.
    const int mover = b->tomove ^ 1;
    b->tomove = static_cast<int8_t>(mover);
    b->dd_sp = static_cast<int16_t>(end - b->dd_log);
    ++p;

    while (p < end) {
        const int code = p[0];
        switch (code) {
        case DD_EP_CLEAR:
            b->b_ep = -1;
            p += 1;
            continue;
        case DD_EP_OLD:
        case DD_CASTLE:
        case DD_CASTLE_OPP:
        case DD_TAKE_OFF:
            // This break leaves the switch and meets the one behind it, which ends the loop with p
            // short of end, so the final size check panics. Completed commands use continue
            // instead.
            if (end - p < 2) break;
            if (code == DD_EP_OLD)
                b->b_ep = p[1];
            else if (code == DD_CASTLE)
                b->castle[mover] = static_cast<uint8_t>(p[1]);
            else if (code == DD_CASTLE_OPP)
                b->castle[mover ^ 1] = static_cast<uint8_t>(p[1]);
            else {
                const Square& s = b->b_f[p[1]];
                // The figure is read from the square, not the log, so a promoted piece is counted
                // off as what it became.
                take_off(b, p[1], s.f_idx, s.f_c, s.f_f, true);
            }
            p += 2;
            continue;
        case DD_PUT_BACK:
            if (end - p < 5) break;
            put_on(b, p[1], p[2], p[3], p[4], true);
            p += 5;
            continue;
        case DD_UNCAPTURE: {
            if (end - p < 5) break;
            const Square& s = b->b_f[p[1]];
            swap_in(b, p[1], s.f_idx, s.f_c, s.f_f, p[2], p[3], p[4]);
            p += 5;
            continue;
        }
        default:
            panic("move_undo: DDcmd %d", code);
        }
        break; // a command reaching past the frame end
    }
    if (p != end)
        panic("move_undo: size error, %x %x", static_cast<unsigned>(p - b->dd_log),
              static_cast<unsigned>(end - b->dd_log));

    if (settings.debug_level > 0) board_check(b, "move", __LINE__, true);
}
