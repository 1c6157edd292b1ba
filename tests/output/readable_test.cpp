// The layout of the readable solution on hand-made models: the cases the
// golden outputs of the program meet rarely (branching threats, duals with
// play after them, cut lines, help play starting with the second side).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "output/readable.h"
#include "output/solmodel.h"

namespace {

SolMove mv(const char* san, bool stalemate = false) {
    SolMove m;
    // Cuts a text too long for the san field and still terminates it.
    std::snprintf(m.san, sizeof m.san, "%s", san);
    m.stalemate = stalemate;
    return m;
}

// att and def nest in each other to spell a tree in turn order: attack, its defences, the next
// attacks. An empty list ends the line of play there.
SolAttack att(const char* san, std::vector<SolDefence> defences = {}) {
    SolAttack a;
    a.move = mv(san);
    a.defences = std::move(defences);
    return a;
}

SolDefence def(const char* san, std::vector<SolAttack> next = {}) {
    SolDefence d;
    d.move = mv(san);
    d.next = std::move(next);
    return d;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string t;
    for (const std::string& l : lines) t += l + "\n";
    return t;
}

TEST(Readable, TreeLayout) {
    SolutionModel m;
    m.status = SOL_SOLVED;
    // Asked for 4 moves but solved in 3: this difference is what the closing "Short solution" line
    // reports.
    m.asked = 4;
    m.length = 3;
    SolAttack key = att("Qd4", {
        def("Kf5", {att("Qe4+", {def("Kf6", {att("Qf4#")})})}),  // one line
        def("Kd6", {att("Qb6#"), att("Qc5#")}),                   // duals that end the play
        def("Ke6", {att("Qe4+", {def("Kd6", {att("Qd5#")}), def("Kf6", {att("Qf4#")})}),
                    att("Qc4+", {def("Kd6", {att("Qd5#")})})}), // duals with play after them
    });
    key.threat_kind = THREAT;
    // The first threat has defences of its own, which the threat text shortens to dots; the second
    // has none and stands bare.
    key.threat = {att("Qd7+", {def("Kf6", {att("Qf7#")}), def("Kf4", {att("Qf5#")})}), att("Qg4+")};
    m.tree = {key};
    SolAttack cut = att("Qa1");
    // A cut move has no play below it and is printed with dots, so that it does not look like a
    // finished line.
    cut.cut = true;
    m.tree.push_back(cut);
    m.tries = {SolTry{mv("Rf5+"), {mv("Kxe6")}}, SolTry{mv("Qh8"), {mv("Kd5"), mv("b1=Q")}}};
    EXPECT_EQ(joined(readable_lines(m)), "Solution (in 3 moves):\n"
                                         "1.Qd4! threat: 2.Qd7+ ..., 2.Qg4+\n"
                                         "    1...Kf5 2.Qe4+ Kf6 3.Qf4#\n"
                                         "    1...Kd6 2.Qb6#, 2.Qc5#\n"
                                         "    1...Ke6\n"
                                         "        2.Qe4+\n"
                                         "            2...Kd6 3.Qd5#\n"
                                         "            2...Kf6 3.Qf4#\n"
                                         "        2.Qc4+ Kd6 3.Qd5#\n"
                                         "1.Qa1! ...\n"
                                         "1.Rf5+? Kxe6!\n"
                                         "1.Qh8? Kd5!, b1=Q!\n"
                                         "Short solution: 3 moves instead of 4, the problem is cooked.\n");
}

TEST(Readable, HelpLinesAndOutcomes) {
    SolutionModel m;
    m.status = SOL_SOLVED;
    m.help = true;
    m.asked = m.length = 2;
    // Help lines are flat lists of half-moves, two to a move number: the four entries of the first
    // print as "1.Kb4 Bc5+ 2.Ka4 Ra3#". The flags in line_cut belong to the lines by index, so the
    // second one ends in dots.
    m.lines = {{mv("Kb4"), mv("Bc5+"), mv("Ka4"), mv("Ra3#")}, {mv("Kb4"), mv("Kd2")}};
    m.line_cut = {false, true};
    // The note about more lines follows this flag, not the number of lines, which is only two
    // here.
    m.lines_more = true;
    EXPECT_EQ(joined(readable_lines(m)), "Solution (in 2 moves):\n"
                                         "1.Kb4 Bc5+ 2.Ka4 Ra3#\n"
                                         "1.Kb4 Kd2 ...\n"
                                         "(only the first 1000 lines)\n");
    // After the proof of a loss the lines start with the second side.
    m.lost = true;
    // The first entry now belongs to the second side, so it prints as "1...Kh1" and the number
    // rises before the next entry. The stalemate flag of the last move becomes the "=" sign.
    m.lines = {{mv("Kh1"), mv("Qg2+", false), mv("Kxg2", true)}};
    m.line_cut = {false};
    m.lines_more = false;
    EXPECT_EQ(joined(readable_lines(m)), "Lost always (in at most 2 moves).\n1...Kh1 2.Qg2+ Kxg2=\n");

    SolutionModel none;
    none.asked = 2;
    // The text must name the 2 moves asked for; 63 may not show up in it.
    none.length = 63; // a failure bound beyond the moves asked
    EXPECT_EQ(joined(readable_lines(none)), "No solution in 2 moves.\n");
    none.status = SOL_TIME_LIMIT;
    EXPECT_TRUE(readable_lines(none).empty());
}

} // namespace
