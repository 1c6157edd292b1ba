/*
 * Stores analysed positions with the strongest value known for them in one open-addressed table,
 * and counts and prints what happens to it. acm_open must succeed first, because the slot
 * computation divides by acm_size. A search then gets a pinned entry from acm_search, or from
 * acm_snoop for the position after a move, raises its value with acm_note and gives the pin back
 * with acm_release. Pinned entries cannot be replaced, so a caller's pointer keeps naming the same
 * position. In shared mode each of these steps takes the stripe lock of the slot; counters go to
 * the caller's own AcmStats.
 */
#include "acm/acm.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <sys/mman.h>

#include "base/settings.h"
#include "board/board_check.h"

int acm_trace = 0;
AcmNode* acm_table = nullptr;
uint32_t acm_size = 0;
double acm_saved = 0;
uint8_t ppp_min = 5;
int ppp_count = 0;
AcmStats astat;
AcmAllocFn acm_alloc = acm_alloc_zeroed;

namespace {

// The stripe locks of the shared mode: slot i is guarded by lock i & STRIPE_MASK.
// Each lock has a cache line of its own: threads taking different locks do
// not pass a shared line back and forth.
constexpr uint32_t STRIPES = 1u << 12;
// STRIPES must stay a power of two for this mask to work. Slots 1 and 4097 share lock 1, since
// 4097 & 4095 is 1.
constexpr uint32_t STRIPE_MASK = STRIPES - 1;
struct alignas(64) StripeLock {
    std::atomic<uint8_t> held{0};
};
static_assert(sizeof(StripeLock) == 64);
StripeLock stripe_lock[STRIPES];
// A plain flag read by every SlotLock without synchronisation, so it may change only while no
// other thread is using the table.
bool shared_mode = false;

// Holds the stripe of an entry for a scope; does nothing with one thread.
class SlotLock {
public:
    // The lock is not re-entrant: a thread that holds one entry and locks another of the same
    // stripe waits for itself forever. Code here therefore holds one SlotLock at a time, and the
    // helpers called under it take none.
    explicit SlotLock(const AcmNode* e) {
        if (!shared_mode) return;
        lock_ = &stripe_lock[static_cast<uint32_t>(e - acm_table) & STRIPE_MASK].held;
        // The exchange takes the lock. While it is held, waiting threads only read it, so the
        // cache line is not pulled from core to core by repeated writes.
        while (lock_->exchange(1, std::memory_order_acquire))
            while (lock_->load(std::memory_order_relaxed)) __builtin_ia32_pause();
    }
    ~SlotLock() {
        if (lock_) lock_->store(0, std::memory_order_release);
    }
    SlotLock(const SlotLock&) = delete;
    SlotLock& operator=(const SlotLock&) = delete;

private:
    // Stays null when no lock was taken, which is how the destructor knows whether there is
    // something to release.
    std::atomic<uint8_t>* lock_ = nullptr;
};

// Job type the stored values belong to; -1 before the first acm_open, when there is nothing to
// clear.
int last_jobtype = -1;

constexpr uint32_t HASH_K = 0x5A5A5A5Au;
// Probes after the home slot, so a lookup visits up to six slots.
constexpr int PROBES = 5;
// Indexed by a four-bit square code. All sixteen codes have a character, so no nibble can read
// past the end.
constexpr const char* SQUARE_LETTERS = "-?BbSsLlTtDdKk??";

// Equal hash and key are not enough: a colliding position must never be
// taken for the probed one.
bool same_pos(const uint32_t* a, const uint32_t* b) {
    for (int k = 0; k < 8; ++k)
        if (a[k] != b[k]) return false;
    return true;
}

// Up to trace level 2 the eight words go on one line, word 0 first. Above that they are printed as
// a board of eight lines from word 7 down. In both forms the lowest nibble of a word comes first.
void dump_position(char tag, uint16_t key, const uint32_t* pos) {
    std::printf("%c %04x", tag, key);
    if (acm_trace <= 2) {
        for (int k = 0; k < 8; ++k) {
            std::printf(",");
            for (int i = 0; i < 8; ++i) std::putchar(SQUARE_LETTERS[(pos[k] >> (4 * i)) & 15]);
        }
        std::printf("\n");
    } else {
        for (int k = 7; k >= 0; --k) {
            std::printf("\t");
            for (int i = 0; i < 8; ++i) std::printf("%c ", SQUARE_LETTERS[(pos[k] >> (4 * i)) & 15]);
            std::printf("\n");
        }
    }
}

void collision(const char* who, uint32_t h, uint16_t key, const uint32_t* pos, const AcmNode* e, const AcmStats& st) {
    std::printf("%s COLL: h=%8lx cmp=%lu\n", who, static_cast<unsigned long>(h),
                static_cast<unsigned long>(st.compared));
    dump_position('?', key, pos);
    acm_dump(e, true);
}

// Compares a slot with the probed position; counts and reports collisions.
bool slot_matches(const AcmNode* e, uint32_t h, uint16_t key, const uint32_t* pos, const char* who,
                  AcmStats& st) {
    // The cheap tests come first, so the eight words are compared only when hash and key agree.
    // st.compared therefore counts real hits as well as collisions. The caller holds the slot's
    // lock.
    if (e->hash != h || e->key != key) return false;
    ++st.compared;
    if (same_pos(e->pos, pos)) return true;
    if (acm_trace >= 1) collision(who, h, key, pos, e, st);
    return false;
}

// The home slot is h % n, the second lies h / n further on, and the rest follow at growing steps
// of 1, 2, 3 and 4. With n = 1009 and h = 5000 the slots are 964, 968, 969, 971, 974 and 978. For
// h below n the first two are the same slot. Sums are formed in 64 bits, since slot plus step can
// exceed 32 bits in a large table.
void probe_slots(uint32_t h, uint32_t slots[PROBES + 1]) {
    const uint32_t n = acm_size;
    slots[0] = h % n;
    slots[1] = static_cast<uint32_t>((static_cast<uint64_t>(slots[0]) + h / n) % n);
    for (int i = 2; i <= PROBES; ++i)
        slots[i] = static_cast<uint32_t>((static_cast<uint64_t>(slots[i - 1]) + (i - 1)) % n);
}

// Overwrites every field, so the slot may hold an old position or one that was only marked empty.
// The entry starts without a value and with one pin, the caller's. The caller holds the lock.
AcmNode* create(AcmNode* e, uint32_t h, uint16_t key, const uint32_t* pos, AcmStats& st) {
    ++st.created;
    e->hash = h;
    for (int k = 0; k < 8; ++k) e->pos[k] = pos[k];
    e->key = key;
    e->info = 0;
    e->inuse = 1;
    if (acm_trace >= 2) {
        std::printf("acm_search CREATED:\n");
        acm_dump(e, true);
    }
    return e;
}

AcmNode* found(AcmNode* e, const char* who, int probe) {
    // Many threads may hold one position; a full pin count is not pinned further.
    if (shared_mode && e->inuse == UINT8_MAX) return nullptr;
    ++e->inuse;
    if (acm_trace >= 2) {
        if (probe == 0) std::printf("%s FOUND:\n", who);
        else std::printf("%s FOUND %d:\n", who, probe);
        acm_dump(e, true);
    }
    return e;
}

// Writes the packed code of the square into a copy of b_packed.
void set_code(const Board* b, uint8_t* packed, int sq, int code) {
    // Two squares share a byte: an even pos64 is the low nibble, an odd one the high nibble. For
    // pos64 5 the code goes into the upper half of byte 2 and the lower half is kept. Code 0
    // empties the square.
    const int p = b->b_f[sq].pos64;
    uint8_t& byte = packed[p >> 1];
    if (p & 1) byte = static_cast<uint8_t>((byte & 0x0F) | code << 4);
    else byte = static_cast<uint8_t>((byte & 0xF0) | code);
}

bool is_pawn_of(const Board* b, int sq, int colour) {
    return b->b_f[sq].f_c == colour && b->b_f[sq].f_f == PAWN;
}

} // namespace

