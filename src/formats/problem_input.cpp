/*
 * Reads chess problems written with English or German keywords and turns each into jobs, one for
 * the diagram and one for each twin. Lines from the source are cut into words by WordSource,
 * State::parse gathers them in a Draft, and build makes the jobs from it with apply and make_job;
 * pi_board then sets a job up on a board. The first word of the input fixes the language for all
 * problems. A problem with a reading error gets no jobs, while a twin refused in build leaves the
 * other settings alone.
 */
#include "formats/problem_input.h"

#include <cstring>
#include <optional>
#include <utility>

#include "base/job.h"
#include "formats/fen.h"

namespace {

// ---- words ------------------------------------------------------------------

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Changes ASCII letters only; other bytes pass as they are, whatever the locale.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(const std::string& s) {
    std::string t = s;
    for (char& c : t) c = lower(c);
    return t;
}

struct Word {
    std::string text;
    // Kept with the word, so that a message can name its line after reading has moved on.
    long line = 0;
};

// The input as words. Line ends separate words like blanks, except that a
// text keyword takes the rest of its line (rest_of_line).
class WordSource {
public:
    // Starts one line early because scan counts a line when it fetches it: with first_line 1 the
    // first fetch makes line_no_ 1.
    WordSource(PiLineSource src, long first_line) : src_(std::move(src)), line_no_(first_line - 1) {}

    // The next word, left in place; false at the end of the input.
    bool peek(Word* w) {
        // A scanned word waits in peeked_ until next takes it, so repeated peeks give the same
        // word. At the end of the input *w stays unchanged.
        if (!peeked_) {
            Word x;
            if (!scan(&x)) return false;
            peeked_ = std::move(x);
        }
        *w = *peeked_;
        return true;
    }
    bool next(Word* w) {
        if (!peek(w)) return false;
        peeked_.reset();
        return true;
    }
    // The rest of the line of the word taken last, without the blanks around
    // it. Called right after taking a text keyword, before any peek.
    std::string rest_of_line() {
        size_t a = pos_, e = cur_.size();
        // Marks the line as used up, so the next scan fetches a new one. pos_ still stands right
        // behind the keyword, which a peek would have changed.
        pos_ = e;
        while (a < e && blank(cur_[a])) ++a;
        while (e > a && blank(cur_[e - 1])) --e;
        return cur_.substr(a, e - a);
    }
    // The text of the line, when it is the one being read.
    std::string text_of(long line) const { return line == line_no_ ? cur_ : std::string(); }

private:
    bool scan(Word* w) {
        // Goes round once more for each blank line; these are counted but give no word.
        for (;;) {
            while (pos_ < cur_.size() && blank(cur_[pos_])) ++pos_;
            if (pos_ < cur_.size()) break;
            // eof_ remembers the end, so the source is not called again after it has returned
            // false.
            if (eof_ || !src_(&cur_)) {
                eof_ = true;
                cur_.clear();
                pos_ = 0;
                return false;
            }
            ++line_no_;
            pos_ = 0;
        }
        const size_t start = pos_;
        while (pos_ < cur_.size() && !blank(cur_[pos_])) ++pos_;
        w->text = cur_.substr(start, pos_ - start);
        w->line = line_no_;
        return true;
    }

