/*
 * Turns one line of EPD text into a record and a mate job, and turns a solved job back into a
 * printed record. All operands of a record lie in one text area as consecutive NUL-ended strings,
 * and each operation holds an offset into it, so removing or replacing a text shifts the others.
 * epd_read_line clears the record, splits the line with epd_parse, sets up the board and lets
 * epd_depth choose depth and mode. epd_result replaces the old result operations and prints.
 * Errors are counted per thread and per record, so begin_record must run before a record is read
 * or written.
 */
#include "formats/epd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/clock.h"
#include "base/job.h"
#include "base/out.h"
#include "formats/fen.h"
#include "formats/lex.h"
#include "formats/notation.h"
#include "formats/pv.h"
#include "moves/move.h"

namespace {

// Context of the error messages: "input" while a record is read, "output"
// while it is written, and the number of errors counted for the record.
thread_local const char* err_detail = "input";
// Counts errors even when no message is printed; epd_parse accepts a record only while this is
// still 0.
thread_local int err_count = 0;

void begin_record(const char* detail) {
    err_detail = detail;
    err_count = 0;
}

// Each part is cut to 99 characters, so the message always fits the buffer, however long the input
// token was.
void epd_error(const char* msg, const char* detail) {
    char text[256];
    std::snprintf(text, sizeof text, "%.99s %.99s", msg, detail);
    ++err_count;
    input_error(text);
}

void epd_error_num(const char* msg, int number) {
    char text[256];
    std::snprintf(text, sizeof text, "%.99s %d", msg, number);
    ++err_count;
    input_error(text);
}

void too_much_text() {
    // One report per record is enough: a full area makes every later operand fail too.
    if (err_count < 2) {
        epd_error("Too much text in EPD", err_detail);
    } else {
        // Counted although not printed, so the record is still rejected.
        ++err_count;
    }
}

// NUL counts as an end, so scanning loops that test only this stop at the end of the line. A
// semicolon ends a token even without a blank before it.
bool ends_unquoted(char c) { return c == '\0' || c == ' ' || c == '\t' || c == ';'; }

// Copies a field token, cut to the capacity of the field.
void copy_cut(char* field, size_t cap, const char* text, size_t len) {
    const size_t n = std::min(len, cap - 1);
    std::memcpy(field, text, n);
    field[n] = '\0';
}

// Removes the text at offset off from the area and moves the later texts up.
void drop_text(EpdRecord* rec, int off) {
    // Offset 0 means no operand, so callers may pass an operand without checking it. The shared
    // empty text at offset 0 is never removed.
    if (off <= 0 || off >= rec->e_textlen) return;
    const int size = static_cast<int>(strnlen(rec->e_text + off, static_cast<size_t>(rec->e_textlen - off))) + 1;
    const int end = std::min(off + size, rec->e_textlen);
    std::memmove(rec->e_text + off, rec->e_text + end, static_cast<size_t>(rec->e_textlen - end));
    // With "abc" at offset 1 and a length of 10, four bytes go: the length becomes 6 and an
    // operand at offset 5 moves to 1. The entry that owned the text keeps its stale offset, so the
    // caller must reset it to 0 or delete the entry.
    rec->e_textlen -= end - off;
    for (int i = 0; i < rec->e_nops; ++i)
        if (rec->e_ops[i].operand > off) rec->e_ops[i].operand -= end - off;
}

bool text_fits(const EpdRecord* rec, size_t n) {
    const int used = rec->e_textlen > 0 ? rec->e_textlen : 1;
    // Counts the NUL and keeps one more byte free: in an empty area 4093 characters fit and 4094
    // do not.
    return n + 1 < static_cast<size_t>(EPD_TEXT_SIZE - used);
}

// Appends n bytes and a NUL to the text area; the offset, or 0 when refused.
int text_append(EpdRecord* rec, const char* text, size_t n) {
    // A cleared record has length 0. Byte 0 is taken before the first text is stored, so no real
    // operand can get offset 0, which stands for none.
    if (rec->e_textlen <= 0) {
        rec->e_text[0] = '\0';
        rec->e_textlen = 1;
    }
    if (!text_fits(rec, n)) {
        too_much_text();
        return 0;
    }
    const int off = rec->e_textlen;
    std::memcpy(rec->e_text + off, text, n);
    rec->e_text[off + static_cast<int>(n)] = '\0';
    rec->e_textlen += static_cast<int>(n) + 1;
    return off;
}

// Base-10 value: leading blanks and a sign allowed, stops at the first
// non-digit, no digits give 0. Clamped far outside every value that matters.
long text_to_long(const char* s) {
    if (s == nullptr) return 0;
    s = skip_blanks(s);
    bool neg = false;
    if (*s == '+' || *s == '-') neg = *s++ == '-';
    // Saturates at 1e9: any longer number is an absurd depth that the job
    // driver refuses as too large, instead of one that wrapped into range.
    long v = 0;
    // Nine digits are kept exactly, since 99999999 * 10 + 9 is 999999999. A tenth significant
    // digit gives 1000000000, and further digits leave it there, so the value also fits a 32-bit
    // long.
    for (; *s >= '0' && *s <= '9'; ++s) v = v < 100000000L ? v * 10 + (*s - '0') : 1000000000L;
    return neg ? -v : v;
}

// Tokens of a pv operand, counted only when it ends in a mating move.
int pv_plies(const char* s) {
    if (s == nullptr) return 0;
    int count = 0;
    char last = '\0';
    for (;;) {
        s = skip_blanks(s);
        if (*s == '\0') break;
        ++count;
        while (*s != '\0' && !is_blank(*s)) last = *s++;
    }
    // Three tokens ending in a mating move, as in "Qh7+ Kf8 Qf7#", give 3. A line that stops short
    // of mate gives 0 and so says nothing about the depth.
    return last == '#' ? count : 0;
}

// Reads an operand's token sequence starting at p into out (joined by single
// spaces); returns the position after it. *overflow when it exceeds out.
const char* read_tokens(const char* p, char* out, size_t cap, size_t* len, bool* overflow) {
    size_t n = 0;
    *overflow = false;
    // Keeps one byte for the NUL. After an overflow the callers go on moving through the input, so
    // the returned position is still the end of the operand and parsing can continue there.
    auto put = [&](char c) {
        if (n + 1 < cap)
            out[n++] = c;
        else
            *overflow = true;
    };
    for (int tokens = 0; tokens < EPD_MAX_TOKENS; ++tokens) {
        // Inside quotes blanks and semicolons are plain text. Without a closing quote the token
        // runs to the end of the line.
        if (*p == '"') {
            if (tokens > 0) put(' ');
            put(*p++);
            while (*p != '\0' && *p != '"') {
                // A backslash and the character after it are copied as a pair, so an escaped quote
                // does not end the string. A backslash at the very end has no partner and is
                // copied alone.
                if (*p == '\\' && p[1] != '\0') put(*p++);
                put(*p++);
            }
            if (*p == '"') put(*p++);
        } else if (!ends_unquoted(*p)) {
            if (tokens > 0) put(' ');
            while (!ends_unquoted(*p)) put(*p++);
        } else {
            break;
        }
        // Only a blank can lead to another token. Text directly after a closing quote stops the
        // reading here, and epd_parse then reports the missing semicolon.
        if (!is_blank(*p)) break;
        p = skip_blanks(p);
    }
    out[n] = '\0';
    *len = n;
    return p;
}

// Sorts the tokens of an operand (quoted strings whole) by bytes.
void sort_operand(EpdRecord* rec, const char* name) {
    EpdOp* op = epd_find(rec, name);
    if (op == nullptr || op->operand <= 0) return;
    // A token takes at least one character and a blank separates it from the next, so half the
    // area size is enough entries.
    static thread_local std::string_view tokens[EPD_TEXT_SIZE / 2 + 1];
    static thread_local char joined[EPD_TEXT_SIZE];
    const char* p = rec->e_text + op->operand;
    int count = 0;
    for (;;) {
        p = skip_blanks(p);
        if (*p == '\0') break;
        const char* start = p;
        // A quoted string may hold blanks, so it is skipped as a unit. Characters that follow the
        // closing quote without a blank stay in the same token.
        if (*p == '"') {
            ++p;
            while (*p != '\0' && *p != '"') p += (*p == '\\' && p[1] != '\0') ? 2 : 1;
            if (*p == '"') ++p;
        }
        while (*p != '\0' && !is_blank(*p)) ++p;
        tokens[count++] = std::string_view(start, static_cast<size_t>(p - start));
    }
    if (count < 2) return;
    // Capitals sort before small letters: "e4 Qh7 Kf1" becomes "Kf1 Qh7 e4".
    std::sort(tokens, tokens + count);
    size_t n = 0;
    for (int i = 0; i < count; ++i) {
        if (i > 0) joined[n++] = ' ';
        // The views point into the text area, so the result is built in a separate buffer before
        // epd_set_operand moves anything there.
        std::memcpy(joined + n, tokens[i].data(), tokens[i].size());
        n += tokens[i].size();
    }
    joined[n] = '\0';
    epd_set_operand(rec, op, joined);
}

// Whether an operand is a whole base-10 integer (blanks, an optional sign,
// digits, blanks); its value then comes from text_to_long.
bool whole_number(const char* s) {
    // An operation that is present but has no operand arrives here as null and is refused, while
    // depth_ops_valid skips one that is absent.
    if (s == nullptr) return false;
    s = skip_blanks(s);
    if (*s == '+' || *s == '-') ++s;
    if (*s < '0' || *s > '9') return false;
    while (*s >= '0' && *s <= '9') ++s;
    return *skip_blanks(s) == '\0';
}

// The operations that set the depth and the mode, checked before the record
// is taken as a job: a value that does not read whole, a dm below 1 or a
// mate score with no length skip the record; a repeated one is named.
bool depth_ops_valid(EpdRecord* rec) {
    for (const char* name : {"ce", "dm", "pv"}) {
        int count = 0;
        for (int i = 0; i < rec->e_nops; ++i) count += std::strcmp(rec->e_ops[i].opcode, name) == 0;
        // Reported through input_error directly and not counted, so a repeated operation alone
        // does not reject the record.
        if (count > 1) {
            char text[96];
            std::snprintf(text, sizeof text, "duplicate EPD-op %s, the first one is used", name);
            input_error(text);
        }
    }
    // The result depends only on errors added from here on.
    const int before = err_count;
    for (const char* name : {"ce", "dm"}) {
        if (epd_find(rec, name) == nullptr) continue;
        const char* text = epd_operand(rec, name);
        if (!whole_number(text)) {
            epd_error("bad number in EPD-op", name);
            continue;
        }
        const long v = text_to_long(text);
        if (name[0] == 'd' && v < 1) epd_error("depth not positive in EPD-op", name);
        // A mate score is 32767 - (2n - 1) for a mate in n, 2n - 32767 for mated in n.
        const bool mate_ok = v > 32000 ? (32767 - v > 0 && (32767 - v) % 2 == 1)
                           : v < -32000 ? (v + 32767 > 0 && (v + 32767) % 2 == 0) : true;
        // 32764 leaves 3, an odd number of plies, and passes as mate in 2; 32765 leaves 2 and is
        // refused. On the losing side -32763 leaves 4 and passes as mated in 2. Scores from -32000
        // to 32000 are ordinary evaluations and always pass.
        if (name[0] == 'c' && !mate_ok) epd_error("no mate length in EPD-op", name);
    }
    return err_count == before;
}

} // namespace

