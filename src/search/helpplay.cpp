#include "search/helpplay.h"

#include <cstdlib>
#include <cstring>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "base/job.h"
#include "base/settings.h"
#include "moves/ckattr.h"
#include "moves/move.h"
#include "moves/move1gen.h"
#include "moves/movegen.h"
#include "search/analysis.h"
#include "search/dispatch.h"
#include "search/helpfreeze.h"
#include "search/helppair.h"
#include "search/helpserve.h"
#include "search/helpstale.h"
#include "search/pool.h"
#include "search/progress.h"
#include "search/worker.h"

namespace {

// Half-moves left from which positions go to the memory: below, the quick
// tests cost less than a lookup.
constexpr int MEMORY_FROM = 2;
// Men on a board thin enough for the final squares of the target king to be
// gathered four half-moves before a mate (on fuller boards the quick tests
// below cost less than the gathering).
constexpr int THIN_BOARD = 12;
// The stalemate bound on each man's own moves pays from this many half-moves
// left (nearer the goal the quick tests decide), and only where the other
// side has its king and pawns alone: its pins and its pieces' reach let
// most men pass elsewhere.
constexpr int STEPS_FROM = 4;
// The stalemate bound on the landings that serve the men pays from this many
// half-moves left (two before, the quick test decides).
constexpr int SERVE_FROM = 3;
bool pieces_of(const Board* b, int c) {
    return b->fig_cnt[c][KNIGHT] + b->fig_cnt[c][BISHOP] + b->fig_cnt[c][ROOK] + b->fig_cnt[c][QUEEN] > 0;
}
// Buckets of a new memory: small jobs never touch more than this.
constexpr uint64_t FIRST_BUCKETS = 1u << 12;
// Without -M the memory may grow to this many MB, more than the other
// table's default: long help searches transpose heavily (six positions in
// ten are found again) and lose a fifth of their time to replacements at
// 42 MB, while a table only grows as far as a search fills it. In bulk mode
// each thread may run a help search of its own, so they share the budget,
// each keeping at least the other table's default.
constexpr int64_t DEFAULT_MB = 256, DEFAULT_MB_LEAST = 42;
int64_t default_mb() {
    const int64_t share = settings.bulk_level ? DEFAULT_MB / search_threads() : DEFAULT_MB;
    return share > DEFAULT_MB_LEAST ? share : DEFAULT_MB_LEAST;
}

inline uint64_t mix(uint64_t x) {
    x ^= x >> 31;
    x *= 0x7FB5D329728EA185ull;
    x ^= x >> 27;
    x *= 0x81DADEF4BC2DD44Dull;
    x ^= x >> 33;
    return x;
}

// Records m as a solving first move: the reply, and the keys when they are
// asked for. False when they are not: the first solving move is enough.
bool take_key(const Move* m, Movelist* keys, Move* reply) {
    if (reply) {
        *reply = *m;
        reply->link = nullptr;
    }
    if (!keys) return false;
    *keys->ml_end++ = *m;
    return true;
}

// A hint to the processor to bring the cache line at p in. It stays in the
// caller: a function that did nothing but this could be found free of
// effects and its calls dropped.
inline void fetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

} // namespace

HelpPlay main_help_play;

bool help_play_wanted() {
    return !settings.help_exhaustive && settings.trace_level == 0 && settings.partial_level == 0 &&
           !(settings.special_e & 8);
}

HelpPlay::~HelpPlay() { discard(); }

void HelpPlay::discard() {
    std::free(raw_);
    raw_ = nullptr;
    table_ = nullptr;
    std::free(mates_);
    mates_ = nullptr;
    buckets_ = 0;
    filled_ = 0;
}

// ---- memory -----------------------------------------------------------------

uint16_t HelpPlay::key_with(int tomove, int ep, int castle_white, int castle_black) const {
    return static_cast<uint16_t>(tomove | ep << 1 | (castle_white & 3) << 5 | (castle_black & 3) << 7 | target_ << 9 |
                                 (stale_ ? 1 : 0) << 10);
}