    PiLineSource src_;
    std::string cur_;
    size_t pos_ = 0;
    // The number of the line held in cur_; text_of relies on the two going together.
    long line_no_;
    bool eof_ = false;
    std::optional<Word> peeked_;
};

// ---- keyword tables -----------------------------------------------------------

struct Name {
    // Several words may share an id, as "defence" and "defense" do.
    int id;
    const char* word;
};

// Both results are negative while the ids start at 0, so callers can test the sign alone.
constexpr int NO_MATCH = -1;
constexpr int AMBIGUOUS = -2;

// The entry a word names, in any case: its exact spelling, else the one
// entry (names sharing an id count once) that it abbreviates.
template <size_t N> int lookup(const Name (&names)[N], const std::string& word) {
    // An empty word would count as an abbreviation of every name.
    if (word.empty()) return NO_MATCH;
    const std::string w = lowered(word);
    // The exact spelling is tried first, so a full name cannot be ambiguous through a longer one
    // that starts with it.
    for (const Name& n : names)
        if (w == n.word) return n.id;
    int found = NO_MATCH;
    for (const Name& n : names) {
        if (std::strncmp(n.word, w.c_str(), w.size()) != 0) continue;
        // Among the English options "de" fits defence and defense, which share an id, and is
        // accepted; "no" fits nocastling and noboard and is ambiguous.
        if (found != NO_MATCH && found != n.id) return AMBIGUOUS;
        found = n.id;
    }
    return found;
}

// K_REMARK to K_TITLE must stay together and in the order of text_labels, because parse computes
// the label index from them. K_CONDITION must stay last for the size check of the tables.
enum Top { K_BEGIN, K_NEXT, K_END, K_STIP, K_PIECES, K_FORSYTH, K_OPTION, K_TWIN, K_REMARK, K_AUTHOR, K_ORIGIN,
           K_TITLE, K_CONDITION };

constexpr Name top_en[] = {
    {K_BEGIN, "beginproblem"}, {K_NEXT, "nextproblem"}, {K_END, "endproblem"}, {K_STIP, "stipulation"},
    {K_PIECES, "pieces"},      {K_FORSYTH, "forsyth"},  {K_OPTION, "option"},  {K_TWIN, "twin"},
    {K_REMARK, "remark"},      {K_AUTHOR, "author"},    {K_ORIGIN, "origin"},  {K_TITLE, "title"},
    {K_CONDITION, "condition"},
};
constexpr Name top_de[] = {
    {K_BEGIN, "anfangproblem"}, {K_NEXT, "weiteresproblem"}, {K_END, "endeproblem"}, {K_STIP, "forderung"},
    {K_PIECES, "steine"},       {K_FORSYTH, "forsyth"},      {K_OPTION, "option"},   {K_TWIN, "zwilling"},
    {K_REMARK, "bemerkung"},    {K_AUTHOR, "autor"},         {K_ORIGIN, "quelle"},   {K_TITLE, "titel"},
    {K_CONDITION, "bedingung"},
};
// Holds as long as both languages have exactly one word per keyword; a keyword with two spellings
// would need another check.
static_assert(std::size(top_en) == K_CONDITION + 1 && std::size(top_de) == std::size(top_en));

// Labels of the text keywords in the output, indexed from K_REMARK.
constexpr const char* text_labels[4] = {"Remark", "Author", "Origin", "Title"};
static_assert(K_TITLE - K_REMARK + 1 == std::size(text_labels));

// Known to the tables only so that read_pieces can refuse neutral pieces with a message of their
// own.
constexpr int NEUTRAL = 2;
constexpr Name colours_en[] = {{WHITE, "white"}, {BLACK, "black"}, {NEUTRAL, "neutral"}};
constexpr Name colours_de[] = {{WHITE, "weiss"}, {BLACK, "schwarz"}, {NEUTRAL, "neutral"}};

// The values index opt_info, so a new option needs its row there at the same position.
enum Opt { O_TRY, O_DEFENCE, O_SETPLAY, O_VARIATION, O_THREAT, O_WHITETOPLAY, O_NOCASTLING, O_ENPASSANT,
           O_NOBOARD, O_MAXSOLUTIONS, O_MAXTIME, O_MOVENUMBERS, O_NOSHORTVARIATIONS, O_INTELLIGENT, O_COUNT };

constexpr Name options_en[] = {
    {O_TRY, "try"},
    {O_DEFENCE, "defence"},
    {O_DEFENCE, "defense"},
    {O_SETPLAY, "setplay"},
    {O_VARIATION, "variation"},
    {O_THREAT, "threat"},
    {O_WHITETOPLAY, "whitetoplay"},
    {O_NOCASTLING, "nocastling"},
    {O_ENPASSANT, "enpassant"},
    {O_NOBOARD, "noboard"},
    {O_MAXSOLUTIONS, "maxsolutions"},
    {O_MAXTIME, "maxtime"},
    {O_MOVENUMBERS, "movenumbers"},
    {O_NOSHORTVARIATIONS, "noshortvariations"},
    {O_INTELLIGENT, "intelligent"},
};
constexpr Name options_de[] = {
    {O_TRY, "verfuehrung"},
    {O_DEFENCE, "widerlegung"},
    {O_SETPLAY, "satzspiel"},
    {O_VARIATION, "varianten"},
    {O_THREAT, "drohung"},
    {O_WHITETOPLAY, "weissbeginnt"},
    {O_NOCASTLING, "keinerochade"},
    {O_ENPASSANT, "enpassant"},
    {O_NOBOARD, "ohnebrett"},
    {O_MAXSOLUTIONS, "maxloesungen"},
    {O_MAXTIME, "maxzeit"},
    {O_MOVENUMBERS, "zugnummern"},
    {O_NOSHORTVARIATIONS, "ohnekurzvarianten"},
    {O_INTELLIGENT, "intelligent"},
};

// What an option needs after it, and whether solving here ignores it.
enum OptArg { OA_NONE, OA_NUMBER, OA_SQUARES };
// An unused option is still read and its argument checked; it then leaves a note instead of an
// effect.
struct OptInfo {
    const char* name;
    OptArg arg;
    bool unused; // noted as not used
};
// The names are used in messages, in English for German input too.
constexpr OptInfo opt_info[O_COUNT] = {
    {"try", OA_NONE, false},          // the refutation table lists the tries
    {"defence", OA_NUMBER, true},
    {"setplay", OA_NONE, true},
    {"variation", OA_NONE, true},
    {"threat", OA_NUMBER, true},
    {"whitetoplay", OA_NONE, false},
    {"nocastling", OA_SQUARES, false},
    {"enpassant", OA_SQUARES, false},
    {"noboard", OA_NONE, false},
    {"maxsolutions", OA_NUMBER, true},
    {"maxtime", OA_NUMBER, true},
    {"movenumbers", OA_NONE, false},
    {"noshortvariations", OA_NONE, true},
    {"intelligent", OA_NONE, false},  // a way of searching: the result is the same
};

// Rotation, mirror and shift share the code behind the switch in apply; the other operations act
// within it.
enum TwinOp { T_MOVE, T_EXCHANGE, T_REMOVE, T_ADD, T_STIP, T_ROTATE, T_MIRROR, T_SHIFT, T_POLISH, T_CONTINUED };

constexpr Name twin_en[] = {
    {T_MOVE, "move"},         {T_EXCHANGE, "exchange"}, {T_REMOVE, "remove"},        {T_ADD, "add"},
    {T_STIP, "stipulation"},  {T_ROTATE, "rotate"},     {T_MIRROR, "mirror"},        {T_SHIFT, "shift"},
    {T_POLISH, "polishtype"}, {T_CONTINUED, "continued"},
};
constexpr Name twin_de[] = {
    {T_MOVE, "versetze"},        {T_EXCHANGE, "tausche"},  {T_REMOVE, "entferne"},       {T_ADD, "hinzufuegen"},
    {T_STIP, "forderung"},       {T_ROTATE, "drehung"},    {T_MIRROR, "spiegelung"},     {T_SHIFT, "verschiebung"},
    {T_POLISH, "polnischertyp"}, {T_CONTINUED, "fortsetzung"},
};

// Piece letters by figure code, [0] German, [1] English: S is the knight in both.
constexpr const char* piece_letters[2] = {"bsltdk", "psbrqk"};

// ---- squares, pieces, stipulations -------------------------------------------------

constexpr int sq64(int file, int rank) { return rank * 8 + file; }
// Squares here run from 0 for a1 to 63 for h8: square 28 is file 4 and rank 3, thus e4. The Board
// numbers its squares differently, so sq_index is needed on the way there.
constexpr int file_of(int s) { return s % 8; }
constexpr int rank_of(int s) { return s / 8; }

std::string square_name(int s) {
    return {static_cast<char>('a' + file_of(s)), static_cast<char>('1' + rank_of(s))};
}

bool square_at(const std::string& t, size_t i, int* s) {
    // Both characters must exist before either is read.
    if (i + 1 >= t.size()) return false;
    const char f = lower(t[i]), r = t[i + 1];
    if (f < 'a' || f > 'h' || r < '1' || r > '8') return false;
    *s = sq64(f - 'a', r - '1');
    return true;
}

// A word of one or more squares ("e4", "a1e8").
bool squares_of(const std::string& t, size_t from, std::vector<int>* out) {
    // Squares take two characters each, so an odd or empty rest cannot be a list of them.
    if (from >= t.size() || (t.size() - from) % 2 != 0) return false;
    // Collected apart, so *out changes only when the whole word is valid. "a1e8" gives 0 and 60.
    std::vector<int> v;
    for (size_t i = from; i < t.size(); i += 2) {
        int s;
        if (!square_at(t, i, &s)) return false;
        v.push_back(s);
    }
    *out = std::move(v);
    return true;
}

bool is_number(const std::string& t) {
    // Nine digits at most keep a later std::stoi within the range of int.
    if (t.empty() || t.size() > 9) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    return true;
}

// A piece word: the piece's letters, then one or more squares ("Pb4f4b3").
struct PieceWord {
    std::string letters;
    std::vector<int> squares;
};

bool piece_word(const std::string& t, PieceWord* pw) {
    // Tries the shortest run of letters first and lengthens it until the rest is all squares.
    // "Pb4f4b3" splits after one letter, while "gra1" splits after two, as "ra1" has an odd
    // length.
    for (size_t n = 1; n + 2 <= t.size(); ++n) {
        const char c = lower(t[n - 1]);
        // A character that is not a letter before the squares rules the word out, since each
        // longer run would contain it too.
        if (c < 'a' || c > 'z') return false;
        if (squares_of(t, n, &pw->squares)) {
            pw->letters = t.substr(0, n);
            return true;
        }
    }
    return false;
}

// Figure code of an orthodox piece letter, or FIG_NONE.
int piece_fig(int lang, char letter) {
    const char* table = piece_letters[lang == PI_GERMAN ? 0 : 1];
    const char* p = std::strchr(table, lower(letter));
    // The place in the table is the figure code, so "b" is 0 in German and 2 in English. strchr
    // also finds the closing NUL, hence the test of letter.
    return (p != nullptr && letter != '\0') ? static_cast<int>(p - table) : FIG_NONE;
}

struct Stipulation {
    std::string text;
    // -1 means that no stipulation was given; parse uses it to find a second one and build to find
    // a missing one.
    int jobtype = -1;
    int depth = 0;
};

// "#2", "=3", "s#5", "S=2", "h#3", "H=2".
bool parse_stipulation(const std::string& w, Stipulation* st) {
    const std::string t = lowered(w);
    size_t i = 0;
    // The prefix is optional and i moves past it only when it is there. "s#5" gives kind 's', mate
    // and 5, thus a selfmate of depth 5.
    const char kind = (t[0] == 's' || t[0] == 'h') ? t[i++] : '\0';
    if (i >= t.size() || (t[i] != '#' && t[i] != '=')) return false;
    const bool mate = t[i++] == '#';
    if (!is_number(t.substr(i))) return false;
    const int n = std::stoi(t.substr(i));
    if (n < 1) return false;
    // All checks are done by now, so a refused word leaves *st untouched.
    switch (kind) {
    case 's': st->jobtype = mate ? JT_SELFMATE : JT_SELFSTALEMATE; break;
    case 'h': st->jobtype = mate ? JT_HELPMATE : JT_HELPSTALEMATE; break;
    default: st->jobtype = mate ? JT_MATE : JT_STALEMATE; break;
    }
    st->depth = n;
    st->text = w;
    return true;
}

// ---- problems in the making -------------------------------------------------------

void clear_diagram(PiDiagram* d) {
    // Other code tells an empty square by its colour alone; the figure is reset along with it.
    for (int s = 0; s < 64; ++s) {
        d->colour[s] = FC_EMPTY;
        d->fig[s] = FIG_NONE;
    }
}

struct Placement {
    int colour, fig, square;
};

// One change of a twin.
struct Change {
    // A TwinOp, which decides what else is filled: squares for move, exchange, shift and remove,
    // pieces for add, stip for a new stipulation, amount for rotate and mirror.
    int op;
    std::string text;        // as written, for messages
    std::vector<int> squares;
    std::vector<Placement> pieces;
    Stipulation stip;
    int amount = 0;          // rotation angle, or mirror number 0..3
};

struct TwinDraft {
    // The twin starts from the position of the twin before it instead of the diagram.
    bool continued = false;
    std::string text;
    std::vector<Change> changes;
};

// What the words of one problem add up to. The options in it hold for the diagram and for every
// twin, because make_job gets the same Draft for each setting.
struct Draft {
    PiDiagram diagram;
    Stipulation stip;
    bool white_first = false;
    std::vector<int> nocastling;
    std::vector<int> enpassant;
    // The option as written, for the message when its squares do not fit.
    std::string enpassant_text;
    std::vector<TwinDraft> twins;
};

// A position under construction: the diagram with a stipulation.
struct Setting {
    PiDiagram diagram;
    Stipulation stip;
};

// The four mirrors, as written, and what each does to (file, rank).
constexpr const char* mirror_names[4] = {"a1<-->h1", "a1<-->a8", "a1<-->h8", "h1<-->a8"};

int mirrored(int m, int s) {
    // Each mirror swaps the two squares in its name: number 0 takes a1 to h1, 1 takes a1 to a8, 2
    // takes a1 to h8 and 3 takes h1 to a8.
    const int f = file_of(s), r = rank_of(s);
    switch (m) {
    case 0: return sq64(7 - f, r);
    case 1: return sq64(f, 7 - r);
    case 2: return sq64(7 - r, 7 - f);
    default: return sq64(r, f);
    }
}

// A quarter turn counter-clockwise per 90 degrees: a1 goes to h1.
int rotated(int angle, int s) {
    // For 180 the step runs twice: a1 goes to h1 and then to h8. The angle must be a multiple of
    // 90, which read_twin ensures.
    for (int k = 0; k < angle / 90; ++k) s = sq64(7 - rank_of(s), file_of(s));
    return s;
}

} // namespace