// Zero bytes make a valid empty record: no operations, empty fields and a text area that
// text_append sets up on first use.
void epd_clear(EpdRecord* rec) { std::memset(rec, 0, sizeof *rec); }

EpdOp* epd_find(EpdRecord* rec, const char* name) {
    for (int i = 0; i < rec->e_nops; ++i)
        if (std::strcmp(rec->e_ops[i].opcode, name) == 0) return &rec->e_ops[i];
    return nullptr;
}

// The pointer leads into the text area, so it holds only until an operand of this record is next
// set, replaced or deleted.
const char* epd_operand(EpdRecord* rec, const char* name) {
    const EpdOp* op = epd_find(rec, name);
    if (op == nullptr || op->operand <= 0 || op->operand >= rec->e_textlen) return nullptr;
    return rec->e_text + op->operand;
}

// The entry returned is a place in e_ops. A later epd_delete or the sort in epd_print can put
// another operation there, so it should not be kept.
EpdOp* epd_put(EpdRecord* rec, const char* name) {
    EpdOp* op = epd_find(rec, name);
    if (op != nullptr) {
        drop_text(rec, op->operand);
        op->operand = 0;
        return op;
    }
    if (rec->e_nops >= EPD_MAX_OPS) return nullptr;
    op = &rec->e_ops[rec->e_nops++];
    copy_cut(op->opcode, sizeof op->opcode, name, std::strlen(name));
    op->operand = 0;
    return op;
}

