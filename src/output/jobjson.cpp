/*
 * Turns a job report into a one-line JSON object and counts the refused jobs as they are written.
 * job_json puts out the report's own members, leaving out those that are unknown or empty, and
 * hands a solution model to model_members. That function picks the members by outcome and kind of
 * problem, calling itself for nested models, while two mutually recursive writers follow the
 * solution tree. They all share one JsonWriter, so each key must be followed by exactly one value.
 */
#include "output/jobjson.h"

#include <cstring>

#include "output/json.h"
#include "output/solmodel.h"

namespace {

long refused = 0;

void move_obj(JsonWriter* w, const SolMove& m) {
    w->begin_object();
    w->key("san");
    w->str(m.san);
    w->key("coord");
    w->str(m.coord);
    w->end_object();
}

// Writes the key even for an empty list, so a reader finds an empty array and not a missing
// member.
void move_array(JsonWriter* w, const char* name, const std::vector<SolMove>& moves) {
    w->key(name);
    w->begin_array();
    for (const SolMove& m : moves) move_obj(w, m);
    w->end_array();
}

// Declared ahead because the two array writers call each other, one level of the tree at a time.
// Neither writes a key; the caller does that first.
void attack_array(JsonWriter* w, const std::vector<SolAttack>& nodes);

void defence_array(JsonWriter* w, const std::vector<SolDefence>& nodes) {
    w->begin_array();
    for (const SolDefence& d : nodes) {
        w->begin_object();
        w->key("move");
        move_obj(w, d.move);
        if (!d.next.empty()) {
            w->key("next");
            attack_array(w, d.next);
        }
        if (d.cut) {
            w->key("cut");
            w->boolean(true);
        }
        w->end_object();
    }
    w->end_array();
}

void attack_array(JsonWriter* w, const std::vector<SolAttack>& nodes) {
    w->begin_array();
    for (const SolAttack& a : nodes) {
        w->begin_object();
        w->key("move");
        move_obj(w, a.move);
        // The two members exclude each other, and any other threat_kind writes neither.
        if (a.threat_kind == THREAT) {
            w->key("threat");
            attack_array(w, a.threat);
        } else if (a.threat_kind == THREAT_ZUGZWANG) {
            w->key("zugzwang");
            w->boolean(true);
        }
        if (!a.defences.empty()) {
            w->key("defences");
            defence_array(w, a.defences);
        }
        if (a.cut) {
            w->key("cut");
            w->boolean(true);
        }
        w->end_object();
    }
    w->end_array();
}

// The members that come from the model: outcome, keys, tree, lines, tries.
void model_members(JsonWriter* w, const SolutionModel& m) {
    w->key("status");
    w->str(model_status(m));
    if (m.status == SOL_TIME_LIMIT) return;
    const bool solved = m.status == SOL_SOLVED;
    // Each entry carries a complete result of its own, status included, so length, keys and tree
    // are not written at this level.
    if (!m.after.empty()) {
        w->key("after");
        w->begin_array();
        for (const SolAfter& a : m.after) {
            w->begin_object();
            w->key("move");
            move_obj(w, a.move);
            model_members(w, a.model);
            w->end_object();
        }
        w->end_array();
        return;
    }
    if (m.lost) {
        w->key("lost");
        w->boolean(true);
    }
    w->key("length");
    if (solved) w->num(m.length);
    else w->null();
    if (!m.lost) move_array(w, "keys", m.keys);
    // Marks a solution shorter than asked: length 3 with 4 asked sets it, length 4 does not.
    if (solved && !m.lost && m.length > 0 && m.length < m.asked) {
        w->key("short");
        w->boolean(true);
    }
    if (m.help) {
        if (solved) {
            w->key("lines");
            w->begin_array();
            for (size_t i = 0; i < m.lines.size(); ++i) {
                w->begin_array();
                for (const SolMove& s : m.lines[i]) move_obj(w, s);
                w->end_array();
            }
            w->end_array();
            if (m.lines_more) {
                w->key("lines_more");
                w->boolean(true);
            }
        }
    } else if (m.lost) {
        if (solved) {
            w->key("defences");
            defence_array(w, m.lost_tree);
        }
    } else {
        if (solved) {
            w->key("tree");
            attack_array(w, m.tree);
        }
        // Tries are written without a solution too, unlike the tree, and as an empty array when
        // there are none.
        w->key("tries");
        w->begin_array();
        for (const SolTry& t : m.tries) {
            w->begin_object();
            w->key("move");
            move_obj(w, t.move);
            move_array(w, "refutations", t.refutations);
            w->end_object();
        }
        w->end_array();
    }
}

} // namespace

const char* model_status(const SolutionModel& m) {
    switch (m.status) {
    case SOL_SOLVED: return JS_SOLVED;
    case SOL_TIME_LIMIT: return JS_TIME_LIMIT;
    case SOL_NO_SOLUTION: break;
    }
    // Reached for SOL_NO_SOLUTION and for any value without a case of its own.
    return JS_NO_SOLUTION;
}

std::string job_json(const JobReport& r) {
    JsonWriter w;
    w.begin_object();
    if (r.job > 0) {
        w.key("job");
        w.num(r.job);
    }
    if (!r.id.empty()) {
        w.key("id");
        w.str(r.id);
    }
    if (!r.comment.empty()) {
        w.key("comment");
        w.str(r.comment);
    }
    if (!r.fen.empty()) {
        w.key("fen");
        w.str(r.fen);
    }
    if (r.type) {
        w.key("type");
        w.str(r.type);
    }
    if (r.moves > 0) {
        w.key("moves");
        w.num(r.moves);
    }
    // The model's outcome takes precedence; r.status is then ignored.
    if (r.model) {
        model_members(&w, *r.model);
    } else {
        w.key("status");
        w.str(r.status);
    }
    if (!r.message.empty()) {
        w.key("message");
        w.str(r.message);
    }
    if (r.line > 0) {
        w.key("line");
        w.num(r.line);
    }
    if (!r.pv.empty()) {
        w.key("pv");
        w.str(r.pv);
    }
    // Zero is a known value here and is written; only a negative one means unknown.
    if (r.time >= 0) {
        w.key("time");
        w.real(r.time, 3);
    }
    if (r.work >= 0) {
        w.key("work");
        w.real(r.work, 0);
    }
    w.end_object();
    return w.text();
}

void job_json_write(const JobReport& r) {
    const char* status = r.model ? model_status(*r.model) : r.status;
    // Compares the text, not the pointers, so status must not be null when there is no model. A
    // job with a model never counts as refused, because model_status gives neither of these two
    // values.
    if (std::strcmp(status, JS_INPUT_ERROR) == 0 || std::strcmp(status, JS_ILLEGAL) == 0) ++refused;
    json_write_line(job_json(r));
}

long job_json_refused() { return refused; }