// ---- the reader ---------------------------------------------------------------

struct ProblemReader::State {
    State(PiLineSource src, long first_line) : words(std::move(src), first_line) {}

    WordSource words;
    // 0 until the opening word has been read; all lookups depend on it.
    int lang = 0;
    bool started = false;
    bool ended = false;
    // Numbers the problems handed out; empty stretches between separators do not count.
    int count = 0;
    // The caller's problem for the running call of next. error, parse and build write through it,
    // so it must be set before any of them.
    PiProblem* p = nullptr;

    int top(const std::string& w) const { return lang == PI_GERMAN ? lookup(top_de, w) : lookup(top_en, w); }
    int colour(const std::string& w) const {
        return lang == PI_GERMAN ? lookup(colours_de, w) : lookup(colours_en, w);
    }
    int option(const std::string& w) const {
        return lang == PI_GERMAN ? lookup(options_de, w) : lookup(options_en, w);
    }
    int twin_op(const std::string& w) const { return lang == PI_GERMAN ? lookup(twin_de, w) : lookup(twin_en, w); }

    void error(long line, const std::string& msg) {
        // The text is quoted only while its line is still the current one; for an earlier line it
        // is empty.
        p->errors.push_back({line, msg, words.text_of(line)});
    }
    void error(const Word& w, const std::string& msg) { error(w.line, msg); }