int epd_set_operand(EpdRecord* rec, EpdOp* op, const char* text) {
    // Lets callers pass the result of epd_put straight on, even when the record is full.
    if (op == nullptr) return 0;
    // The text may live in the area itself, which the drop below moves.
    static thread_local char copy[EPD_TEXT_SIZE];
    if (text >= rec->e_text && text < rec->e_text + EPD_TEXT_SIZE) {
        copy_cut(copy, sizeof copy, text, strnlen(text, static_cast<size_t>(rec->e_text + EPD_TEXT_SIZE - text)));
        text = copy;
    }
    // The old text goes first so that its room counts for the new one. If the new text is then
    // refused, the operation stays without an operand.
    drop_text(rec, op->operand);
    op->operand = 0;
    if (text == nullptr || *text == '\0') return 1;
    const int off = text_append(rec, text, std::strlen(text));
    op->operand = off;
    return off != 0;
}

int epd_put_number(EpdRecord* rec, const char* name, double value) {
    // Written so that NaN fails as well. Within this range a double holds whole numbers exactly
    // and the text fits the buffer; a refused value creates no entry.
    if (!(value <= 9e15 && value >= -9e15)) return 0;
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", value);
    return epd_set_operand(rec, epd_put(rec, name), text);
}

void epd_delete(EpdRecord* rec, const char* name) {
    EpdOp* op = epd_find(rec, name);
    if (op == nullptr) return;
    drop_text(rec, op->operand);
    const int i = static_cast<int>(op - rec->e_ops);
    for (int k = i; k + 1 < rec->e_nops; ++k) rec->e_ops[k] = rec->e_ops[k + 1];
    --rec->e_nops;
}

