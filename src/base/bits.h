// Counting the members of a set of bits.
#pragma once

#include <cstdint>

// The compiler's builtin is a library call where the target has no
// popcount instruction (the portable x86-64 default), and the move ordering,
// the mating-move generator and the help-play bounds count sets in their
// inner loops: a few inline operations cost less than the call.
constexpr int popcount64(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}
constexpr int popcount32(uint32_t x) {
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0Fu;
    return static_cast<int>((x * 0x01010101u) >> 24);
}
static_assert(popcount64(0) == 0 && popcount64(~uint64_t{0}) == 64 && popcount64(0x8000000000000101ull) == 3);
static_assert(popcount32(0) == 0 && popcount32(~uint32_t{0}) == 32 && popcount32(0x80010001u) == 3);