uint16_t HelpPlay::key_of(const Board* b) const {
    const int ep = b->b_ep < 0 ? 0 : b->b_f[b->b_ep].pos64 % 8 + 1;
    return key_with(b->tomove, ep, b->castle[WHITE], b->castle[BLACK]);
}

uint64_t HelpPlay::hash_of(const uint64_t w[4], uint16_t key) {
    uint64_t h = mix(w[0] ^ key);
    h = mix(h ^ w[1]);
    h = mix(h ^ w[2]);
    return mix(h ^ w[3]);
}

HelpPlay::Entry* HelpPlay::lookup(const Board* b, uint64_t* hash, uint16_t* key) {
    uint64_t w[4];
    std::memcpy(w, b->b_packed, sizeof w);
    const uint16_t k = key_of(b);
    const uint64_t h = hash_of(w, k);
    const uint16_t tag = tag_of(h);
    *hash = h;
    *key = k;
    Bucket* bucket = table_ + (h & (buckets_ - 1));
    ++st_.mem_probes;
    for (int i = 0; i < BUCKET; ++i) {
        Entry* e = bucket->slot + i;
        if (e->tag == tag && e->key == k && e->used != 0 && std::memcmp(bucket->pos[i], w, sizeof w) == 0) return e;
    }
    return nullptr;
}

bool HelpPlay::holds(const Entry* e, uint64_t hash, uint16_t key, const Board* b) const {
    const Bucket* bucket = table_ + (hash & (buckets_ - 1));
    return e->used != 0 && e->tag == tag_of(hash) && e->key == key &&
           std::memcmp(bucket->pos[e - bucket->slot], b->b_packed, sizeof bucket->pos[0]) == 0;
}

const HelpPlay::Bucket* HelpPlay::bucket_after(const Board* b, const Move& m) const {
    // The board after an ordinary move; castling, en passant and the rights
    // it changes are guessed, which costs a wasted fetch at worst.
    uint8_t packed[32];
    std::memcpy(packed, b->b_packed, sizeof packed);
    const int from = b->b_f[m.m_from].pos64, to = b->b_f[m.m_to].pos64;
    packed[from >> 1] = static_cast<uint8_t>(packed[from >> 1] & ~(0xF << (from & 1) * 4));
    packed[to >> 1] = static_cast<uint8_t>((packed[to >> 1] & ~(0xF << (to & 1) * 4)) |
                                           packed_code(b->tomove, m.m_fig) << (to & 1) * 4);
    uint64_t w[4];
    std::memcpy(w, packed, sizeof w);
    const int c = b->tomove;
    const int kc = m.m_fig == KING ? 0 : b->castle[c] & 3, ko = b->castle[c ^ 1] & 3;
    const uint16_t key = key_with(c ^ 1, 0, c == WHITE ? kc : ko, c == WHITE ? ko : kc);
    return table_ + (hash_of(w, key) & (buckets_ - 1));
}