// Operations are appended to those already in the record, so it has to be cleared first, as
// epd_read_line does.
int epd_parse(EpdRecord* rec, const char* line) {
    begin_record("input");
    const char* p = skip_blanks(line);
    switch (*p) {
    case '\0':
    case '#': return 0;
    case '%':
    case ';': std::fprintf(out_file(), "%s\n", line); return 0;
    case '.': return -1;
    default: break;
    }

    struct Field {
        char* text;
        size_t cap;
        const char* name;
    };
    const Field fields[4] = {
        {rec->e_board, sizeof rec->e_board, "board"},
        {rec->e_side, sizeof rec->e_side, "side to move"},
        {rec->e_castle, sizeof rec->e_castle, "castle rights"},
        {rec->e_ep, sizeof rec->e_ep, "ep target"},
    };
    // A bad field does not stop the loop, so one pass reports the errors of all four fields.
    for (const Field& f : fields) {
        p = skip_blanks(p);
        const char* start = p;
        while (!ends_unquoted(*p)) ++p;
        const size_t len = static_cast<size_t>(p - start);
        if (len == 0) epd_error("missing EPD part:", f.name);
        // The side to move may be spelt out; it is kept as its letter.
        const std::string_view token(start, len);
        // "white" and "black" are longer than the field, but copy_cut reduces them to "w" and "b",
        // so they are exempt from the length error.
        const bool colour_word = f.text == rec->e_side && (token == "white" || token == "black");
        if (len >= f.cap && !colour_word) epd_error("too long EPD part:", f.name);
        copy_cut(f.text, f.cap, start, len);
    }

    static thread_local char operand[EPD_TEXT_SIZE];
    for (;;) {
        p = skip_blanks(p);
        if (*p == '\0') break;
        if (rec->e_nops >= EPD_MAX_OPS) {
            epd_error_num("too many EPD-ops, max =", EPD_MAX_OPS);
            return 0;
        }
        const char* start = p;
        while (!ends_unquoted(*p)) ++p;
        // Happens on a stray semicolon. No opcode was consumed, so parsing stops instead of
        // looking at the same character again.
        if (p == start) {
            epd_error("missing EPD part:", "opcode");
            return 0;
        }
        EpdOp* op = &rec->e_ops[rec->e_nops++];
        const size_t len = static_cast<size_t>(p - start);
        if (len >= sizeof op->opcode) {
            char name[100];
            copy_cut(name, sizeof name, start, len);
            epd_error("too long EPD-op:", name);
        }
        copy_cut(op->opcode, sizeof op->opcode, start, len);
        op->operand = 0;
        p = skip_blanks(p);
        // An opcode followed at once by a semicolon is valid and keeps operand 0.
        if (*p != ';') {
            size_t len = 0;
            bool overflow = false;
            p = read_tokens(p, operand, sizeof operand, &len, &overflow);
            if (overflow)
                too_much_text();
            else if (len > 0)
                op->operand = text_append(rec, operand, len);
        }
        // After a missing semicolon the next text is read as a new opcode, so later errors are
        // reported too, but the record is already rejected.
        if (*p == ';')
            ++p;
        else
            epd_error("missing ';' at end of EPD-op", op->opcode);
    }
    return err_count == 0 ? 1 : 0;
}

