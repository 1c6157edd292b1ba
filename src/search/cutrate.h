#pragma once

#include <cstdint>

// How often a test that may be left out was asked lately and how often it
// cut, so that it is asked only while it pays: always for its first `warm`
// tries, then while it cuts at least num in den, and one time in sixteen
// besides to see whether it pays again. The counts fade (halved every 1024
// tries), so a test that stops paying in one part of a search is dropped
// there. Leaving a pruning test out only lets more positions pass.
struct CutRate {
    uint32_t seen = 0, tries = 0, cuts = 0;

    // Whether to ask the test now; counts the call.
    bool wanted(uint32_t warm, uint32_t num, uint32_t den) {
        ++seen;
        return would(warm, num, den, seen);
    }
    // What wanted will answer at its next call, the counts left as they are.
    bool next(uint32_t warm, uint32_t num, uint32_t den) const { return would(warm, num, den, seen + 1); }
    // Counts one asking of the test and whether it cut.
    void count(bool cut) {
        ++tries;
        if (cut) ++cuts;
        if (tries >= 1024) {
            tries /= 2;
            cuts /= 2;
        }
    }

private:
    bool would(uint32_t warm, uint32_t num, uint32_t den, uint32_t at) const {
        return tries < warm || cuts * den >= tries * num || (at & 15) == 0;
    }
};
