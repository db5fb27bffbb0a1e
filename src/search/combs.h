// Comb inequalities (Chvátal, 1973; Grötschel and Padberg, 1979), as the
// relaxations of path_bound.h price them.
//
// A comb is a handle H and an odd number k >= 3 of pairwise disjoint teeth
// T_1 .. T_k, each with nodes inside H and outside it. Every cycle through
// all the nodes crosses the boundaries of H and of the teeth at least 3k + 1
// times in all: x(δ(H)) + Σ x(δ(T_i)) >= 3k + 1, whatever the direction of
// its steps. The linear programme with every subtour cut, which the
// Held-Karp bound reaches, can fall far short of that.
//
// A relaxation prices comb j by a multiplier μ_j >= 0: every step loses μ_j
// for each of the comb's boundaries it crosses, and the bound gains
// μ_j (3k_j + 1) less the crossings of the steps already fixed. A cycle
// crosses at least that often, so the bound holds for every multiplier, and
// subgradient steps raise it as they raise the degrees'.
#pragma once

#include <array>
#include <cstdint>

#include "search_instance.h"

inline constexpr std::int32_t MOST_COMB_TEETH = MAX_CITIES / 2;
inline constexpr std::int32_t MOST_COMBS = 16;

// A set of nodes 0 .. node_count-1, bit i standing for node i.
using NodeBits = std::uint32_t;

struct Comb {
    NodeBits handle = 0;
    std::array<NodeBits, MOST_COMB_TEETH> teeth{};
    std::int32_t tooth_count = 0;
};

// How many of the comb's boundaries the step between nodes a and b crosses:
// at most the handle's and two teeth's, the one it leaves and the one it
// enters, as teeth are disjoint.
inline constexpr std::int32_t MOST_CROSSINGS_OF_A_STEP = 3;
inline constexpr std::int32_t CROSSING_BITS = 2;
static_assert(MOST_CROSSINGS_OF_A_STEP < 1 << CROSSING_BITS && MOST_COMBS * CROSSING_BITS <= 32);
std::int32_t crossings(const Comb& comb, std::int32_t a, std::int32_t b);

// What every cycle's crossings reach at least: 3k + 1.
std::int32_t least_crossings(const Comb& comb);

// Whether `comb` is one: an odd number of at least three disjoint teeth, each
// partly inside the handle and partly outside.
bool is_comb(const Comb& comb, std::int32_t node_count);

// The combs a search prices, with each one's crossings of every step.
struct CombSet {
    std::int32_t count = 0;
    std::array<Comb, MOST_COMBS> comb{};
    std::array<std::array<std::array<std::int8_t, MAX_CITIES>, MAX_CITIES>, MOST_COMBS> crossing{};
    // The same packed, CROSSING_BITS per comb, comb j's at bit
    // CROSSING_BITS * j: read at once where a step is priced.
    std::array<std::array<std::uint32_t, MAX_CITIES>, MAX_CITIES> packed_crossings{};

    // Adds `comb` unless it is no comb, is known or the set is full; whether
    // it was added.
    bool add(const Comb& comb, std::int32_t node_count);
};