// The first source that applies decides: a mate score in ce, then dm, then a pv ending in mate,
// then the default depth. An ordinary ce only matters for the mode in the last case.
int epd_depth(EpdRecord* rec, int default_depth) {
    const long ce = text_to_long(epd_operand(rec, "ce"));
    const long dm = text_to_long(epd_operand(rec, "dm"));
    const int p = pv_plies(epd_operand(rec, "pv"));
    int mode = 0;
    long depth = 0;
    if (ce > 32000) {
        // For 32764 this is 3 plies, giving depth 2: the mating side makes the first and the last
        // move.
        const long e = 32767 - ce;
        if (e > 0 && e % 2 == 1) {
            mode = AM_SOLVE;
            depth = (e + 1) / 2;
        }
    } else if (ce < -32000) {
        // For -32763 this is 4 plies, giving depth 2: the side to move is mated after its second
        // move.
        const long e = ce + 32767;
        if (e > 0 && e % 2 == 0) {
            mode = AM_LOST_ALWAYS;
            depth = e / 2;
        }
    } else if (dm > 0) {
        mode = AM_SOLVE;
        depth = dm;
    } else if (p > 0) {
        // An odd number of plies means the side to move gives mate, an even number that it is
        // mated: 3 plies give mate in 2, 4 plies mated in 2.
        mode = p % 2 == 1 ? AM_SOLVE : AM_LOST_ALWAYS;
        depth = p % 2 == 1 ? (p + 1) / 2 : p / 2;
    } else {
        // Without a stated length only the mode is derived: a score beyond 600 either way picks
        // one goal, anything between sets both with the extra flags.
        depth = default_depth;
        if (ce > 600)
            mode = AM_SOLVE;
        else if (ce < -600)
            mode = AM_LOST_ALWAYS;
        else
            mode = AM_SOLVE | AM_STOP_SOLVED | AM_DEPTH_LESS | AM_LOST_ALWAYS;
    }
    job.ana_mode = mode;
    return static_cast<int>(depth);
}

int epd_read_line(const char* line, Job* j, Board* b, EpdRecord* rec, int default_depth, int* depth) {
    // read_forsyth takes its piece letters from in_lang, so the language must be set before the
    // board field is read.
    set_in_lang(2);
    set_out_lang(2);
    static EpdRecord scratch; // for callers without a record of their own
    if (rec == nullptr) rec = &scratch;
    epd_clear(rec);
    const int r = epd_parse(rec, line);
    if (r < 0) {
        input.in_end = true;
        *depth = 0;
        return 1;
    }
    // Neither *depth nor the board has been touched at this point, so a caller must check the
    // return value before using them.
    if (r == 0) return 0;
    if (read_forsyth(rec->e_board, b) && read_fen_colour(rec->e_side, b) && read_fen_castle(rec->e_castle, b) &&
        read_fen_ep(rec->e_ep, b) && depth_ops_valid(rec)) {
        *depth = epd_depth(rec, default_depth);
        // epd_depth leaves the mode in the global job, while the caller's job may be a different
        // object.
        j->ana_mode = job.ana_mode;
        if (*depth > 0) return 1;
    }
    *depth = 0;
    // A later field can fail after the pieces are placed, so the half-built position is removed.
    board_clear(b);
    return 0;
}

