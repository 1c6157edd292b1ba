// Layout: a key starts its line ("1.Kd7! threat: 2.Rf5#"); each defence
// follows on a line of its own, indented by 4, with its continuation on the
// same line ("1...f1=Q 2.Rf5#"). An attacker move later in a line answers a
// single defence on the same line and several defences on lines indented
// below it. Continuations that all end the play (duals) are joined by ", ";
// others each get a line below the defence. A threat is written on the key's
// line as far as it runs without branching.
#include "output/readable.h"

#include <cstdio>

#include "base/settings.h"
#include "output/solmodel.h"

namespace {

constexpr int INDENT = 4;

// A piece of text: its first line goes on where the caller is, the others
// are whole lines, already indented.
struct Text {
    std::string head;
    std::vector<std::string> rest;
};

std::string spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }

std::string move_text(const SolMove& m) {
    char buf[24];
    return sol_text(m, buf, sizeof buf);
}

void append(std::vector<std::string>* to, const std::vector<std::string>& lines) {
    to->insert(to->end(), lines.begin(), lines.end());
}

Text attack_text(const SolAttack& a, int number, int indent, bool key);

// A defence of move `number`, written with its number unless it follows its
// attacker move on the same line.
Text defence_text(const SolDefence& d, int number, int indent, bool numbered) {
    Text t;
    t.head = (numbered ? std::to_string(number) + "..." : std::string()) + move_text(d.move);
    if (d.cut) t.head += " ...";
    bool leaves = true;
    for (const SolAttack& c : d.next)
        if (!c.defences.empty() || c.cut) leaves = false;
    if (leaves) {
        for (size_t i = 0; i < d.next.size(); ++i)
            t.head += (i == 0 ? " " : ", ") + attack_text(d.next[i], number + 1, indent, false).head;
        return t;
    }
    if (d.next.size() == 1) {
        const Text c = attack_text(d.next[0], number + 1, indent, false);
        t.head += " " + c.head;
        append(&t.rest, c.rest);
        return t;
    }
    for (const SolAttack& a : d.next) {
        const Text c = attack_text(a, number + 1, indent + INDENT, false);
        t.rest.push_back(spaces(indent + INDENT) + c.head);
        append(&t.rest, c.rest);
    }
    return t;
}

Text attack_text(const SolAttack& a, int number, int indent, bool key) {
    Text t;
    t.head = std::to_string(number) + "." + move_text(a.move) + (key ? "!" : "");
    if (a.threat_kind == THREAT_ZUGZWANG) {
        t.head += " zugzwang";
    } else if (a.threat_kind == THREAT) {
        // A threat stays on the key's line: as far as it runs in one line,
        // "..." where it branches.
        t.head += " threat:";
        for (size_t i = 0; i < a.threat.size(); ++i) {
            const Text th = attack_text(a.threat[i], number + 1, indent, false);
            t.head += (i == 0 ? " " : ", ") + th.head + (th.rest.empty() ? "" : " ...");
        }
    }
    if (a.cut) t.head += " ...";
    if (!key && a.defences.size() == 1) {
        const Text d = defence_text(a.defences[0], number, indent, false);
        t.head += " " + d.head;
        append(&t.rest, d.rest);
        return t;
    }
    for (const SolDefence& d : a.defences) {
        const Text dt = defence_text(d, number, indent + INDENT, true);
        t.rest.push_back(spaces(indent + INDENT) + dt.head);
        append(&t.rest, dt.rest);
    }
    return t;
}

// One help-play line: "1.Kb4 Bc5+ 2.Ka4 Ra3#"; a line that starts with the
// second side (after the proof of a loss) starts with "1...".
std::string help_line(const std::vector<SolMove>& line, bool odd_start, bool cut) {
    std::string s;
    for (size_t i = 0; i < line.size(); ++i) {
        const size_t half = i + (odd_start ? 1 : 0);
        if (i > 0) s += ' ';
        if (half % 2 == 0) s += std::to_string(half / 2 + 1) + ".";
        else if (i == 0) s += "1...";
        s += move_text(line[i]);
    }
    if (cut) s += " ...";
    return s;
}

std::string moves_word(int n) { return n == 1 ? "move" : "moves"; }

} // namespace

bool readable_mode() { return settings.readable && !settings.json && settings.bulk_level == 0; }

std::vector<std::string> readable_lines(const SolutionModel& m) {
    std::vector<std::string> out;
    char line[96];
    if (m.status == SOL_TIME_LIMIT) return out;
    const bool solved = m.status == SOL_SOLVED;
    if (m.lost) {
        if (solved)
            std::snprintf(line, sizeof line, "Lost always (in at most %d moves).", m.length);
        else
            std::snprintf(line, sizeof line, "Not lost in %d moves.", m.length);
    } else if (solved) {
        std::snprintf(line, sizeof line, "Solution (in %d %s):", m.length, moves_word(m.length).c_str());
    } else {
        // The moves asked: a failure bound of the search may claim more.
        std::snprintf(line, sizeof line, "No solution in %d %s.", m.asked, moves_word(m.asked).c_str());
    }
    out.push_back(line);
    if (solved && m.length == 0) out.push_back("The stipulation is fulfilled already.");
    for (const SolAttack& k : m.tree) {
        const Text t = attack_text(k, 1, 0, true);
        out.push_back(t.head);
        append(&out, t.rest);
    }
    for (const SolDefence& d : m.lost_tree) {
        const Text t = defence_text(d, 1, 0, true);
        out.push_back(t.head);
        append(&out, t.rest);
    }
    for (size_t i = 0; i < m.lines.size(); ++i) out.push_back(help_line(m.lines[i], m.lost, m.line_cut[i]));
    if (m.lines_more) {
        std::snprintf(line, sizeof line, "(only the first %d lines)", HELP_LINES_MAX);
        out.push_back(line);
    }
    for (const SolTry& t : m.tries) {
        std::string s = "1." + move_text(t.move) + "?";
        for (size_t i = 0; i < t.refutations.size(); ++i) s += (i == 0 ? " " : ", ") + move_text(t.refutations[i]) + "!";
        out.push_back(s);
    }
    if (solved && !m.lost && m.length > 0 && m.length < m.asked) {
        std::snprintf(line, sizeof line, "Short solution: %d %s instead of %d, the problem is cooked.", m.length,
                      moves_word(m.length).c_str(), m.asked);
        out.push_back(line);
    }
    return out;
}

void print_readable(const SolutionModel& model, const char* prefix) {
    for (const std::string& l : readable_lines(model)) std::printf("%s%s\n", prefix, l.c_str());
}
