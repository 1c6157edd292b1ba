// Help play by a pruned forward search: the goal-directed solver of
// helpmates and helpstalemates.
//
// It answers the questions of ana_half with the same moves in the same
// order: every first move is tried as the exhaustive search tries it, and
// whether the goal can be reached from the position after it is decided by
// a search that leaves out only sub-trees proven hopeless, by the move
// bounds of helpbounds.h or by the memory of proven answers. So the
// solution length, the keys and their order, and therefore every printed
// line, are those of the exhaustive search. Failures are claimed for the
// asked length only, not for the longer one the exhaustive search may prove.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "moves/movelist.h"
#include "search/helpbounds.h"
#include "search/helppair.h"

struct Worker;

// Counters of one context, printed by the statistics report.
struct HelpStats {
    uint64_t nodes;        // positions entered by the search
    uint64_t leaves;       // one-half-move tests of the goal
    uint64_t mem_probes;   // memory lookups
    uint64_t mem_hits;     // lookups that decided the position
    uint64_t mem_stores;   // answers written
    uint64_t bound_calls;  // move-bound evaluations
    uint64_t bound_cuts;   // positions the bound proved hopeless
    uint64_t verdicts;     // material verdicts
    uint64_t calls_at[8];  // bound evaluations by half-moves left (7: 7 and more)
    uint64_t cuts_at[8];
};

// Everything one help-play search changes: the memory of proven answers,
// the counters, the scratch of the bounds and the goal of the current
// question. Each worker (search/worker.h) has one; it serves one search at a
// time.
class HelpPlay {
public:
    HelpPlay() = default;
    ~HelpPlay();
    HelpPlay(const HelpPlay&) = delete;
    HelpPlay& operator=(const HelpPlay&) = delete;

    // The contract of ana_half for the job type of the current job: value
    // in half-moves (2h+s), keys in generation order, reply the last key
    // found (the first when no keys are asked for). The board is restored.
    // Work units go to the worker, which also polls the time limit.
    unsigned half(Worker& w, Board* b, int half_moves, Movelist* keys, Move* reply);

    const HelpStats& stats() const { return st_; }
    void stats_reset() { st_ = HelpStats{}; }
    // Adds another context's counters (a helper thread's) to these.
    void stats_add(const HelpStats& o);
    // Gives the memory back (the next use allocates it anew, empty).
    void discard();

private:
    // A bucket keeps the small fields of its slots together in its first
    // 32 bytes, ahead of the packed boards: a probe reads that one piece of a
    // cache line and a packed board only where the tag (hash bits the index
    // does not use) and the key match.
    struct Entry {
        uint16_t tag;     // bits 48..63 of the hash
        uint16_t key;     // side to move, e.p. file, castling, target, goal
        uint8_t fail1;    // largest r proven to fail, plus one; 0 none
        uint8_t win;      // smallest r proven to reach the goal; 0xFF none
        uint8_t used;     // largest r stored plus one, for the replacement; 0 free
        uint8_t spare;
    };
    static_assert(sizeof(Entry) == 8);
    static constexpr int BUCKET = 4;
    struct alignas(32) Bucket {
        Entry slot[BUCKET];
        uint64_t pos[BUCKET][4];  // the packed boards
    };
    static_assert(sizeof(Bucket) == 160 && sizeof(Bucket) % alignof(Bucket) == 0);

    Bucket* table_ = nullptr;
    void* raw_ = nullptr;   // the allocation that table_ lies in
    uint64_t buckets_ = 0;  // a power of two
    uint64_t max_buckets_ = 0;
    uint64_t filled_ = 0;   // slots in use
    uint32_t generation_ = 0;  // counts the moves of the table
    bool memory_ = true;    // the memory is used in this search
    Worker* w_ = nullptr;
    bool reports_ = false;  // this question draws the progress line
    int target_ = 0;
    bool stale_ = false;
    HelpStats st_{};
    BoundScratch bs_{};
    HelpMateCache* mates_ = nullptr;  // allocated with the memory
    // The first moves of the mating side that the test of its two last
    // moves lets pass three half-moves before a mate, for the sifting of
    // that position's moves right after the test.
    HelpPairMoves pairs_{};
    // The move bound three half-moves before a mate of a king in the open:
    // asked (bar a sample) only while it cuts three positions in four or
    // more; where it cuts fewer, the sifting of the moves costs less.
    CutRate open3_;
    // The same for the sifting of the target's moves four half-moves before
    // a mate: the counts it made lately and the moves it left out.
    uint32_t four_seen_ = 0, four_work_ = 0, four_cuts_ = 0;
    // The move bound four half-moves before a mate: on full boards it
    // seldom cuts there, and the test of the two last moves decides the
    // children for less, so it is asked (bar a sample) only while it cuts
    // one position in three or more.
    CutRate bound4_;

    void setup(Worker& w, int target);
    // kings: the squares the target king may still end on, as far as the
    // bounds of the positions before have shown.
    bool search(Board* b, int r, uint64_t kings = ~uint64_t{0});
    bool leaf(Board* b, bool castling_only);
    bool passes(bool ok, int r);
    bool four_wanted();
    // help_mate4_prune, counted for four_wanted.
    int four_prune(const Board* b, Movelist* ml);
    bool hopeful(const Board* b, int r, uint64_t* kings, HelpMoveFilter* f);
    bool goal_now(const Board* b) const;
    bool material_never(const Board* b) const;
    bool mover_never(const Board* b, int h) const;
    bool target_never(const Board* b) const;
    uint16_t key_of(const Board* b) const;
    // The key of a position from its side to move, e.p. file (0 none) and rights.
    uint16_t key_with(int tomove, int ep, int castle_white, int castle_black) const;
    static uint64_t hash_of(const uint64_t w[4], uint16_t key);
    static uint16_t tag_of(uint64_t hash) { return static_cast<uint16_t>(hash >> 48); }
    Entry* lookup(const Board* b, uint64_t* hash, uint16_t* key);
    // Whether e (of the bucket of hash) still holds the position of b.
    bool holds(const Entry* e, uint64_t hash, uint16_t key, const Board* b) const;
    // The bucket of the position after m, for the processor to fetch ahead:
    // the child looks it up first thing, and the fetch from memory is the
    // cost of a probe.
    const Bucket* bucket_after(const Board* b, const Move& m) const;
    // A zeroed table of n buckets, aligned (*raw gets the allocation to free), or null.
    Bucket* table_alloc(uint64_t n, void** raw);
    void grow();
    void store(Entry* e, uint64_t hash, uint16_t key, const Board* b, int r, bool reached);

    unsigned even_top(Board* b, int n, Movelist* keys, Move* reply);
    unsigned odd_top(Board* b, int h, Movelist* keys, Move* reply);
    int shortest_after(Board* b, int max_r);
};

// The context of the main thread's worker.
extern HelpPlay main_help_play;

// Whether help play goes to the goal-directed solver: on unless -i asks for
// the exhaustive search, or an option shows the exhaustive search's inner
// workings (the move trace, the partial solutions of the memory, the
// memory snoop of -e 8).
bool help_play_wanted();
