// The solution of a job as a structure: keys, threats, variations, tries,
// help-play lines. Built from the analysis by asking the search again move by
// move on the live board (never from printed text); the readable solution
// (-P) and the JSON object (-J) are two renderings of it.
#pragma once

#include <vector>

#include "board/board.h"
#include "moves/movelist.h"

// A move with its texts, taken on the board it is played on.
struct SolMove {
    Move move{};
    char san[12] = {};   // English algebraic: "Rf5+", "exd8=Q#", "O-O"
    char coord[6] = {};  // from, to and a promotion letter: "e7e8q"
    bool check = false;
    bool mate = false;      // check and no legal reply
    bool stalemate = false; // no check and no legal reply
};

// Largest number of refutations a try may have.
inline constexpr int TRY_REFUTATIONS_MAX = 3;
// Help-play lines kept at most; a model with more says so (lines_more).
inline constexpr int HELP_LINES_MAX = 1000;

struct SolAttack;
struct Worker;

// A defender move and the attacker's answers to it (more than one: duals).
struct SolDefence {
    SolMove move;
    std::vector<SolAttack> next;
    bool cut = false; // answers exist beyond the depth asked
};

// Whether a key threatens something when the defender could pass.
enum ThreatKind {
    THREAT_NONE,     // not asked: no defender move follows, the key checks, or one move only
    THREAT,          // the moves of `threat`
    THREAT_ZUGZWANG, // no threat: the defender would be safe by passing
};

// An attacker move and the defender's replies to it.
struct SolAttack {
    SolMove move;
    int moves_left = 0; // attacker moves left with this one
    ThreatKind threat_kind = THREAT_NONE;
    std::vector<SolAttack> threat; // keys only
    std::vector<SolDefence> defences;
    bool cut = false; // replies exist beyond the depth asked
};

// A first move that fails to only a few defender replies.
struct SolTry {
    SolMove move;
    std::vector<SolMove> refutations;
};

struct SolAfter;

// Job-level outcome of the analysis.
enum SolStatus { SOL_SOLVED, SOL_NO_SOLUTION, SOL_TIME_LIMIT };

struct SolutionModel {
    SolStatus status = SOL_NO_SOLUTION;
    int asked = 0;          // moves asked
    int length = 0;         // moves of the solution, or of the failure bound
    bool help = false;      // help play: lines instead of a tree
    bool lost = false;      // the proof that every move of the side to move loses
    bool built = false;     // filled by model_build
    std::vector<SolMove> keys;
    std::vector<SolAttack> tree;        // direct and self play: one node per key
    std::vector<SolDefence> lost_tree;  // lost: every move of the side to move
    std::vector<std::vector<SolMove>> lines; // help play, one per solution
    std::vector<bool> line_cut;         // per line: it goes on beyond the depth asked
    bool lines_more = false;            // more than HELP_LINES_MAX lines
    std::vector<SolTry> tries;
    std::vector<SolAfter> after;        // -x: the solution after each defender move
};

struct SolAfter {
    SolMove move;
    SolutionModel model;
};

// The text and marks of move m of the side to move on b.
SolMove sol_move(Board* b, const Move* m);

// Fills the model from a finished analysis of b: value (2n+1 solved in n,
// else failed), the keys the analysis found (the moves of the side to move
// when lost), the moves asked. Print depth: attacker levels after the key to
// include, as for the solution tree of -l (0 or 63 for all). Tries are
// looked for in direct and self play when with_tries is set. b is the same
// on return. The search runs on worker w, for its job.
void model_build(Worker& w, Board* b, unsigned value, const Movelist* keys, int asked, bool lost, int print_depth,
                 bool with_tries, SolutionModel* model);

// Parts of model_build, open for tests.
// The key nodes with threat, variations and their continuations.
void model_tree(Worker& w, Board* b, int n, const Movelist* keys, int budget, std::vector<SolAttack>* out);
// Tries of a problem in n moves (solved in n or not): the first moves, keys
// excepted, that would be solutions but for a few of the defender's replies.
// At least one and at most TRY_REFUTATIONS_MAX replies refute the move (the
// stipulation is not fulfilled in the n-1 moves left), and every other reply,
// one at least, is met in time: the move fails only at the last step, where
// those replies leave the attacker short. A move that leaves the defender no
// reply (a stalemate in a mate problem) or that every reply refutes is not a
// try. Not in direct play in one move, where no reply is left to meet.
void model_tries(Worker& w, Board* b, int n, const Movelist* keys, std::vector<SolTry>* out);
// All help-play lines of a solution in n moves starting with the keys.
void model_help_lines(Worker& w, Board* b, int n, const Movelist* keys, int budget, SolutionModel* model);

// The readable form of a move: san with "=" for a stalemate.
const char* sol_text(const SolMove& m, char* buf, int size);