// ---- size ------------------------------------------------------------------

uint32_t acm_request(int mb) {
    // The product is formed in 64 bits. The default 42 MB gives 44040192 / 40 = 1101004 entries. A
    // budget of zero or less, other than -1, gives 0 and so no table.
    const int64_t m = mb == -1 ? 42 : mb;
    const int64_t n = m * 1048576 / static_cast<int64_t>(sizeof(AcmNode));
    if (n <= 0) return 0;
    if (n > static_cast<int64_t>(UINT32_MAX)) return UINT32_MAX;
    return static_cast<uint32_t>(n);
}

// A result above 1 has no prime factor below 1000. Since d also reaches n itself, every candidate
// from 3 to 999 is rejected: 1010 gives 1009, but 1008 falls all the way to 1. The fall to 1 is
// what ends the halving loop in acm_open.
uint32_t acm_size_rule(uint32_t n) {
    if (n < 3) return n;
    if (n % 2 == 0) --n;
    for (;;) {
        bool divisible = false;
        for (uint32_t d = 3; d <= 999; d += 2) {
            if (n % d == 0) {
                divisible = true;
                break;
            }
        }
        if (!divisible) return n;
        n -= 2;
    }
}

namespace {

// The mapping behind the table: its start and length.
void* map_base = nullptr;
size_t map_bytes = 0;
constexpr size_t HUGE_PAGE = size_t{2} << 20;
// The table's part of the mapping, and whether it was mapped in ahead.
uintptr_t table_start = 0;
size_t table_bytes = 0;
// Set through acm_mark_prefaulted, not by acm_prefault itself, which sees only one share of the
// work.
bool table_prefaulted = false;
constexpr size_t PREFAULT_MAX = size_t{512} << 20;

} // namespace