HelpPlay::Bucket* HelpPlay::table_alloc(uint64_t n, void** raw) {
    // calloc promises less alignment than a bucket asks: room to round up.
    // Large tables start on a 2 MB boundary, for huge pages where the
    // system gives them: a probe then rarely misses the address cache too.
    const uint64_t bytes = n * sizeof(Bucket);
    const uintptr_t align = bytes >= (uint64_t{2} << 20) ? uintptr_t{2} << 20 : alignof(Bucket);
    void* p = std::calloc(bytes + align, 1);
    *raw = p;
    if (!p) return nullptr;
    const uintptr_t a = (reinterpret_cast<uintptr_t>(p) + align - 1) & ~(align - 1);
#ifdef MADV_HUGEPAGE
    if (align > alignof(Bucket)) madvise(reinterpret_cast<void*>(a), bytes & ~uint64_t{align - 1}, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<Bucket*>(a);
}

// Four times the buckets (up to the budget) once three quarters are used:
// the entries move to their new places.
void HelpPlay::grow() {
    const uint64_t n = buckets_ * 4 <= max_buckets_ ? buckets_ * 4 : max_buckets_;
    void* raw = nullptr;
    Bucket* t = table_alloc(n, &raw);
    if (!t) {
        max_buckets_ = buckets_;
        return;
    }
    uint64_t filled = 0;
    for (uint64_t i = 0; i < buckets_; ++i)
        for (int j = 0; j < BUCKET; ++j) {
            const Entry& e = table_[i].slot[j];
            if (!e.used) continue;
            Bucket* to = t + (hash_of(table_[i].pos[j], e.key) & (n - 1));
            for (int k = 0; k < BUCKET; ++k)
                if (!to->slot[k].used) {
                    to->slot[k] = e;
                    std::memcpy(to->pos[k], table_[i].pos[j], sizeof to->pos[k]);
                    ++filled;
                    break;
                }
        }
    std::free(raw_);
    raw_ = raw;
    table_ = t;
    buckets_ = n;
    filled_ = filled;
    ++generation_;
}

void HelpPlay::store(Entry* e, uint64_t hash, uint16_t key, const Board* b, int r, bool reached) {
    if (!e) {
        // A free slot, else the one whose answer cost the least to find.
        Bucket* bucket = table_ + (hash & (buckets_ - 1));
        int at = 0;
        for (int i = 0; i < BUCKET; ++i) {
            if (bucket->slot[i].used == 0) {
                at = i;
                break;
            }
            if (bucket->slot[i].used < bucket->slot[at].used) at = i;
        }
        e = bucket->slot + at;
        if (!e->used) ++filled_;
        std::memcpy(bucket->pos[at], b->b_packed, sizeof bucket->pos[at]);
        e->tag = tag_of(hash);
        e->key = key;
        e->fail1 = 0;
        e->win = 0xFF;
        e->used = 0;
    }
    ++st_.mem_stores;
    if (reached) {
        if (r < e->win) e->win = static_cast<uint8_t>(r);
    } else if (r + 1 > e->fail1) {
        e->fail1 = static_cast<uint8_t>(r + 1);
    }
    if (r + 1 > e->used) e->used = static_cast<uint8_t>(r + 1);
    if (filled_ * 4 > buckets_ * BUCKET * 3 && buckets_ < max_buckets_) grow();
}

// ---- the search ---------------------------------------------------------------

void HelpPlay::stats_add(const HelpStats& o) {
    st_.nodes += o.nodes;
    st_.leaves += o.leaves;
    st_.mem_probes += o.mem_probes;
    st_.mem_hits += o.mem_hits;
    st_.mem_stores += o.mem_stores;
    st_.bound_calls += o.bound_calls;
    st_.bound_cuts += o.bound_cuts;
    st_.verdicts += o.verdicts;
    for (int i = 0; i < 8; ++i) {
        st_.calls_at[i] += o.calls_at[i];
        st_.cuts_at[i] += o.cuts_at[i];
    }
}

void HelpPlay::setup(Worker& w, int target) {
    w_ = &w;
    target_ = target;
    stale_ = w.job->jobtype == JT_HELPSTALEMATE;
    memory_ = settings.acm_enabled;
    if (memory_ && !table_) {
        // As many buckets as -M allows (a power of two), reached by growing.
        const int64_t mb = settings.acm_mb == -1 ? default_mb() : settings.acm_mb;
        const uint64_t bytes = static_cast<uint64_t>(mb > 0 ? mb : 1) << 20;
        max_buckets_ = 1;
        while (max_buckets_ * 2 * sizeof(Bucket) <= bytes) max_buckets_ *= 2;
        const uint64_t n = max_buckets_ < FIRST_BUCKETS ? max_buckets_ : FIRST_BUCKETS;
        table_ = table_alloc(n, &raw_);
        buckets_ = table_ ? n : 0;
        filled_ = 0;
    }
    if (!table_) memory_ = false;
    if (!mates_) mates_ = static_cast<HelpMateCache*>(std::calloc(1, sizeof(HelpMateCache)));
}

bool HelpPlay::goal_now(const Board* b) const {
    const bool check = board_in_check(b, target_);
    if (check == stale_) return false;
    return move_gen(b, nullptr) == 0;
}

// Material with which the goal can never be reached, as the exhaustive
// search knows it.
bool HelpPlay::material_never(const Board* b) const {
    const int o = target_ ^ 1;
    const int no = b->piece_cnt[o], nt = b->piece_cnt[target_];
    if (!stale_ && no <= 1) return true;
    if (no == 1 && nt == 1) return true;
    if (!stale_ && no == 2 && nt == 1 && (b->fig_cnt[o][KNIGHT] || b->fig_cnt[o][BISHOP])) return true;
    return false;
}

// The side that is not the target to move with h half-moves left: the
// exhaustive search's verdict "never" on its material, or for want of moves
// (but at the last half-move of a helpmate, which tries mating moves only).
bool HelpPlay::mover_never(const Board* b, int h) const {
    if (material_never(b)) return true;
    return (stale_ || h >= 3) && move_gen(b, nullptr) == 0;
}

// The target to move: the exhaustive search's verdicts "never" on material
// and for a side without moves that is not at its goal.
bool HelpPlay::target_never(const Board* b) const {
    const int a = b->tomove, d = a ^ 1;
    if (stale_ && b->piece_cnt[d] == 1) {
        if (b->piece_cnt[a] <= 1) return true;
    } else if (!stale_ || b->piece_cnt[a] == 1) {
        if (b->piece_cnt[d] == 1) return true;
    }
    return move_gen(b, nullptr) == 0 && board_in_check(b, a) == stale_;
}

// The other side to move with one half-move left: does one of its moves
// (its castling moves only, when asked) reach the goal?
bool HelpPlay::leaf(Board* b, bool castling_only) {
    ++st_.leaves;
    Movelist ml;
    if (stale_ || castling_only) move_gen(b, &ml);
    else move1gen(b, &ml);
    for (Move* m = ml.ml_moves; m < ml.ml_end; ++m) {
        if (castling_only && !(b->b_f[m->m_from].f_f == KING && (m->m_to - m->m_from == 2 || m->m_from - m->m_to == 2)))
            continue;
        move_exec(b, m);
        const bool ok = goal_now(b);
        move_undo(b);
        if (ok) return true;
    }
    return false;
}

// Counts a test of the move bounds at r half-moves left; true when the
// position passes.
bool HelpPlay::passes(bool ok, int r) {
    const int i = r < 7 ? r : 7;
    ++st_.bound_calls;
    ++st_.calls_at[i];
    if (ok) return true;
    ++st_.bound_cuts;
    ++st_.cuts_at[i];
    return false;
}

// Whether the position passes the cheapest test that pays at r half-moves
// left (r >= 2): the quick test of a target move and a mating move (with f,
// the target's moves it lets pass), the move bound, or three half-moves
// before a mate the test of the mating side's two last moves (which also
// gathers the first moves it lets pass, for the sifting of the moves) and
// the bound only for a king in the open, where it may still cut.
//
// Where the move bound decides, *kings narrows to the target king's final
// squares it leaves open; the children start from those.
bool HelpPlay::hopeful(const Board* b, int r, uint64_t* kings, HelpMoveFilter* f) {
    const bool target_moves = b->tomove == target_;
    if ((r == 2 || (r == 3 && !target_moves)) && !b->castle[target_]) {
        // The target king has one step left, or none.
        const int k = b->b_f[b->piece[king_idx(target_)]].pos64;
        if (!(*kings & (target_moves || r == 3 ? hb::block[k] : hb::bit(k)))) return passes(false, r);
    }
    if (r == 2 && !stale_) return passes(help_mate2_moves(b, target_, f), r);
    if (r == 3 && !stale_) {
        if (!help_pair_possible(b, target_, &pairs_, *kings)) return passes(false, r);
        if (!help_king_open(b, target_) || !open3_.wanted(32, 3, 4)) return true;
        const bool ok = help_bound_ok(b, target_, false, 2, 1, &bs_, *kings, nullptr);
        open3_.count(!ok);
        return passes(ok, r);
    }
    const bool thick = b->piece_cnt[WHITE] + b->piece_cnt[BLACK] > THIN_BOARD;
    const int w = target_moves ? r / 2 : (r + 1) / 2;
    const int t = target_moves ? r / 2 : (r - 1) / 2;
    if (stale_ && r == 2 && !help_stale2_possible(b, target_)) return passes(false, r);
    if (stale_ && r == 3 && !help_stale3_possible(b, target_)) return passes(false, r);
    if (stale_ && !help_stale_count_ok(b, target_, w, t)) return passes(false, r);
    // Against a king and pawns alone the search for the last position
    // itself decides most positions, for less than the bounds below.
    const bool lone = stale_ && r >= STEPS_FROM && !pieces_of(b, target_ ^ 1);
    if (lone && !help_stale_last_ok(b, target_, w, t)) return passes(false, r);
    if (stale_ && r >= SERVE_FROM && !help_stale_serve_ok(b, target_, w, t, *kings)) return passes(false, r);
    if (lone && !help_stale_steps_ok(b, target_, w, t))
        return passes(false, r);
    // Every open square is worth finding only where the children ask the
    // bound too (not three half-moves before a mate on a full board, but
    // for a king in the open), and where they have moves enough for it to
    // pay.
    const bool all = r >= 5 || (r == 4 && (stale_ || !thick || help_king_open(b, target_)));
    const bool gated = r == 4 && !stale_;
    if (gated && !bound4_.wanted(32, 1, 3)) return true;
    uint64_t open = 0;
    const bool ok = help_bound_ok(b, target_, stale_, w, t, &bs_, *kings, all ? &open : nullptr);
    if (all) *kings = open;
    if (gated) bound4_.count(!ok);
    return passes(ok, r);
}

// The sifting of the target's moves four half-moves before a mate is asked
// while it leaves out a move for every six counts it makes or fewer (where
// the mating side has many moves each count decides little), and one time
// in sixteen to see whether it does again; the counts fade.
bool HelpPlay::four_wanted() {
    ++four_seen_;
    return four_work_ < 64 || four_cuts_ * 6 >= four_work_ || (four_seen_ & 15) == 0;
}

int HelpPlay::four_prune(const Board* b, Movelist* ml) {
    const int before = static_cast<int>(ml->ml_end - ml->ml_moves);
    int work = 0;
    const int left = help_mate4_prune(b, target_, ml, &work);
    four_work_ += static_cast<uint32_t>(work);
    four_cuts_ += static_cast<uint32_t>(before - left);
    if (four_work_ >= 4096) {
        four_work_ /= 2;
        four_cuts_ /= 2;
    }
    return left;
}

bool HelpPlay::search(Board* b, int r, uint64_t kings) {
    ++st_.nodes;
    worker_poll(*w_);
    if (reports_ && (st_.nodes & 4095) == 0) progress_poll_clock();

    // Goal reached, or the mating side's last move.
    const bool target_moves = b->tomove == target_;
    if (target_moves) {
        if (r == 0) return goal_now(b);
    } else if (r == 1) {
        // The target king stays where it is.
        if (!(kings >> b->b_f[b->piece[king_idx(target_)]].pos64 & 1)) return passes(false, 1);
        const bool ok = stale_ ? help_stale1_possible(b, target_) : help_mate1_possible(b, target_);
        if (passes(ok, 1)) return leaf(b, false);
        // The quick tests leave castling out: those moves are tried (of a
        // stalemate, where one may be enough).
        return (stale_ ? help_stale_castling_possible(b, target_) : help_castling_open(b, target_ ^ 1)) && leaf(b, true);
    }
    if (material_never(b)) {
        ++st_.verdicts;
        return false;
    }

    // What the memory knows.
    Entry* e = nullptr;
    uint64_t hash = 0;
    uint16_t key = 0;
    const bool remember = memory_ && r >= MEMORY_FROM;
    const uint32_t gen = generation_;
    if (remember) {
        e = lookup(b, &hash, &key);
        if (e && (r < e->fail1 || r >= e->win)) {
            ++st_.mem_hits;
            return r >= e->win;
        }
    }

    // The bounds let every position pass from which the goal can be reached,
    // a goal already reached included; then the moves are tried, bar those
    // the quick tests show to be of no use near a mate.
    bool reached = false;
    Movelist ml;
    HelpMoveFilter useful;
    if (!hopeful(b, r, &kings, &useful)) {
    } else if (!move_gen(b, &ml)) {
        reached = target_moves && board_in_check(b, target_) != stale_;
    } else if (r == 3 && !stale_ && !target_moves &&
               !passes(help_pair_sift(b, pairs_, &ml) > 0 && help_mate3_prune(b, target_, &ml, mates_) > 0, 3)) {
    } else if (r == 4 && !stale_ && target_moves && four_wanted() && four_prune(b, &ml) == 0) {
    } else {
        // The children's buckets are fetched one move ahead.
        const bool ahead = memory_ && r - 1 >= MEMORY_FROM;
        if (ahead && ml.ml_moves < ml.ml_end) fetch(bucket_after(b, ml.ml_moves[0]));
        for (Move* m = ml.ml_moves; m < ml.ml_end; ++m) {
            if (r == 2 && !useful.allows(b, *m)) continue;
            if (ahead && m + 1 < ml.ml_end) fetch(bucket_after(b, m[1]));
            move_exec(b, m);
            reached = search(b, r - 1, kings);
            move_undo(b);
            if (reached) break;
        }
    }
    if (remember) {
        // The table may have grown below (the entry moved with it), or a
        // store below may have given the entry's slot to another position:
        // the answer would then be written onto that position's entry.
        if (generation_ != gen || (e && !holds(e, hash, key, b))) e = lookup(b, &hash, &key);
        store(e, hash, key, b, r, reached);
    }
    return reached;
}

// ---- the questions of ana_half ---------------------------------------------------

// The least even number of half-moves (at most max_r) in which the goal is
// reached from b, target to move; max_r + 2 when it is not.
int HelpPlay::shortest_after(Board* b, int max_r) {
    for (int r = 0; r <= max_r; r += 2)
        if (search(b, r)) return r;
    return max_r + 2;
}

unsigned HelpPlay::even_top(Board* b, int n, Movelist* keys, Move* reply) {
    const int a = b->tomove, d = a ^ 1;
    if (keys) keys_reset(keys);
    auto done = [&](unsigned v) {
        if (keys) ml_link(keys);
        // In half-moves, as do_ana_half gives it.
        const unsigned nn = v >> 1, s = v & 1;
        return (2 * nn <= 63 || s) ? 4 * nn + s : 124u;
    };

    // The verdicts on material of the exhaustive search.
    bool def_thin = false;
    if (stale_ && b->piece_cnt[d] == 1) {
        if (b->piece_cnt[a] <= 1) return done(AV_NEVER);
    } else if (!stale_ || b->piece_cnt[a] == 1) {
        if (b->piece_cnt[d] == 1) return done(AV_NEVER);
        def_thin = b->piece_cnt[d] == 2;
    }

    Movelist att;
    if (!move_gen(b, &att)) {
        const bool in_check = board_in_check(b, a);
        return done(in_check != stale_ ? 1 : AV_NEVER);
    }
    // The exhaustive search takes the checking moves first.
    ml_ck_attr(b, &att);
    const int natt = ml_count(&att);
    // Where every move leaves the other side without hope on material or
    // without a move, the exhaustive search proves that it never succeeds.
    bool all_never = true;
    for (Move* m = att.ml_first; m && all_never; m = m->link) {
        if (def_thin && b->b_f[m->m_to].f_c != FC_EMPTY) continue;
        move_exec(b, m);
        all_never = mover_never(b, 2 * n - 1);
        move_undo(b);
    }
    if (all_never) return done(AV_NEVER);
    for (int k = 1; k <= n; ++k) {
        bool solved = false;
        int p = 0;
        for (Move* m = att.ml_first; m; m = m->link) {
            if (reports_) progress_move(k, ++p, natt);
            // Taking the other side's last piece but the king never solves.
            if (def_thin && b->b_f[m->m_to].f_c != FC_EMPTY) continue;
            move_exec(b, m);
            const bool ok = search(b, 2 * k - 1);
            move_undo(b);
            if (!ok) continue;
            solved = true;
            if (!take_key(m, keys, reply)) break;
        }
        if (solved) return done(2 * static_cast<unsigned>(k) + 1);
    }
    return done(2 * static_cast<unsigned>(n));
}

unsigned HelpPlay::odd_top(Board* b, int h, Movelist* keys, Move* reply) {
    if (keys) keys_reset(keys);
    auto done = [&](unsigned v) {
        if (keys) ml_link(keys);
        return v;
    };
    if (material_never(b)) return done(AV_NEVER);
    Movelist ml;
    if (!stale_ && h <= 1) move1gen(b, &ml);
    else if (!move_gen(b, &ml)) return done(AV_NEVER);

    const Move* last = nullptr;
    for (Move* m = ml_count(&ml) ? ml.ml_first : nullptr; m; m = m->link) {
        move_exec(b, m);
        const bool ok = h > 1 ? search(b, h - 1) : goal_now(b);
        move_undo(b);
        if (!ok) continue;
        last = m;
        if (!take_key(m, keys, reply)) break;
    }
    if (!last) {
        // Every move leaving the target without hope reads as never, as in
        // the exhaustive search.
        bool all_never = h > 1 && ml_count(&ml) > 0;
        for (Move* m = all_never ? ml.ml_first : nullptr; m && all_never; m = m->link) {
            move_exec(b, m);
            all_never = target_never(b);
            move_undo(b);
        }
        return done(all_never ? AV_NEVER : 2 * static_cast<unsigned>(h));
    }
    // The value is that of the last solving move looked at.
    int len = 0;
    if (h > 1) {
        move_exec(b, last);
        len = shortest_after(b, h - 1);
        move_undo(b);
    }
    return done(2 * static_cast<unsigned>(len + 1) + 1);
}

unsigned HelpPlay::half(Worker& w, Board* b, int h, Movelist* keys, Move* reply) {
    if (h <= 0) return ana_zero(w, b, keys, reply);
    setup(w, (h & 1) ? b->tomove ^ 1 : b->tomove);
    const uint64_t before = st_.nodes;
    // The outermost question of a search phase on the main thread shows the
    // progress line, as the exhaustive search's top frame does; the claim
    // ends with the question, a stop included.
    struct Claim {
        bool& reports;
        bool mine;
        ~Claim() {
            progress_release(mine);
            if (mine) reports = false;
        }
    } claim{reports_, (keys || reply) && &w == &main_worker && progress_claim()};
    if (claim.mine) reports_ = true;
    const unsigned v = (h & 1) ? odd_top(b, h, keys, reply) : even_top(b, h / 2, keys, reply);
    *w.work += static_cast<double>(st_.nodes - before);
    return v;
}