    bool parse(Draft* d, bool* empty);
    bool skip_problem();
    bool read_pieces(const Word& after, std::vector<Placement>* out);
    bool read_forsyth(const Word& w, PiDiagram* dia);
    bool read_options(Draft* d);
    bool read_twin(const Word& kw, Draft* d);
    bool squares_after(const Word& kw, size_t count, std::vector<int>* out);
    void build(const Draft& d);
    bool make_job(const Draft& d, const Setting& s, PiJob* j, const std::string& label);
    bool apply(const Change& c, Setting* s, const std::string& label);
};

ProblemReader::ProblemReader(PiLineSource source, long first_line)
    : st_(std::make_unique<State>(std::move(source), first_line)) {}

// Defined here, where State is a complete type, as the unique_ptr needs it to delete the object.
ProblemReader::~ProblemReader() = default;

int ProblemReader::language() const { return st_->lang; }

bool pi_opens(const char* text) {
    while (*text != '\0' && blank(*text)) ++text;
    size_t n = 0;
    while (text[n] != '\0' && !blank(text[n])) ++n;
    // At least three characters are needed: "beg" and "Anf" open a problem file, "be" does not.
    if (n < 3) return false;
    const std::string w = lowered(std::string(text, n));
    for (const char* open : {"beginproblem", "anfangproblem"})
        if (w.size() <= std::strlen(open) && std::strncmp(open, w.c_str(), w.size()) == 0) return true;
    return false;
}

bool ProblemReader::next(PiProblem* p) {
    State& s = *st_;
    for (;;) {
        *p = PiProblem{};
        s.p = p;
        if (s.ended) return false;
        Word w;
        if (!s.started) {
            s.started = true;
            if (!s.words.next(&w)) {
                s.ended = true;
                return false;
            }
            if (pi_opens(w.text.c_str())) {
                // Only the German opening word starts with "a", so one letter of an abbreviation
                // is enough.
                s.lang = lowered(w.text)[0] == 'a' ? PI_GERMAN : PI_ENGLISH;
            } else {
                s.error(w, "the problems must begin with beginproblem (German: anfangproblem), not '" + w.text + "'");
                // Without a language nothing more can be read. This call still returns true to
                // deliver the error, and the next one returns false.
                s.ended = true;
                return true;
            }
        }
        Draft d;
        clear_diagram(&d.diagram);
        bool empty = true;
        const bool more = s.parse(&d, &empty);
        // Remembered for the next call, so the last problem is still handed out first.
        if (!more) s.ended = true;
        if (empty && p->errors.empty()) continue; // nothing between two separators
        p->number = ++s.count;
        // Only a problem read without error is built, so a Draft filled halfway does not become a
        // job.
        if (p->errors.empty()) s.build(d);
        return true;
    }
}

// After an error: passes over the rest of the problem; true when another follows.
bool ProblemReader::State::skip_problem() {
    Word w;
    while (words.next(&w)) {
        const int k = top(w.text);
        if (k == K_NEXT) return true;
        if (k == K_END) return false;
        // The text may contain a word such as "endproblem", which must not be taken for the end.
        if (k >= K_REMARK && k <= K_TITLE) words.rest_of_line();
    }
    return false;
}

