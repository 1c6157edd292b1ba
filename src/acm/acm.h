// The transposition memory: analysed positions and their strongest values.
//
// One open-addressed table of fixed entries, allocated at the first use in a
// run and kept to its end; emptied when the jobtype changes between jobs.
// Entries held by an active analysis frame (inuse above 0) are never replaced.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "moves/movelist.h"

struct AcmNode {
    uint32_t hash;    // 0 empty
    uint32_t pos[8];  // b_packed as eight little-endian words
    uint16_t key;     // side to move, en passant square, castling rights
    uint8_t info;     // strongest analysis value known, 0 nothing
    uint8_t inuse;    // frames holding the entry
};
static_assert(sizeof(AcmNode) == 40);

// While several threads search (acm_share), every access to an entry takes
// the lock of its stripe: an entry is never seen half written or mixed
// between two positions, values only rise, and an entry pinned by any
// thread (inuse above 0) is never replaced. With one thread the table is
// used without locks, exactly as by a single search.
void acm_share(bool on);
bool acm_is_shared();

// Bits of Job::acm_flags. Bit 0: look positions up and record values; bit 1:
// use recorded values.
inline constexpr int ACM_LOOKUP = 1;
inline constexpr int ACM_USE = 2;
extern int acm_trace;
extern AcmNode* acm_table;
extern uint32_t acm_size;
extern double acm_saved;
// Threshold and count of the positive partial solution print (-p).
extern uint8_t ppp_min;
extern int ppp_count;

// Counters of the memory, reset per job by acm_stats_reset (acm_saved excepted).
struct AcmStats {
    uint32_t searched, snooped, found, snoop_found, compared, created, replaced;
    uint32_t made[256], used[256], upgr[256], forg[256], cnt[256];
    double cost[256];
};
extern AcmStats astat;

bool acm_open(int colour, int jobtype);
void acm_stats_reset();
// Each search thread counts into its own AcmStats; astat is the main thread's.
AcmNode* acm_search(const Board* b, AcmStats& st = astat);
AcmNode* acm_snoop(const Board* b, const Move* m, AcmStats& st = astat);
void acm_note(AcmNode* e, unsigned value, double cost, AcmStats& st = astat);
void acm_release(AcmNode* e, bool trace_only = false);
// The value stored in an entry that the caller holds pinned.
unsigned acm_value(const AcmNode* e);
// Pins again an entry that a one-move analysis found for b and released;
// null when another thread has reused it meanwhile.
AcmNode* acm_repin(AcmNode* e, const Board* b);
// saved: the run's total of work that stored values saved (acm_saved for the main thread).
void acm_hit(AcmNode* e, unsigned value, AcmStats& st = astat, double& saved = acm_saved);
void acm_stats_add(AcmStats& to, const AcmStats& from);

// ---- pieces of the above, open for tests and traces ------------------------

// Entries asked for by a budget of mb megabytes (-1: the default 42), computed
// without overflow and capped at what acm_size can count.
uint32_t acm_request(int mb);
// The largest odd n' <= n without an odd divisor from 3 to 999 (n below 3 as is).
uint32_t acm_size_rule(uint32_t n);

// The eight position words of a packed image.
void acm_pos_words(const uint8_t* packed, uint32_t pos[8]);
uint16_t acm_key(int tomove, int ep, const uint8_t castle[2]);
uint32_t acm_hash(const uint32_t pos[8], uint16_t key);
// Position words, en passant square and castling rights after the move
// (legal for the side to move) without executing it.
void acm_key_after(const Board* b, const Move* m, uint32_t pos[8], int16_t* ep, uint8_t castle[2]);

// The trace form of an entry; the layout follows acm_trace.
void acm_dump(const AcmNode* e, bool with_hash);
// The print of option -p for a newly proven fulfilled value.
void acm_ppp(const AcmNode* e);

// Obtains count zero-filled entries or null; replaceable so that the sizes
// tried can be watched without allocating them.
using AcmAllocFn = AcmNode* (*)(uint32_t count);
extern AcmAllocFn acm_alloc;
AcmNode* acm_alloc_zeroed(uint32_t count);
// Gives the table back and forgets the last jobtype, so that the next
// acm_open starts as at the beginning of a run.
void acm_discard();
// Maps in share part of parts of the table's memory ahead of use, contents
// unchanged, where the system can (Linux 5.14 on). Threads that start a
// search together each map in their share at once, so that the first
// touches of a large table do not fall one after another on the first
// moves searched. Without a table, a table of more than 512 MB, or a
// second time for the same table, it does nothing.
void acm_prefault(int part, int parts);
// Whether the current table has been mapped in by acm_prefault.
bool acm_prefaulted();
void acm_mark_prefaulted();