AcmNode* acm_alloc_zeroed(uint32_t count) {
    // Anonymous memory reads as zero; in huge pages the first touches of a
    // table of many megabytes cost a few page faults instead of thousands.
    const size_t want = static_cast<size_t>(count) * sizeof(AcmNode);
    // Rounds up to whole huge pages and adds one more, so that an aligned start still leaves room
    // for the table. A table of 3 MB maps 4 + 2 = 6 MB.
    const size_t bytes = (want + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE + HUGE_PAGE;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    // The table is the only user; acm_discard gives the mapping back.
    map_base = p;
    map_bytes = bytes;
    // mmap aligns only to ordinary pages; the start is moved up to the next 2 MB boundary. The
    // original address stays in map_base because munmap needs it.
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(p) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    // The result is ignored: this is only advice, and the table works the same in ordinary pages.
    madvise(reinterpret_cast<void*>(aligned), want, MADV_HUGEPAGE);
    table_start = aligned;
    table_bytes = want;
    table_prefaulted = false;
    return reinterpret_cast<AcmNode*>(aligned);
}

// All entry pointers dangle afterwards, so no search may be running and no pin may still be in
// use.
void acm_discard() {
    if (map_base) munmap(map_base, map_bytes);
    map_base = nullptr;
    map_bytes = 0;
    table_start = 0;
    table_bytes = 0;
    acm_table = nullptr;
    acm_size = 0;
    last_jobtype = -1;
}

void acm_prefault(int part, int parts) {
#ifdef MADV_POPULATE_WRITE
    if (table_prefaulted || table_bytes == 0 || parts < 1 || part < 0 || part >= parts) return;
    // A table asked far larger than a search fills is left to be mapped in
    // as it is used: mapped all at once it would hold all its memory.
    if (table_bytes > PREFAULT_MAX) return;
    // Whole huge pages to each part, so that no page is faulted twice.
    const size_t pages = (table_bytes + HUGE_PAGE - 1) / HUGE_PAGE;
    // Neighbouring shares meet without gap or overlap because one's end is computed just like the
    // next one's start. Ten pages in four parts give 0-2, 2-5, 5-7 and 7-10, each end excluded.
    // With more parts than pages some shares are empty and return below.
    const size_t from = pages * static_cast<size_t>(part) / static_cast<size_t>(parts);
    const size_t to = pages * static_cast<size_t>(part + 1) / static_cast<size_t>(parts);
    if (from >= to) return;
    // The last page may reach past the table, so the final share is cut at its end.
    const size_t end = to * HUGE_PAGE < table_bytes ? to * HUGE_PAGE : table_bytes;
    // Fails harmlessly where the system does not know the advice.
    madvise(reinterpret_cast<void*>(table_start + from * HUGE_PAGE), end - from * HUGE_PAGE, MADV_POPULATE_WRITE);
#else
    (void)part;
    (void)parts;
#endif
}

bool acm_prefaulted() { return table_prefaulted || table_bytes == 0; }
void acm_mark_prefaulted() { table_prefaulted = true; }

// Returns false when no table of at least 1000 entries could be had; acm_size is then 0 and no
// lookup may follow. An existing table is kept at its size, even if the memory setting has changed
// since.
bool acm_open(int /*colour*/, int jobtype) {
    if (!acm_table) {
        const int m = settings.acm_mb == -1 ? 42 : settings.acm_mb;
        if (acm_trace >= 1) std::printf("ACM: %lu MB requested\n", static_cast<unsigned long>(static_cast<long>(m)));
        uint32_t n = acm_request(m);
        if (acm_trace >= 1) std::printf("ACM: %lu nodes requested\n", static_cast<unsigned long>(n));
        n = acm_size_rule(n);
        while (n >= 1000) {
            if (acm_trace >= 1) std::printf("ACM: try allo %lu nodes\n", static_cast<unsigned long>(n));
            AcmNode* t = acm_alloc(n);
            if (t) {
                acm_table = t;
                acm_size = n;
                if (acm_trace >= 1)
                    std::printf("ACM: did allo %lu nodes (%.1fMB)\n", static_cast<unsigned long>(n),
                                static_cast<double>(n) * sizeof(AcmNode) / 1048576.0);
                break;
            }
            // After a refusal the next try asks for about half as many entries, again passed
            // through the size rule.
            n = acm_size_rule(n / 2);
        }
        if (!acm_table) {
            acm_size = 0;
            return false;
        }
    }
    if (last_jobtype != -1 && last_jobtype != jobtype) {
        if (acm_trace >= 1) {
            std::printf("ACM: clearing...\n");
            std::fflush(stdout);
        }
        // Hash 0 alone marks a slot as empty; create rewrites the other fields on reuse. Pins are
        // disregarded here, so no thread may hold an entry when the job type changes.
        for (uint32_t i = 0; i < acm_size; ++i) acm_table[i].hash = 0;
        if (acm_trace >= 1) {
            std::printf("ACM: clearing ready...\n");
            std::fflush(stdout);
        }
    }
    // Written only on a change: threads of a collection run open the memory
    // of one job type at once.
    if (last_jobtype != jobtype) last_jobtype = jobtype;
    return true;
}

void acm_stats_reset() {
    // The setting can raise the trace level but not lower it, so a higher level set elsewhere
    // survives the reset.
    if (settings.special_debug_level > acm_trace) acm_trace = settings.special_debug_level;
    astat = AcmStats{};
    ppp_min = 5;
    ppp_count = 0;
}

// ---- position, key and hash -------------------------------------------------

void acm_pos_words(const uint8_t* packed, uint32_t pos[8]) {
    // The words are put together byte by byte, so they come out the same whatever the byte order
    // of the machine.
    for (int k = 0; k < 8; ++k) {
        const uint8_t* q = packed + 4 * k;
        pos[k] = static_cast<uint32_t>(q[0]) | static_cast<uint32_t>(q[1]) << 8 |
                 static_cast<uint32_t>(q[2]) << 16 | static_cast<uint32_t>(q[3]) << 24;
    }
}

// The castling rights fill the low four bits, two per colour. Side and en passant square are
// summed above them and cut to twelve bits. Without en passant (-1) and without rights, side 0
// gives FFF0 and side 1 gives 00F0.
uint16_t acm_key(int tomove, int ep, const uint8_t castle[2]) {
    const uint32_t side_ep = (16u * static_cast<uint32_t>(tomove) + (static_cast<uint32_t>(ep) & 0xFFFFu)) * 16u;
    return static_cast<uint16_t>((side_ep & 0xFFFFu) | (castle[BLACK] & 3u) << 2 | (castle[WHITE] & 3u));
}

uint32_t acm_hash(const uint32_t w[8], uint16_t key) {
    uint32_t s[8];
    s[0] = w[0] + HASH_K;
    // Each word is mixed with the shifted result of the one before, so a change in an early word
    // carries on into the later ones.
    for (int k = 1; k < 8; ++k) s[k] = ((s[k - 1] >> 3) ^ w[k]) + HASH_K;
    uint32_t x = s[0];
    for (int k = 1; k <= 5; ++k) x = (x << 3) ^ s[k];
    const uint32_t h = s[6] ^ s[7] ^ (x << 3) ^ key;
    // 0 is reserved for empty slots. Sharing 1 with positions that really hash to it is harmless,
    // because a match also needs equal key and position.
    return h ? h : 1;
}

// Works on a copy and leaves the board as it is. The result must agree exactly with what the board
// would hold after the move was executed, since acm_snoop compares it with entries that acm_search
// stored from real boards.
void acm_key_after(const Board* b, const Move* m, uint32_t pos[8], int16_t* ep, uint8_t castle[2]) {
    // Site numbers of the -d checks around the key computation: 1235 before, 1372 after.
    if (settings.debug_level > 0) board_check(b, "move", 1235, true);
    uint8_t packed[32];
    for (int i = 0; i < 32; ++i) packed[i] = b->b_packed[i];
    castle[WHITE] = b->castle[WHITE];
    castle[BLACK] = b->castle[BLACK];
    *ep = -1;
    const int c = b->tomove;
    const int from = m->m_from, to = m->m_to;
    const int f = b->b_f[from].f_f;
    const int d = to - from;

    set_code(b, packed, from, 0);
    if (castle[c]) {
        // A rook leaving its home square gives up only the right of that side, bit 0 or bit 1; a
        // king move gives up both.
        if (f == ROOK) {
            if (from == rook_home[0][c]) castle[c] &= ~1u;
            else if (from == rook_home[1][c]) castle[c] &= ~2u;
        } else if (f == KING) {
            castle[c] = 0;
        }
    }
    if (b->b_f[to].f_c == FC_EMPTY) {
        // The code is made from m_fig and not from f, the piece that left, because the two differ
        // on a promotion.
        set_code(b, packed, to, packed_code(c, m->m_fig));
        if (f == PAWN) {
            // Rows are 16 apart, so 15 and 17 are diagonal steps. A pawn going diagonally to an
            // empty square captures en passant, and the captured pawn stands one step behind the
            // target. A double step sets ep, to the pawn's new square, only when an enemy pawn
            // stands beside it; otherwise the position shares its key with the same one reached
            // without a double step.
            if (d == 15 || d == 17 || d == -15 || d == -17) {
                set_code(b, packed, to - pawn_dir[c], 0);
            } else if ((d == 32 || d == -32) && (is_pawn_of(b, to + 1, c ^ 1) || is_pawn_of(b, to - 1, c ^ 1))) {
                *ep = static_cast<int16_t>(to);
            }
        } else if (f == KING) {
            // A king move of two squares is castling, so the rook moves too. It comes from two
            // squares beyond the king's target on the lower side and from one beyond on the upper
            // side, and lands on the square the king crossed.
            if (d == -2) {
                set_code(b, packed, to - 2, 0);
                set_code(b, packed, to + 1, packed_code(c, ROOK));
            } else if (d == 2) {
                set_code(b, packed, to + 1, 0);
                set_code(b, packed, to - 1, packed_code(c, ROOK));
            }
        }
    } else {
        const int o = c ^ 1;
        // Capturing a rook on its home square ends the opponent's right on that side, although
        // neither his king nor his rook has moved.
        if (castle[o] && b->b_f[to].f_f == ROOK) {
            if (to == rook_home[0][o]) castle[o] &= ~1u;
            else if (to == rook_home[1][o]) castle[o] &= ~2u;
        }
        set_code(b, packed, to, packed_code(c, m->m_fig));
    }
    acm_pos_words(packed, pos);
    if (settings.debug_level > 0) board_check(b, "move", 1372, true);
}

// ---- lookup ------------------------------------------------------------------

AcmNode* acm_search(const Board* b, AcmStats& st) {
    // Returns the entry pinned, found or newly made, and the caller must release it. Null means
    // that the position cannot be recorded now: all probed slots are pinned, the chosen one was
    // taken by another thread, or the pin count of the found entry is full.
    ++st.searched;
    uint32_t pos[8];
    acm_pos_words(b->b_packed, pos);
    const uint16_t key = acm_key(b->tomove, b->b_ep, b->castle);
    const uint32_t h = acm_hash(pos, key);
    uint32_t slot[PROBES + 1];
    probe_slots(h, slot);

    // Each slot is looked at under its own lock; the replacement candidate is
    // checked again under its lock before it is taken.
    AcmNode* cand = nullptr;
    AcmNode* e = nullptr;
    uint8_t cand_info = 0;
    bool last_free = false;
    uint8_t last_info = 0;
    for (int i = 0; i <= PROBES; ++i) {
        e = &acm_table[slot[i]];
        SlotLock lock(e);
        // An empty slot ends the search. Single entries are never emptied, only the whole table,
        // so the position cannot lie further along the probe sequence.
        if (e->hash == 0) return create(e, h, key, pos, st);
        if (slot_matches(e, h, key, pos, "acm_search", st)) {
            ++st.found;
            return found(e, "acm_search", i);
        }
        // Only two slots compete for replacement: the first unpinned one and the last one probed.
        if (!cand && e->inuse == 0) {
            cand = e;
            cand_info = e->info;
        }
        last_free = e->inuse == 0;
        last_info = e->info;
    }
    // e is the last probe now.
    if (!cand) {
        if (acm_trace >= 2) {
            std::printf("acm_search FAIL:\n");
            acm_dump(e, true);
        }
        return nullptr;
    }
    // The last slot is taken only if its value is strictly lower. With values 7 and 4 the last is
    // overwritten; with 7 and 7 the first candidate stays.
    if (last_free && last_info < cand_info) cand = e;
    SlotLock lock(cand);
    if (cand->inuse != 0) return nullptr; // pinned by another thread meanwhile
    if (acm_trace >= 2) {
        std::printf("acm_search UNLINK:\n");
        acm_dump(cand, true);
    }
    ++st.replaced;
    // Counted under the value that is lost, and so before create resets info to 0.
    ++st.forg[cand->info];
    return create(cand, h, key, pos, st);
}

// Only looks and never creates or replaces, so a miss costs no stored value. A hit is pinned like
// one from acm_search and needs its own acm_release.
AcmNode* acm_snoop(const Board* b, const Move* m, AcmStats& st) {
    ++st.snooped;
    uint32_t pos[8];
    int16_t ep;
    uint8_t castle[2];
    acm_key_after(b, m, pos, &ep, castle);
    // After the move the other side is to move, so the key is built with the side flipped.
    const uint16_t key = acm_key(b->tomove ^ 1, ep, castle);
    const uint32_t h = acm_hash(pos, key);
    uint32_t slot[PROBES + 1];
    probe_slots(h, slot);
    for (int i = 0; i <= PROBES; ++i) {
        AcmNode* e = &acm_table[slot[i]];
        SlotLock lock(e);
        if (e->hash == 0) break;
        if (slot_matches(e, h, key, pos, "acm_snoop", st)) {
            ++st.snoop_found;
            return found(e, "acm_snoop", i);
        }
    }
    if (acm_trace >= 2) std::printf("acm_snoop NOT found.\n");
    return nullptr;
}

// ---- values ------------------------------------------------------------------

void acm_note(AcmNode* e, unsigned value, double cost, AcmStats& st) {
    // A null entry is accepted, so callers may pass on a failed acm_search unchecked. The value
    // must fit in eight bits, since it is stored in info and indexes the counters.
    if (!e) return;
    SlotLock lock(e);
    if (acm_trace >= 2) {
        std::printf("acm_note: [%u] (%u,%.0f)\n", static_cast<unsigned>(e->info), value, cost);
        acm_dump(e, true);
    }
    // Stored values only rise. An equal or weaker one changes neither the entry nor the counters,
    // so its cost does not enter the averages that acm_hit uses.
    if (value <= e->info) return;
    const uint8_t v = static_cast<uint8_t>(value);
    ++st.cnt[v];
    st.cost[v] += cost;
    if (e->info > 0) ++st.upgr[e->info];
    ++st.made[v];
    e->info = v;
    // Runs with the entry still locked, which is why acm_ppp and acm_dump must not lock it
    // themselves.
    if ((v & 1) && settings.partial_level > 0 && v >= ppp_min) acm_ppp(e);
}

// Must be called exactly once per pin: one call too many takes inuse from 0 to 255 and blocks the
// slot from replacement. With trace_only the entry is printed and the pin kept.
void acm_release(AcmNode* e, bool trace_only) {
    if (!e) return;
    SlotLock lock(e);
    if (!trace_only) --e->inuse;
    if (trace_only || acm_trace >= 2) {
        std::printf("acm_release:\n");
        acm_dump(e, true);
    }
}

unsigned acm_value(const AcmNode* e) {
    SlotLock lock(e);
    return e->info;
}

AcmNode* acm_repin(AcmNode* e, const Board* b) {
    if (!e) return nullptr;
    SlotLock lock(e);
    // Between release and repin another thread may have given the slot to a different position, so
    // hash, key and words are all checked again. With one thread nothing is checked, and the
    // caller must not have searched other positions in between.
    if (shared_mode) {
        uint32_t pos[8];
        acm_pos_words(b->b_packed, pos);
        const uint16_t key = acm_key(b->tomove, b->b_ep, b->castle);
        if (e->hash != acm_hash(pos, key) || e->key != key || !same_pos(e->pos, pos) || e->inuse == UINT8_MAX)
            return nullptr;
    }
    ++e->inuse;
    return e;
}

void acm_share(bool on) { shared_mode = on; }
bool acm_is_shared() { return shared_mode; }

void acm_hit(AcmNode*, unsigned value, AcmStats& st, double& saved) {
    const uint8_t v = static_cast<uint8_t>(value);
    ++st.used[v];
    // Credits the average cost of establishing this value so far: three results costing 300 in
    // total save 100 per use. If this AcmStats has recorded none yet, 1 is credited.
    saved += st.cnt[v] > 0 ? st.cost[v] / st.cnt[v] : 1.0;
}

// Takes no lock, so the thread counting into from must have finished. Adding cnt and cost
// separately keeps the averages correct for the sum.
void acm_stats_add(AcmStats& to, const AcmStats& from) {
    to.searched += from.searched;
    to.snooped += from.snooped;
    to.found += from.found;
    to.snoop_found += from.snoop_found;
    to.compared += from.compared;
    to.created += from.created;
    to.replaced += from.replaced;
    for (int i = 0; i < 256; ++i) {
        to.made[i] += from.made[i];
        to.used[i] += from.used[i];
        to.upgr[i] += from.upgr[i];
        to.forg[i] += from.forg[i];
        to.cnt[i] += from.cnt[i];
        to.cost[i] += from.cost[i];
    }
}

// ---- output --------------------------------------------------------------------

void acm_dump(const AcmNode* e, bool with_hash) {
    dump_position('B', e->key, e->pos);
    // The second number is the home slot, hash % acm_size, which need not be where the entry lies
    // after probing. Without a table 0 is printed, which avoids a division by zero.
    if (with_hash)
        std::printf("h=%8lx/%6lu, i=%2x, r=%2x\n", static_cast<unsigned long>(e->hash),
                    static_cast<unsigned long>(acm_size ? e->hash % acm_size : 0), static_cast<unsigned>(e->info),
                    static_cast<unsigned>(e->inuse));
}

// Prints up to p positions for the longest fulfilled value so far. With p = 2 and ppp_min 5, two
// entries of value 5 are printed, then the threshold becomes 7. An entry of value 9 before that
// lifts the threshold to 9 and restarts the count at 1.
void acm_ppp(const AcmNode* e) {
    const int p = settings.partial_level;
    if (!(e->info & 1) || p <= 0 || e->info < ppp_min) return;
    if (e->info > ppp_min) {
        ppp_min = e->info;
        ppp_count = 1;
    } else {
        ++ppp_count;
    }
    if (ppp_count <= p) {
        const int moves = e->info / 2;
        std::printf("PPP %3d+ [%2u] for\n", moves, static_cast<unsigned>(ppp_count));
        acm_dump(e, false);
        if (moves >= 6) std::fflush(stdout);
        if (ppp_count < p) return;
    }
    ppp_count = 0;
    // Moves on to the next odd value, since only odd values are printed: 5 becomes 7.
    ppp_min = static_cast<uint8_t>((ppp_min / 2) * 2 + 3);
}
