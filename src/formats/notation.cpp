/*
 * Writes moves and positions as text: the long move form and move lists go to standard output, FEN
 * fields into a caller's buffer, the short move form into a buffer of the calling thread. A move
 * must be written before it is played, because the moving figure and a capture are read from the
 * board. move_short fills one-character slots, joins them in slot order and empties optional ones
 * until the text fits its width. The FEN writers chain through the returned end address.
 */
#include "formats/notation.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/settings.h"
#include "formats/lex.h"
#include "moves/ckattr.h"
#include "moves/move.h"
#include "moves/movegen.h"

namespace {


bool is_castling(const Board* b, const Move* m) {
    // Neighbouring files differ by 1 in the board index, so a king's step of 2 along the rank is
    // castling.
    int d = m->m_to - m->m_from;
    return fig_on(b, m->m_from) == KING && (d == 2 || d == -2);
}

} // namespace

void move_long(const Board* b, const Move* m) {
    if (m->m_from < 0) {
        std::fputs("(no move)", stdout);
        return;
    }
    if (is_castling(b, m)) {
        std::fputs(m->m_to - m->m_from == 2 ? "  O - O  " : "  O-O-O  ", stdout);
        return;
    }
    int fig = fig_on(b, m->m_from);
    print_fig(fig);
    print_square(m->m_from);
    const char* sep = " - ";
    // Colour codes up to BLACK mark a piece, so the move is a capture.
    if (m->m_to >= 0 && m->m_to < BOARD_SIZE && b->b_f[m->m_to].f_c <= BLACK) {
        sep = " : ";
    } else if (fig == PAWN) {
        int d = m->m_to - m->m_from;
        // Ranks lie 16 apart, so 15 and 17 are diagonal steps; on a square without a piece that is
        // an e.p. capture.
        if (d == 15 || d == 17 || d == -15 || d == -17) sep = " * ";
    }
    std::fputs(sep, stdout);
    print_square(m->m_to);
    // m_fig is the figure after the move and differs from the moving one only on promotion.
    // Otherwise a blank keeps the width.
    if (m->m_fig != fig)
        print_fig(m->m_fig);
    else
        std::putchar(' ');
}

void print_movelist(const Board* b, const Movelist* ml) {
    for (const Move* m = ml->ml_first; m != nullptr; m = m->link) {
        std::putchar('\t');
        move_long(b, m);
        std::putchar('\n');
    }
}

char* fen_board_text(const Board* b, char* out) {
    for (int r = 7; r >= 0; --r) {
        int run = 0;
        for (int f = 0; f < 8; ++f) {
            const Square& s = b->b_f[sq_index(r, f)];
            if (s.f_c != WHITE && s.f_c != BLACK) {
                ++run;
                continue;
            }
            // run is 1 to 8 here and picks its own digit. A rank with only a white king on the
            // e-file gives "4K3".
            if (run > 0) *out++ = "012345678"[run];
            run = 0;
            char c = fig_letter(2, s.f_f);
            *out++ = s.f_c == BLACK ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c;
        }
        if (run > 0) *out++ = "012345678"[run];
        if (r > 0) *out++ = '/';
    }
    *out = '\0';
    return out;
}

char* fen_colour_text(const Board* b, char* out) {
    *out++ = b->tomove == BLACK ? 'b' : 'w';
    *out = '\0';
    return out;
}

char* fen_castle_text(const Board* b, char* out) {
    char* start = out;
    if (b->castle[WHITE] & 1) *out++ = 'K';
    if (b->castle[WHITE] & 2) *out++ = 'Q';
    if (b->castle[BLACK] & 1) *out++ = 'k';
    if (b->castle[BLACK] & 2) *out++ = 'q';
    // Nothing was written, and FEN wants a dash for an empty field.
    if (out == start) *out++ = '-';
    *out = '\0';
    return out;
}

char* fen_ep_text(const Board* b, char* out) {
    if (b->b_ep < 0) {
        *out++ = '-';
    } else {
        // b_ep is the square of the pawn that made the double step, while FEN names the square it
        // passed, one step on for the side to move.
        int sq = b->b_ep + pawn_dir[b->tomove & 1];
        *out++ = file_char(sq);
        *out++ = rank_char(sq);
    }
    *out = '\0';
    return out;
}

void print_fen(const Board* b) {
    // 71 characters at most for the board field plus three short fields.
    char text[96];
    // Each blank overwrites the NUL of the field before it, and the next field starts right
    // behind.
    char* p = fen_board_text(b, text);
    *p++ = ' ';
    p = fen_colour_text(b, p);
    *p++ = ' ';
    p = fen_castle_text(b, p);
    *p++ = ' ';
    fen_ep_text(b, p);
    std::printf("FEN: %s\n", text);
}

