#include "formats/notation.h"

#include <cctype>
#include <cstdio>

#include "formats/lex.h"

namespace {

char colour_letter_out(int colour) {
    if (colour < 0 || colour > 1) return '?';
    return out_lang == 2 ? "WB"[colour] : "WS"[colour];
}

bool on_board_range(int sq) { return sq >= 128 && sq <= 255; }

char file_char(int sq) {
    if (!on_board_range(sq)) return '?';
    int f = sq_file(sq);
    return f >= 0 && f < 8 ? static_cast<char>('a' + f) : '?';
}

char rank_char(int sq) {
    if (!on_board_range(sq)) return '?';
    return static_cast<char>('1' + sq_rank(sq));
}

// The figure on a square, tolerating the broken boards that dumps show.
int fig_on(const Board* b, int sq) {
    if (sq < 0 || sq >= BOARD_SIZE) return FIG_NONE;
    return b->b_f[sq].f_f;
}

bool is_castling(const Board* b, const Move* m) {
    int d = m->m_to - m->m_from;
    return fig_on(b, m->m_from) == KING && (d == 2 || d == -2);
}

} // namespace

void print_fig(int fig) {
    char c = fig_letter(out_lang, fig);
    if (c == '?')
        std::printf("(%d)", fig);
    else
        std::putchar(c);
}

void print_square(int sq) { std::printf("%c%c", file_char(sq), rank_char(sq)); }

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
    if (m->m_to >= 0 && m->m_to < BOARD_SIZE && b->b_f[m->m_to].f_c <= BLACK) {
        sep = " : ";
    } else if (fig == PAWN) {
        int d = m->m_to - m->m_from;
        if (d == 15 || d == 17 || d == -15 || d == -17) sep = " * ";
    }
    std::fputs(sep, stdout);
    print_square(m->m_to);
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

void print_piece_lists(const Board* b) {
    for (int c = 0; c < 2; ++c) {
        std::printf("%c: ", colour_letter_out(c));
        // Clamped so that a corrupt count in a board dump cannot walk off the list.
        int n = b->max_piece[c];
        if (n > 16) n = 16;
        int printed = 0;
        for (int idx = c * 16; idx < c * 16 + n; ++idx) {
            std::putchar(' ');
            int sq = b->piece[idx];
            if (sq == -1) continue;
            print_fig(fig_on(b, sq));
            print_square(sq);
            ++printed;
        }
        std::printf(" (%d)\n", printed);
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
    if (out == start) *out++ = '-';
    *out = '\0';
    return out;
}

char* fen_ep_text(const Board* b, char* out) {
    if (b->b_ep < 0) {
        *out++ = '-';
    } else {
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
    char* p = fen_board_text(b, text);
    *p++ = ' ';
    p = fen_colour_text(b, p);
    *p++ = ' ';
    p = fen_castle_text(b, p);
    *p++ = ' ';
    fen_ep_text(b, p);
    std::printf("FEN: %s\n", text);
}
