// Orthodox problems in the keyword format that problem solvers, composers and
// problem databases exchange:
//
//   beginproblem
//   author    Unknown
//   stipulation h#2
//   pieces white Kc1 Rg3 Bf1 black Kc4 Pb5 Pb2 Sf7
//   twin move f1 a7
//   endproblem
//
// Keywords are English or German (the opening keyword chooses), any case,
// abbreviated to any unambiguous prefix. Each problem, and each twin of it,
// becomes one job of the program: job type, depth, side to move, castling
// rights and e.p. square as the format defines them. Whatever lies outside
// the orthodox subset (conditions, fairy pieces, other stipulations) refuses
// its problem with a message naming it; the next problem is read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"

// The squares of a problem, index rank * 8 + file (a1 = 0, h8 = 63).
struct PiDiagram {
    int8_t colour[64]; // WHITE, BLACK or FC_EMPTY
    int8_t fig[64];    // figure code, FIG_NONE on an empty square
};

// One job of a problem: its diagram, or one twin.
struct PiJob {
    std::string label;       // "" without twins, else "a)", "b)", ...
    std::string changes;     // the twin as written ("move f1 a7"), "" for the diagram
    std::string stipulation; // as written, "h#2"
    PiDiagram diagram;
    int jobtype = 0;         // JT_MATE ... JT_HELPSTALEMATE
    int depth = 0;           // moves
    int tomove = WHITE;
    uint8_t castle[2] = {0, 0}; // bit 0 O-O, bit 1 O-O-O, as Board::castle
    int ep = -1;             // Board square of the pawn that just made a double step
};

// A message tied to an input line; the line's text when it is at hand.
struct PiMessage {
    long line = 0;
    std::string text;
    std::string line_text;
};

struct PiProblem {
    int number = 0;  // 1 for the first problem of the input
    long line = 0;   // line of its first keyword
    std::vector<std::pair<std::string, std::string>> texts; // ("Author", "Unknown"), in input order
    std::vector<std::string> notes;      // options read and not used, options not known
    std::vector<PiMessage> errors;       // why the problem or a twin is refused
    std::vector<PiJob> jobs;             // what is solved: empty when the problem is refused
};

// Hands out the input line by line (without the line end); false at the end.
using PiLineSource = std::function<bool(std::string* line)>;

// The keyword set of a file: 1 German, 2 English, as the letter languages.
inline constexpr int PI_GERMAN = 1;
inline constexpr int PI_ENGLISH = 2;

// True when the first word of the text opens a problem file
// ("beginproblem", "anfangproblem" or a prefix of at least three letters).
bool pi_opens(const char* text);

class ProblemReader {
public:
    // first_line is the number of the first line the source hands out.
    explicit ProblemReader(PiLineSource source, long first_line = 1);
    ~ProblemReader();
    ProblemReader(const ProblemReader&) = delete;
    ProblemReader& operator=(const ProblemReader&) = delete;

    // Reads the next problem into p; false when the input holds no further
    // problem. A refused problem comes back with its errors and no jobs.
    bool next(PiProblem* p);
    // PI_GERMAN or PI_ENGLISH once the opening keyword was read, else 0.
    int language() const;

private:
    struct State;
    std::unique_ptr<State> st_;
};

// The program's board of a job: the pieces (kings first), the side to move,
// the castling rights and the e.p. pawn. 0 after an input error.
int pi_board(const PiJob& j, Board* b);
