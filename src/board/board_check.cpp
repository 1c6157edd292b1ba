// The input check of a newly read position and the full consistency check.
#include "board/board_check.h"

#include <cstdio>
#include <cstring>

#include "base/out.h"
#include "base/panic.h"
#include "base/settings.h"
#include "board/board_attacks.h"
#include "board/board_dump.h"
#include "board/board_text.h"

namespace {

// State shared by both checks. Each resets errors on entry; input_mode decides how board_err
// reports, and the last three fields matter to the full check only.
struct CheckState {
    bool input_mode = false;
    int errors = 0;
    const char* source = "";
    int line = 0;
    bool stop_by_panic = true;
};

CheckState chk;
// The messages of the last input check, for the reports that quote them.
char input_errors[512];
// The copy the full check examines and dumps, and the scratch copy whose
// attack sets the recomputation consumes.
Board image;
Board scratch;

const char* colour_word(int c) { return c == WHITE ? "white" : "black"; }

// The format must take exactly one string; a message beyond 127 characters is cut.
void err_fmt(const char* fmt, const char* a) {
    char msg[128];
    std::snprintf(msg, sizeof msg, fmt, a);
    board_err(msg);
}

bool square_ok(int sq) { return sq >= 0 && sq < BOARD_SIZE; }

// The range test comes first, so the -1 of a captured or unused piece index gives false instead of
// a read outside the array.
bool holds(const Board* b, int sq, int colour, int fig) {
    return square_ok(sq) && b->b_f[sq].f_c == colour && b->b_f[sq].f_f == fig;
}

// b_ep is the square the double-stepped pawn stands on now, not the one it skipped, so the pawn
// must belong to the side that is not to move. Any negative value means no e.p.
void ep_check(const Board* b) {
    if (b->b_ep < 0) return;
    if (b->b_ep >= BOARD_SIZE) {
        board_err("illegal b_ep");
        return;
    }
    const int ep = b->b_ep;
    if (!holds(b, ep, b->tomove ^ 1, PAWN)) board_err("missing e.p. target");
    // The two squares the pawn passed and came from; off the array counts as
    // occupied, so a stray b_ep cannot make the check read outside the board.
    const int d = pawn_dir[b->tomove & 1];
    // With White to move and a black pawn on e5 (200), d is 16, so e6 (216) and e7 (232) must both
    // be empty.
    auto empty = [b](int sq) { return square_ok(sq) && b->b_f[sq].f_c == FC_EMPTY; };
    if (!empty(ep + d) || !empty(ep + 2 * d)) board_err("bad e.p. target");
}

// A pawn can neither stand on its own first rank nor stay a pawn on the last.
void pawn_rank_check(const Board* b) {
    for (int c = 0; c < 2; ++c)
        for (int idx = c * 16; idx < c * 16 + b->max_piece[c]; ++idx) {
            const int sq = b->piece[idx];
            // Passes over captured indices, whose square is -1, and entries whose square does not
            // hold a pawn of this colour.
            if (!square_ok(sq) || b->b_f[sq].f_f != PAWN || b->b_f[sq].f_c != c) continue;
            const int r = sq_rank(sq);
            if (r != 0 && r != 7) continue;
            char msg[128];
            std::snprintf(msg, sizeof msg, "%s pawn on %c%c (first or last rank)", colour_word(c),
                          static_cast<char>('a' + sq_file(sq)), static_cast<char>('1' + r));
            board_err(msg);
        }
}

// Without castling rights there is nothing to prove. The king is compared by square alone, because
// both callers have already established that the first index of a colour belongs to its king.
void castle_check(const Board* b, int c) {
    if (!(b->castle[c] & 3)) return;
    if (b->piece[king_idx(c)] != king_home[c]) err_fmt("missing %s king for castling", colour_word(c));
    if ((b->castle[c] & 1) && !holds(b, rook_home[0][c], c, ROOK))
        err_fmt("missing %s rook for O-O", colour_word(c));
    if ((b->castle[c] & 2) && !holds(b, rook_home[1][c], c, ROOK))
        err_fmt("missing %s rook for O-O-O", colour_word(c));
}

// The side to move must not already attack the opposing king, since that king would have been left
// in check by the previous move. Only datt counts; an attack through another piece is in iatt and
// is legal.
void king_capture_check(const Board* b) {
    const int victim = b->tomove ^ 1;
    const int ksq = b->piece[king_idx(victim)];
    if (!square_ok(ksq)) return;
    if (b->b_f[ksq].datt & colour_mask(b->tomove)) {
        if (chk.input_mode)
            err_fmt("can beat %s king", colour_word(victim));
        else
            board_err("can beat king");
    }
}

// Closes a phase of the full check: returns only if no error was counted, so the next phase may
// rely on all that the earlier ones proved. Otherwise it dumps the examined copy and ends the
// program, by panic or with exit status 1, to which prog_exit turns the 5.
void phase_end() {
    if (chk.errors == 0) return;
    std::fflush(stdout);
    std::fflush(stderr);
    print_piece_lists(&image);
    board_dump(&image);
    if (chk.stop_by_panic) panic("illegal board");
    prog_exit(5);
}

void phase_fields() {
    const Board* b = &image;
    if (b->tomove != WHITE && b->tomove != BLACK) board_err("illegal tomove");
    if (b->max_piece[WHITE] < 1 || b->max_piece[WHITE] > 16) board_err("illegal white max_piece");
    if (b->max_piece[BLACK] < 1 || b->max_piece[BLACK] > 16) board_err("illegal black max_piece");

    // Counted up over the squares here and down over the piece list below, so both must end at 0:
    // three white men on the board but two in the list leave 1.
    int count[2] = {0, 0};
    uint8_t fig_map[8] = {};
    for (int sq = 0; sq < BOARD_SIZE; ++sq) {
        const Square& s = b->b_f[sq];
        const int r = sq_rank(sq), f = sq_file(sq);
        // The playable 8x8 area lies inside a 24x16 array; square 0, for example, has rank -8 and
        // file -4 and must be pure border.
        if (r < 0 || r > 7 || f < 0 || f > 7) {
            if (s.f_c != FC_BORDER) board_err("destroyed border");
            if (s.f_f != FIG_NONE) board_err("figure on border");
            if (s.datt != 0) board_err("datt in border");
            if (s.iatt != 0) board_err("iatt in border");
            continue;
        }
        if (s.pos64 != r * 8 + f) board_err("bad pos64");
        if (s.f_c == WHITE || s.f_c == BLACK) {
            const int c = s.f_c;
            ++count[c];
            fig_map[r] |= static_cast<uint8_t>(1u << f);
            if (s.f_f < 0 || s.f_f > KING)
                board_err("illegal figure");
            else if (s.f_f == KING && s.f_idx != king_idx(c))
                board_err("illegal king idx");
            else if (s.f_f != KING && s.f_idx == king_idx(c))
                board_err("non-king with KING_IDX");
            // The order matters: f_idx has to be proved in range before it may index piece[]. Bit
            // 4 of the index is the colour, so 17 is a black piece.
            if (s.f_idx < 0 || s.f_idx > 31)
                board_err("f_idx out of range");
            else if (s.f_idx >> 4 != c)
                board_err("f_idx <-> f_c");
            else if (s.f_idx >= c * 16 + b->max_piece[c])
                board_err("f_idx >= max_piece");
            else if (b->piece[s.f_idx] != sq)
                board_err("pos <-> piece[idx]");
        } else if (s.f_c == FC_EMPTY) {
            if (s.f_f != FIG_NONE) board_err("empty field with figure");
        } else {
            board_err("illegal field colour");
        }
    }
    if (count[WHITE] > b->max_piece[WHITE]) board_err("too many white pieces");
    if (count[BLACK] > b->max_piece[BLACK]) board_err("too many black pieces");
    if (b->piece_cnt[WHITE] != count[WHITE]) board_err("current white piece count");
    if (b->piece_cnt[BLACK] != count[BLACK]) board_err("current black piece count");
    for (int r = 0; r < 8; ++r)
        if (b->b_fig[r] != fig_map[r]) {
            board_err("bad b_fig");
            break;
        }
    // The opposite direction: each listed piece must be found on its square. Together with the
    // square loop this makes list and board a one-to-one match.
    for (int idx = 0; idx < 32; ++idx) {
        const int sq = b->piece[idx];
        if (sq < 0) continue;
        --count[idx >> 4];
        if (sq >= BOARD_SIZE) {
            board_err("piece pos out of range");
            continue;
        }
        if (b->b_f[sq].f_c != idx >> 4) board_err("bad colour of piece");
        if (b->b_f[sq].f_idx != idx) board_err("idx <-> b_f[piece[idx]].f_idx");
    }
    if (count[WHITE] != 0) board_err("white piece count");
    if (count[BLACK] != 0) board_err("black piece count");
}

// Rebuilds the packed image and the pawn maps from the squares. Two squares share a byte, the even
// one in the low half: a white king on e1 has p = 4, so byte 2 must hold (5 + 1) * 2 + 0 = 12 in
// its low half. An empty square must hold 0.
void phase_maps() {
    const Board* b = &image;
    for (int r = 0; r < 8; ++r) {
        uint8_t pawns[2] = {0, 0};
        for (int f = 0; f < 8; ++f) {
            const Square& s = b->b_f[sq_index(r, f)];
            const int p = r * 8 + f;
            int code = 0;
            if (s.f_c == WHITE || s.f_c == BLACK) {
                code = packed_code(s.f_c, s.f_f);
                if (s.f_f == PAWN) pawns[s.f_c] |= static_cast<uint8_t>(1u << f);
            }
            if (((b->b_packed[p >> 1] >> ((p & 1) * 4)) & 0xF) != code) board_err("bad b_packed");
        }
        if (pawns[WHITE] != b->b_bau[WHITE][r]) board_err("white b_bau");
        if (pawns[BLACK] != b->b_bau[BLACK][r]) board_err("black b_bau");
    }
}

// Strikes every attack the walk finds from a scratch copy of the sets. A bit that is not there to
// strike is missing, and a bit left over at the end is surplus. Clearing bits does not disturb
// later walks, because they read only the square contents.
void phase_attacks() {
    scratch = image;
    Square* f = scratch.b_f;
    int figs[2][6] = {};
    for (int idx = 0; idx < 32; ++idx) {
        const int sq = scratch.piece[idx];
        if (sq < 0) continue;
        const int c = idx >> 4, fig = f[sq].f_f;
        // Needs no range test, as phase_fields has already ended the program for a figure outside
        // 0..5.
        ++figs[c][fig];
        const uint32_t bit = 1u << idx;
        board_walk_attacks(f, sq, c, fig, [f, bit](int t, bool direct) {
            uint32_t& set = direct ? f[t].datt : f[t].iatt;
            if (set & bit)
                set &= ~bit;
            else
                board_err(direct ? "missing datt" : "missing iatt");
        });
    }
    for (int fig = 0; fig < 6; ++fig) {
        if (figs[WHITE][fig] != image.fig_cnt[WHITE][fig]) board_err("bad white fig_cnt");
        if (figs[BLACK][fig] != image.fig_cnt[BLACK][fig]) board_err("bad black fig_cnt");
    }
    for (int sq = 0; sq < BOARD_SIZE; ++sq) {
        if (f[sq].datt != 0) board_err("too many datt");
        if (f[sq].iatt != 0) board_err("too many iatt");
    }
}

// Applies the same position rules as the input check, but after the attack sets have been
// verified, since the king test reads them.
void phase_rules() {
    const Board* b = &image;
    ep_check(b);
    if ((b->castle[WHITE] | b->castle[BLACK]) & ~3) board_err("stray castle bit");
    castle_check(b, WHITE);
    castle_check(b, BLACK);
    king_capture_check(b);
}

} // namespace

