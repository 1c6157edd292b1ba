/*
 * Turns a finished analysis into a tree or a list of lines by playing the moves on the live board
 * and asking the search again at the positions reached. build_att and build_def call each other,
 * one level per side, until the moves or the budget run out; build_help walks both sides in
 * half-moves. Search results pack the outcome in bit 0 and the length above it, so 5 is fulfilled
 * in 2 and 4 is a failure. An executed move is undone before the next one is tried, which leaves
 * the board as it was.
 */
#include "output/solmodel.h"

#include <cstdio>
#include <cstring>

#include "base/settings.h"
#include "formats/notation.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "search/analysis.h"
#include "search/dispatch.h"
#include "search/worker.h"

namespace {

// Moves are compared by squares and resulting piece, so different promotions of one pawn on one
// square stay distinct. A null list holds no keys.
bool in_keys(const Movelist* keys, const Move* m) {
    if (!keys) return false;
    for (const Move* k = keys->ml_first; k; k = k->link)
        if (k->m_from == m->m_from && k->m_to == m->m_to && k->m_fig == m->m_fig) return true;
    return false;
}

void build_def(Worker& w, Board* b, int a, const Movelist* moves, int budget, std::vector<SolDefence>* out);

// a: attacker moves left, this one included; budget: attacker levels to
// include, this one counted. The same walk as the -l tree.
void build_att(Worker& w, Board* b, int a, const Movelist* moves, int budget, bool keys,
               std::vector<SolAttack>* out) {
    for (const Move* m = moves->ml_first; m; m = m->link) {
        SolAttack node;
        node.move = sol_move(b, m);
        node.moves_left = a;
        // After the last attacker move replies matter only under JF_DEF_LAST; otherwise the node
        // stays a leaf.
        if (a > 1 || (w.job->job_flags & JF_DEF_LAST)) {
            move_exec(b, m);
            Movelist defences;
            if (move_gen(b, &defences)) {
                if (budget > 1) {
                    // The threat: what the attacker would do if the defender could pass.
                    if (keys && a > 1 && !board_in_check(b, b->tomove)) {
                        move_exec_null(b);
                        Movelist threats;
                        const unsigned r = ana_moves_u(w, b, a - 1, &threats);
                        // Fulfilled in 0 moves, the pass itself would end the play: nothing is threatened.
                        if (!(r & 1)) {
                            node.threat_kind = THREAT_ZUGZWANG;
                        } else if (r / 2 > 0) {
                            node.threat_kind = THREAT;
                            // The tree uses the length found, not a - 1: with a = 4 and r = 5 the
                            // threat takes 2 moves, fewer than the 3 available.
                            build_att(w, b, static_cast<int>(r / 2), &threats, budget - 1, false, &node.threat);
                        }
                        move_undo(b);
                    }
                    build_def(w, b, a - 1, &defences, budget - 1, &node.defences);
                } else {
                    // Replies exist but the budget is spent; a node without replies ends without
                    // this mark.
                    node.cut = true;
                }
            }
            move_undo(b);
        }
        out->push_back(std::move(node));
    }
}

void build_def(Worker& w, Board* b, int a, const Movelist* moves, int budget, std::vector<SolDefence>* out) {
    for (const Move* m = moves->ml_first; m; m = m->link) {
        SolDefence node;
        node.move = sol_move(b, m);
        if (a > 0) {
            move_exec(b, m);
            Movelist cont;
            const unsigned r = ana_moves_u(w, b, a, &cont);
            // The budget goes on unchanged because it counts attacker levels, and this one was the
            // defender's. A continuation that fails leaves next empty.
            if (r & 1) build_att(w, b, static_cast<int>(r / 2), &cont, budget, false, &node.next);
            move_undo(b);
        }
        out->push_back(std::move(node));
    }
}

// h: half-moves left, this one included; budget in half-moves.
void build_help(Worker& w, Board* b, int h, const Movelist* moves, int budget, std::vector<SolMove>* line,
                SolutionModel* model) {
    for (const Move* m = moves->ml_first; m; m = m->link) {
        // Tested before the move is added, so lines_more means a further move was waiting, not
        // merely that the limit was reached.
        if (static_cast<int>(model->lines.size()) >= HELP_LINES_MAX) {
            model->lines_more = true;
            return;
        }
        // line is the path from the key to here; the pop at the end of the loop lets the sibling
        // moves share the prefix.
        line->push_back(sol_move(b, m));
        if (h > 1 && budget <= 1) {
            model->lines.push_back(*line);
            model->line_cut.push_back(true);
        } else if (h > 1) {
            move_exec(b, m);
            Movelist cont;
            const unsigned r = ana_half_u(w, b, h - 1, &cont);
            if (r & 1) build_help(w, b, static_cast<int>(r / 2), &cont, budget - 1, line, model);
            move_undo(b);
        } else {
            model->lines.push_back(*line);
            model->line_cut.push_back(false);
        }
        line->pop_back();
    }
}

} // namespace