namespace {

// The order is the order of the characters in the text. The capture mark has two places, before
// and after the target square.
enum Slot {
    S_PIECE, S_FROM_FILE, S_FROM_RANK, S_MARK_EARLY, S_TO_FILE, S_TO_RANK,
    S_MARK_LATE, S_E, S_P, S_EQ, S_PROMO, S_CHECK, S_COUNT
};

// Origin slots for a piece move that another piece of the same kind could make.
void disambiguate(const Board* b, const Move* m, char* slot) {
    int from = m->m_from;
    const Square& origin = b->b_f[from];
    int colour = origin.f_c;
    // One bit per piece of the mover's colour that attacks the target square, without the mover
    // itself.
    uint32_t rivals = b->b_f[m->m_to].datt & colour_mask(colour) & ~(1u << origin.f_idx);
    if (rivals == 0) return;
    // Bit 4 means no rival yet, bit 1 that no rival shares the file, bit 2 that none shares the
    // rank.
    int sel = 7;
    for (; rivals != 0; rivals &= rivals - 1) {
        int sq = b->piece[lowest_bit(rivals)];
        if (sq < 0 || sq >= BOARD_SIZE || b->b_f[sq].f_f != origin.f_f) continue;
        sel &= ~4;
        if (sq_file(sq) == sq_file(from)) sel &= ~1;
        if (sq_rank(sq) == sq_rank(from)) sel &= ~2;
    }
    // The file is preferred when it is enough. Knights on b1 and f3 going to d2 leave sel at 3, so
    // the b1 knight gets "b"; a rival on the same file leaves 2 and gives the rank.
    if (sel == 0 || sel == 1 || sel == 3) slot[S_FROM_FILE] = file_char(from);
    if (sel == 0 || sel == 2) slot[S_FROM_RANK] = rank_char(from);
}

int check_bits(Board* b, const Move* m, int flags) {
    // Without this flag the check bits stored in the move are used; with it they are worked out on
    // a one-move list, which leaves m unchanged.
    if (!(flags & 0x0010)) return m->m_ck & CK_MASK;
    Movelist ml;
    ml_init(&ml);
    Move* copy = ml.ml_end++;
    *copy = *m;
    copy->m_ck = 0;
    ml_link(&ml);
    ml_ck_attr(b, &ml);
    return copy->m_ck & CK_MASK;
}

bool opponent_mated(Board* b, const Move* m) {
    // Not traced; written only when a trace is on, which runs on one thread.
    const int saved_trace = settings.trace_level;
    if (saved_trace) settings.trace_level = 0;
    // The move is played and taken back before returning, so the board ends as it began. No reply
    // means mate only because the caller has already found a check.
    move_exec(b, m);
    bool none = move_gen(b, nullptr) == 0;
    move_undo(b);
    if (saved_trace) settings.trace_level = saved_trace;
    return none;
}

int assemble(const char* slot, char* out) {
    int n = 0;
    for (int i = 0; i < S_COUNT; ++i)
        if (slot[i] != '\0') out[n++] = slot[i];
    out[n] = '\0';
    return n;
}

} // namespace

const char* move_short(Board* b, Move* m, int flags) {
    static thread_local char text[16];
    char slot[S_COUNT] = {};
    if (m->m_from < 0) {
        std::strcpy(text, "--");
        return text;
    }
    char cap = (flags & 0x0001) ? 'x' : ':';
    int mark_slot = (flags & 0x0002) ? S_MARK_EARLY : S_MARK_LATE;
    int letter_lang = (flags & 0x2000) ? 2 : out_lang;
    // Castling puts a hyphen into S_MARK_EARLY; this flag keeps it from being dropped as a capture
    // mark.
    bool mark_is_capture = false;
    int fig = fig_on(b, m->m_from);
    if (is_castling(b, m)) {
        // The text runs over the first slots, but S_CHECK stays free for a check sign.
        std::memcpy(slot, m->m_to > m->m_from ? "O-O" : "O-O-O", m->m_to > m->m_from ? 3 : 5);
    } else if (fig != PAWN) {
        slot[S_PIECE] = fig_letter(letter_lang, fig);
        slot[S_TO_FILE] = file_char(m->m_to);
        slot[S_TO_RANK] = rank_char(m->m_to);
        disambiguate(b, m, slot);
        if (b->b_f[m->m_to].f_c <= BLACK) {
            slot[mark_slot] = cap;
            mark_is_capture = true;
        }
    } else {
        slot[S_TO_FILE] = file_char(m->m_to);
        slot[S_TO_RANK] = rank_char(m->m_to);
        bool promotion = m->m_fig != PAWN;
        char mark = '\0';
        if (sq_file(m->m_to) != sq_file(m->m_from)) {
            slot[S_FROM_FILE] = file_char(m->m_from);
            if (flags & 0x0004) mark = cap;
            // A pawn that changes file onto an empty square captures e.p.; a promotion cannot be
            // one.
            if (b->b_f[m->m_to].f_c == FC_EMPTY && !promotion) {
                if (!(flags & 0x0080)) {
                    slot[S_E] = 'e';
                    slot[S_P] = 'p';
                }
                if (flags & 0x0100) mark = '*';
            }
        }
        if (promotion) {
            slot[S_PROMO] = fig_letter(letter_lang, m->m_fig);
            if (flags & 0x0020) slot[S_EQ] = '=';
        }
        if (mark != '\0') {
            slot[mark_slot] = mark;
            mark_is_capture = true;
        }
    }
    if (check_bits(b, m, flags) != 0)
        slot[S_CHECK] = ((flags & 0x0008) && opponent_mated(b, m)) ? '#' : '+';

    // Each round empties one optional part or cuts the text, so the loop ends. At limit 6,
    // "exd8=Q+" has 7 characters and becomes "exd8Q+", while "exd6ep+" becomes "exd6+".
    int limit = (flags & 0x0040) ? 7 : 6;
    while (assemble(slot, text) > limit) {
        if ((flags & 0x0200) && slot[S_E] != '\0') {
            slot[S_E] = slot[S_P] = '\0';
        } else if ((flags & 0x0400) && slot[S_EQ] != '\0') {
            slot[S_EQ] = '\0';
        } else if ((flags & 0x0800) && mark_is_capture && slot[S_MARK_EARLY] != '\0') {
            slot[S_MARK_EARLY] = '\0';
        } else if ((flags & 0x0800) && mark_is_capture && slot[S_MARK_LATE] != '\0') {
            slot[S_MARK_LATE] = '\0';
        } else if ((flags & 0x1000) && slot[S_CHECK] != '\0') {
            slot[S_CHECK] = '\0';
        } else {
            text[limit] = '\0';
            break;
        }
    }
    return text;
}