// In input mode the message goes to the current thread's output and is also joined to input_errors
// with "; ". Otherwise it is printed with the place the check was called from.
void board_err(const char* msg) {
    ++chk.errors;
    if (chk.input_mode) {
        std::fprintf(out_file(), "Illegal board: %s\n", msg);
        const size_t used = std::strlen(input_errors);
        // used is at most 511, so the size passed is at least 1; a full buffer just drops further
        // text and stays terminated.
        std::snprintf(input_errors + used, sizeof input_errors - used, "%s%s", used ? "; " : "", msg);
        if (settings.json) std::fprintf(stderr, "Illegal board: %s\n", msg);
    } else {
        std::printf("Board PANIC: from '%s' line %d: %s\n", chk.source, chk.line, msg);
    }
}

// Points to the static buffer itself, whose text is replaced when the next input check starts.
const char* board_input_errors() { return input_errors; }

// Works in stages, each run only while no error was found, so that later tests can rely on piece
// counts and kings. Returns 1 for a legal position, else 0, and leaves it to the caller to react.
int board_input_check(const Board* b) {
    chk.input_mode = true;
    chk.errors = 0;
    input_errors[0] = '\0';
    for (int c = 0; c < 2; ++c) {
        const char* w = colour_word(c);
        if (b->max_piece[c] <= 0 || b->piece_cnt[c] <= 0) err_fmt("too few %s pieces (need >= 1)", w);
        // Each colour owns 16 piece indices; a 17th white piece would get index 16, the black
        // king's.
        if (b->max_piece[c] > 16 || b->piece_cnt[c] > 16) {
            char msg[128];
            std::snprintf(msg, sizeof msg, "too many %s pieces (max is %d)", w, 16);
            board_err(msg);
        }
    }
    if (chk.errors == 0) {
        for (int c = 0; c < 2; ++c) {
            const char* w = colour_word(c);
            if (b->fig_cnt[c][KING] != 1) {
                char msg[128];
                std::snprintf(msg, sizeof msg, "need 1 %s king, but got %d", w, b->fig_cnt[c][KING]);
                board_err(msg);
            } else if (!holds(b, b->piece[king_idx(c)], c, KING)) {
                char msg[128];
                std::snprintf(msg, sizeof msg, "%s king is not first %s piece", w, w);
                board_err(msg);
            }
        }
    }
    if (chk.errors == 0) pawn_rank_check(b);
    if (chk.errors == 0) {
        ep_check(b);
        castle_check(b, WHITE);
        castle_check(b, BLACK);
        king_capture_check(b);
    }
    const int ok = chk.errors == 0;
    // Later reports from the full check must take the other form again.
    chk.input_mode = false;
    return ok;
}

// Returns only for a consistent board. The phases run on a copy, and their order is fixed: the
// fields come first because the maps and attacks use them as indices.
void board_check(const Board* b, const char* source, int line, bool stop_by_panic) {
    chk.source = source;
    chk.line = line;
    chk.stop_by_panic = stop_by_panic;
    chk.input_mode = false;
    chk.errors = 0;
    image = *b;
    phase_fields();
    phase_end();
    phase_maps();
    phase_end();
    phase_attacks();
    phase_end();
    phase_rules();
    phase_end();
}