// Reads the words of one problem up to its end; true when another problem follows.
bool ProblemReader::State::parse(Draft* d, bool* empty) {
    Word w;
    while (words.next(&w)) {
        const int k = top(w.text);
        if (k == K_NEXT) return true;
        if (k == K_END) return false;
        // The first word after a separator gives the problem its line, which the messages of
        // build, make_job and apply use.
        if (*empty) {
            p->line = w.line;
            *empty = false;
        }
        switch (k) {
        case K_STIP: {
            Word v;
            Stipulation st;
            // jobtype is tested before the new value is parsed, so a second stipulation is refused
            // whatever it says.
            if (!words.next(&v)) error(w, "stipulation without a value");
            else if (d->stip.jobtype >= 0) error(v, "a second stipulation: " + v.text);
            else if (!parse_stipulation(v.text, &st))
                error(v, "stipulation " + v.text + " is outside the orthodox subset (#n =n s#n s=n h#n h=n)");
            else d->stip = st;
            break;
        }
        case K_PIECES: {
            std::vector<Placement> placed;
            if (!read_pieces(w, &placed)) break;
            // Several lists of pieces add to the same diagram, so a square may be taken by an
            // earlier list as well as by this one.
            for (const Placement& pl : placed) {
                if (d->diagram.colour[pl.square] != FC_EMPTY) {
                    error(w, "two pieces on " + square_name(pl.square));
                    break;
                }
                d->diagram.colour[pl.square] = static_cast<int8_t>(pl.colour);
                d->diagram.fig[pl.square] = static_cast<int8_t>(pl.fig);
            }
            break;
        }
        case K_FORSYTH: {
            Word v;
            if (!words.next(&v)) error(w, "forsyth without a board");
            else read_forsyth(v, &d->diagram);
            break;
        }
        // The results of the readers can be ignored here, because the test below the switch looks
        // at the collected errors.
        case K_OPTION: read_options(d); break;
        case K_TWIN: read_twin(w, d); break;
        case K_REMARK:
        case K_AUTHOR:
        case K_ORIGIN:
        case K_TITLE: p->texts.emplace_back(text_labels[k - K_REMARK], words.rest_of_line()); break;
        case K_CONDITION: {
            Word v;
            // The next word is named only when it is not a keyword itself. It is only peeked at,
            // so skip_problem still sees a separator there.
            const bool named = words.peek(&v) && top(v.text) < 0;
            error(w, "condition " + (named ? v.text + " " : std::string()) + "is not orthodox");
            break;
        }
        case K_BEGIN: error(w, "beginproblem inside a problem (nextproblem separates two problems)"); break;
        case AMBIGUOUS: error(w, "ambiguous keyword '" + w.text + "'"); break;
        default: error(w, "unknown keyword '" + w.text + "'"); break;
        }
        // One error ends the reading of this problem. skip_problem finds its end and tells whether
        // another follows.
        if (!p->errors.empty()) return skip_problem();
    }
    return false;
}

// Colour words and piece words after `after`; stops before the first word
// that is neither.
bool ProblemReader::State::read_pieces(const Word& after, std::vector<Placement>* out) {
    // Holds for all pieces until the next colour word: "white Ke1 Qd1 black Ke8" gives two white
    // pieces and a black one.
    int colour = -1;
    Word w;
    while (words.peek(&w)) {
        PieceWord pw;
        if (piece_word(w.text, &pw)) {
            words.next(&w);
            if (colour < 0) {
                error(w, "piece " + w.text + " without a colour (white or black before it)");
                return false;
            }
            // Orthodox pieces have one letter, so longer names are refused without a lookup.
            const int fig = pw.letters.size() == 1 ? piece_fig(lang, pw.letters[0]) : FIG_NONE;
            if (fig == FIG_NONE) {
                std::string msg = "piece " + w.text + " is not orthodox";
                if (lang == PI_ENGLISH && lowered(pw.letters) == "n") msg += " (N is the nightrider; the knight is S)";
                error(w, msg);
                return false;
            }
            for (int s : pw.squares) out->push_back({colour, fig, s});
            continue;
        }
        // The local variable hides the method of the same name, hence this->.
        const int c = this->colour(w.text);
        if (c >= 0) {
            words.next(&w);
            if (c == NEUTRAL) {
                error(w, "neutral pieces are not orthodox");
                return false;
            }
            colour = c;
            continue;
        }
        // The word belongs to the caller and is left in place. Twin operations count too, because
        // read_twin uses this method and another change may follow the added pieces.
        if (top(w.text) >= 0 || twin_op(w.text) >= 0) break;
        words.next(&w);
        error(w, "'" + w.text + "' among the pieces is not an orthodox piece");
        return false;
    }
    // Still -1 only when not a single word was accepted, since a piece without a colour has
    // already returned.
    if (colour < 0) {
        error(after, "no pieces after " + after.text);
        return false;
    }
    return true;
}