SolMove sol_move(Board* b, const Move* m) {
    SolMove s;
    s.move = *m;
    // The list that link points into may be gone before the model is.
    s.move.link = nullptr;
    Move copy = *m;
    std::snprintf(s.san, sizeof s.san, "%s", move_short(b, &copy, MS_SAN));
    static const char promo[] = "pnbrqk";
    const int fig = b->b_f[m->m_from].f_f;
    char* c = s.coord;
    *c++ = static_cast<char>('a' + sq_file(m->m_from));
    *c++ = static_cast<char>('1' + sq_rank(m->m_from));
    *c++ = static_cast<char>('a' + sq_file(m->m_to));
    *c++ = static_cast<char>('1' + sq_rank(m->m_to));
    if (m->m_fig != fig && m->m_fig >= 0 && m->m_fig < 6) *c++ = promo[m->m_fig];
    *c = '\0';
    // The texts and the moving piece are taken before the move is played, check and replies after
    // it.
    move_exec(b, m);
    s.check = board_in_check(b, b->tomove);
    const bool reply = move_gen(b, nullptr) != 0;
    move_undo(b);
    s.mate = s.check && !reply;
    s.stalemate = !s.check && !reply;
    return s;
}

const char* sol_text(const SolMove& m, char* buf, int size) {
    std::snprintf(buf, static_cast<size_t>(size), "%s%s", m.san, m.stalemate ? "=" : "");
    return buf;
}

void model_tree(Worker& w, Board* b, int n, const Movelist* keys, int budget, std::vector<SolAttack>* out) {
    build_att(w, b, n, keys, budget, true, out);
}

void model_tries(Worker& w, Board* b, int n, const Movelist* keys, std::vector<SolTry>* out) {
    const bool self = (w.job->job_flags & JF_SELF) != 0;
    // A direct one-mover has no reply to refute with: every other first
    // move simply fails.
    if (n < 1 || (!self && n < 2)) return;
    Movelist first;
    if (!move_gen(b, &first)) return;
    for (const Move* m = first.ml_first; m; m = m->link) {
        if (in_keys(keys, m)) continue;
        move_exec(b, m);
        Movelist replies;
        SolTry t;
        bool too_many = false;
        const int nreplies = move_gen(b, &replies) ? ml_count(&replies) : 0;
        if (nreplies > 0) {
            for (const Move* r = replies.ml_first; r; r = r->link) {
                move_exec(b, r);
                const unsigned v = ana_moves(w, b, n - 1, nullptr, nullptr, nullptr);
                move_undo(b);
                if (v & 1) continue;
                // Tested before adding, so it is a fourth refutation that drops the move.
                if (static_cast<int>(t.refutations.size()) == TRY_REFUTATIONS_MAX) {
                    too_many = true;
                    break;
                }
                t.refutations.push_back(sol_move(b, r));
            }
        }
        // Back to the position before m, where its own texts have to be formed; those of the
        // replies were formed one move deeper.
        move_undo(b);
        // Refuted by every reply it is no try, however few they are.
        if (too_many || t.refutations.empty() || static_cast<int>(t.refutations.size()) == nreplies) continue;
        t.move = sol_move(b, m);
        out->push_back(std::move(t));
    }
}

void model_help_lines(Worker& w, Board* b, int h, const Movelist* keys, int budget, SolutionModel* model) {
    std::vector<SolMove> line;
    build_help(w, b, h, keys, budget, &line, model);
}

void model_build(Worker& w, Board* b, unsigned value, const Movelist* keys, int asked, bool lost, int print_depth,
                 bool with_tries, SolutionModel* model) {
    // The walk executes moves and asks the search again: no trace lines.
    const int saved_trace = settings.trace_level;
    settings.trace_level = 0;
    const bool solved = (value & 1) != 0;
    const int n = static_cast<int>(value >> 1);
    // Zero and out-of-range depths become 63. The budgets below add 1 for the key's own level, so
    // depth 2 gives 3 attacker levels, or 6 half-moves of help play.
    const int depth = print_depth > 0 && print_depth < 63 ? print_depth : 63;
    model->asked = asked;
    model->lost = lost;
    model->help = (w.job->job_flags & JF_HELP) != 0;
    model->status = solved ? SOL_SOLVED : SOL_NO_SOLUTION;
    model->length = n;
    if (keys && !lost)
        for (const Move* k = keys->ml_first; k; k = k->link) model->keys.push_back(sol_move(b, k));
    // n counts full moves, hence 2 * n half-moves in help play; a lost line starts with the other
    // side and has one more, 5 for n = 2.
    if (solved && keys && keys->ml_first) {
        if (model->help)
            model_help_lines(w, b, 2 * n + (lost ? 1 : 0), keys, 2 * (depth + 1), model);
        else if (lost)
            build_def(w, b, n, keys, depth + 1, &model->lost_tree);
        else
            model_tree(w, b, n, keys, depth + 1, &model->tree);
    }
    // A solved problem is tried at the length found, so a first move that needs longer than the
    // solution counts as failing.
    if (with_tries && !model->help && !lost) model_tries(w, b, solved ? n : asked, keys, &model->tries);
    model->built = true;
    settings.trace_level = saved_trace;
}