double epd_result(Worker& w, Board* b, EpdRecord* rec, int n, int lost, Move* first, double moves) {
    static thread_local char pv[1024];
    pv_text(w, b, n, lost, first, pv, sizeof pv);
    // After the lost-always proof every move loses, but only the longest
    // defences last the n moves the variation shows: take the first of them.
    if (lost)
        for (Move* m = first ? first->link : nullptr; m != nullptr && pv[0] == '\0'; m = m->link)
            pv_text(w, b, n, lost, m, pv, sizeof pv);
    const double seconds = elapsed_time() - job_start_time();

    if (rec == nullptr) return seconds;
    begin_record("output");
    // Old results go even when nothing replaces them; a lost position, for example, gets no dm.
    for (const char* name : {"dm", "ce", "acs", "acn", "am", "bm", "pv", "pm"}) epd_delete(rec, name);
    long ce = 0;
    if (lost == 0) {
        epd_put_number(rec, "dm", n);
        // A mate in 2 gives 32764. The score must stay above 32000 for epd_depth to read it as a
        // mate, so it is written up to n = 383; a longer mate gets only dm.
        if (2 * n - 1 >= 0 && 32767 - (2 * n - 1) > 32000) ce = 32767 - (2 * n - 1);
    } else if (2 * n > 0 && 2 * n - 32767 < -32000) {
        ce = 2 * n - 32767;
    }
    if (ce != 0) epd_put_number(rec, "ce", static_cast<double>(ce));
    if (pv[0] != '\0') epd_set_operand(rec, epd_put(rec, "pv"), pv);
    if (moves >= 0) epd_put_number(rec, "acn", moves);
    if (seconds >= 0) epd_put_number(rec, "acs", seconds);
    // For a lost position the list holds losing moves, so no bm is written.
    if (lost == 0 && first != nullptr) {
        static thread_local char bm[EPD_TEXT_SIZE];
        size_t len = 0;
        for (Move* m = first; m != nullptr; m = m->link) {
            const char* t = move_short(b, m, MS_PV);
            const size_t tl = std::strlen(t);
            // Leaves room for a blank and the NUL. A list that is too long ends after a whole
            // move.
            if (len + tl + 2 >= sizeof bm) break;
            if (len > 0) bm[len++] = ' ';
            std::memcpy(bm + len, t, tl);
            len += tl;
        }
        bm[len] = '\0';
        epd_set_operand(rec, epd_put(rec, "bm"), bm);
    }
    epd_print(rec);
    std::fflush(out_file());
    return seconds;
}

void epd_print(EpdRecord* rec) {
    begin_record("output");
    const char* f[4] = {rec->e_board, rec->e_side, rec->e_castle, rec->e_ep};
    // Only the local pointers change, so the fields in the record stay empty.
    for (auto& s : f)
        if (*s == '\0') s = "-";
    FILE* out = out_file();
    std::fprintf(out, "%s %s %s %s", f[0], f[1], f[2], f[3]);
    sort_operand(rec, "am");
    sort_operand(rec, "bm");
    // Offsets travel with their entries, so the text area needs no change. Printing therefore
    // reorders the caller's record.
    std::sort(rec->e_ops, rec->e_ops + rec->e_nops,
              [](const EpdOp& x, const EpdOp& y) { return std::strcmp(x.opcode, y.opcode) < 0; });
    for (int i = 0; i < rec->e_nops; ++i) {
        const EpdOp& op = rec->e_ops[i];
        if (op.opcode[0] == '\0') continue;
        std::fprintf(out, " %s", op.opcode);
        if (op.operand > 0 && op.operand < rec->e_textlen) {
            const char* t = skip_blanks(rec->e_text + op.operand);
            if (*t != '\0') std::fprintf(out, " %s", t);
        }
        std::fprintf(out, ";");
    }
    std::fprintf(out, "\n");
}

void epd_copy_for_move(const EpdRecord* src, Board* b, Move* m, EpdRecord* dst) {
    if (dst != src) *dst = *src;
    // The old position no longer applies; epd_put_board fills these four fields.
    dst->e_board[0] = dst->e_side[0] = dst->e_castle[0] = dst->e_ep[0] = '\0';
    const EpdOp* sid = epd_find(const_cast<EpdRecord*>(src), "id");
    EpdOp* did = epd_find(dst, "id");
    if (sid == nullptr || sid->operand <= 0 || did == nullptr) return;
    static thread_local char id[EPD_TEXT_SIZE + 16];
    const int n = std::snprintf(id, sizeof id, "%s & %s", src->e_text + sid->operand, move_short(b, m, MS_PV));
    // The new id is complete before this call, because dst may be src and the old text would then
    // be moved or overwritten.
    drop_text(dst, did->operand);
    did->operand = 0;
    // Checking first keeps text_append from reporting an error: an id that has grown too long is
    // dropped silently. The check also rejects any length that was cut at the end of the buffer.
    if (n > 0 && text_fits(dst, static_cast<size_t>(n))) did->operand = text_append(dst, id, static_cast<size_t>(n));
}

// Replaces only the four position fields; the operations and their texts stay as they are.
void epd_put_board(const Board* b, EpdRecord* rec) {
    char text[128];
    fen_board_text(b, text);
    copy_cut(rec->e_board, sizeof rec->e_board, text, std::strlen(text));
    fen_colour_text(b, text);
    copy_cut(rec->e_side, sizeof rec->e_side, text, std::strlen(text));
    fen_castle_text(b, text);
    copy_cut(rec->e_castle, sizeof rec->e_castle, text, std::strlen(text));
    fen_ep_text(b, text);
    copy_cut(rec->e_ep, sizeof rec->e_ep, text, std::strlen(text));
}