bool ProblemReader::State::read_forsyth(const Word& w, PiDiagram* dia) {
    const std::string& t = w.text;
    // Starts at a8 and runs along each rank, then down to the next.
    int rank = 7, file = 0;
    auto fail = [&](const std::string& why) {
        error(w, "forsyth " + t + ": " + why);
        return false;
    };
    for (char c : t) {
        if (c == '/') {
            // A rank closes itself after 8 squares, so the slash may be left out, but it must not
            // come in the middle of a rank.
            if (file != 0) return fail("a rank of more or less than 8 squares");
            continue;
        }
        // Must come before the square is computed, since a negative rank would index outside the
        // diagram.
        if (rank < 0) return fail("more than 64 squares");
        if (c >= '1' && c <= '8') {
            file += c - '0';
        } else {
            const int fig = piece_fig(lang, c);
            if (fig == FIG_NONE) return fail(std::string("'") + c + "' is not an orthodox piece");
            const int s = sq64(file, rank);
            if (file < 8) {
                // The diagram may already hold pieces from earlier words.
                if (dia->colour[s] != FC_EMPTY) return fail("two pieces on " + square_name(s));
                dia->colour[s] = static_cast<int8_t>(c >= 'a' ? BLACK : WHITE);
                dia->fig[s] = static_cast<int8_t>(fig);
            }
            ++file;
        }
        // A digit can overshoot: "72" reaches 9 and is refused.
        if (file > 8) return fail("a rank of more than 8 squares");
        if (file == 8) {
            file = 0;
            --rank;
        }
    }
    // After eight full ranks rank is -1; a last rank left short also stops above that.
    if (rank != -1) return fail("fewer than 64 squares");
    return true;
}

bool ProblemReader::State::read_options(Draft* d) {
    Word w;
    while (words.peek(&w)) {
        // Options are looked up before keywords, so a short form that fits both is an option: "en"
        // is enpassant, not endproblem.
        const int o = option(w.text);
        if (o < 0) {
            // Anything that looks like a keyword, even an ambiguous one, ends the options and is
            // left for parse to judge.
            if (top(w.text) != NO_MATCH) return true;
            words.next(&w);
            // An unknown option is no error. Its arguments must be passed over as well, or parse
            // would stop at them as unknown keywords.
            p->notes.push_back("option " + w.text + " is not known here and is ignored");
            // Its arguments, if any, are numbers or squares.
            Word a;
            std::vector<int> sq;
            while (words.peek(&a) && (is_number(a.text) || squares_of(a.text, 0, &sq))) words.next(&a);
            continue;
        }
        words.next(&w);
        const OptInfo& info = opt_info[o];
        if (info.arg == OA_NUMBER) {
            Word a;
            // Only peeked at, so a missing number does not swallow the next word.
            if (!words.peek(&a) || !is_number(a.text)) {
                error(w, std::string("option ") + info.name + " needs a number");
                return false;
            }
            // The value is checked but not kept, as the options with a number are all marked
            // unused.
            words.next(&a);
        } else if (info.arg == OA_SQUARES) {
            std::vector<int> all, sq;
            std::string text;
            Word a;
            // Squares may stand together or apart, so "e2e4" and "e2 e4" give the same list.
            while (words.peek(&a) && squares_of(a.text, 0, &sq)) {
                words.next(&a);
                all.insert(all.end(), sq.begin(), sq.end());
                text += " " + a.text;
            }
            if (all.empty()) {
                error(w, std::string("option ") + info.name + " needs squares");
                return false;
            }
            // Repeated nocastling options add up, whereas a later enpassant replaces the earlier
            // one.
            if (o == O_NOCASTLING) d->nocastling.insert(d->nocastling.end(), all.begin(), all.end());
            else {
                d->enpassant = all;
                d->enpassant_text = "enpassant" + text;
            }
        }
        if (o == O_WHITETOPLAY) d->white_first = true;
        if (info.unused) p->notes.push_back(std::string("option ") + info.name + " is not used");
    }
    return true;
}

// Reads count squares (count 0: one or more) from the words after kw.
bool ProblemReader::State::squares_after(const Word& kw, size_t count, std::vector<int>* out) {
    Word a;
    std::vector<int> sq;
    out->clear();
    // Stops as soon as count is reached and leaves the rest to the caller. A word can still
    // overshoot: "e2e4e5" gives three squares where two are wanted and is refused below.
    while ((count == 0 || out->size() < count) && words.peek(&a) && squares_of(a.text, 0, &sq)) {
        words.next(&a);
        out->insert(out->end(), sq.begin(), sq.end());
    }
    if (out->empty() || (count != 0 && out->size() != count)) {
        error(kw, kw.text + " needs " + (count == 2 ? "two squares" : "a square"));
        return false;
    }
    return true;
}

bool ProblemReader::State::read_twin(const Word& kw, Draft* d) {
    TwinDraft t;
    Word w;
    auto add_text = [&](const std::string& s) { t.text += (t.text.empty() ? "" : " ") + s; };
    while (words.peek(&w)) {
        // A word that is no operation ends the twin and stays for parse. A stipulation that
        // follows a twin's changes is therefore one more change of that twin.
        const int op = twin_op(w.text);
        if (op < 0) break;
        words.next(&w);
        if (op == T_CONTINUED) {
            // It chooses the starting position, so it has to stand before all changes and only
            // once.
            if (!t.changes.empty() || t.continued) {
                error(w, w.text + " must come first in a twin");
                return false;
            }
            t.continued = true;
            add_text(w.text);
            continue;
        }
        Change c;
        c.op = op;
        // The text is put together anew from the keyword and the values read, so "move e2e4" is
        // kept as "move e2 e4".
        c.text = w.text;
        switch (op) {
        case T_MOVE:
        case T_EXCHANGE:
        case T_SHIFT:
            if (!squares_after(w, 2, &c.squares)) return false;
            for (int s : c.squares) {
                c.text += ' ';
                c.text += square_name(s);
            }
            break;
        case T_REMOVE:
            if (!squares_after(w, 0, &c.squares)) return false;
            for (int s : c.squares) {
                c.text += ' ';
                c.text += square_name(s);
            }
            break;
        case T_ADD: {
            if (!read_pieces(w, &c.pieces)) return false;
            int colour = -1;
            for (const Placement& pl : c.pieces) {
                // The colour is written only where it changes, as in "add white Pa2 Pb2 black
                // Sc3".
                if (pl.colour != colour) c.text += pl.colour == WHITE ? " white" : " black";
                colour = pl.colour;
                c.text += " ";
                c.text += static_cast<char>(piece_letters[lang == PI_GERMAN ? 0 : 1][pl.fig] - 'a' + 'A');
                c.text += square_name(pl.square);
            }
            break;
        }
        case T_STIP: {
            Word v;
            if (!words.next(&v)) {
                error(w, "stipulation without a value");
                return false;
            }
            if (!parse_stipulation(v.text, &c.stip)) {
                error(v, "stipulation " + v.text + " is outside the orthodox subset (#n =n s#n s=n h#n h=n)");
                return false;
            }
            c.text += " " + v.text;
            break;
        }
        case T_ROTATE: {
            Word v;
            // Only these three texts pass, so std::stoi cannot fail and the rotation is a whole
            // number of quarter turns.
            if (!words.next(&v) || (v.text != "90" && v.text != "180" && v.text != "270")) {
                error(w, w.text + " needs 90, 180 or 270");
                return false;
            }
            c.amount = std::stoi(v.text);
            c.text += " " + v.text;
            break;
        }
        case T_MIRROR: {
            Word v;
            // Stays -1 when the word is missing or matches no mirror, and both cases give the same
            // message.
            c.amount = -1;
            if (words.next(&v))
                for (int m = 0; m < 4; ++m)
                    if (lowered(v.text) == mirror_names[m]) c.amount = m;
            if (c.amount < 0) {
                error(w, w.text + " needs a1<-->h1, a1<-->a8, a1<-->h8 or h1<-->a8");
                return false;
            }
            c.text += std::string(" ") + mirror_names[c.amount];
            break;
        }
        default: break; // polishtype takes nothing
        }
        add_text(c.text);
        t.changes.push_back(std::move(c));
    }
    // A twin that says only "continued" ends here too, since that word is not stored as a change.
    if (t.changes.empty()) {
        error(kw, kw.text + " without a change");
        return false;
    }
    d->twins.push_back(std::move(t));
    return true;
}

// Applies one change of a twin; false (with a message) when it cannot be done.
bool ProblemReader::State::apply(const Change& c, Setting* s, const std::string& label) {
    // Works directly on *s, so a change that fails midway may leave it half done; build then marks
    // the twin as refused and does not continue from it.
    PiDiagram& dia = s->diagram;
    auto fail = [&](const std::string& why) {
        // Changes carry no line of their own, so the message names the line where the problem
        // starts.
        error(p->line, "twin " + label + " " + c.text + ": " + why);
        return false;
    };
    auto occupied = [&](int q) { return dia.colour[q] != FC_EMPTY; };
    switch (c.op) {
    case T_MOVE: {
        const int from = c.squares[0], to = c.squares[1];
        if (!occupied(from)) return fail("no piece on " + square_name(from));
        if (occupied(to)) return fail(square_name(to) + " is occupied");
        dia.colour[to] = dia.colour[from];
        dia.fig[to] = dia.fig[from];
        dia.colour[from] = FC_EMPTY;
        dia.fig[from] = FIG_NONE;
        return true;
    }
    case T_EXCHANGE: {
        const int a = c.squares[0], b = c.squares[1];
        // Names the empty square of the two, or the first when both are empty.
        if (!occupied(a) || !occupied(b)) return fail("no piece on " + square_name(occupied(a) ? b : a));
        std::swap(dia.colour[a], dia.colour[b]);
        std::swap(dia.fig[a], dia.fig[b]);
        return true;
    }
    case T_REMOVE:
        for (int q : c.squares) {
            // Squares are cleared one by one, so a square listed twice fails the second time.
            if (!occupied(q)) return fail("no piece on " + square_name(q));
            dia.colour[q] = FC_EMPTY;
            dia.fig[q] = FIG_NONE;
        }
        return true;
    case T_ADD:
        for (const Placement& pl : c.pieces) {
            // Also catches two added pieces for one square, as the first is already in place.
            if (occupied(pl.square)) return fail(square_name(pl.square) + " is occupied");
            dia.colour[pl.square] = static_cast<int8_t>(pl.colour);
            dia.fig[pl.square] = static_cast<int8_t>(pl.fig);
        }
        return true;
    case T_STIP: s->stip = c.stip; return true;
    case T_POLISH:
        // Flipping the lowest bit swaps WHITE and BLACK. Empty squares must be left out, or their
        // code would change as well.
        for (int q = 0; q < 64; ++q)
            if (occupied(q)) dia.colour[q] = static_cast<int8_t>(dia.colour[q] ^ 1);
        return true;
    default: break;
    }
    // Rotations, mirrors and shifts move every piece at once.
    PiDiagram moved;
    clear_diagram(&moved);
    // The two squares give only a distance: a shift from a1 to b3 is one file and two ranks, which
    // takes a piece on c4 to d6.
    const int df = c.op == T_SHIFT ? file_of(c.squares[1]) - file_of(c.squares[0]) : 0;
    const int dr = c.op == T_SHIFT ? rank_of(c.squares[1]) - rank_of(c.squares[0]) : 0;
    for (int q = 0; q < 64; ++q) {
        if (!occupied(q)) continue;
        int to;
        if (c.op == T_ROTATE) {
            to = rotated(c.amount, q);
        } else if (c.op == T_MIRROR) {
            to = mirrored(c.amount, q);
        } else {
            const int f = file_of(q) + df, r = rank_of(q) + dr;
            // Returns before the new diagram is copied back, so the old one stays whole.
            if (f < 0 || f > 7 || r < 0 || r > 7) return fail("the piece on " + square_name(q) + " leaves the board");
            to = sq64(f, r);
        }
        moved.colour[to] = dia.colour[q];
        moved.fig[to] = dia.fig[q];
    }
    dia = moved;
    return true;
}

// The job of a setting: who moves first, castling from the home squares,
// the e.p. pawn of the option.
bool ProblemReader::State::make_job(const Draft& d, const Setting& s, PiJob* j, const std::string& label) {
    const std::string where = label.empty() ? "" : "twin " + label + ": ";
    j->label = label;
    j->diagram = s.diagram;
    j->stipulation = s.stip.text;
    j->jobtype = s.stip.jobtype;
    j->depth = s.stip.depth;
    const bool help = j->jobtype == JT_HELPMATE || j->jobtype == JT_HELPSTALEMATE;
    // Help play starts with Black unless whitetoplay was given; in all other types White begins
    // with or without it.
    j->tomove = help && !d.white_first ? BLACK : WHITE;

    // Counted for each setting, because a twin can add pieces or swap the colours.
    int count[2] = {0, 0};
    for (int q = 0; q < 64; ++q)
        if (s.diagram.colour[q] != FC_EMPTY) ++count[s.diagram.colour[q]];
    for (int c = 0; c < 2; ++c)
        if (count[c] > 16) {
            error(p->line, where + "more than 16 " + (c == WHITE ? "white" : "black") + " pieces");
            return false;
        }

    auto holds = [&](int q, int colour, int fig) { return s.diagram.colour[q] == colour && s.diagram.fig[q] == fig; };
    // A square named in nocastling loses the right for the piece on it: h1 takes one right from
    // White, e1 both.
    auto lost = [&](int q) {
        for (int n : d.nocastling)
            if (n == q) return true;
        return false;
    };
    for (int c = 0; c < 2; ++c) {
        const int r = c == WHITE ? 0 : 7;
        j->castle[c] = 0;
        // Without the king on its home square neither right is possible, so the rooks are not
        // looked at.
        if (!holds(sq64(4, r), c, KING) || lost(sq64(4, r))) continue;
        // Bit 1 is castling with the rook on the h-file, bit 2 with the one on the a-file, as
        // fen_castle_text reads them.
        if (holds(sq64(7, r), c, ROOK) && !lost(sq64(7, r))) j->castle[c] |= 1;
        if (holds(sq64(0, r), c, ROOK) && !lost(sq64(0, r))) j->castle[c] |= 2;
    }

    j->ep = -1;
    if (!d.enpassant.empty()) {
        // The side that made the double step is the one not to move.
        const int mover = j->tomove ^ 1;
        const int file = file_of(d.enpassant[0]);
        bool ok = true;
        for (int q : d.enpassant) {
            const int r = rank_of(q);
            // All squares must lie on one file and on the path of a double step: ranks 2 to 4 for
            // White, 5 to 7 for Black.
            ok = ok && file_of(q) == file && (mover == WHITE ? (r >= 1 && r <= 3) : (r >= 4 && r <= 6));
        }
        if (!ok) {
            error(p->line, where + d.enpassant_text + ": not a double step of " + (mover == WHITE ? "White" : "Black"));
            return false;
        }
        // Whichever squares of the path were given, the result is where the pawn ends: "e3" or
        // "e2e4" for White both give e4, in the numbering of the Board.
        j->ep = sq_index(mover == WHITE ? 3 : 4, file);
    }
    return true;
}

void ProblemReader::State::build(const Draft& d) {
    // The diagram needs its own stipulation, even when every twin brings one.
    if (d.stip.jobtype < 0) {
        error(p->line, "no stipulation");
        return;
    }
    const Setting diagram{d.diagram, d.stip};
    const bool twins = !d.twins.empty();
    // Used again for each setting: make_job writes its fields anew, and changes stays empty until
    // the first twin is done, after the diagram's job has been stored.
    PiJob j;
    if (make_job(d, diagram, &j, twins ? "a)" : "")) p->jobs.push_back(j);
    // A continued first twin starts from the diagram, which counts as good here.
    Setting prev = diagram;
    bool prev_ok = true;
    for (size_t i = 0; i < d.twins.size(); ++i) {
        const TwinDraft& t = d.twins[i];
        // The diagram is a), so index 0 is b) and index 24 is z); from index 25 on numbers are
        // used, starting with 26).
        const std::string label = i < 25 ? std::string(1, static_cast<char>('b' + i)) + ")" : std::to_string(i + 1) + ")";
        // prev_ok stays false here, so a whole chain of continued twins is refused until one
        // starts from the diagram again.
        if (t.continued && !prev_ok) {
            error(p->line, "twin " + label + " continues a twin that was refused");
            continue;
        }
        Setting s = t.continued ? prev : diagram;
        bool ok = true;
        // The assignment in the condition is meant: ok keeps the result, and the first failing
        // change ends the loop.
        for (const Change& c : t.changes)
            if (!(ok = apply(c, &s, label))) break;
        if (ok && make_job(d, s, &j, label)) {
            j.changes = t.text;
            p->jobs.push_back(j);
        } else {
            ok = false;
        }
        // Stored even after a failure, when prev_ok keeps it from being used.
        prev = s;
        prev_ok = ok;
    }
}

int pi_board(const PiJob& j, Board* b) {
    board_clear(b);
    GridSquare grid[8][8];
    // Translates the square numbers into rows by rank and columns by file, the shape place_grid
    // takes.
    for (int q = 0; q < 64; ++q) grid[rank_of(q)][file_of(q)] = {j.diagram.colour[q], j.diagram.fig[q]};
    // On failure the side to move, castling and e.p. fields are not taken over from the job.
    if (!place_grid(grid, b)) return 0;
    b->tomove = static_cast<int8_t>(j.tomove);
    b->castle[WHITE] = j.castle[WHITE];
    b->castle[BLACK] = j.castle[BLACK];
    b->b_ep = static_cast<int16_t>(j.ep);
    return 1;
}
